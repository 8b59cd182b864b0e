// The restart record "reinicio.json": the running games' sessions carried across a switch between the
// webview and the native window, and whether the new instance goes back to the webview when play ends.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "nucleo/json.h"

namespace zidivur::potato {

struct Reinicio {
  std::map<std::string, std::uint64_t> inicios;  // game id to its session's start, Unix seconds
  bool volver_normal = false;
  std::uint64_t escrito = 0;  // Unix seconds
};
ZIDIVUR_REGISTRO(Reinicio, inicios, volver_normal, escrito)

}  // namespace zidivur::potato
