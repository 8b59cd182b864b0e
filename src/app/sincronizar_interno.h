// What the settings and the play-history synchronisations share inside the module.
#pragma once

#include <string_view>

namespace zidivur::app::interno {

// The test hook of fijar_antes_de_subir, when one is set.
void antes_de_subir(std::string_view nombre);

}  // namespace zidivur::app::interno
