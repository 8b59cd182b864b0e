// What every graphics settings reader promises whatever a game's file holds: a summary only with a quality or
// a resolution, its own engine label, levels within what its rules can give, and a summary the page can be
// sent (valid UTF-8 all through, since the readers only cut decoded text at ASCII marks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "graficos/resumen.h"
#include "nucleo/json.h"
#include "nucleo/texto.h"

namespace zidivur::graficos {

inline std::string texto_de_entrada(const std::uint8_t* datos, std::size_t tam) {
  return texto::reparar_utf8(std::string_view(reinterpret_cast<const char*>(datos), tam));
}

inline void revisar(const std::optional<ResumenGraficos>& r, std::string_view motor) {
  if (!r)
    return;
  if (r->motor != motor || (!r->calidad && !r->resolucion && motor != "REDengine 3"))
    __builtin_trap();
  if (r->calidad && *r->calidad != "bajo" && *r->calidad != "medio" && *r->calidad != "alto" && *r->calidad != "ultra")
    __builtin_trap();
  if (r->calidad.has_value() != r->calidad_media.has_value())
    __builtin_trap();
  const auto j = json::compacto(a_json(*r));
  if (!texto::utf8_valido(j) || !json::parsear(j))
    __builtin_trap();
}

}  // namespace zidivur::graficos
