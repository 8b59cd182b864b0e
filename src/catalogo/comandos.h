// The page commands of the catalogue: the game card, the achievement shares and the genres from the store
// cards.
#pragma once

namespace zidivur::catalogo {

void registrar_comandos();

}  // namespace zidivur::catalogo
