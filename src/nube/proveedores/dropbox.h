// Dropbox: where a remote name lives in the application's folder.
#pragma once

#include <string>
#include <string_view>

namespace zidivur::nube {

// The API path of a remote name: "/ZidiVur/<nombre>", or "/ZidiVur" for an empty name.
std::string ruta_dropbox(std::string_view nombre);

}  // namespace zidivur::nube
