/*
 * Follows one sensor sample through the HUD's stages: filas_hud turns settings and readings into
 * labelled rows, disponer gives their texts positions, and pintar_hud returns a canvas, or nothing
 * when there are no rows. The row and layout tests compare exact results, because a fake measuring
 * function replaces fonts where widths matter. The drawing tests use real fonts, so they compare
 * pictures with each other or look at alpha instead of fixing pixel widths. They depend on the
 * font setup being in place before the first drawing.
 */
#include "hud/pintar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "../nucleo/temporal.h"

namespace zidivur::hud {
namespace {

// Only DejaVu, whatever else the machine has: the picture's metrics then come from known fonts. Set before
// pango first asks fontconfig, which reads the variable once.
struct SoloDejaVu {
  prueba::CarpetaTemporal t;
  SoloDejaVu() {
    const auto conf = t / "fonts.conf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the environment variable points fontconfig at it.
    std::ofstream(conf) << "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
                           "<dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>"
                        << (t / "cache").string() << "</cachedir></fontconfig>";
    ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  }
};
// Being at namespace scope, it is built before main runs any test, and its folder object lives
// until the program exits.
const SoloDejaVu solo_dejavu;

}  // namespace
// It stands outside the unnamed namespaces because googletest finds PrintTo by argument-dependent
// lookup in the namespace of Fila, which does not look inside an unnamed one. Otherwise a failed
// comparison would print raw bytes.
void PrintTo(const Fila& f, std::ostream* os) {
  *os << "{" << f.etiqueta << ", " << f.color << ", " << f.valor << "}";
}
namespace {

// The default label and the colour are arbitrary but fixed, so "E" and "#123456" in an expected
// row show that they came from the element unchanged.
Elemento elemento(std::string id, std::vector<std::string> datos, std::string etiqueta = "E") {
  return {std::move(id), true, std::move(etiqueta), "#123456", std::move(datos)};
}

Hud con(std::vector<Elemento> filas) {
  Hud h;
  h.elementos = std::move(filas);
  return h;
}

TEST(FilasHud, LosEjemplosDeLasFilas) {
  sensores::Muestra basica;
  basica.fps = 143.6f;
  basica.cpu_uso = 12.4f;
  basica.cpu_mhz = 4200;
  basica.ram_gb = 5.24f;
  auto def = aspecto_por_defecto();
  auto sin_datos = def;
  // With this set, rows without a reading disappear, but the fps row stays with a dash: an empty
  // sample still yields one row.
  sin_datos.ocultar_sin_datos = true;
  sensores::Muestra vacia;
  auto portatil = [](std::uint32_t minutos) {
    sensores::Muestra m;
    m.bateria_equipo = sensores::BateriaEquipo{50, false, false, minutos};
    return m;
  };
  sensores::Muestra gpu;
  gpu.gpu_consumo = 73.6f;
  sensores::Muestra ram;
  ram.ram_gb = 5.24f;
  // The total is rounded to whole gigabytes while the used amount keeps one decimal: 5.24 of 15.6
  // reads "5.2 / 16 GB".
  ram.ram_total_gb = 15.6f;
  sensores::Muestra alarma;
  // The first field picks the mark, "peligro" for ⚠ and "aviso" for !, and the second becomes the
  // row's value. The third appears in no expected row.
  alarma.alerta_conector = sensores::AlertaConector{"peligro", "12V 9.9 A", "texto"};
  sensores::Muestra aviso;
  aviso.alerta_conector = sensores::AlertaConector{"aviso", "corto", ""};
  sensores::Muestra varios;
  // These readings sit near rounding edges to fix the decimals of each datum: 65.5 becomes 66 °C,
  // 1.2345 becomes 1.235 V and 6.96 becomes 7.0 ms.
  varios.cpu_temp = 65.5f;
  varios.cpu_vcore = 1.2345f;
  varios.cpu_ppt = 80.4f;
  varios.cpu_soc_v = 1.1f;
  varios.cpu_fclk = 2000;
  varios.frametime_ms = 6.96f;
  varios.placa_vrm = 40.4f;
  varios.placa_bomba = 1200;

  struct Caso {
    const char* que;
    Hud h;
    sensores::Muestra m;
    // In the cases below the first text is the clip name, which adds a REC row when it isn't
    // empty, and the second is the clock time that the "hora" element shows.
    Extras x;
    std::vector<Fila> filas;
  };
  const Caso casos[] = {
      {"el aspecto por defecto", def, basica, {},
       {{"FPS", "#2ee6a0", "144"}, {"CPU", "#3d9bff", "12 %  4200 MHz"}, {"RAM", "#ffd23f", "5.2 GB"},
        {"GPU", "#ff9000", "—"}, {"VRAM", "#b06bff", "—"}}},
      {"sin datos se ocultan, salvo fps", sin_datos, vacia, {}, {{"FPS", "#2ee6a0", "—"}}},
      {"un clip añade la fila REC", sin_datos, vacia, {"Partida 1", "10:00"},
       {{"FPS", "#2ee6a0", "—"}, {"REC", "#ff3b3b", "Partida 1"}}},
      {"un id desconocido", con({elemento("xyz", {"a"})}), vacia, {}, {{"E", "#123456", "—"}}},
      {"un id desconocido sin datos se oculta",
       [] {
         // A lambda builds this one in place because con() takes only the elements. The result is
         // no rows at all, where the case before it shows a dash.
         auto h = con({elemento("xyz", {"a"})});
         h.ocultar_sin_datos = true;
         return h;
       }(),
       vacia, {}, {}},
      {"el consumo de la gráfica en % TDP", con({elemento("gpu", {"consumo"})}), gpu, {}, {{"E", "#123456", "74 % TDP"}}},
      {"135 minutos", con({elemento("portatil", {"tiempo"})}), portatil(135), {}, {{"E", "#123456", "2 h 15 min"}}},
      {"45 minutos", con({elemento("portatil", {"tiempo"})}), portatil(45), {}, {{"E", "#123456", "45 min"}}},
      {"65 minutos", con({elemento("portatil", {"tiempo", "nivel"})}), portatil(65), {},
       {{"E", "#123456", "50 %  1 h 05 min"}}},
      {"sin batería del equipo no hay fila", con({elemento("portatil", {"nivel"})}), vacia, {}, {}},
      {"memoria con su total", con({elemento("ram", {"total"})}), ram, {}, {{"E", "#123456", "5.2 / 16 GB"}}},
      {"la alarma va primero", con({elemento("hora", {})}), alarma, {"", "21:07"},
       {{"⚠ CONECTOR", "#ff3b3b", "12V 9.9 A"}, {"E", "#123456", "21:07"}}},
      {"un aviso", con({}), aviso, {}, {{"! CONECTOR", "#ff3b3b", "corto"}}},
      {"en el orden de la tabla, no en el de datos",
       con({elemento("cpu", {"fclk", "soc", "ppt", "vcore", "temp"}), elemento("fps", {"frametime"}),
            elemento("placa", {"bomba", "vrm"})}),
       varios, {},
       {{"E", "#123456", "66 °C  1.235 V  PPT 80 %  SoC 1.100 V  FCLK 2000"},
        {"E", "#123456", "7.0 ms"},
        {"E", "#123456", "VRM 40 °C  1200 RPM"}}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(filas_hud(c.h, c.m, c.x), c.filas) << c.que;
}

TEST(FilasHud, LasBateriasDeLosDispositivos) {
  // The empty label lets each device name its own row: the expected "Ratón" corresponds to the
  // type "raton", not to the long model name.
  auto h = con({elemento("bateria", {"nivel", "cargando", "micro"}, "")});
  // Entries match devices by id. The first renames its device, with the surrounding spaces
  // trimmed; the second hides its device through the false flag, although that one has a level.
  h.baterias = {{"upower:2", "  Mi ratón ", true}, {"upower:3", "", false}};
  auto dispositivo = [](std::string id, std::optional<std::uint8_t> nivel, bool cargando, std::optional<bool> micro) {
    sensores::Bateria b;
    b.id = std::move(id);
    b.tipo = "raton";
    b.nombre = "Modelo largo de ratón";
    b.nivel = nivel;
    b.cargando = cargando;
    b.micro = micro;
    return b;
  };
  sensores::Muestra m;
  // The first two share a level of 12 so that only charging differs: the idle one turns red, the
  // charging one keeps the element's colour. The fourth has no level and gets no row.
  m.baterias = {dispositivo("upower:1", 12, false, true), dispositivo("upower:2", 12, true, false),
                dispositivo("upower:3", 80, false, std::nullopt), dispositivo("upower:4", std::nullopt, false, std::nullopt)};
  EXPECT_EQ(filas_hud(h, m, {}), (std::vector<Fila>{{"Ratón", "#ff3b3b", "12 %  MIC ON"},
                                                     {"Mi ratón", "#123456", "12 %  ⚡  MIC OFF"}}));
}

TEST(Medidas, ElTamanoSeLimitaYLasFamiliasLlevanSuRespaldo) {
  struct Caso {
    std::uint32_t tam;
    Medidas m;
  };
  // The expected values fit 0.55 and 0.15 of the limited size with the fraction dropped: 16 gives
  // 8.8 and 2.4, so 8 and 2, while 100 is first cut to 48 and gives 26 and 7.
  for (const auto& c : {Caso{4, {8, 4, 1}}, Caso{16, {16, 8, 2}}, Caso{20, {20, 11, 3}}, Caso{100, {48, 26, 7}}}) {
    const auto m = medidas(c.tam);
    EXPECT_EQ(std::tie(m.px, m.pad, m.gap), std::tie(c.m.px, c.m.pad, c.m.gap)) << c.tam;
  }
  // Consolas must get the monospace fallback although its name lacks "mono"; the last case shows
  // that "mono" is found in any letter case.
  EXPECT_EQ(familias("Consolas"), "Consolas,monospace");
  EXPECT_EQ(familias("Segoe UI"), "Segoe UI,sans-serif");
  EXPECT_EQ(familias("DejaVu Sans MONO"), "DejaVu Sans MONO,monospace");
}

TEST(Disposicion, LasFilasSeColocanUnaBajoOtraOEnUnaLinea) {
  // Ten pixels a byte, lines of 20: positions follow from the rules alone.
  const auto ancho = [](std::string_view t) { return static_cast<std::int32_t>(t.size() * 10); };
  const std::vector<Fila> filas = {{"FPS", "#1", "144"}, {"", "#2", "12:00"}, {"CPU", "#3", "9 %"}};
  Hud h;  // tam 16: pad 8, gap 2
  h.color_valor = "#v";
  // In a column the values share one x: padding 8, widest label 30 and another 8 make 46, even for
  // the row with no label. Rows advance by line plus gap, 22, so y runs 8, 30, 52.
  auto d = disponer(filas, h, 20, ancho);
  EXPECT_EQ(d.textos, (std::vector<Colocado>{{"FPS", 8, 8, "#1"}, {"144", 46, 8, "#v"}, {"12:00", 46, 30, "#v"},
                                             {"CPU", 8, 52, "#3"}, {"9 %", 46, 52, "#v"}}));
  EXPECT_EQ(d.ancho, 38 + 16 + 50);
  EXPECT_EQ(d.alto, 16 + 60 + 4);
  h.horizontal = true;
  // In a line nothing is aligned to a column: "144" ends at 76, 16 more gives 92 for the
  // unlabelled value, which ends at 142, and 16 more gives 158 for the next label.
  d = disponer(filas, h, 20, ancho);
  EXPECT_EQ(d.textos, (std::vector<Colocado>{{"FPS", 8, 8, "#1"}, {"144", 46, 8, "#v"}, {"12:00", 92, 8, "#v"},
                                             {"CPU", 158, 8, "#3"}, {"9 %", 196, 8, "#v"}}));
  EXPECT_EQ(d.ancho, 226 + 8);
  EXPECT_EQ(d.alto, 36);
  EXPECT_EQ(disponer({{"", "#1", ""}}, h, 0, [](std::string_view) { return 0; }).ancho, 16);
}

TEST(Disposicion, ElRadioDelFondo) {
  Hud h;
  EXPECT_DOUBLE_EQ(radio_fondo(h, 60), 0.45 * 16);
  h.tam = 4;
  // The automatic radius uses the limited size, so 4 counts as 8 and gives 0.45 × 8. An explicit
  // radius is taken as it is, up to half the height.
  EXPECT_DOUBLE_EQ(radio_fondo(h, 60), 3.6);
  h.radio = 1000;
  EXPECT_DOUBLE_EQ(radio_fondo(h, 60), 30);
  h.radio = 5;
  EXPECT_DOUBLE_EQ(radio_fondo(h, 60), 5);
}

std::uint8_t alfa(std::uint32_t p) {
  return static_cast<std::uint8_t>(p >> 24);
}

// Smoothed letter edges are partly transparent, so the maximum is what shows the opacity given to
// the text.
std::uint8_t alfa_maxima(const Lienzo& l) {
  std::uint8_t a = 0;
  for (auto p : l.pixeles)
    a = std::max(a, alfa(p));
  return a;
}

TEST(PintarHud, LasMedidasDelDibujoSiguenALaFuente) {
  sensores::Muestra m;
  m.fps = 60;
  auto h = con({elemento("fps", {"fps"}, "FPS"), elemento("cpu", {"uso"}, "CPU")});
  const auto dos = pintar_hud(h, m, {});
  ASSERT_TRUE(dos);
  const auto med = medidas(h.tam);
  // A picture of one row is one line and one gap shorter than the same with two.
  auto una_fila = h;
  una_fila.elementos.pop_back();
  const auto una = pintar_hud(una_fila, m, {});
  ASSERT_TRUE(una);
  // The line height depends on the font, so it is taken from the one-row picture and then used to
  // predict the height of the two-row one.
  const auto linea = una->alto - 2 * med.pad;
  EXPECT_GT(linea, med.px);  // "Ag" at 16 px in DejaVu: taller than the size
  EXPECT_LT(linea, 2 * med.px);
  EXPECT_EQ(dos->alto, 2 * med.pad + 2 * linea + med.gap);
  EXPECT_EQ(dos->pixeles.size(), static_cast<std::size_t>(dos->ancho) * static_cast<std::size_t>(dos->alto));
  // Side by side: one line high, wider than the column.
  auto lado = h;
  lado.horizontal = true;
  const auto horizontal = pintar_hud(lado, m, {});
  EXPECT_EQ(horizontal->alto, una->alto);
  EXPECT_GT(horizontal->ancho, dos->ancho);
  // A longer value makes a wider picture; bold text is wider than regular.
  m.fps = 1234567;
  EXPECT_GT(pintar_hud(h, m, {})->ancho, dos->ancho);
  auto fina = h;
  fina.negrita = false;
  EXPECT_LT(pintar_hud(fina, m, {})->ancho, pintar_hud(h, m, {})->ancho);
  // Sizes are limited to 8..48.
  auto t = h;
  t.tam = 4;
  auto ocho = h;
  ocho.tam = 8;
  EXPECT_EQ(pintar_hud(t, m, {}), pintar_hud(ocho, m, {}));
  t.tam = 100;
  ocho.tam = 48;
  EXPECT_EQ(pintar_hud(t, m, {}), pintar_hud(ocho, m, {}));
  // No rows, no picture.
  EXPECT_FALSE(pintar_hud(con({}), m, {}));
}

TEST(PintarHud, ElFondoYLaOpacidadDelTexto) {
  sensores::Muestra m;
  m.fps = 60;
  auto h = con({elemento("fps", {"fps"}, "")});
  h.radio = 0;  // square corners: the corner pixel is background
  struct Caso {
    std::uint8_t fondo;
    std::uint8_t alfa;
  };
  // The background is a percentage: 55 gives 140 of 255, and 200 is held at 100.
  for (const auto& c : {Caso{0, 0}, Caso{55, 140}, Caso{100, 255}, Caso{200, 255}}) {
    h.fondo = c.fondo;
    const auto l = pintar_hud(h, m, {});
    ASSERT_TRUE(l);
    EXPECT_EQ(alfa(l->en(0, 0)), c.alfa) << int(c.fondo);
    EXPECT_EQ(alfa(l->en(l->ancho - 1, l->alto - 1)), c.alfa) << int(c.fondo);
  }
  // Rounded corners leave the very corner clear.
  h.fondo = 100;
  h.radio = -1;
  EXPECT_EQ(alfa(pintar_hud(h, m, {})->en(0, 0)), 0);
  // Texts alone, at 10 % at least.
  h.fondo = 0;
  // Without the shadow and the background, the highest alpha can come only from the letters. An
  // opacity of 0 is raised to 10 %, which is 25.5 and ends as 25.
  h.sombra = false;
  h.opacidad_texto = 0;
  EXPECT_EQ(alfa_maxima(*pintar_hud(h, m, {})), 25);
  h.opacidad_texto = 100;
  EXPECT_EQ(alfa_maxima(*pintar_hud(h, m, {})), 255);
  // The shadow draws dark pixels around the white letters.
  h.sombra = true;
  const auto con_sombra = pintar_hud(h, m, {});
  bool oscuro = false;
  // With no background, opaque pure black can only be shadow, so one such pixel is enough.
  for (auto p : con_sombra->pixeles)
    oscuro = oscuro || (alfa(p) > 200 && (p & 0xffffff) == 0);
  EXPECT_TRUE(oscuro);
}

TEST(LeerColor, SeisCifrasHexadecimalesOBlanco) {
  using C = std::array<std::uint8_t, 3>;
  // The parentheses keep the macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(leer_color("#2ee6a0"), (C{0x2e, 0xe6, 0xa0}));
  EXPECT_EQ(leer_color("##FF0001zz"), (C{255, 0, 1}));
  EXPECT_EQ(leer_color("#12345"), (C{255, 255, 255}));
  EXPECT_EQ(leer_color("#12345g"), (C{255, 255, 255}));
  EXPECT_EQ(leer_color(""), (C{255, 255, 255}));
  EXPECT_EQ(redondear(2.5), 3);
  EXPECT_EQ(redondear(-2.5), -3);
  EXPECT_EQ(redondear(std::nan("")), 0);
  // Converting a double beyond the integer's range is undefined in C++, so the result must be held
  // at the limit; NaN becomes 0 for the same reason.
  EXPECT_EQ(redondear(1e30), INT64_MAX);
}

}  // namespace
}  // namespace zidivur::hud
