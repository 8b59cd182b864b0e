/*
 * Turns a look and a sample into pixels in three steps: filas_hud picks the rows and their text,
 * disponer places each text using widths measured by pango, and pintar_hud draws the result with
 * cairo and copies it into a Lienzo. The first two steps touch neither cairo nor pango, since the
 * text measure is passed in as a function. A missing reading travels as an empty optional and
 * drops its piece, and what happens to a row left without pieces depends on the element. Sizes in
 * the layout all derive from medidas, so text, padding and corners scale together.
 */
#include "hud/pintar.h"

#include <algorithm>
#include <charconv>
#include <array>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::hud {
namespace {

constexpr std::string_view raya = "—";
constexpr const char* rojo_aviso = "#ff3b3b";

bool tiene(const Elemento& e, std::string_view clave) {
  return std::find(e.datos.begin(), e.datos.end(), clave) != e.datos.end();
}

std::string n(double v) {
  return std::to_string(redondear(v));
}

// N, D1 and D3 of the table: the value as a decimal integer or with one or three decimals.
template <class T>
std::optional<std::string> entero(const std::optional<T>& v, std::string_view antes, std::string_view despues) {
  // A missing reading stays missing instead of becoming 0, so anadir can leave its piece out.
  if (!v)
    return std::nullopt;
  return std::string(antes) + n(static_cast<double>(*v)) + std::string(despues);
}

std::optional<std::string> decimales(const std::optional<float>& v, int d, std::string_view antes,
                                     std::string_view despues) {
  if (!v)
    return std::nullopt;
  // A reading that is present but infinite or not a number is written as 0 with the asked
  // decimals.
  const double x = std::isfinite(*v) ? static_cast<double>(*v) : 0.0;
  // Fixed notation writes every integer digit; the largest float has 39, so sign, digits and the
  // one or three decimals used here fit with ample room, and the end pointer can be used without
  // checking for an error.
  char buf[400];
  const auto fin = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, d).ptr;
  return std::string(antes) + std::string(buf, fin) + std::string(despues);
}

// Used memory is required even when only "total" is ticked, and it leads the text either way. With
// 12.34 used of 31.9 the result is "12.3 / 32 GB"; without "total", or with no total reading, it
// is "12.3 GB".
std::optional<std::string> memoria(const Elemento& e, const std::optional<float>& usada,
                                   const std::optional<float>& total) {
  if (!(tiene(e, "usada") || tiene(e, "total")) || !usada)
    return std::nullopt;
  auto texto = *decimales(usada, 1, "", "");
  if (tiene(e, "total") && total)
    return texto + " / " + n(*total) + " GB";
  return texto + " GB";
}

using Piezas = std::vector<std::string>;

// A piece needs both a value and its key in the element's `datos`. The order of the calls, not
// that of `datos`, sets the order on screen.
void anadir(Piezas& p, const Elemento& e, std::string_view clave, const std::optional<std::string>& pieza) {
  if (pieza && tiene(e, clave))
    p.push_back(*pieza);
}

// Minutes are padded to two digits once there are hours: 59 gives "59 min", 65 gives "1 h 05 min".
std::string tiempo_restante(std::uint32_t minutos) {
  if (minutos < 60)
    return std::to_string(minutos) + " min";
  const auto resto = minutos % 60;
  return std::to_string(minutos / 60) + " h " + (resto < 10 ? "0" : "") + std::to_string(resto) + " min";
}

// The pieces of an element that the table knows, in the table's order.
Piezas piezas_de(const Elemento& e, const sensores::Muestra& m, const Extras& x) {
  Piezas p;
  const auto& id = e.id;
  if (id == "fps") {
    // Unlike the other readings, a missing frame rate leaves a dash, so the row keeps its place
    // beside the frame time.
    if (tiene(e, "fps"))
      p.push_back(m.fps ? n(*m.fps) : std::string(raya));
    anadir(p, e, "frametime", decimales(m.frametime_ms, 1, "", " ms"));
  } else if (id == "cpu") {
    anadir(p, e, "uso", entero(m.cpu_uso, "", " %"));
    anadir(p, e, "temp", entero(m.cpu_temp, "", " °C"));
    anadir(p, e, "mhz", entero(m.cpu_mhz, "", " MHz"));
    anadir(p, e, "consumo", entero(m.cpu_consumo_w, "", " W"));
    anadir(p, e, "vcore", decimales(m.cpu_vcore, 3, "", " V"));
    anadir(p, e, "ventilador", entero(m.cpu_ventilador, "", " RPM"));
    anadir(p, e, "ppt", entero(m.cpu_ppt, "PPT ", " %"));
    anadir(p, e, "tdc", entero(m.cpu_tdc, "TDC ", " %"));
    anadir(p, e, "edc", entero(m.cpu_edc, "EDC ", " %"));
    anadir(p, e, "soc", decimales(m.cpu_soc_v, 3, "SoC ", " V"));
    anadir(p, e, "fclk", entero(m.cpu_fclk, "FCLK ", ""));
  } else if (id == "gpu") {
    anadir(p, e, "uso", entero(m.gpu_uso, "", " %"));
    anadir(p, e, "temp", entero(m.gpu_temp, "", " °C"));
    anadir(p, e, "hotspot", entero(m.gpu_hotspot, "", " °C"));
    anadir(p, e, "vram_temp", entero(m.gpu_vram_temp, "", " °C"));
    anadir(p, e, "mhz", entero(m.gpu_mhz, "", " MHz"));
    anadir(p, e, "ventilador", entero(m.gpu_ventilador, "", " RPM"));
    // Watts are preferred; without them the same key falls back to the percentage of TDP.
    anadir(p, e, "consumo", m.gpu_consumo_w ? entero(m.gpu_consumo_w, "", " W") : entero(m.gpu_consumo, "", " % TDP"));
  } else if (id == "ram") {
    if (auto t = memoria(e, m.ram_gb, m.ram_total_gb))
      p.push_back(*t);
    anadir(p, e, "temp", entero(m.ram_temp, "", " °C"));
  } else if (id == "vram") {
    if (auto t = memoria(e, m.vram_gb, m.vram_total_gb))
      p.push_back(*t);
    anadir(p, e, "temp", entero(m.gpu_vram_temp, "", " °C"));
  } else if (id == "placa") {
    anadir(p, e, "vrm", entero(m.placa_vrm, "VRM ", " °C"));
    anadir(p, e, "chipset", entero(m.placa_chipset, "PCH ", " °C"));
    anadir(p, e, "sistema", entero(m.placa_sistema, "SYS ", " °C"));
    anadir(p, e, "bomba", entero(m.placa_bomba, "", " RPM"));
  } else if (id == "portatil" && m.bateria_equipo) {
    // Without an equipment battery this branch is not entered and the list stays empty, which
    // filas_hud relies on before it reads `bateria_equipo` for the colour.
    const auto& b = *m.bateria_equipo;
    anadir(p, e, "nivel", std::to_string(b.nivel) + " %");
    if (b.cargando)
      anadir(p, e, "cargando", std::string("⚡"));
    if (b.minutos)
      anadir(p, e, "tiempo", tiempo_restante(*b.minutos));
  } else if (id == "hora") {
    p.push_back(x.hora);
  }
  return p;
}

std::string unir(const Piezas& p) {
  std::string r;
  for (const auto& s : p) {
    if (!r.empty())
      r += "  ";
    r += s;
  }
  return r;
}

}  // namespace

std::int64_t redondear(double v) {
  if (std::isnan(v))
    return 0;
  const double r = std::round(v);
  // The bound is 2^63, one above the largest 64-bit integer, which a double cannot hold exactly.
  // Hence `>=`: converting a value at or beyond it would be undefined behaviour. Infinities end up
  // in these two branches as well.
  if (r >= 9.2233720368547758e18)
    return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18)
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// Each digit shifts the value by four bits, so after six of them red, green and blue sit in
// successive bytes: "#ff3b3b" gives 255, 59, 59. One bad digit among the six turns the whole
// colour white.
std::array<std::uint8_t, 3> leer_color(std::string_view texto) {
  while (!texto.empty() && texto.front() == '#')
    texto.remove_prefix(1);
  if (texto.size() < 6)
    return {255, 255, 255};
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    const char c = texto[i];
    std::uint32_t d;
    if (c >= '0' && c <= '9')
      d = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<std::uint32_t>(c - 'A' + 10);
    else
      return {255, 255, 255};
    v = v * 16 + d;
  }
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Rows follow the order of `h.elementos`, but one element need not be one row: "bateria" yields a
// row for each device that has something to show, and "replay" a row only while there is a clip.
// Labels take the element's colour unless a low battery turns them red; values get their colour
// later, in disponer.
std::vector<Fila> filas_hud(const Hud& h, const sensores::Muestra& m, const Extras& extras) {
  std::vector<Fila> filas;
  if (m.alerta_conector)
    filas.push_back({std::string(m.alerta_conector->nivel == "peligro" ? tr("⚠ CONECTOR") : tr("! CONECTOR")),
                     rojo_aviso, m.alerta_conector->corto});
  for (const auto& e : h.elementos) {
    if (!e.activo)
      continue;
    if (e.id == "bateria") {
      for (const auto& b : m.baterias) {
        // The user's list can only switch a device off. One that is not in the list is shown.
        const auto p = std::find_if(h.baterias.begin(), h.baterias.end(), [&](const Pila& x) { return x.id == b.id; });
        if (p != h.baterias.end() && !p->activo)
          continue;
        Piezas piezas;
        if (tiene(e, "nivel") && b.nivel)
          piezas.push_back(std::to_string(*b.nivel) + " %");
        if (tiene(e, "cargando") && b.cargando)
          piezas.push_back("⚡");
        if (tiene(e, "micro") && b.micro)
          piezas.push_back(*b.micro ? "MIC ON" : "MIC OFF");
        if (piezas.empty())
          continue;
        // Red needs a known level of 15 or less and no charging: 15 % unplugged is red, 15 %
        // charging or 16 % is not.
        const bool baja = b.nivel && *b.nivel <= 15 && !b.cargando;
        filas.push_back({sensores::nombre_dispositivo_bateria(h.baterias, b), baja ? rojo_aviso : e.color, unir(piezas)});
      }
      continue;
    }
    if (e.id == "replay") {
      if (extras.clip && tiene(e, "clip"))
        filas.push_back({e.etiqueta, e.color, *extras.clip});
      continue;
    }
    const auto piezas = piezas_de(e, m, extras);
    // An empty laptop row is dropped whatever `ocultar_sin_datos` says. Past this check
    // `bateria_equipo` must hold a value, because piezas_de adds pieces for this id only when it
    // does.
    if (e.id == "portatil") {
      if (piezas.empty())
        continue;
      const bool baja = m.bateria_equipo->nivel <= 15 && !m.bateria_equipo->cargando;
      filas.push_back({e.etiqueta, baja ? rojo_aviso : e.color, unir(piezas)});
      continue;
    }
    if (piezas.empty()) {
      // The fps row survives the hiding option and shows a dash, so with an active fps element the
      // box does not vanish for lack of data.
      if (h.ocultar_sin_datos && e.id != "fps")
        continue;
      filas.push_back({e.etiqueta, e.color, std::string(raya)});
      continue;
    }
    filas.push_back({e.etiqueta, e.color, unir(piezas)});
  }
  return filas;
}

// The size is clamped to 8–48 first, and the fractions are then cut, not rounded: 16 gives a
// padding of 8 (from 8.8) and a gap of 2 (from 2.4).
Medidas medidas(std::uint32_t tam) {
  Medidas m;
  m.px = static_cast<std::int32_t>(std::clamp<std::uint32_t>(tam, 8, 48));
  m.pad = static_cast<std::int32_t>(0.55f * static_cast<float>(m.px));
  m.gap = static_cast<std::int32_t>(0.15f * static_cast<float>(m.px));
  return m;
}

// The generic family at the end gives pango a fallback of the same kind when the chosen font is
// not installed.
std::string familias(std::string_view fuente) {
  const auto baja = texto::minusculas(fuente);
  const bool mono = baja.find("consol") != std::string::npos || baja.find("mono") != std::string::npos;
  return std::string(fuente) + "," + (mono ? "monospace" : "sans-serif");
}

// Vertical layout stacks rows in two columns; horizontal layout puts them on a single line. The
// width function must measure with the font that will be drawn, or texts overlap or get cut at the
// edge.
Disposicion disponer(const std::vector<Fila>& filas, const Hud& h, std::int32_t linea,
                     const std::function<std::int32_t(std::string_view)>& ancho_de) {
  const auto med = medidas(h.tam);
  const auto pad = med.pad;
  Disposicion d;
  const auto cuantas = static_cast<std::int32_t>(filas.size());
  if (!h.horizontal) {
    // The widest label plus one padding sets where the values start, so they align. With no labels
    // it stays 0 and values begin at the left padding.
    std::int32_t l = 0;
    for (const auto& f : filas)
      if (!f.etiqueta.empty())
        l = std::max(l, ancho_de(f.etiqueta) + pad);
    std::int32_t ancho = 0;
    for (std::int32_t i = 0; i < cuantas; ++i) {
      const auto& f = filas[static_cast<std::size_t>(i)];
      // With padding 8, gap 2 and a line of 20, two rows lie at y 8 and 30, and the height below
      // is 16 + 40 + 2 = 58.
      const auto y = pad + i * (linea + med.gap);
      if (!f.etiqueta.empty())
        d.textos.push_back({f.etiqueta, pad, y, f.color});
      d.textos.push_back({f.valor, l + pad, y, h.color_valor});
      ancho = std::max(ancho, l + 2 * pad + ancho_de(f.valor));
    }
    d.ancho = ancho;
    d.alto = 2 * pad + cuantas * linea + std::max(cuantas - 1, 0) * med.gap;
  } else {
    std::int32_t x = pad;
    for (std::int32_t i = 0; i < cuantas; ++i) {
      const auto& f = filas[static_cast<std::size_t>(i)];
      // Rows are set apart by two paddings, a label and its value by one, so each pair reads as a
      // group.
      if (i > 0)
        x += 2 * pad;
      if (!f.etiqueta.empty()) {
        d.textos.push_back({f.etiqueta, x, pad, f.color});
        x += ancho_de(f.etiqueta) + pad;
      }
      d.textos.push_back({f.valor, x, pad, h.color_valor});
      x += ancho_de(f.valor);
    }
    d.ancho = x + pad;
    d.alto = linea + 2 * pad;
  }
  // Keeps the picture at least one pixel each way even for an empty list of rows.
  d.ancho = std::max(d.ancho, 1);
  d.alto = std::max(d.alto, 1);
  return d;
}

// A negative radius means automatic, 0.45 of the font size: 7.2 for 16. A given one is limited to
// half the height, beyond which the corner arcs of one side would overlap.
double radio_fondo(const Hud& h, std::int32_t alto) {
  const auto px = medidas(h.tam).px;
  if (h.radio < 0)
    return std::max(0.45 * px, 3.0);
  return std::min(static_cast<double>(h.radio), alto / 2.0);
}

namespace {

// Owns a surface and its context and frees whatever was created, even when crear stops halfway.
// Call crear once per object, since a second call would overwrite the pointers, and do not copy an
// object, since both copies would free the same pair.
struct Cairo {
  cairo_surface_t* s = nullptr;
  cairo_t* c = nullptr;
  ~Cairo() {
    if (c)
      cairo_destroy(c);
    if (s)
      cairo_surface_destroy(s);
  }
  bool crear(int ancho, int alto) {
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ancho, alto);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
      return false;
    c = cairo_create(s);
    return cairo_status(c) == CAIRO_STATUS_SUCCESS;
  }
};

using Diseno = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

Diseno diseno(cairo_t* c, const PangoFontDescription* fuente, std::string_view texto) {
  Diseno l(pango_cairo_create_layout(c), g_object_unref);
  // The layout keeps its own copy of the description, so the caller remains the owner of `fuente`.
  pango_layout_set_font_description(l.get(), fuente);
  // Plain text: a name the user typed is never read as markup.
  pango_layout_set_text(l.get(), texto.data(), static_cast<int>(texto.size()));
  return l;
}

std::int32_t ancho_pixeles(PangoLayout* l, bool alto = false) {
  int w = 0, h = 0;
  pango_layout_get_pixel_size(l, &w, &h);
  return alto ? h : w;
}

void fuente_rgba(cairo_t* c, std::string_view color, double alfa) {
  const auto [r, g, b] = leer_color(color);
  cairo_set_source_rgba(c, r / 255.0, g / 255.0, b / 255.0, alfa);
}

}  // namespace

std::optional<Lienzo> pintar_hud(const Hud& h, const sensores::Muestra& m, const Extras& extras) {
  const auto filas = filas_hud(h, m, extras);
  if (filas.empty())
    return std::nullopt;
  const auto med = medidas(h.tam);
  std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> fuente(pango_font_description_new(),
                                                                                       pango_font_description_free);
  const auto lista = familias(h.fuente);
  pango_font_description_set_family(fuente.get(), lista.c_str());
  // An absolute size is in device units, so the text height follows `tam` and not the screen's DPI
  // setting.
  pango_font_description_set_absolute_size(fuente.get(), med.px * PANGO_SCALE);
  pango_font_description_set_weight(fuente.get(), h.negrita ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);

  // Measuring on a 1 × 1 image.
  Cairo medir;
  if (!medir.crear(1, 1))
    return std::nullopt;
  // One line height, taken from a sample with an ascender and a descender, serves for all rows.
  const auto linea = ancho_pixeles(diseno(medir.c, fuente.get(), "Ag").get(), true);
  const auto d = disponer(filas, h, linea, [&](std::string_view t) { return ancho_pixeles(diseno(medir.c, fuente.get(), t).get()); });

  Cairo dibujo;
  if (!dibujo.crear(d.ancho, d.alto))
    return std::nullopt;
  cairo_t* c = dibujo.c;
  // With `fondo` at 0 nothing is filled and the new surface stays transparent behind the text.
  if (h.fondo > 0) {
    const double a = std::min<int>(h.fondo, 100) / 100.0;
    const double r = radio_fondo(h, d.alto);
    const double w = d.ancho, al = d.alto;
    // Starts without a current point, so no stray line leads into the first arc. Each following
    // arc is joined to the previous one by a straight edge, clockwise from the top right corner.
    cairo_new_sub_path(c);
    cairo_arc(c, w - r, r, r, -M_PI / 2, 0);
    cairo_arc(c, w - r, al - r, r, 0, M_PI / 2);
    cairo_arc(c, r, al - r, r, M_PI / 2, M_PI);
    cairo_arc(c, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(c);
    fuente_rgba(c, h.color_fondo, a);
    cairo_fill(c);
  }
  // Text opacity has a floor of 10 %, so it cannot be made fully invisible. The shadow scales with
  // it: 50 gives 0.5 for the text and 0.425 for the shadow.
  const double t = std::clamp<int>(h.opacidad_texto, 10, 100) / 100.0;
  for (const auto& x : d.textos) {
    auto l = diseno(c, fuente.get(), x.texto);
    // The outline is stroked before the text, so the glyphs cover the inner half of the 2-pixel
    // line and only the outer half shows.
    if (h.sombra) {
      cairo_new_path(c);
      cairo_move_to(c, x.x, x.y);
      pango_cairo_layout_path(c, l.get());
      cairo_set_source_rgba(c, 0, 0, 0, 0.85 * t);
      cairo_set_line_width(c, 2);
      cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke(c);
    }
    // Stroking consumed the path and with it the current point, so the position has to be set
    // again.
    cairo_move_to(c, x.x, x.y);
    fuente_rgba(c, x.color, t);
    pango_cairo_show_layout(c, l.get());
  }
  // A cairo context keeps its first error and ignores later drawing, so this single check covers
  // all the calls above.
  if (cairo_status(c) != CAIRO_STATUS_SUCCESS)
    return std::nullopt;
  // Pending drawing must be flushed before the pixels are read directly.
  cairo_surface_flush(dibujo.s);
  const auto* datos = cairo_image_surface_get_data(dibujo.s);
  if (!datos)
    return std::nullopt;
  const auto paso = cairo_image_surface_get_stride(dibujo.s);
  Lienzo lienzo{d.ancho, d.alto, std::vector<std::uint32_t>(static_cast<std::size_t>(d.ancho) * static_cast<std::size_t>(d.alto))};
  // Copied row by row because cairo's stride may be longer than the width times 4, while a Lienzo
  // has no gap between rows.
  for (std::int32_t y = 0; y < d.alto; ++y)
    std::memcpy(lienzo.pixeles.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(d.ancho),
                datos + static_cast<std::ptrdiff_t>(y) * paso, static_cast<std::size_t>(d.ancho) * 4);
  return lienzo;
}

}  // namespace zidivur::hud
