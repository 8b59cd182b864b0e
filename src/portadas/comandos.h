// The page commands of covers: the user's own covers.
#pragma once

namespace zidivur::portadas {

void registrar_comandos();

}  // namespace zidivur::portadas
