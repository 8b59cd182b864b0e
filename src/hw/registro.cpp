/*
 * Converts the hardware record and the panel choices to and from JSON text, and copies those
 * choices onto the monitors. Both readers check size and nesting before they parse, so oversized
 * or deeply nested text is refused early. leer_hw then also refuses numbers that overflowed their
 * float.
 */
#include <cmath>

#include "hw/hw.h"

namespace zidivur::hw {
namespace {

// JSON has no infinity: a float field that reads as one held a number beyond the type's range.
bool finito(const std::optional<float>& f) {
  return !f || std::isfinite(*f);
}

// Gives the name of the first field that is not finite, for the error message, or nothing when all
// pass. An absent optional passes.
std::optional<std::string> fuera_de_rango(const Hw& h) {
  // The plain floats are wrapped in optionals because every pair in the braced list must have the
  // same type.
  for (const auto& [clave, valor] : {std::pair{"gpu_vram_gb", std::optional(h.gpu_vram_gb)},
                                     std::pair{"red_bajada_mbps", h.red_bajada_mbps},
                                     std::pair{"red_subida_mbps", h.red_subida_mbps},
                                     std::pair{"red_ping_ms", h.red_ping_ms},
                                     std::pair{"memoria_virtual_gb", std::optional(h.memoria_virtual_gb)}})
    if (!finito(valor))
      return std::string(clave);
  if (!std::isfinite(h.pantalla_pulgadas))
    return std::string("pantalla_pulgadas");
  for (const auto& m : h.monitores)
    if (!std::isfinite(m.pulgadas))
      return std::string("monitores: pulgadas");
  return std::nullopt;
}

}  // namespace

std::string texto_indentado(const Hw& hw) {
  return json::bonito(json::Valor(hw));
}

std::string texto_compacto(const Hw& hw) {
  return json::compacto(json::Valor(hw));
}

Resultado<Hw> leer_hw(std::string_view texto) {
  if (texto.size() > tamano_maximo_hw)
    return fallo("más de 4 MiB");
  if (json::anida_mas_de(texto, profundidad_maxima_hw))
    return fallo("anidado a más de 16 niveles");
  auto r = json::leer_registro<Hw>(texto);
  if (!r)
    return r;
  if (const auto campo = fuera_de_rango(*r))
    return fallo(*campo + ": número fuera de rango");
  return r;
}

// Starts from an explicit object so that an empty map is still written as an object.
std::string texto_paneles(const Paneles& p) {
  json::Valor o = json::Valor::object();
  for (const auto& [codigo, panel] : p)
    o[codigo] = panel;
  return json::compacto(o);
}

Resultado<Paneles> leer_texto_paneles(std::string_view texto) {
  if (texto.size() > tamano_maximo_hw)
    return fallo("más de 4 MiB");
  if (json::anida_mas_de(texto, 2))
    return fallo("se esperaba un objeto de textos");
  return json::leer_registro<Paneles>(texto);
}

// Overwrites every monitor's panel, so a code without a choice ends up empty instead of keeping an
// old value.
void aplicar_paneles(Hw& hw, const Paneles& paneles) {
  for (auto& m : hw.monitores) {
    const auto it = paneles.find(m.codigo);
    m.panel = it == paneles.end() ? std::string() : it->second;
  }
  // Cleared first because the loop may find no main monitor; with several, the first one decides.
  hw.pantalla_panel.clear();
  for (const auto& m : hw.monitores)
    if (m.principal) {
      hw.pantalla_panel = m.panel;
      break;
    }
}

}  // namespace zidivur::hw
