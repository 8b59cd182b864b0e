#include "potato_ui/apariencia.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>

#include "../nucleo/temporal.h"
#include "potato_ui/fuentes.h"

namespace zidivur::potato_ui {
namespace {
namespace fs = std::filesystem;

TEST(EntradaPotato, InterruptoresYCaras) {
  struct Caso {
    std::vector<std::string> args;
    OpcionesPotato opciones;
    std::string titulo;
  };
  const std::string lista = "Corvalen ZidiVur \u00b7 RAROVU VAVE";
  const std::string bench = "Corvalen ZidiVur \u00b7 BenchQor";
  for (const auto& c : std::vector<Caso>{
           {{"--potato-ui"}, {}, lista},
           {{"--potato-ui", "--plus"}, {.plus = true}, lista + "+"},
           {{"--bench", "--potato-ui"}, {.bench = true}, bench},
           {{"--potato-ui", "--plus", "--bench"}, {.plus = true, .bench = true}, bench},
           {{"--potato-ui", "--temporal"}, {.temporal = true}, lista},
           {{"--Plus", "--plus=1", "-plus", "--bench "}, {}, lista},
           {{"--idioma="}, {.idioma = ""}, lista},
           {{"--idioma=de", "--idioma=fr"}, {.idioma = "de"}, lista},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto o = leer_opciones_potato(c.args);
    EXPECT_EQ(o, c.opciones);
    EXPECT_EQ(cara_potato(o).titulo, c.titulo);
  }
  EXPECT_EQ(cara_potato({}), (CaraPotato{lista, 1180, 760, std::pair{520, 360}, true}));
  EXPECT_EQ(cara_potato({.bench = true}), (CaraPotato{bench, 480, 230, std::nullopt, false}));
}

// A face of the atlas's last bake holds a character itself (not through the toolkit's fallback glyph).
bool dibuja(const FuentesPotato& f, float tamano, bool negrita, char32_t c) {
  const ImFont* fuente = f.fuente(tamano, negrita);
  return fuente && fuente->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
}

TEST(FuentesPotato, DejaVuEnCadaTamanoConLosCaracteresEnUsoYElChinoDetras) {
  const auto archivos = elegir_fuentes("es");
  ASSERT_TRUE(archivos) << "DejaVu Sans no está instalada";
  EXPECT_EQ(fs::path(archivos->regular.ruta).filename(), "DejaVuSans.ttf");
  EXPECT_EQ(fs::path(archivos->negrita.ruta).filename(), "DejaVuSans-Bold.ttf");
  ASSERT_FALSE(archivos->respaldo.empty()) << "no hay ninguna fuente china instalada";

  Glifos glifos;
  EXPECT_TRUE(glifos.anadir("Abriendo Celeste…"));
  EXPECT_FALSE(glifos.anadir("Abriendo Portal"));  // nothing new: no bake needed
  EXPECT_TRUE(glifos.anadir("原神"));
  ImFontAtlas atlas;
  FuentesPotato fuentes;
  ASSERT_TRUE(fuentes.hornear(atlas, *archivos, glifos, 1.0f));
  for (const float t : tamanos_regular)
    EXPECT_TRUE(dibuja(fuentes, t, false, U'…')) << t;
  for (const float t : tamanos_negrita)
    EXPECT_TRUE(dibuja(fuentes, t, true, U'…')) << t;
  EXPECT_NE(fuentes.fuente(12.0f, true), fuentes.fuente(12.0f, false));
  EXPECT_EQ(fuentes.fuente(13.0f, false), nullptr);
  // The Chinese name draws through the merged CJK font, in regular and bold.
  EXPECT_TRUE(dibuja(fuentes, tamano_cuerpo, false, U'原'));
  EXPECT_TRUE(dibuja(fuentes, 17.0f, true, U'神'));
  // A name with a new script needs a new bake, after which it draws.
  EXPECT_FALSE(dibuja(fuentes, tamano_cuerpo, false, U'Ж'));
  ASSERT_TRUE(glifos.anadir("Жук"));
  ASSERT_TRUE(fuentes.hornear(atlas, *archivos, glifos, 2.0f));
  EXPECT_TRUE(dibuja(fuentes, tamano_cuerpo, false, U'Ж'));
  EXPECT_FLOAT_EQ(fuentes.fuente(tamano_cuerpo, false)->FontSize, 30.0f);
}

// The East Asian fallback costs its whole file in memory (5 to 20 MiB): a list whose names and texts are all
// in other scripts leaves it on disk; the first Chinese, Japanese or Korean name reads it and draws. The files
// are held once, never copied into the atlas for each size.
TEST(FuentesPotato, ElRespaldoAsiaticoSoloSeLeeCuandoUnTextoLoPide) {
  const auto archivos = elegir_fuentes("es");
  ASSERT_TRUE(archivos && !archivos->respaldo.empty());
  const auto solo_dejavu = fs::file_size(archivos->regular.ruta) + fs::file_size(archivos->negrita.ruta);
  ImFontAtlas atlas;
  FuentesPotato fuentes;
  Glifos glifos;
  (void)glifos.anadir("Jugar · Жук · Ελληνικά · Café — «Buscar juego» …");
  ASSERT_TRUE(fuentes.hornear(atlas, *archivos, glifos, 1.0f));
  EXPECT_EQ(fuentes.bytes_en_memoria(), solo_dejavu);
  // Nor does the atlas keep a copy of a file per size: the glyphs are in its texture.
  for (const auto& c : atlas.ConfigData)
    EXPECT_EQ(c.FontData, nullptr);
  EXPECT_TRUE(dibuja(fuentes, tamano_cuerpo, false, U'Ж'));
  for (const auto* texto : {"原神", "ペルソナ", "배틀그라운드", "ＦＵＬＬ"}) {
    SCOPED_TRACE(texto);
    Glifos con_asiatico = glifos;
    ASSERT_TRUE(con_asiatico.anadir(texto));
    EXPECT_TRUE(con_asiatico.pide_respaldo());
  }
  ASSERT_TRUE(glifos.anadir("原神"));
  ASSERT_TRUE(fuentes.hornear(atlas, *archivos, glifos, 1.0f));
  EXPECT_GT(fuentes.bytes_en_memoria(), solo_dejavu);
  EXPECT_TRUE(dibuja(fuentes, tamano_cuerpo, false, U'原'));
  EXPECT_TRUE(dibuja(fuentes, tamano_cuerpo, false, U'Ж'));
  for (const auto& c : atlas.ConfigData)
    EXPECT_EQ(c.FontData, nullptr);
}

TEST(FuentesPotato, MsyhSoloEnChinoYSoloSiSePuedeLeer) {
  prueba::CarpetaTemporal t;
  prueba::Variable windir("WINDIR", (t / "Windows").string());
  EXPECT_FALSE(buscar_msyh());  // no such file: nothing changes
  const auto cjk = buscar_cjk();
  ASSERT_TRUE(cjk);
  fs::create_directories(t / "Windows" / "Fonts");
  fs::copy_file(cjk->ruta, t / "Windows" / "Fonts" / "msyh.ttc");
  const auto zh = elegir_fuentes("zh-CN");
  ASSERT_TRUE(zh);
  ASSERT_EQ(zh->respaldo.size(), 2u);
  EXPECT_EQ(zh->respaldo[0].ruta, (t / "Windows" / "Fonts" / "msyh.ttc").string());
  EXPECT_EQ(zh->respaldo[1].ruta, cjk->ruta);
  EXPECT_EQ(elegir_fuentes("es")->respaldo.size(), 1u);
}

TEST(FuentesPotato, UnArchivoIlegibleDejaLaFuentePropiaDelToolkit) {
  prueba::CarpetaTemporal t;
  prueba::escribir(t / "rota.ttf", "esto no es una fuente");
  const auto buenas = elegir_fuentes("es");
  ASSERT_TRUE(buenas);
  for (const auto& malas : {ArchivosFuentes{{(t / "rota.ttf").string(), 0}, buenas->negrita, {}},
                            ArchivosFuentes{buenas->regular, {(t / "falta.ttf").string(), 0}, {}}}) {
    ImFontAtlas atlas;
    FuentesPotato fuentes;
    EXPECT_FALSE(fuentes.hornear(atlas, malas, Glifos{}, 1.0f));
    EXPECT_EQ(fuentes.fuente(tamano_cuerpo, false), nullptr);
    ASSERT_EQ(atlas.Fonts.Size, 1);
    EXPECT_TRUE(atlas.IsBuilt());
  }
}

}  // namespace
}  // namespace zidivur::potato_ui
