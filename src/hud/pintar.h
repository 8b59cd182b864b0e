// The HUD's picture: one look and one live sample turned into a box of text rows, drawn on the CPU with
// cairo and pango. Nothing is kept between calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hud/ajustes/ajustes.h"
#include "hud/lienzo.h"
#include "sensores/muestra.h"

namespace zidivur::hud {

struct Fila {
  std::string etiqueta;
  std::string color;  // of the label
  std::string valor;
  bool operator==(const Fila&) const = default;
};

// What the rows show besides the sample.
struct Extras {
  std::optional<std::string> clip;  // the last clip's name while it is younger than 5 s
  std::string hora;                 // the local time, "HH:MM"
};

// Pure. The rows of a look for a sample, in order (the connector alarm first).
std::vector<Fila> filas_hud(const Hud& h, const sensores::Muestra& m, const Extras& extras);

// Pure. Rounded half away from zero to 64 bits, not-a-number as 0, saturating.
std::int64_t redondear(double v);
// Pure. Red, green and blue of "#RRGGBB" (leading "#" removed, what follows six digits ignored); white
// when fewer than six hexadecimal digits follow.
std::array<std::uint8_t, 3> leer_color(std::string_view texto);

// The sizes that follow from `tam`.
struct Medidas {
  std::int32_t px = 0;
  std::int32_t pad = 0;
  std::int32_t gap = 0;
};
Medidas medidas(std::uint32_t tam);
// Pure. The font family list handed to pango: `fuente`, then "monospace" or "sans-serif".
std::string familias(std::string_view fuente);

struct Colocado {
  std::string texto;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::string color;
  bool operator==(const Colocado&) const = default;
};
struct Disposicion {
  std::int32_t ancho = 1;
  std::int32_t alto = 1;
  std::vector<Colocado> textos;  // row by row, label before value
  bool operator==(const Disposicion&) const = default;
};
// Pure. Where each text lies, given the width of a laid-out text and the height of a line.
Disposicion disponer(const std::vector<Fila>& filas, const Hud& h, std::int32_t linea,
                     const std::function<std::int32_t(std::string_view)>& ancho_de);

// Pure. The background's corner radius for a picture of that height.
double radio_fondo(const Hud& h, std::int32_t alto);

// Any thread. The picture, or nothing when there is no row or cairo fails.
std::optional<Lienzo> pintar_hud(const Hud& h, const sensores::Muestra& m, const Extras& extras);

}  // namespace zidivur::hud
