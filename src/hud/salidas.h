// What an overlay connection knows of the compositor's outputs (monitors), as their events told it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zidivur::hud {

struct Modo {
  std::int32_t ancho = 0;
  std::int32_t alto = 0;
  bool actual = false;
};

struct Rectangulo {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t ancho = 0;
  std::int32_t alto = 0;
  bool operator==(const Rectangulo&) const = default;
};

struct Salida {
  std::string nombre;  // empty when the compositor gave none
  std::string fabricante;
  std::string modelo;
  std::optional<std::int32_t> x, y;            // logical position (xdg-output)
  std::optional<std::int32_t> ancho, alto;     // logical size (xdg-output)
  std::int32_t escala = 1;                     // the output's integer scale factor
  std::vector<Modo> modos;

  // The logical rectangle, when both position and size are known.
  std::optional<Rectangulo> logica() const {
    if (!x || !y || !ancho || !alto)
      return std::nullopt;
    return Rectangulo{*x, *y, *ancho, *alto};
  }
};

// An output with its logical rectangle, as the overlays decide with them.
struct SalidaLogica {
  std::string nombre;
  Rectangulo r;
  bool operator==(const SalidaLogica&) const = default;
};

// The outputs whose logical rectangle is known, in order.
inline std::vector<SalidaLogica> salidas_logicas(const std::vector<Salida>& salidas) {
  std::vector<SalidaLogica> r;
  for (const auto& s : salidas)
    if (const auto l = s.logica())
      r.push_back({s.nombre, *l});
  return r;
}

// The first output whose logical rectangle holds the centre of `ventana` (left and top edges inside, right and
// bottom outside).
inline std::optional<std::size_t> salida_del_centro(const std::vector<SalidaLogica>& salidas, const Rectangulo& ventana) {
  const std::int64_t px = std::int64_t{ventana.x} + ventana.ancho / 2, py = std::int64_t{ventana.y} + ventana.alto / 2;
  for (std::size_t i = 0; i < salidas.size(); ++i) {
    const auto& r = salidas[i].r;
    if (r.x <= px && px < std::int64_t{r.x} + r.ancho && r.y <= py && py < std::int64_t{r.y} + r.alto)
      return i;
  }
  return std::nullopt;
}

}  // namespace zidivur::hud
