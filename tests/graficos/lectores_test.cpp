// Each engine's reader on the texts its games write, field by field.
#include "../comun/arbol.h"
#include "graficos/lectores.h"

#include <clocale>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "graficos/vocabulario.h"

namespace zidivur::graficos {
namespace {
namespace fs = std::filesystem;

using Resumen = std::optional<ResumenGraficos>;

// What a case checks: the fields it names, each compared only when set.
struct Espera {
  // An unset field means not compared, so a case cannot say that a value must be missing. Those
  // checks stand apart from the tables, as explicit comparisons with std::nullopt.
  std::optional<std::string> calidad;
  // The mean level behind calidad, with bajo, medio, alto and ultra at 0, 1, 2 and 3. One old
  // Source case goes below that range, to -1.
  std::optional<float> media;
  std::optional<std::string> resolucion;
  std::optional<std::string> pantalla;
  // Zero is a real expectation here, the value of a limit that is switched off, and differs from
  // leaving the field unset.
  std::optional<std::uint32_t> limite;
  std::optional<std::string> escalado;
  std::optional<std::uint32_t> escala;
  std::optional<std::string> generacion;
};

// Returns void because ASSERT_TRUE needs that. A fatal failure leaves just this helper, so the
// calling loop goes on with its next case, and nombre in the message tells which row failed.
void comprobar(const Resumen& r, const Espera& e, std::string_view nombre) {
  ASSERT_TRUE(r) << nombre;
  if (e.calidad)
    EXPECT_EQ(r->calidad, e.calidad) << nombre;
  if (e.media) {
    // Checked before the dereference below: an expected mean that the reader left empty must fail
    // the case, not read an empty optional.
    ASSERT_TRUE(r->calidad_media) << nombre;
    EXPECT_FLOAT_EQ(*r->calidad_media, *e.media) << nombre;
  }
  if (e.resolucion)
    EXPECT_EQ(r->resolucion, e.resolucion) << nombre;
  if (e.pantalla)
    EXPECT_EQ(r->pantalla, e.pantalla) << nombre;
  if (e.limite)
    EXPECT_EQ(r->limite_fps, e.limite) << nombre;
  if (e.escalado)
    EXPECT_EQ(r->escalado, e.escalado) << nombre;
  if (e.escala)
    EXPECT_EQ(r->escala_render, e.escala) << nombre;
  if (e.generacion)
    EXPECT_EQ(r->generacion_frames, e.generacion) << nombre;
}

// texto is a std::string, not a pointer, because several tables build it by joining pieces, and
// those temporaries would be gone by the time the loop runs.
struct Caso {
  const char* nombre;
  std::string texto;
  Espera espera;
};

// Covers the precedence between Unreal keys that speak of the same setting. A zero ResolutionSizeX
// gives way to the last confirmed width, a known preset beats the sg. levels, and an unknown one
// such as Custom leaves them in charge.
TEST(Unreal, LeeCadaAjusteConSusReglas) {
  // Levels 0, 1, 2 and 3 add up to 6, and 6/4 = 1.5 is still medio, while 3, 3 and 2 give 8/3,
  // kept as 2.67, which is ultra. Scale and limit round to whole numbers: 66.6 gives 67 and 143.5
  // gives 144. A negative limit or bUseFrameRateLimit=False gives 0, FPS_60 carries its number in
  // the mode's name, and Vsync leaves the 90 in place. An upscaling quality of Off drops the
  // parenthesis but keeps the technique.
  const Caso casos[] = {
      {"solo resolución", "ResolutionSizeX=1920\nResolutionSizeY=1080\n", {.resolucion = "1920x1080"}},
      {"ancho confirmado", "ResolutionSizeX=0\nLastUserConfirmedResolutionSizeX=1280\nResolutionSizeY=720\n",
       {.resolucion = "1280x720"}},
      {"niveles sg", "sg.A=0\nsg.B=1\nsg.C=2\nsg.ShadowQuality=3\nResolutionSizeX=1\nResolutionSizeY=1\n",
       {.calidad = "medio", .media = 1.5f}},
      {"preset gana", "sg.A=0\nsg.B=1\nsg.C=2\nsg.D=3\nActiveGraphicsPreset=Epic\n", {.calidad = "ultra", .media = 3}},
      {"preset desconocido", "sg.A=0\nsg.B=3\nActiveGraphicsPreset=Custom\n", {.calidad = "medio", .media = 1.5f}},
      {"redondeo al alza", "sg.A=3\nsg.B=3\nsg.C=2\n", {.calidad = "ultra", .media = 2.67f}},
      {"escala", "sg.ResolutionQuality=66.6\nsg.ShadowQuality=1\n", {.escala = 67}},
      {"límite redondeado", "FrameRateLimit=143.5\nsg.A=1\n", {.limite = 144}},
      {"límite negativo", "FrameRateLimit=-5\nsg.A=1\n", {.limite = 0}},
      {"límite apagado", "FrameRateLimit=144\nbUseFrameRateLimit=False\nsg.A=1\n", {.limite = 0}},
      {"modo fps", "FrameRateLimitMode=FPS_60\nsg.A=1\n", {.limite = 60}},
      {"modo vsync", "FrameRateLimit=90\nFrameRateLimitMode=Vsync\nsg.A=1\n", {.limite = 90}},
      {"pantalla", "FullscreenMode=1\nsg.A=1\n", {.pantalla = "sin bordes"}},
      {"tuplas de método", "sg.A=1\nX=((\"UpscalingMethod\",\"DLSS\"),(\"UpscalingQuality\",\"Balanced\"))\n",
       {.escalado = "DLSS (equilibrado)"}},
      {"tuplas apagadas", "sg.A=1\nX=((\"UpscalingMethod\",\"DLSS\"),(\"UpscalingQuality\",\"Off\"))\n",
       {.escalado = "DLSS"}},
      {"generación", "sg.A=1\nbEnableFSR=True\nFrameGeneration=On\n", {.escalado = "FSR", .generacion = "FSR"}},
  };
  // The path is a label in these cases: the text to read is passed in whole.
  for (const auto& c : casos)
    comprobar(leer_graficos_unreal(c.texto, "/g/GameUserSettings.ini"), c.espera, c.nombre);
}

TEST(Unreal, TuplasDefaultYCasosSinResumen) {
  // Three preset words in a tuple list replace the "sg." levels, and their pairs become details as written.
  const auto r = leer_graficos_unreal(
      "sg.ShadowQuality=0\nCalidad=((\"Shadows\",\"High\"),(\"Textures\",\"Epic\"),(\"Foliage\",\"Medium\"))\n", "o");
  // Fatal, since the checks below dereference the summary.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->calidad, "alto");
  // High, Epic and Medium are 2, 3 and 1, so the mean is 6/3 = 2. Had the sg. level 0 been mixed
  // in, it would be 6/4 = 1.5.
  EXPECT_FLOAT_EQ(*r->calidad_media, 2.0f);
  EXPECT_EQ(r->detalles.at("Textures"), "Epic");
  // The level that lost its vote is still listed, under its name without "sg." and "Quality".
  EXPECT_EQ(r->detalles.at("Shadow"), "0");
  // Two do not.
  const auto dos = leer_graficos_unreal("sg.ShadowQuality=0\nC=((\"Shadows\",\"High\"),(\"Textures\",\"Epic\"))\n", "o");
  // With two preset words the sg. level 0 decides again, and the tuple pairs stay out of the
  // details as well.
  EXPECT_EQ(dos->calidad, "bajo");
  EXPECT_FALSE(dos->detalles.contains("Textures"));
  // A "default…" section is not the game's setting; the last line of a name wins across the others.
  const auto d = leer_graficos_unreal(
      "[DefaultSettings]\nResolutionSizeX=800\n[A]\nResolutionSizeX=1024\nResolutionSizeY=768\n[B]\nResolutionSizeX=2560\n", "o");
  // Width and height are resolved separately: 2560 comes from [B], 768 from [A], and the 800 of
  // the default section is never considered.
  EXPECT_EQ(d->resolucion, "2560x768");
  // The section name is matched in capitals too. With its lines set aside nothing is left to
  // summarise, so the result is empty and not a summary with blank fields.
  EXPECT_EQ(leer_graficos_unreal("[DEFAULT]\nResolutionSizeX=1\nResolutionSizeY=1\n", "o"), std::nullopt);
  EXPECT_EQ(leer_graficos_unreal("", "o"), std::nullopt);
  EXPECT_EQ(leer_graficos_unreal("; nada\n[Seccion]\n", "o"), std::nullopt);
  // The "sg." prefix is case sensitive, so this line is no level and the text holds nothing else.
  EXPECT_EQ(leer_graficos_unreal("SG.ShadowQuality=3\n", "o"), std::nullopt);
  // A level must be a number; the word High counts as a preset in tuples, not after "sg.".
  EXPECT_EQ(leer_graficos_unreal("sg.ShadowQuality=High\n", "o"), std::nullopt);
  // CR LF lines and "TRUE" in capitals.
  const auto crlf = leer_graficos_unreal("sg.ShadowQuality=4\r\nbUseVSync=TRUE\r\n", "o");
  // The detail keeps the 4 as written, without the carriage return, while the mean below is capped
  // at 3.
  EXPECT_EQ(crlf->detalles.at("Shadow"), "4");
  EXPECT_FLOAT_EQ(*crlf->calidad_media, 3.0f);
  EXPECT_EQ(crlf->vsync, true);
  // A 1 is not "True" for this key. The result is a known false, not an empty value.
  EXPECT_EQ(leer_graficos_unreal("sg.A=1\nbUseVSync=1\n", "o")->vsync, false);
  const auto custom = leer_graficos_unreal("sg.A=1\nFrameRateLimit=144\nFrameRateLimitMode=Custom\n", "o");
  // Custom discards the 144 beside it, unlike Vsync in the table above, so the limit is unknown
  // and not 0.
  EXPECT_EQ(custom->limite_fps, std::nullopt);
}

// Two sources for the same fields: the section that Marvel writes in its settings file, and the
// engine's own ini, which nombre_escalado uses to fill in a summary that already exists.
TEST(Unreal, MarvelYEngineIni) {
  const auto r = leer_graficos_unreal(
      "[/Script/Marvel.MarvelGameUserSettings]\nbEnableDLSS=1\nbFSRFrameGeneration=True\nResolutionSizeX=1\n", "o");
  ASSERT_TRUE(r);
  // The text holds no sg. level, yet the summary has nine details and a mean of 2. For this
  // section the reader supplies levels that the file does not write.
  EXPECT_EQ(r->detalles.size(), 9u);
  EXPECT_EQ(r->calidad, "alto");
  EXPECT_FLOAT_EQ(*r->calidad_media, 2.0f);
  // bEnableDLSS=1 does not switch DLSS on, because this flag too has to say True. The generation
  // flag beside it does say True and is taken.
  EXPECT_EQ(r->escalado, std::nullopt);
  // Tells that the text spoke of frame generation. The RedEngine3 test below has the opposite
  // case, a text without such a key, where it stays false.
  EXPECT_TRUE(r->generacion_leida);
  EXPECT_EQ(r->generacion_frames, "FSR");

  // Starts from a summary without upscaling, so that whatever appears below comes from the engine
  // ini. Here a 1 does switch a technique on, and DLSSQuality adds no parenthesis to the name.
  auto s = *leer_graficos_unreal("sg.A=1\n", "o");
  nombre_escalado(s, "[SystemSettings]\nr.NGX.DLSS.Enable=1\nDLSSQuality=Quality\nr.Streamline.DLSSG.Enable=1\n");
  EXPECT_EQ(s.escalado, "DLSS");
  EXPECT_EQ(s.generacion_frames, "DLSS");
  s.escalado = "FSR (calidad)";
  nombre_escalado(s, "r.FidelityFX.FSR.Quality=performance\n");
  EXPECT_EQ(s.escalado, "FSR (calidad)");  // never replaces what the settings file said
}

// Section headers are compared whole but without regard to case, and so are the key names.
TEST(Ue3, SoloLaCabeceraExacta) {
  // DetailMode runs from 0 to 2 and is stretched to the common 0 to 3 scale by 1.5: 1 gives 1.5, 2
  // gives 3, and 5 is capped at 3. Sizes drop their decimals, 1920.7 to 1920, whereas the scale
  // rounds, 87.5 to 88. The last of two equal names wins, and Borderless beats Fullscreen when
  // both are True.
  const Caso casos[] = {
      {"detalle 2", "[SystemSettings]\nDetailMode=2\n", {.calidad = "ultra", .media = 3}},
      {"detalle 1", "[SystemSettings]\nDetailMode=1\n", {.calidad = "medio", .media = 1.5f}},
      {"detalle tope", "[SystemSettings]\nDetailMode=5\n", {.media = 3}},
      {"cabecera en minúsculas", "[systemsettings]\nResX=1920\nresy=1080\n", {.resolucion = "1920x1080"}},
      {"la última gana", "[SystemSettings]\nResX=800\nresx=1920.7\nResY=1080\n", {.resolucion = "1920x1080"}},
      {"sin bordes gana", "[SystemSettings]\nDetailMode=0\nBorderless=True\nFullscreen=True\n", {.pantalla = "sin bordes"}},
      {"1 no es true", "[SystemSettings]\nDetailMode=0\nFullscreen=1\n", {.pantalla = "ventana"}},
      {"escala", "[SystemSettings]\nDetailMode=0\nScreenPercentage=87.5\n", {.escala = 88}},
  };
  for (const auto& c : casos)
    comprobar(leer_graficos_ue3(c.texto, "o"), c.espera, c.nombre);
  // Four texts without a summary: a key before any header, a key in another section, a header
  // followed by a comment, which no longer matches, and a section whose one line is not enough by
  // itself.
  for (const char* fuera : {"DetailMode=2\n", "[Otra]\nDetailMode=2\n", "[SystemSettings] ; x\nDetailMode=2\n",
                            "[SystemSettings]\nbloom=True\n"})
    EXPECT_EQ(leer_graficos_ue3(fuera, "o"), std::nullopt) << fuera;
}

// The reader looks for an element name, one space and then value, so the spelling of the tag
// matters as much as its content.
TEST(Rage, ElementoConValueComoPrimerAtributo) {
  // The settings do not share one scale. A ShadowQuality of 1 counts as 1, but a TextureQuality of
  // 1 counts as 1.5, hence the mean (1 + 1.5)/2 = 1.25. A texture value of 5 is capped at 3.
  const Caso casos[] = {
      {"medio", "<ShadowQuality value=\"1\" /><TextureQuality value=\"1\" />", {.calidad = "medio", .media = 1.25f}},
      {"tope", "<TextureQuality value=\"5\" />", {.media = 3}},
      {"solo resolución", "<ScreenWidth value=\"2560\" /><ScreenHeight value=\"1440\" />", {.resolucion = "2560x1440"}},
      {"sin bordes", "<SSAO value=\"0\" /><Windowed value=\"2\" />", {.calidad = "bajo", .pantalla = "sin bordes"}},
  };
  for (const auto& c : casos)
    comprobar(leer_graficos_rage(c.texto, "o"), c.espera, c.nombre);
  // Two spaces before value are enough for the element to be passed over.
  EXPECT_EQ(leer_graficos_rage("<ShadowQuality  value=\"2\" />", "o"), std::nullopt);
  // Another attribute ahead of value hides it in the same way.
  EXPECT_EQ(leer_graficos_rage("<ShadowQuality id=\"1\" value=\"2\" />", "o"), std::nullopt);
  // A width without its height is no resolution, and nothing else here would justify a summary.
  EXPECT_EQ(leer_graficos_rage("<ScreenWidth value=\"2560\" />", "o"), std::nullopt);
  const auto r = leer_graficos_rage("<ShadowQuality value=\"2.0\" /><TextureQuality value=\"abc\" /><Windowed value=\"01\" />"
                                    "<VSync value=\"false\" /><Raytracing_Enabled value=\"True\" />",
                                    "o");
  // Compares the whole map: 2.0 is normalised to "2", and the texture entry is absent because
  // "abc" is not a number.
  EXPECT_EQ(r->detalles, (std::map<std::string, std::string>{{"ShadowQuality", "2"}}));
  // The window mode is compared as text, so "01" is not the same as "1" and the mode stays
  // unknown.
  EXPECT_EQ(r->pantalla, std::nullopt);
  EXPECT_EQ(r->vsync, true);
  EXPECT_EQ(r->trazado_rayos, false);
}

// Wraps groups that the caller has already joined with commas in the outer object of a RedEngine 4
// file.
std::string red4(std::string_view grupos) { return R"({"version":1,"data":[)" + std::string(grupos) + "]}"; }
// One group; its options must arrive as finished JSON, separated by commas.
std::string grupo(std::string_view nombre, std::string_view opciones) {
  return R"({"group_name":")" + std::string(nombre) + R"(","options":[)" + std::string(opciones) + "]}";
}
// The name is quoted here but valor is pasted as it is, so a string brings its own quotes. This
// lets a case write the number 2, the bare word true or the text "True" and test the JSON type as
// well as the value. Nothing is escaped.
std::string opcion(std::string_view nombre, std::string_view valor) {
  return R"({"name":")" + std::string(nombre) + R"(","value":)" + std::string(valor) + "}";
}

// Options are identified by group and name together, which is why each case spells out its group
// path.
TEST(RedEngine4, PresetsEscaladoYGeneraciones) {
  // A display group shared by the upscaling cases. It also has a case of its own, where the limit
  // of 60 counts because the switch next to it is the text "True".
  const auto video = grupo("/video/display", opcion("Resolution", "\"2560x1440\"") + "," +
                                                 opcion("WindowMode", "\"Borderless\"") + "," +
                                                 opcion("MaximumFPS_OnOff", "\"True\"") + "," +
                                                 opcion("MaximumFPS_Value", "60"));
  // QuickPresets beats the advanced options: High gives 2 although the advanced one says Low. For
  // upscaling, the value of ResolutionScaling is also the name of the option that holds its
  // quality, so "FSR3" leads to the FSR3 option and its "Balanced". Auto adds no parenthesis, and
  // FSR2 and FSR3 are shown as FSR 2.1 and FSR 3.1.
  const Caso casos[] = {
      {"avanzados", red4(grupo("/graphics/advanced", opcion("A", "\"High\"") + "," + opcion("B", "\"Medium\"") + "," +
                                                         opcion("C", "\"Psycho\"") + "," + opcion("D", "2"))),
       {.calidad = "alto", .media = 2}},
      {"preset gana", red4(grupo("/graphics/presets", opcion("QuickPresets", "\"High\"")) + "," +
                           grupo("/graphics/advanced", opcion("A", "\"Low\""))),
       {.calidad = "alto", .media = 2}},
      {"overdrive", red4(grupo("/graphics/presets", opcion("QuickPresets", "\"Ray Tracing: Overdrive\""))),
       {.calidad = "ultra", .media = 3}},
      {"pantalla y límite", red4(video), {.resolucion = "2560x1440", .pantalla = "sin bordes", .limite = 60}},
      {"FSR 3 equilibrado",
       red4(video + "," + grupo("/graphics/presets", opcion("ResolutionScaling", "\"FSR3\"") + "," +
                                                         opcion("FSR3", "\"Balanced\"") + "," +
                                                         opcion("FrameGeneration", "\"FSR3\""))),
       {.escalado = "FSR 3.1 (equilibrado)", .generacion = "FSR 3.1"}},
      {"DLSS ultra rendimiento",
       red4(video + "," + grupo("/graphics/presets", opcion("ResolutionScaling", "\"DLSS\"") + "," +
                                                         opcion("DLSS", "\"Ultra_Performance\""))),
       {.escalado = "DLSS (ultra rendimiento)"}},
      {"FSR 2 automático",
       red4(video + "," + grupo("/graphics/presets", opcion("ResolutionScaling", "\"FSR2\"") + "," +
                                                         opcion("FSR2", "\"Auto\""))),
       {.escalado = "FSR 2.1"}},
  };
  // Joins each row's text to its expectation through the same helper as the other engines.
  for (const auto& c : casos)
    comprobar(leer_graficos_redengine4(c.texto, "o"), c.espera, c.nombre);

  // Wrong shapes are treated like a text without settings: an array at the top, data that is an
  // object or is empty, broken JSON, and groups that are not objects.
  for (const char* nada : {"[]", R"({"data":{}})", R"({"data":[]})", "no es json", R"({"data":[1,"x"]})"})
    EXPECT_EQ(leer_graficos_redengine4(nada, "o"), std::nullopt) << nada;
  // The JSON value true is "true", not "True"; "60.0" is no whole count.
  const auto sin_limite = leer_graficos_redengine4(
      red4(grupo("/video/display", opcion("Resolution", "\"1x1\"") + "," + opcion("MaximumFPS_OnOff", "true") + "," +
                                       opcion("MaximumFPS_Value", "60"))),
      "o");
  EXPECT_EQ(sin_limite->limite_fps, std::nullopt);
  // A group without a name keeps its options under "/name"; mentioned techniques in their fixed order.
  const auto sin_grupo = leer_graficos_redengine4(
      R"({"data":[{"options":[{"name":"DLSSFrameGen","value":1}]},)" +
          grupo("/video/display", opcion("Resolution", "\"1x1\"") + "," + opcion("Nota", "\"FSR4_FrameGeneration\"")) +
          "]}",
      "o");
  // DLSS comes first in the text and FSR second, yet the list has FSR first. One is found in an
  // option's name and the other in an option's value, so both places are searched.
  EXPECT_EQ(sin_grupo->generaciones, (std::vector<std::string>{"FSR", "DLSS"}));
  // The naming function on its own, for two techniques that the table above does not use.
  EXPECT_EQ(nombre_escalado_red("FSR4"), "FSR 4");
  EXPECT_EQ(nombre_escalado_red("XESS"), "XeSS");
  // Deeper than the JSON reader allows: no summary, and no crash.
  EXPECT_EQ(leer_graficos_redengine4(std::string(100000, '[') + std::string(100000, ']'), "o"), std::nullopt);
}

// This engine has few ready levels; raw numbers such as densities and distances are turned into
// levels through thresholds.
TEST(RedEngine3, UmbralesSeccionesYEscalado) {
  // A resolution by itself is enough for a summary, so each case that starts with this text adds
  // just the setting under test. The quotes around it are part of the format being read.
  const std::string vista = "[Viewport]\nResolution=\"1920x1080\"\n";
  // The first Resolution wins here, unlike in the Unreal readers. Grass at 1000, 2950 and 9000
  // gives 0, 1.5 and 3. The two levels of "dos niveles" add up to 5, so the mean is 2.5, which is
  // ultra. AAMode picks the technique, 5 for FSR and 7 for XeSS, and an unknown quality such as 9
  // leaves the bare name. A generation key set to 0 is skipped in favour of the one that is on.
  const Caso casos[] = {
      {"sección en minúsculas", "[viewport]\nresolution=\"1920x1080\"\n", {.resolucion = "1920x1080"}},
      {"primera gana", vista + "[Viewport]\nResolution=800x600\n", {.resolucion = "1920x1080"}},
      {"hierba media", vista + "[Rendering]\nGrassDensity=2950\n", {.media = 1.5f}},
      {"hierba baja", vista + "[Rendering]\nGrassDensity=1000\n", {.media = 0}},
      {"hierba tope", vista + "[Rendering]\nGrassDensity=9000\n", {.media = 3}},
      // The threshold row that falls: a smaller error is a finer terrain.
      {"terreno 2.5", vista + "[Rendering]\nTerrainScreenSpaceErrorThreshold=2.5\n", {.media = 1.5f}},
      {"terreno 1", vista + "[Rendering]\nTerrainScreenSpaceErrorThreshold=1\n", {.media = 3}},
      {"terreno 5", vista + "[Rendering]\nTerrainScreenSpaceErrorThreshold=5\n", {.media = 0}},
      {"dos niveles", vista + "[PostProcess]\nGTAOQuality=2\n[Rendering]\nMaxTextureAnizotropy=16\n",
       {.calidad = "ultra", .media = 2.5f}},
      {"XeSS plus", vista + "[PostProcess]\nAAMode=7\nXESSQuality=2\n", {.escalado = "XeSS (ultra calidad plus)"}},
      {"XeSS fuera", vista + "[PostProcess]\nAAMode=7\nXESSQuality=9\n", {.escalado = "XeSS"}},
      {"FSR equilibrado", vista + "[PostProcess]\nAAMode=5\nFSR2Quality=3\n", {.escalado = "FSR (equilibrado)"}},
      {"generación", vista + "[PostProcess]\nFSRFramegen=0\nDLSSGMode=True\n", {.generacion = "DLSS"}},
      {"solo pantalla", "[Viewport]\nFullScreenMode=2\n", {.pantalla = "completa"}},
  };
  for (const auto& c : casos)
    comprobar(leer_graficos_redengine3(c.texto, "o"), c.espera, c.nombre);
  // The capital X makes the resolution unreadable, and a quality level without a resolution or a
  // screen mode does not make a summary.
  EXPECT_EQ(leer_graficos_redengine3("[Viewport]\nResolution=1920X1080\n[Rendering]\nGrassDensity=2000\n", "o"),
            std::nullopt);
  // [Viewport] appears twice, and its second block must still be read: VSync is written only
  // there.
  const auto r = leer_graficos_redengine3(vista + "[PostProcess]\nAAMode=05\n[Viewport]\nVSync=1\n[Rendering/RT]\nEnableRT=TRUE\n", "o");
  // AAMode is compared as text, so "05" is not mode 5.
  EXPECT_EQ(r->escalado, std::nullopt);
  EXPECT_FALSE(r->generacion_leida);
  // A 1 is not true for this key, but the value is known to be false; an empty one would mean the
  // second block was lost.
  EXPECT_EQ(r->vsync, false);
  EXPECT_EQ(r->trazado_rayos, true);
  // The detail keeps the quotes as written, though resolucion has them removed.
  EXPECT_EQ(r->detalles.at("Resolution"), "\"1920x1080\"");
}

// Both names can exist in the same folder, and the modification time decides which one is read.
TEST(RedEngine3, ElArchivoMasNuevoDeLosDos) {
  prueba::CarpetaTemporal t;
  std::ofstream(t.ruta() / "user.settings") << "x";
  std::ofstream(t.ruta() / "dx12user.settings") << "x";
  // Times are set by hand from one reading of the clock. Two files created in a row may get the
  // same time or differ by very little, and the tie below needs exact equality.
  const auto ahora = fs::file_time_type::clock::now();
  fs::last_write_time(t.ruta() / "user.settings", ahora - std::chrono::hours(1));
  fs::last_write_time(t.ruta() / "dx12user.settings", ahora);
  EXPECT_EQ(archivo_redengine3(t.ruta()), t.ruta() / "dx12user.settings");
  fs::last_write_time(t.ruta() / "user.settings", ahora);
  EXPECT_EQ(archivo_redengine3(t.ruta()), t.ruta() / "user.settings");  // a tie goes to user.settings
  // A folder that does not exist gives an empty result, not an exception.
  EXPECT_EQ(archivo_redengine3(t.ruta() / "no"), std::nullopt);
}

// Newer files use "setting.videocfg_" names and older ones cpu_level and gpu_level, and negative
// values follow different rules in each family.
TEST(Source, LasDosFamiliasDeClaves) {
  // In the newer family -1 counts as 0 and still takes part: msaa and textures add up to 5, so the
  // mean is 5/2 = 2.5 without the shadows and 5/3 = 1.67 with them. The older family keeps the -1
  // as its mean. The FSR detail drops its decimals, 2.9 to 2, which is calidad. Key names ignore
  // case, and tabs or a space may separate name and value.
  const Caso casos[] = {
      {"nueva", "\"video.cfg\"\n{\n\t\"Setting.VideoCfg_Shadow_Quality\"\t\t\"-1\"\n\t\"setting.msaa_samples\" \"4\"\n"
                "\t\"setting.videocfg_texture_detail\" \"2\"\n}\n",
       {.calidad = "alto", .media = 1.67f}},
      {"msaa y texturas", "\"setting.msaa_samples\" \"4\"\n\"setting.videocfg_texture_detail\" \"2\"\n",
       {.calidad = "ultra", .media = 2.5f}},
      {"fsr", "\"setting.videocfg_fsr_detail\" \"2.9\"\n\"setting.defaultres\" \"1920\"\n\"setting.defaultresheight\" \"1080\"\n",
       {.resolucion = "1920x1080", .escalado = "FSR (calidad)"}},
      {"antigua negativa", "\"setting.gpu_level\" \"-1\"\n", {.calidad = "bajo", .media = -1}},
      {"antigua dlss", "\"setting.cpu_level\" \"2\"\n\"setting.r_dlss_mode\" \"Quality\"\n", {.escalado = "DLSS (calidad)"}},
      {"sin bordes", "\"setting.cpu_level\" \"2\"\n\"setting.fullscreen\" \"0\"\n\"setting.nowindowborder\" \"1\"\n",
       {.pantalla = "sin bordes"}},
  };
  for (const auto& c : casos)
    comprobar(leer_graficos_source(c.texto, "/c/video.txt", std::nullopt), c.espera, c.nombre);
  const auto fsr0 = leer_graficos_source("\"setting.videocfg_fsr_detail\" \"0\"\n\"setting.cpu_level\" \"1\"\n"
                                         "\"setting.videocfg_shadow_quality\" \"1\"\n",
                                         "o", std::nullopt);
  // An FSR detail of 0 means off, so no technique is named.
  EXPECT_EQ(fsr0->escalado, std::nullopt);
  // Width alone gives no resolution, and so no summary.
  EXPECT_EQ(leer_graficos_source("\"setting.defaultres\" \"1920\"\n", "o", std::nullopt), std::nullopt);
  // The machine file: the first fps_max decides, even when it is not a number.
  const std::string nueva = "\"setting.videocfg_shadow_quality\" \"1\"\n";
  // Keeps the video text fixed and varies the machine file, so a change in the limit can come only
  // from there.
  const auto limite = [&](std::optional<std::string> convars) {
    return leer_graficos_source(nueva, "o", convars)->limite_fps;
  };
  // The name ignores case and the number is rounded, 144.6 to 145.
  EXPECT_EQ(limite("\"FPS_MAX\" \"144.6\"\n"), 145u);
  // A written 0 is kept as 0, apart from the empty result that a missing file gives below.
  EXPECT_EQ(limite("\"fps_max\" \"0\"\n"), 0u);
  // The second line has a good number, but the search ends at the first name found.
  EXPECT_EQ(limite("\"fps_max\" \"x\"\n\"fps_max\" \"60\"\n"), std::nullopt);
  EXPECT_EQ(limite(std::nullopt), std::nullopt);
  // The older keys never look at it.
  EXPECT_EQ(leer_graficos_source("\"setting.cpu_level\" \"1\"\n", "o", "\"fps_max\" \"60\"\n")->limite_fps, std::nullopt);
}

// The public entry for this game takes just the video text and its path, and finds the machine
// file through that path.
TEST(Source, LeeElArchivoDeLaMaquinaJuntoAlDeVideo) {
  // The folder comes from a macro that the build has to define.
  const fs::path datos = ZIDIVUR_DATOS_GRAFICOS;
  // The video text is given here, so the path serves to locate the neighbouring file in the test
  // data, which is where the 240 comes from.
  const auto r = leer_graficos_cs2(
      "\"setting.videocfg_shadow_quality\" \"2\"\n", (datos / "source-cs2/cfg/video.txt").string());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->limite_fps, 240u);
  // A bare name has no folder in it, so no machine file is found and the limit stays unknown.
  EXPECT_EQ(leer_graficos_cs2("\"setting.videocfg_shadow_quality\" \"2\"\n", "video.txt")->limite_fps, std::nullopt);
}

// Settings are spread over attributes of several tags, and some attributes choose which other tag
// is to be read.
TEST(Dunia, AtributosDelPerfil) {
  // The profile's own Quality beats the quality tag; without it the known words are averaged, (0 +
  // 3)/2 = 1.5, and Other is ignored. VideoModeProfile 1 selects the fullscreen tag, where
  // windowMode 1 means borderless, while 0 selects the window tag and gives ventana despite the
  // same windowMode. A lock explicitly disabled gives 0 even with 60 beside it. The scale is a
  // fraction, so 0.85 becomes 85.
  const Caso casos[] = {
      {"preset y etiqueta",
       "<RenderProfile Quality=\"High\" ResolutionX=\"1920\" ResolutionY=\"1080\" />\n<quality TextureQuality=\"Low\" />",
       {.calidad = "alto", .media = 2, .resolucion = "1920x1080"}},
      {"media de la etiqueta", "<quality TextureQuality=\"Low\" ShadowQuality=\"Ultra\" Other=\"x\" />",
       {.calidad = "medio", .media = 1.5f}},
      {"sin bordes",
       "<RenderProfile VideoModeProfile=\"1\" /><VideoModeProfileFullscreen width=\"2560\" height=\"1440\" windowMode=\"1\" />",
       {.resolucion = "2560x1440", .pantalla = "sin bordes"}},
      {"ventana", "<RenderProfile VideoModeProfile=\"0\" /><VideoModeProfileWindow width=\"1\" height=\"1\" windowMode=\"1\" />",
       {.pantalla = "ventana"}},
      {"completa", "<RenderProfile Fullscreen=\"1\" ResolutionX=\"1\" ResolutionY=\"1\" /><VideoMode windowMode=\"1\" />",
       {.pantalla = "completa"}},
      {"límite apagado", "<RenderProfile Quality=\"low\" FrameRateLockEnabled=\"0\" FrameRateLockValue=\"60\" />",
       {.limite = 0}},
      {"escala y FSR",
       "<RenderProfile Quality=\"medium\" ResolutionScale=\"0.85\" /><ResolutionConfig FidelityFxSuperResolutionEnabled=\"1\" "
       "FidelityFxSuperResolutionMode=\"2\" />",
       {.escalado = "FSR (equilibrado)", .escala = 85}},
      {"modo raro", "<RenderProfile Quality=\"medium\" /><ResolutionConfig FidelityFxSuperResolutionEnabled=\"1\" "
                    "FidelityFxSuperResolutionMode=\"7\" />",
       {.escalado = "FSR"}},
  };
  for (const auto& c : casos)
    comprobar(leer_graficos_dunia(c.texto, "o"), c.espera, c.nombre);
  const auto solo = leer_graficos_dunia("<quality Quality=\"ultra\" MyQuality=\"x\" />", "o");
  // Details drop the "Quality" ending from the attribute name, so an attribute called just Quality
  // is stored under an empty key.
  EXPECT_EQ(solo->detalles.count(""), 1u);
  // Without FrameRateLockEnabled the 60 is neither taken nor turned into 0: the limit is unknown.
  EXPECT_EQ(leer_graficos_dunia("<RenderProfile Quality=\"High\" FrameRateLockValue=\"60\" />", "o")->limite_fps,
            std::nullopt);
  EXPECT_EQ(leer_graficos_dunia("<RenderProfile ResolutionX=\"1920\" />", "o"), std::nullopt);
}

// Covers the path from raw registry text to a list of preferences, and from that list to the
// summary.
TEST(Unity, UserRegConBarrasDoblesYMarcaDeTiempo) {
  // The registry values are hexadecimal: 780 is 1920 and 438 is 1080. The first section carries a
  // quality of 1 that must not be picked up, the wanted one is spelled "acme" where the search
  // says "Acme", and the last is a subkey whose MaxFPS, 90 or 144 in decimal, belongs to another
  // key.
  const std::string reg = "WINE REGISTRY Version 2\n\n[Software\\\\Otra\\\\Cosa] 1700000000\n\"UnityGraphicsQuality_h1\"=dword:00000001\n\n"
                          "[Software\\\\acme\\\\Game] 1700000001\n#time=1d9\n"
                          "\"UnityGraphicsQuality_h1669003810\"=dword:00000005\n"
                          "\"Screenmanager Resolution Width_h182942802\"=dword:00000780\n"
                          "\"Screenmanager Resolution Height_h2627697771\"=dword:00000438\n"
                          "\"Screenmanager Fullscreen mode_h3630240806\"=dword:00000003\n"
                          "\"Screenmanager Is Fullscreen mode_h3981786\"=dword:00000001\n"
                          "\"Nombre \\\"citado\\\"\"=\"texto\"\n"
                          "[Software\\\\Acme\\\\Game\\\\Otro]\n\"MaxFPS\"=dword:00000090\n";
  const auto prefs = preferencias_user_reg(reg, "Acme", "Game");
  ASSERT_TRUE(prefs);
  // Six values from the one matching section; the "#time" line is not among them, nor are the
  // neighbours' values.
  ASSERT_EQ(prefs->size(), 6u);
  // The escaped quotes in the name are undone, and a text value is kept as an entry without a
  // number.
  EXPECT_EQ((*prefs)[5], (Preferencia{"Nombre \"citado\"", std::nullopt}));
  const auto r = leer_graficos_unity("HKCU\\Software\\Acme\\Game", *prefs);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->calidad, "ultra");
  // Unity levels run from 0 to 5 and are scaled by 3/5: 5 gives 3, and further down 2 gives 1.2
  // and 3 gives 1.8.
  EXPECT_FLOAT_EQ(*r->calidad_media, 3);
  EXPECT_EQ(r->detalles.at("Nivel de calidad"), "5");
  EXPECT_EQ(r->resolucion, "1920x1080");
  EXPECT_EQ(r->pantalla, "ventana");  // "Is Fullscreen" only fills a mode still unknown
  // Shows that the subkey's MaxFPS stayed out, since 144 would otherwise be the limit.
  EXPECT_EQ(r->limite_fps, std::nullopt);
  // The game name must match in full; the beginning of a name is not enough.
  EXPECT_EQ(preferencias_user_reg(reg, "Acme", "Gam"), std::nullopt);
}

// The same rules on the XML that native games write, where names have no hash ending and numbers
// are decimal.
TEST(Unity, PreferenciasNativasYSusReglas) {
  const auto prefs = preferencias_prefs(
      "<unity_prefs version_major=\"1\">\n<pref name=\"UnityGraphicsQuality\" type=\"int\">2</pref>\n"
      "<pref name=\"Screenmanager Resolution Width\" type=\"int\">-1920</pref>\n"
      "<pref name=\"Texto\" type=\"string\">YQ==</pref>\n"
      "<pref name=\"TargetFPS\" type=\"int\">144</pref>\n<pref name=\"VSyncCount\" type=\"int\">0</pref>\n"
      "<pref name=\"Grande\" type=\"int\">99999999999999999999</pref>\n");
  // Six elements are written but five entries come back: the string one is left out, so index 4 is
  // "Grande". The registry reader differs, as it keeps text values without a number.
  ASSERT_EQ(prefs.size(), 5u);
  // A negative number keeps its entry but loses its value, which is why no resolution appears
  // below.
  EXPECT_EQ(prefs[1], (Preferencia{"Screenmanager Resolution Width", std::nullopt}));
  // Too large to be held, so it is treated as having no number instead of wrapping round.
  EXPECT_EQ(prefs[4].numero, std::nullopt);
  const auto r = leer_graficos_unity("o", prefs);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->calidad, "medio");
  EXPECT_FLOAT_EQ(*r->calidad_media, 1.2f);
  EXPECT_EQ(r->limite_fps, 144u);
  EXPECT_EQ(r->vsync, false);
  EXPECT_EQ(r->resolucion, std::nullopt);
  // Values outside what the reader accepts: a limit of 5000 and a screen mode of 2 are dropped
  // without spoiling the rest of the summary.
  const auto fuera = leer_graficos_unity("o", {{"UnityGraphicsQuality", 1}, {"MaxFps", 5000}, {"Screenmanager Fullscreen mode", 2}});
  EXPECT_EQ(fuera->limite_fps, std::nullopt);
  EXPECT_EQ(fuera->pantalla, std::nullopt);
  // A preference without a number gives the reader nothing to report.
  EXPECT_EQ(leer_graficos_unity("o", {{"Texto", std::nullopt}}), std::nullopt);
}

// GTK sets the user's locale; in Spanish the decimal mark is a comma, and the files still write a point.
TEST(Lectores, LeenIgualConComaDecimal) {
  // A null second argument only asks for the current locale. The returned pointer may be
  // overwritten by the next setlocale call, so the name is copied into a string before the locale
  // is changed.
  const char* antes = std::setlocale(LC_ALL, nullptr);
  const std::string previo = antes ? antes : "C";
  // On failure setlocale returns null and changes nothing, so the test can be skipped without
  // restoring anything.
  if (!std::setlocale(LC_ALL, "es_ES.UTF-8"))
    GTEST_SKIP() << "es_ES.UTF-8 no está generado (scripts/setup lo genera)";
  // Stored as functions so that each text is read after the locale has changed. The order must
  // match medias below, and the last checks use positions 0, 2 and 6.
  const std::function<Resumen()> lecturas[] = {
      [] { return leer_graficos_unreal("sg.A=2.5\nsg.B=3\nResolutionSizeX=1920.5\nResolutionSizeY=1080\n", "o"); },
      [] { return leer_graficos_ue3("[SystemSettings]\nDetailMode=1.5\nResX=1920\nResY=1080\n", "o"); },
      [] { return leer_graficos_source("\"setting.videocfg_shadow_quality\" \"2.5\"\n\"setting.defaultres\" \"1920\"\n"
                                       "\"setting.defaultresheight\" \"1080\"\n", "o", "\"fps_max\" \"59.6\"\n"); },
      [] { return leer_graficos_rage("<ShadowQuality value=\"2.5\" />", "o"); },
      [] { return leer_graficos_redengine4(red4(grupo("/graphics/advanced", opcion("A", "\"High\"") + "," +
                                                                                opcion("B", "\"Medium\"") + "," +
                                                                                opcion("C", "\"Low\"") + "," +
                                                                                opcion("D", "\"Ultra\"") + "," +
                                                                                opcion("E", "\"High\""))), "o"); },
      [] { return leer_graficos_redengine3("[Viewport]\nResolution=1x1\n[Rendering/SpeedTree]\nFoliageDistanceScale=1.35\n", "o"); },
      [] { return leer_graficos_dunia("<RenderProfile Quality=\"High\" ResolutionScale=\"0.75\" />", "o"); },
      [] { return leer_graficos_unity("o", {{"UnityGraphicsQuality", 3}}); },
  };
  // A reader that stopped at the decimal point would show here. Unreal gives (2.5 + 3)/2 = 2.75,
  // but 2.5 if the first value were cut to 2; UE3 gives 1.5 × 1.5 = 2.25; RedEngine 4 gives (2 + 1
  // + 0 + 3 + 2)/5 = 1.6, whose decimals matter when it is written out.
  const float medias[] = {2.75f, 2.25f, 2.5f, 2.5f, 1.6f, 1.5f, 2.0f, 1.8f};
  std::size_t i = 0;
  for (const auto& leer : lecturas) {
    const auto r = leer();
    // Tests the summary before its mean, as both are dereferenced below; i names the reader that
    // failed.
    ASSERT_TRUE(r && r->calidad_media) << i;
    EXPECT_FLOAT_EQ(*r->calidad_media, medias[i]) << i;
    // Written with a point, so the page reads the same number back.
    const auto j = json::compacto(a_json(*r));
    const auto vuelta = json::parsear(j);
    ASSERT_TRUE(vuelta) << j;
    // The comparison is between doubles, so the expected float goes through json::flotante:
    // widening 1.6f directly gives about 1.60000002, not 1.6.
    EXPECT_EQ((*vuelta)["calidad_media"].get<double>(), json::flotante(medias[i])) << j;
    ++i;
  }
  // The limit comes from "59.6" rounded up; cut at the point it would be 59.
  EXPECT_EQ(lecturas[2]()->limite_fps, 60u);
  EXPECT_EQ(lecturas[0]()->resolucion, "1920x1080");
  EXPECT_EQ(lecturas[6]()->escala_render, 75u);
  // The locale belongs to the whole process, so the previous one is put back for the tests that
  // run after this one.
  std::setlocale(LC_ALL, previo.c_str());
}

}  // namespace
}  // namespace zidivur::graficos
