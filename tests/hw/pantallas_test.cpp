// The display step on small probe documents (names, sizes, modes, the main screen) and the screens' line.
#include <gtest/gtest.h>

#include "hw/deteccion.h"
#include "hw/pantallas.h"

namespace zidivur::hw {
namespace {

Hw detectar(std::string_view miembros) {
  const auto texto = std::string(R"({"cpu":{"nombre":"X"},)") + std::string(miembros) + "}";
  const auto doc = json::parsear(texto);
  EXPECT_TRUE(doc) << texto;
  const auto hw = detectar_hw_de(doc ? *doc : json::Valor(), 1, [] { return std::optional<std::uint32_t>(); });
  EXPECT_TRUE(hw) << texto;
  return hw.value_or(Hw{});
}

TEST(Pantallas, NombreDelMonitor) {
  const std::tuple<const char*, const char*, const char*> casos[] = {
      {"GSM", "27GL850", "LG 27GL850"},
      {"DEL", "DELL S2721DGF", "DELL S2721DGF"},  // the model already starts with the maker
      {"AUS", "ROG PG27AQDM", "ASUS ROG PG27AQDM"},
      {"VLV", "ANX7530 U", "Valve ANX7530 U"},
      {"PNP", "", ""},
      {"PNP", "Generic", "Generic"},
      {"XYZ", "", "XYZ"},     // an unknown code is its own maker name
      {"XYZ", "M1", "XYZ M1"},
      {"gsm", "27GL850", "gsm 27GL850"},  // the table is case-sensitive
      {"", "27GL850", "27GL850"},
      {"", "", ""},
      {"SAMS", "Odyssey", "SAMS Odyssey"},
  };
  for (const auto& [fab, modelo, nombre] : casos)
    EXPECT_EQ(nombre_monitor(fab, modelo), nombre) << fab << " " << modelo;
}

TEST(Pantallas, Pulgadas) {
  const std::tuple<double, const char*, double> casos[] = {
      {27.15, "Odyssey G32", 27.0},  // |32 − 27.15| is above 2: the standard size
      {30.5, "Odyssey G32", 32.0},   // the size the name carries
      {31.2, "", 31.5},              // within 0.8 of a standard size
      {30.5, "", 30.5},              // no standard size near: the half inch
      {36.2, "", 36.0},
      {24.25, "", 24.0},  // a tie: the smaller, earlier one
      {27.15, "DELL S2721DGF", 27.0},
      {25.2, "XG2431", 24.0},  // "24": within 0.75 to 2 of 25.2 (before the nearest standard size, 25)
      {21.0, "Model 9", 21.5},  // a one-digit run never counts
      {7.43, "ANX7530 U", 7.5},
      {40.0, "X 14", 40.0},    // 14 is too far from 40
      {16.7, "E16", 17.3},  // 16 is within 0.75 of 16.7: the nearest standard size, 17.3
  };
  for (const auto& [d, nombre, pulgadas] : casos)
    EXPECT_DOUBLE_EQ(pulgadas_de(d, nombre), pulgadas) << d << " " << nombre;
}

TEST(Pantallas, UnaSolaEntradaSinAsteriscoEsLaPrincipal) {
  const auto hw = detectar(R"("pantallas":"1920x1080@60|DISPLAY\\BOE0A1B\\card0-eDP-1")");
  ASSERT_EQ(hw.monitores.size(), 1u);
  EXPECT_TRUE(hw.monitores[0].principal);
  EXPECT_EQ(hw.monitores[0].codigo, "BOE0A1B");
  EXPECT_EQ(hw.pantalla, "1920x1080");
  EXPECT_EQ(hw.pantalla_hz, 60u);
  EXPECT_EQ(hw.pantallas, "1920x1080@60 (principal)");
}

TEST(Pantallas, DosPrincipalesYLaPrimeraDaLaPantalla) {
  const auto hw = detectar(
      R"("monitores":[{"id":"DISPLAY\\GSM5B7F\\card1-DP-1","fab":"GSM","modelo":"27GL850"},)"
      R"({"id":"DISPLAY\\DEL4123\\card1-DP-2","fab":"DEL","modelo":"DELL U2720Q"}],)"
      R"("tamanos":[{"id":"DISPLAY\\GSM5B7F\\card1-DP-1","ancho":60,"alto":34},{"id":"DISPLAY\\DEL4123\\card1-DP-2","ancho":60,"alto":34}],)"
      R"("pantallas":"1920x1080@60|MONITOR\\DEL4123\\card1-DP-2,*2560x1440@144|MONITOR\\GSM5B7F\\card1-DP-1,*3840x2160@60|MONITOR\\DEL4123\\card1-DP-2")");
  ASSERT_EQ(hw.monitores.size(), 3u);
  EXPECT_FALSE(hw.monitores[0].principal);
  EXPECT_TRUE(hw.monitores[1].principal);
  EXPECT_TRUE(hw.monitores[2].principal);
  EXPECT_EQ(hw.pantalla, "2560x1440");
  EXPECT_EQ(hw.pantalla_hz, 144u);
  EXPECT_EQ(hw.pantalla_modelo, "LG 27GL850");
  EXPECT_EQ(hw.pantalla_pulgadas, 27.0);
  EXPECT_EQ(hw.pantallas, "1920x1080@60 DELL U2720Q 27\", 2560x1440@144 LG 27GL850 27\" (principal), "
                          "3840x2160@60 DELL U2720Q 27\" (principal)");
  for (const auto& m : hw.monitores)
    EXPECT_EQ(m.panel, "");
}

TEST(Pantallas, FrecuenciasYPiezas) {
  struct Caso {
    const char* pieza;
    const char* resolucion;
    std::uint32_t hz;
    const char* codigo;
  };
  const Caso casos[] = {
      {"2560x1440@144|MONITOR\\GSM5B7F\\x", "2560x1440", 144, "GSM5B7F"},
      {"1920x1080@59.94|MONITOR\\GSM5B7F\\x", "1920x1080", 0, "GSM5B7F"},  // not a whole number
      {"1920x1080@+60|MONITOR\\gsm5b7f\\x", "1920x1080", 60, "GSM5B7F"},   // one "+" allowed; the code upper-cased
      {"1920x1080|MONITOR\\GSM5B7F\\x", "1920x1080", 0, "GSM5B7F"},       // no refresh rate
      {"1920x1080@60", "1920x1080", 60, ""},                              // no id
      {"1920x1080@60|MONITOR", "1920x1080", 60, ""},                      // an id without a second part
      {"1920x1080@60|MONITOR\\\\x", "1920x1080", 60, ""},                 // an empty second part
      {"1920x1080@ 60|MONITOR\\A\\x", "1920x1080", 0, "A"},
      {"1920x1080@99999999999|MONITOR\\A", "1920x1080", 0, "A"},         // beyond 32 bits
      {"@60|M\\A", "", 60, "A"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.pieza);
    const auto hw = detectar(R"("pantallas":)" + json::compacto(json::Valor(std::string(c.pieza))));
    ASSERT_EQ(hw.monitores.size(), 1u);
    EXPECT_EQ(hw.monitores[0].resolucion, c.resolucion);
    EXPECT_EQ(hw.monitores[0].hz, c.hz);
    EXPECT_EQ(hw.monitores[0].codigo, c.codigo);
  }
}

// A screen without a usable id is still a monitor, with no name and no size, even when an entry without a code
// has both.
TEST(Pantallas, SinCodigoNiNombreNiTamano) {
  const auto hw = detectar(R"("monitores":[{"id":"DISPLAY\\\\card0-DP-1","fab":"GSM","modelo":"27GL850"},{"id":"DISPLAY","fab":"GSM"}],)"
                           R"("tamanos":[{"id":"DISPLAY\\\\card0-DP-1","ancho":60,"alto":34}],)"
                           R"("pantallas":",1920x1080@60,,")");
  ASSERT_EQ(hw.monitores.size(), 1u);  // empty pieces are skipped
  EXPECT_EQ(hw.monitores[0].codigo, "");
  EXPECT_EQ(hw.monitores[0].modelo, "");
  EXPECT_EQ(hw.monitores[0].pulgadas, 0.0);
}

TEST(Pantallas, NombresYTamanosPorCodigo) {
  const auto hw = detectar(
      // A later entry of the same code replaces the earlier; a size with a zero side gives none.
      R"("monitores":[{"id":"DISPLAY\\ABC0001\\a","fab":"GSM","modelo":"Old"},{"id":"DISPLAY\\ABC0001\\b","fab":"GSM","modelo":"New"},)"
      R"({"id":"DISPLAY\\ABC0002\\c","fab":"PNP","modelo":""}],)"
      R"("tamanos":[{"id":"DISPLAY\\ABC0001\\a","ancho":60,"alto":34},{"id":"DISPLAY\\ABC0001\\b","ancho":53,"alto":30},)"
      R"({"id":"DISPLAY\\ABC0002\\c","ancho":0,"alto":30},{"id":"DISPLAY\\ABC0003\\d","ancho":"60","alto":34}],)"
      R"("pantallas":"1920x1080@60|M\\abc0001,1920x1080@60|M\\ABC0002,1920x1080@60|M\\ABC0003")");
  ASSERT_EQ(hw.monitores.size(), 3u);
  EXPECT_EQ(hw.monitores[0].modelo, "LG New");
  EXPECT_EQ(hw.monitores[0].pulgadas, 24.0);
  EXPECT_EQ(hw.monitores[1].modelo, "");
  EXPECT_EQ(hw.monitores[1].pulgadas, 0.0);
  EXPECT_EQ(hw.monitores[2].pulgadas, 0.0);
}

TEST(Pantallas, LaLineaDeLasPantallas) {
  const auto m = [](std::string res, std::uint32_t hz, std::string modelo, double pulgadas, bool principal) {
    Monitor r;
    r.resolucion = std::move(res);
    r.hz = hz;
    r.modelo = std::move(modelo);
    r.pulgadas = pulgadas;
    r.principal = principal;
    return r;
  };
  EXPECT_EQ(texto_pantallas({m("1920x1080", 60, "", 0, true)}), "1920x1080@60 (principal)");
  EXPECT_EQ(texto_pantallas({m("2560x1440", 165, "LG 27GL850", 27.0, true), m("1920x1080", 60, "Dell P2422H", 23.8, false),
                             m("3440x1440", 100, "", 31.5, false)}),
            "2560x1440@165 LG 27GL850 27\" (principal), 1920x1080@60 Dell P2422H 23.8\", 3440x1440@100 31.5\"");
  EXPECT_EQ(texto_pantallas({}), "");
  EXPECT_EQ(detectar(R"("pantallas":"")").pantallas, "");
}

}  // namespace
}  // namespace zidivur::hw
