/*
 * Checks how text from settings files becomes numbers, quality levels, upscaling and frame
 * generation labels, and finally JSON. Numbers are tried at the edges of their types, and words on
 * both sides of the thresholds that separate them. The entry tests feed key and value pairs, as a
 * settings file would give them, and fix which entry wins when several speak of the same thing.
 * The last test fills a summary by hand and compares its compact JSON, where the order of the keys
 * and the nulls count too.
 */
#include "graficos/vocabulario.h"

#include <clocale>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "nucleo/json.h"

namespace zidivur::graficos {
namespace {

TEST(Numeros, LeenComoLosArchivosLosEscribenYSaturan) {
  EXPECT_EQ(leer_f32("+1.5"), 1.5f);
  EXPECT_EQ(leer_f32("-2"), -2.0f);
  EXPECT_EQ(leer_f32("2.000000"), 2.0f);
  EXPECT_EQ(leer_f32("1e2"), 100.0f);
  // Only a whole number in plain decimal form is read: a decimal comma, a leading space, a second
  // sign, a hex prefix or an empty text gives no value, never a partial one such as 1 from "1,5".
  EXPECT_EQ(leer_f32("1,5"), std::nullopt);
  EXPECT_EQ(leer_f32(" 1"), std::nullopt);
  EXPECT_EQ(leer_f32("+-1"), std::nullopt);
  EXPECT_EQ(leer_f32("0x10"), std::nullopt);
  EXPECT_EQ(leer_f32(""), std::nullopt);
  // A float too large saturates to infinity, while an integer too large is refused, as 4294967296
  // is below.
  EXPECT_EQ(leer_f32("1e50"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(leer_u32("+60"), 60u);
  EXPECT_EQ(leer_u32("60.0"), std::nullopt);
  EXPECT_EQ(leer_u32("4294967296"), std::nullopt);
  EXPECT_EQ(leer_u32("-1"), std::nullopt);
  EXPECT_EQ(leer_u32_hex("00000780"), 0x780u);
  EXPECT_EQ(leer_u32_hex("FFFFFFFF"), 4294967295u);
  EXPECT_EQ(leer_u32_hex("1FFFFFFFF"), std::nullopt);
  EXPECT_EQ(redondear_cuenta(143.5f), 144u);
  EXPECT_EQ(redondear_cuenta(-5), 0u);
  EXPECT_EQ(redondear_cuenta(std::nanf("")), 0u);
  // The largest float under 2^32, since floats there lie 256 apart. It must pass unchanged, while
  // 2^32 itself is held at the largest 32-bit count: converting it directly would be undefined, as
  // it would for NaN or a negative number.
  EXPECT_EQ(redondear_cuenta(4294967040.0f), 4294967040u);
  EXPECT_EQ(redondear_cuenta(4294967296.0f), 4294967295u);
  EXPECT_EQ(truncar_cuenta(1920.7f), 1920u);
  EXPECT_EQ(decimal_corto(2.0f), "2");
  EXPECT_EQ(decimal_corto(1.5f), "1.5");
  EXPECT_EQ(decimal_corto(0.6f), "0.6");
}

// The edges of rounding to the hundredth and of the level words.
TEST(Calidad, PromediaRedondeaYNombraConLosUmbrales) {
  // 2.625 is exact in binary, so 2.63 shows that halves round up and not to the even digit. The
  // mean of 3, 3 and 2 is 2.666..., shown as 2.67. The words change between 0.74 and 0.75, between
  // 1.5 and 1.6, and between 2.4 and 2.5.
  struct Caso {
    std::vector<float> niveles;
    float media;
    const char* palabra;
  } casos[] = {
      {{2.625f}, 2.63f, "ultra"}, {{0.75f}, 0.75f, "medio"}, {{0.74f}, 0.74f, "bajo"},
      {{1.6f}, 1.6f, "alto"},     {{2.5f}, 2.5f, "ultra"},   {{2.4f}, 2.4f, "alto"},
      {{1, 2}, 1.5f, "medio"},    {{3, 3, 2}, 2.67f, "ultra"}, {{-1}, -1, "bajo"},
      // 0.745 is "bajo", though it shows as 0.75: the word follows the unrounded level.
      {{0.745f}, 0.75f, "bajo"},
  };
  for (const auto& c : casos) {
    ResumenGraficos r;
    // An ASSERT, because the next line dereferences calidad_media.
    ASSERT_TRUE(resumir_niveles(r, c.niveles));
    EXPECT_FLOAT_EQ(*r.calidad_media, c.media) << c.niveles[0];
    EXPECT_EQ(r.calidad, c.palabra) << c.niveles[0];
  }
  // With no levels there is no mean: the call returns false and leaves a word set earlier as it
  // was.
  ResumenGraficos vacio;
  vacio.calidad = "alto";
  EXPECT_FALSE(resumir_niveles(vacio, {}));
  EXPECT_EQ(vacio.calidad, "alto");
}

TEST(Calidad, LasDosTablasDePalabras) {
  EXPECT_EQ(palabra_normalizada("Very High"), "veryhigh");
  EXPECT_EQ(palabra_normalizada("r.DLSS-FG"), "rdlssfg");
  // Lowering the case reaches beyond ASCII: Ü takes two bytes in UTF-8.
  EXPECT_EQ(palabra_normalizada("Ültra_Hoch"), "ültrahoch");
  // The same word can be worth different levels in the two tables: "Very High" is 2.4 in the
  // general one and 3 in the Unreal one, which does not know "Ultra High" at all.
  EXPECT_EQ(normalizar_calidad("Very High"), 2.4f);
  EXPECT_EQ(nivel_preset_unreal("Very High"), 3.0f);
  EXPECT_EQ(normalizar_calidad("ULTRA"), 3.0f);
  EXPECT_EQ(nivel_preset_unreal("ULTRA"), 3.0f);
  EXPECT_EQ(normalizar_calidad("Ultra High"), 3.0f);
  EXPECT_EQ(nivel_preset_unreal("Ultra High"), std::nullopt);
  EXPECT_EQ(normalizar_calidad("Custom"), std::nullopt);
  EXPECT_EQ(nivel_preset_unreal(""), std::nullopt);
}

TEST(Escalado, ModosYEntradas) {
  // The longer name must win over the one it contains: "ultra_performance" is not "rendimiento". A
  // mode without a fixed quality, such as "auto", has no label.
  struct Modo {
    const char* texto;
    std::optional<std::string_view> etiqueta;
  } modos[] = {{"ultra_performance", "ultra rendimiento"}, {"performance", "rendimiento"},
               {"ultraquality", "ultra calidad"},          {"ultra quality", "ultra calidad"},
               {"quality", "calidad"},                     {"dlaa", "DLAA"},
               {"native", "nativo"},                       {"auto", std::nullopt}};
  for (const auto& m : modos)
    EXPECT_EQ(modo_escalado(m.texto), m.etiqueta) << m.texto;

  // A bare number under a Quality key does not show that the upscaler is on, but under a Mode key
  // it does. Quotes around a value are ignored. DLSS goes before FSR whatever the order of the
  // entries.
  struct Caso {
    std::vector<Entrada> entradas;
    std::optional<std::string> esperado;
  } casos[] = {
      {{{"bEnableDLSS", "1"}}, "DLSS"},
      {{{"DLSSQuality", "2"}}, std::nullopt},
      {{{"FSRMode", "3"}}, "FSR"},
      {{{"XeSSQuality", "\"Balanced\""}}, "XeSS (equilibrado)"},
      {{{"bUseFSR", "False"}}, std::nullopt},
      {{{"DLSSQuality", "Quality"}, {"bEnableFSR", "True"}}, "DLSS (calidad)"},
      {{{"bEnableFSR", "True"}, {"bEnableDLSS", "True"}}, "DLSS"},
      {{{"DLSSMode", "Off"}}, std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(escalado_de_entradas(c.entradas), c.esperado) << c.entradas[0].first;
}

TEST(Generacion, ExplicitaGenericaYApagada) {
  using E = Generacion::Estado;
  // A key that names a technology gives the name itself. A generic one borrows it from the
  // upscaler, without the mode in parentheses, or falls back on "Sí". A bare 2 tells nothing,
  // which differs from being off, and an entry that is on beats an earlier one that is off.
  struct Caso {
    std::vector<Entrada> entradas;
    std::optional<std::string> escalado;
    E estado;
    std::string nombre;
  } casos[] = {
      {{{"bEnableDLSSG", "1"}}, std::nullopt, E::encendida, "DLSS"},
      {{{"FrameGeneration", "On"}}, "FSR (calidad)", E::encendida, "FSR"},
      {{{"FrameGeneration", "On"}}, std::nullopt, E::encendida, "Sí"},
      {{{"FrameGenerationMode", "DLSS 3"}}, std::nullopt, E::encendida, "DLSS 3"},
      {{{"FrameGenerationMode", "2"}}, std::nullopt, E::nada, ""},
      {{{"bFrameGeneration", "false"}}, std::nullopt, E::apagada, ""},
      {{{"bFrameGeneration", "0"}, {"r.FidelityFX.FI.Enabled", "1"}}, std::nullopt, E::encendida, "FSR"},
  };
  for (const auto& c : casos) {
    const auto g = generacion_de_entradas(c.entradas, c.escalado);
    EXPECT_EQ(g.estado, c.estado) << c.entradas[0].first << "=" << c.entradas[0].second;
    EXPECT_EQ(g.nombre, c.nombre) << c.entradas[0].first;
  }
}

TEST(Resumen, FormaJsonConSusOmisiones) {
  ResumenGraficos r;
  r.motor = "Unreal Engine";
  r.origen = "/x/GameUserSettings.ini";
  r.calidad_media = 1.5f;
  // Fields without a value are written as null, but the list of generations is left out altogether
  // while it is empty.
  EXPECT_EQ(json::compacto(a_json(r)),
            R"({"motor":"Unreal Engine","origen":"/x/GameUserSettings.ini","calidad":null,"calidad_media":1.5,)"
            R"("resolucion":null,"pantalla":null,"limite_fps":null,"vsync":null,"escalado":null,)"
            R"("escala_render":null,"generacion_frames":null,"generacion_leida":false,"trazado_rayos":null,)"
            R"("detalles":{}})");
  // As a double this float is 2.63000011..., so the JSON must carry its short decimal form. The
  // details come out sorted by key, with "A" before "b".
  r.calidad_media = 2.63f;
  r.generaciones = {"FSR", "DLSS"};
  r.detalles = {{"b", "1"}, {"A", "2"}};
  const auto j = json::compacto(a_json(r));
  EXPECT_NE(j.find(R"("calidad_media":2.63,)"), std::string::npos) << j;
  EXPECT_NE(j.find(R"("detalles":{"A":"2","b":"1"},"generaciones":["FSR","DLSS"]})"), std::string::npos) << j;
  // JSON has no way to write NaN or infinity, so both become null.
  r.calidad_media = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(a_json(r)["calidad_media"].is_null());
  r.calidad_media = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(a_json(r)["calidad_media"].is_null());
}

}  // namespace
}  // namespace zidivur::graficos
