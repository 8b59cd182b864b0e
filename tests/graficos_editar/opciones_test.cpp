// The option records the page receives: labels in three languages, the shared choice lists and the options
// each engine's file gives.
#include "graficos_editar/opciones.h"

#include <gtest/gtest.h>

#include "graficos/texto_ajustes.h"
#include "graficos_editar/texto_editor.h"
#include "nucleo/tr.h"

namespace zidivur::graficos_editar {
namespace {

// Sets the language for one scope and returns to Spanish on leaving. The language is shared by the
// whole process, and tests further down compare Spanish labels without setting it, so a test that
// changes it must go through this type.
class Idioma {
 public:
  explicit Idioma(std::string_view codigo) { idioma::fijar_idioma(codigo); }
  ~Idioma() { idioma::fijar_idioma("es"); }
};

// The first exact match, or null. Tests rely on the null to prove that an option is left out; the
// pointer lasts only as long as the list it points into.
const AjusteGrafico* buscar(const std::vector<AjusteGrafico>& l, std::string_view clave) {
  for (const auto& a : l)
    if (a.clave == clave)
      return &a;
  return nullptr;
}

// Drops the labels and keeps the order, so a test can compare the choices without depending on the
// language.
std::vector<std::string> valores(const Opciones& o) {
  std::vector<std::string> r;
  for (const auto& p : o)
    r.push_back(p.first);
  return r;
}

// Covers the label made from the key alone, then the translated tables, then the fallback when a
// translation is missing.
TEST(EtiquetasGraficos, DesdeClaveYTablaEnTresIdiomas) {
  struct Caso {
    const char* clave;
    const char* desde_clave;
  };
  // Prefixes are removed repeatedly, and a leading b goes only before a capital, which may be
  // accented: "sg.sg.setting.bÉtat" gives "État" while "bloom" stays whole. Runs of capitals such
  // as HDR survive, an underscore becomes a space without lowering the next word, and a capital
  // after a digit starts no new word, hence "lag2Mode".
  const Caso casos[] = {
      {"bUseVSync", "Use V sync"},
      {"MotionBlur", "Motion blur"},
      {"bUseHDRDisplayOutput", "Use HDR display output"},
      {"setting.r_low_latency", "r low latency"},
      {"Raytracing_Enabled", "Raytracing Enabled"},
      {"FSR_AntiLag2Mode", "FSR Anti lag2Mode"},
      {"sg.ShadowQuality", "Shadow quality"},
      {"bloom", "bloom"},
      {"sg.sg.setting.bÉtat", "État"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(etiqueta_desde_clave(c.clave), c.desde_clave) << c.clave;

  struct Etiqueta {
    const char* idioma;
    const char* clave;
    const char* esperada;
  };
  const Etiqueta etiquetas[] = {
      {"es", "sg.ShadowQuality", "Sombras"},
      {"en", "sg.ShadowQuality", "Shadows"},
      {"de", "sg.ShadowQuality", "Schatten"},
      {"es", "sg.FoliageQualityQuality", "Vegetación"},
      // The prefix test is case-sensitive: the label is made from the key.
      {"es", "SG.ShadowQuality", "SG.Shadow quality"},
      {"de", "PedVarietyMultiplier", "Fußgängervielfalt"},
      {"it", "bUseDynamicResolution", "Risoluzione dinamica"},
  };
  for (const auto& e : etiquetas) {
    // Built anew on each turn, so every row starts from Spanish again rather than from the
    // language of the row before.
    Idioma idioma(e.idioma);
    EXPECT_EQ(etiqueta_ajuste(e.clave), e.esperada) << e.idioma << ' ' << e.clave;
  }
  {
    // A Spanish label the German table lacks shows in English.
    Idioma aleman("de");
    EXPECT_EQ(etiqueta_bilingue("Una etiqueta sin traducir", "An untranslated label"), "An untranslated label");
  }
  {
    // The group is passed under its Spanish name and stored translated, so callers write
    // "Pantalla" whatever the language.
    Idioma ingles("en");
    const auto a = opcion_lista("@resolucion", "R", "Pantalla", "", {}, true);
    EXPECT_EQ(a.grupo, "Screen");
    EXPECT_TRUE(a.pantalla);
  }
}

// The shared lists must contain the file's current value, or the page could not show it as
// selected. These checks cover values already listed, values added, and text that is no number.
TEST(ListasGraficos, ValorActualYLimites) {
  EXPECT_EQ(texto_numero(1), "1");
  // Numbers come out without padding zeros or binary rounding noise: 0.05 stays "0.05" and 100 has
  // no decimals.
  EXPECT_EQ(texto_numero(0.05), "0.05");
  EXPECT_EQ(texto_numero(100), "100");
  EXPECT_EQ(texto_numero(66.666), "66.666");
  EXPECT_EQ(leer_booleano("TRUE"), true);
  // Only words count as booleans here. A 1 in a file is therefore not taken for a switch, which is
  // why bUseDynamicResolution=1 is not offered in the engine table below.
  EXPECT_EQ(leer_booleano("1"), std::nullopt);

  // The current limit is rounded before it is looked up: 59.6 becomes 60, which is already there,
  // so the list stays at 12. Cutting it to 59 would add a thirteenth entry.
  EXPECT_EQ(lista_limites_fps("59.6").size(), 12u);
  // 72.4 rounds to 72, which is not in the list and is added at the end.
  EXPECT_EQ(lista_limites_fps("72.4").back(), (std::pair<std::string, std::string>{"72", "72 FPS"}));
  EXPECT_EQ(lista_limites_fps("abc").size(), 12u);
  // A value beyond the range is held at the largest 64-bit integer rather than overflowing in the
  // conversion.
  EXPECT_EQ(lista_limites_fps("1e999").back().first, "9223372036854775807");

  // A current value that is missing from the choices is appended, marked "Actual".
  const auto a = opcion_lista("k", "n", "Pantalla", "1234x567", lista_anisotropico(), false);
  EXPECT_EQ(a.opciones.back(), (std::pair<std::string, std::string>{"1234x567", "Actual (1234x567)"}));
  // Here lista_resoluciones has already added the size under its plain label, so opcion_lista must
  // not append it a second time.
  const auto b = opcion_lista("k", "n", "Pantalla", "1234x567", lista_resoluciones("1234x567"), false);
  EXPECT_EQ(b.opciones.back(), (std::pair<std::string, std::string>{"1234x567", "1234x567"}));
  EXPECT_EQ(b.opciones.size(), 13u);

  // Pins the exact record: the order of the fields, valor as text, and the limits as numbers with
  // a decimal, 25.0 rather than 25.
  const auto j = a_json(opcion_numero("x", "n", "Otros", 25, 25, 100, 1, false));
  EXPECT_EQ(json::compacto(j),
            R"({"clave":"x","nombre":"n","grupo":"Otros","tipo":"numero","valor":"25","opciones":[],"min":25.0,)"
            R"("max":100.0,"paso":1.0,"principal":false,"pantalla":false,"interno":false})");
  // JSON has no infinity, so an unbounded limit has to go out as null to keep the record valid.
  auto infinito = opcion_numero("x", "n", "Otros", 1, 0, 1, 1, false);
  infinito.max = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(a_json(infinito)["max"].is_null());
}

// Decoding remembers in flags how the bytes were stored, so that encoding can give back the same
// form.
TEST(LectoresEditor, CodificacionesYLineas) {
  // A file that holds nothing but its byte order mark is valid: the text is empty, yet the flag is
  // set.
  const auto utf16 = decodificar_editor(std::string("\xFF\xFE", 2));
  EXPECT_TRUE(utf16.utf16);
  EXPECT_EQ(utf16.texto, "");
  const auto bom = decodificar_editor("\xEF\xBB\xBF");
  EXPECT_TRUE(bom.bom);
  EXPECT_EQ(bom.texto, "");
  // A lone E9 byte is not valid UTF-8, so the text is read as Latin-1, where it is é. Encoding
  // then gives that single byte back instead of the two of UTF-8.
  const auto latin = decodificar_editor("caf\xE9");
  EXPECT_TRUE(latin.latin1);
  EXPECT_EQ(latin.texto, "café");
  EXPECT_EQ(codificar_editor(latin), "caf\xE9");

  // The line starting with ; yields no entry, blanks round = and the CR are trimmed, and the last
  // line counts without a line break. The same key in two sections stays two entries.
  const auto e = entradas_ini_editor("[A]\r\n; x=1\r\nk = v\r\n[B]\r\nk=w");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].seccion + e[0].clave + e[0].valor, "Akv");
  EXPECT_EQ(e[1].seccion + e[1].clave + e[1].valor, "Bkw");

  // The text never closes Settings, and the reader accepts that. The padre does not follow the
  // nesting strictly: x stands after </graphics> and is still reported under graphics.
  const auto x = elementos_xml_rage("<Settings>\n  <graphics>\n    <Tessellation value=\"2\" />\n  </graphics>\n  <x value=\"1\" />\n");
  ASSERT_EQ(x.size(), 2u);
  EXPECT_EQ(x[0].padre + "|" + x[0].nombre + "|" + x[0].valor, "graphics|Tessellation|2");
  EXPECT_EQ(x[1].padre + "|" + x[1].nombre + "|" + x[1].valor, "graphics|x|1");

  // Names that are not recognised give motor_no_editable; "unreal engine" in lower case is one of
  // them.
  EXPECT_EQ(motor_graficos("Dunia"), motor_no_editable);
  EXPECT_EQ(motor_graficos("unreal engine"), motor_no_editable);
  EXPECT_EQ(motor_graficos("REDengine 3"), 7);
}

// Each engine's file: which options come out, with which values and choices.
TEST(OpcionesMotores, CadaMotor) {
  // What one option must look like. An empty opciones or a false principal means "not checked",
  // not "must be empty" or "must be false".
  struct Espera {
    const char* clave;
    const char* valor;
    std::vector<std::string> opciones{};  // checked when given
    bool principal = false;
  };
  struct Caso {
    const char* nombre;
    std::uint8_t motor;
    std::string texto;
    std::vector<Espera> esperas;
    // Keys that must not be offered even though the text contains them or something close to them.
    std::vector<const char*> ausentes{};
    std::string ruta = "/j/settings";
  };
  // @calidad exists only when the file has levels to sum up. Equal levels 3 and 3 give "3"; 3 and
  // 2 give an empty value, with an empty choice put first to stand for it. sg.ResolutionQuality is
  // a scale, not a level, so alone it produces no @calidad. In the engine 1 rows, sin_bordes is a
  // choice only if the file has a Borderless key, and DepthOfField is ignored outside
  // [SystemSettings].
  const std::vector<Caso> casos = {
      {"unreal niveles iguales", 0,
       "[/Script/Engine.GameUserSettings]\nsg.ShadowQuality=3\nsg.TextureQuality=3\nsg.ResolutionQuality=66.666\n"
       "FrameRateLimit=144.000000\nbUseVSync=False\nbUseHDRDisplayOutput=True\nbEnableVoiceChat=True\nbUseDynamicResolution=1\n",
       {{"@calidad", "3", {"0", "1", "2", "3", "4"}, true},
        {"FrameRateLimit", "144", {}, true},
        {"bUseVSync", "0", {}, true},
        {"sg.ResolutionQuality", "66.666"},
        {"sg.ShadowQuality", "3"},
        {"bUseHDRDisplayOutput", "1"}},
       {"bEnableVoiceChat", "bUseDynamicResolution", "@resolucion"}},
      {"unreal personalizada", 0, "[S]\nsg.ShadowQuality=3\nsg.TextureQuality=2\nFrameRateLimit=0.000000\n",
       {{"@calidad", "", {"", "0", "1", "2", "3", "4"}, true}, {"FrameRateLimit", "0"}}},
      {"unreal solo escala", 0, "[S]\nsg.ResolutionQuality=100\nResolutionSizeX=2560\nResolutionSizeY=1440\n",
       {{"@resolucion", "2560x1440"}}, {"@calidad"}},
      {"ue3", 1,
       "[SystemSettings]\nResX=1920\nResY=1080\nFullscreen=True\nBorderless=True\nUseVsync=False\nMaxAnisotropy=12\n"
       "Bloom=True\nMotionBlur=False\n[Otra]\nDepthOfField=True\n",
       {{"@resolucion", "1920x1080", {}, true},
        {"@pantalla", "sin_bordes", {"completa", "sin_bordes", "ventana"}, true},
        {"MaxAnisotropy", "12", {"0", "2", "4", "8", "16", "12"}},
        {"Bloom", "1"}},
       {"DepthOfField", "Fullscreen"}},
      {"ue3 sin bordes ausente", 1, "[SystemSettings]\nFullscreen=True\n",
       {{"@pantalla", "completa", {"completa", "ventana"}}}},
      {"ue3 sin booleano", 1, "[SystemSettings]\nFullscreen=Yes\n", {}, {"@pantalla"}},
      {"source antiguo", 2, "\"setting.defaultres\"\t\t\"2560\"\n\"setting.defaultresheight\"\t\"1440\"\n",
       {{"@resolucion", "2560x1440"}}, {"@calidad", "@pantalla"}},
      {"source gpu_level", 2, "\"setting.gpu_level\" \"2\"\n\"setting.fullscreen\" \"0\"\n\"setting.nowindowborder\" \"1\"\n",
       {{"setting.gpu_level", "2", {"0", "1", "2", "3"}, true}, {"@pantalla", "sin_bordes"}}},
      {"source alto", 2,
       "\"setting.videocfg_shadow_quality\" \"2\"\n\"setting.videocfg_texture_detail\" \"2\"\n"
       "\"setting.r_texturefilteringquality\" \"3\"\n\"setting.shaderquality\" \"1\"\n"
       "\"setting.videocfg_particle_detail\" \"2\"\n\"setting.videocfg_ao_detail\" \"2\"\n"
       "\"setting.msaa_samples\" \"6\"\n\"setting.videocfg_hdr_detail\" \"-1\"\n",
       {{"@calidad", "", {"", "0", "1", "2", "3"}}, {"setting.msaa_samples", "6", {"0", "2", "4", "8", "6"}}}},
      {"source solo fsr", 2, "\"setting.videocfg_fsr_detail\" \"1\"\n", {{"@calidad", "0"}}},
      {"rage", 3,
       "<?xml version=\"1.0\"?>\n<Settings>\n  <graphics>\n    <ShadowQuality value=\"5\" />\n"
       "    <WaterQuality value=\"3\" />\n    <ShaderQuality value=\"high\" />\n    <RT_ShadowQuality value=\"true\" />\n"
       "    <Raytracing_Enabled value=\"false\" />\n    <Odd value=\"1\" />\n    <CityDensity value=\"0.5\" />\n  </graphics>\n",
       {{"@calidad", "", {"", "0", "1", "2", "3"}, true},
        {"ShadowQuality", "5", {"0", "1", "2", "3", "4", "5"}},
        {"WaterQuality", "3", {"0", "1", "2", "3"}},
        {"ShaderQuality", "high", {"0", "1", "2", "high"}},
        {"RT_ShadowQuality", "1"},
        {"Raytracing_Enabled", "0", {}, true},
        {"CityDensity", "0.5"}},
       {"Odd"}},
      {"redengine3", 7,
       "[Viewport]\nResolution=\"2560x1440\"\nVSync=1\n[Engine]\nLimitFPS=0\n[Rendering]\nEnableRT=True\n"
       "[Rendering/RT]\nEnableRT=True\n",
       {{"@resolucion", "2560x1440"},
        {"Engine|LimitFPS", "0", {"30", "60", "75", "90", "100", "120", "144", "165", "180", "240", "360", "0"}},
        {"Rendering/RT|EnableRT", "1", {}, true}},
       {"Viewport|VSync", "Rendering|EnableRT"}},
      {"dunia", 5,
       "<GamerProfile>\n<RenderProfile VideoModeProfile=\"1\" VSyncPreset=\"Off\" FrameRateLockEnabled=\"0\" "
       "FrameRateLockValue=\"60\" ResolutionScale=\"0.85\" Quality=\"High\" MotionBlur=\"0\" />\n"
       "<VideoModeProfileFullscreen width=\"3840\" height=\"2160\" windowMode=\"2\" />\n"
       "<quality TerrainQuality=\"high\" LodScale=\"1.0\" ShadowQuality=\"custom\" />\n",
       {{"@resolucion", "3840x2160"},
        {"@pantalla", "sin_bordes"},
        {"@vsync", "0"},
        {"@limite", "0"},
        {"@escala", "85"},
        {"RenderProfile|Quality", "High", {"low", "medium", "high", "veryhigh", "ultrahigh", "High"}},
        {"quality|TerrainQuality", "high"},
        {"RenderProfile|MotionBlur", "0"}},
       {"quality|ShadowQuality", "quality|LodScale"}},
  };
  // Values outside a list are appended as they are written: 12 for MaxAnisotropy, "high" for
  // ShaderQuality, and "High" beside "high" because that comparison minds the case. In engine 5,
  // FrameRateLockEnabled="0" makes @limite 0 whatever FrameRateLockValue holds, and a
  // ResolutionScale of 0.85 is shown as 85.
  for (const auto& c : casos) {
    const auto l = opciones_de_texto(c.motor, c.texto, c.ruta, std::nullopt);
    for (const auto& e : c.esperas) {
      const auto* a = buscar(l, e.clave);
      // Must be an ASSERT, since the lines below read through the pointer.
      ASSERT_NE(a, nullptr) << c.nombre << ' ' << e.clave;
      EXPECT_EQ(a->valor, e.valor) << c.nombre << ' ' << e.clave;
      if (!e.opciones.empty()) {
        EXPECT_EQ(valores(a->opciones), e.opciones) << c.nombre << ' ' << e.clave;
      }
      if (e.principal) {
        EXPECT_TRUE(a->principal) << c.nombre << ' ' << e.clave;
      }
    }
    for (const auto* k : c.ausentes)
      EXPECT_EQ(buscar(l, k), nullptr) << c.nombre << ' ' << k;
  }
}

// Offering a repeated key twice would give the page two controls with one name. The first entry
// wins, which agrees with the writers: they change the first section holding an ini key and the
// first matching element in engine 3.
TEST(OpcionesMotores, ClaveRepetidaSeOfreceUnaVezComoSuPrimeraEntrada) {
  struct Caso {
    std::uint8_t motor;
    std::string texto, clave, valor;
  };
  // The second bUseHDR is spelled in lower case and sits in another section, yet counts as the
  // same key. In the engine 4 row both options named T share one group, and the first, "Low", is
  // kept.
  const Caso casos[] = {
      {0, "[A]\nsg.ShadowQuality=1\n[B]\nsg.ShadowQuality=3\n", "sg.ShadowQuality", "1"},
      {0, "[/Script/Engine.GameUserSettings]\nbUseHDR=True\n[/Script/X.PlayerSettings]\nbusehdr=False\n", "bUseHDR", "1"},
      {1, "[SystemSettings]\nBloom=True\nbloom=False\n", "Bloom", "1"},
      {3, "<graphics>\n<Raytracing_Enabled value=\"true\" />\n<Raytracing_Enabled value=\"false\" />\n</graphics>",
       "Raytracing_Enabled", "1"},
      {4, R"({"data": [{"group_name": "/graphics/advanced", "options": [{"name": "T", "type": "name", "value": "Low",)"
          R"( "values": ["Low", "High"]}, {"name": "T", "type": "name", "value": "High", "values": ["Low", "High"]}]}]})",
       "/graphics/advanced|T", "Low"},
  };
  for (const auto& c : casos) {
    const auto l = opciones_de_texto(c.motor, c.texto, "/juego/settings", std::nullopt);
    std::vector<std::string> claves;
    // Gathers the key in any spelling and then compares with a list of one, so both a duplicate
    // and a record under the second spelling fail.
    for (const auto& a : l)
      if (graficos::igual_sin_caso(a.clave, c.clave))
        claves.push_back(a.clave);
    EXPECT_EQ(claves, std::vector<std::string>{c.clave}) << c.texto;
    // A missing key has already failed above; the test for null only avoids reading through it.
    if (const auto* a = buscar(l, c.clave))
      EXPECT_EQ(a->valor, c.valor) << c.texto;
  }
}

TEST(OpcionesMotores, InternoSoloUe3YRage) {
  // The same bAllowFoo goes through engines 1 and 0, so the difference in the outcome comes from
  // the engine and not from the key.
  const std::string ini = "[SystemSettings]\nbAllowFoo=True\nDetailMode=1\nBloom=True\n";
  auto ue3 = opciones_de_texto(1, ini, "", std::nullopt);
  // Marking is a separate pass over a finished list: opciones_de_texto has to run first, and the
  // same engine number goes to both calls.
  marcar_internos(1, ue3);
  EXPECT_TRUE(buscar(ue3, "bAllowFoo")->interno);
  EXPECT_FALSE(buscar(ue3, "Bloom")->interno);
  EXPECT_FALSE(buscar(ue3, "DetailMode")->interno);  // principal
  auto unreal = opciones_de_texto(0, "[/Script/X.GameUserSettings]\nbAllowFoo=True\n", "", std::nullopt);
  marcar_internos(0, unreal);
  // Engine 0 leaves the flag unset for the very key that engine 1 marks.
  EXPECT_FALSE(buscar(unreal, "bAllowFoo")->interno);
}

// The options offered depend on the graphics card brand as well as on the file, so one text is
// read with three brands.
TEST(OpcionesMotores, Redengine4SegunMaquina) {
  // PaperWhiteLevel has both limits but stands beside HDRModes set to "None"; Odd has a min_value
  // and no max_value; Language is a plain bool in the /interface group. None of the three may be
  // offered.
  const std::string texto = R"({"version": 3, "data": [
    {"group_name": "/video/display", "options": [
      {"name": "HDRModes", "type": "name", "value": "None", "values": ["None", "HDR10_PQ"]},
      {"name": "PaperWhiteLevel", "type": "int", "value": 100, "min_value": 100, "max_value": 500},
      {"name": "OutputMonitor", "type": "name", "value": "2"},
      {"name": "Odd", "type": "int", "value": 1, "min_value": 0}]},
    {"group_name": "/graphics/presets", "options": [
      {"name": "DLSS_Mode", "type": "name", "value": "Auto", "values": ["Off", "Auto"]},
      {"name": "ReflexMode", "type": "name", "value": "Off", "values": ["Off", "On"]},
      {"name": "XESS_Quality", "type": "name", "value": "Off", "values": ["Off"]},
      {"name": "FSR_AntiLag2Mode", "type": "bool", "value": false},
      {"name": "MaximumFPS_Value", "type": "int", "value": 60, "min_value": 30, "max_value": 300}]},
    {"group_name": "/interface", "options": [{"name": "Language", "type": "bool", "value": true}]}]})";
  struct Caso {
    // No value means the brand is unknown, which hides nothing; "Otra" is a known brand that
    // matches none of the vendor options, so all four disappear.
    std::optional<std::string> marca;
    std::vector<const char*> ofrecidas, ausentes;
  };
  const Caso casos[] = {
      {"NVIDIA", {"/graphics/presets|DLSS_Mode", "/graphics/presets|ReflexMode"},
       {"/graphics/presets|XESS_Quality", "/graphics/presets|FSR_AntiLag2Mode"}},
      {std::nullopt,
       {"/graphics/presets|DLSS_Mode", "/graphics/presets|ReflexMode", "/graphics/presets|XESS_Quality",
        "/graphics/presets|FSR_AntiLag2Mode"},
       {}},
      {"Otra", {},
       {"/graphics/presets|DLSS_Mode", "/graphics/presets|ReflexMode", "/graphics/presets|XESS_Quality",
        "/graphics/presets|FSR_AntiLag2Mode"}},
  };
  for (const auto& c : casos) {
    const auto l = opciones_de_texto(4, texto, "", c.marca);
    for (const auto* k : c.ofrecidas) {
      EXPECT_NE(buscar(l, k), nullptr) << k;
    }
    for (const auto* k : c.ausentes) {
      EXPECT_EQ(buscar(l, k), nullptr) << k;
    }
    // These checks sit inside the loop because they must hold whatever the brand is.
    EXPECT_EQ(buscar(l, "/video/display|PaperWhiteLevel"), nullptr);
    EXPECT_EQ(buscar(l, "/video/display|Odd"), nullptr);
    EXPECT_EQ(buscar(l, "/interface|Language"), nullptr);
    const auto* monitor = buscar(l, "/video/display|OutputMonitor");
    ASSERT_NE(monitor, nullptr);
    // The file lists no values for this option, so its choices are made by the reader, numbered
    // from 1 with the first marked as the main screen.
    EXPECT_EQ(monitor->opciones,
              (Opciones{{"1", "Pantalla 1 (principal)"}, {"2", "Pantalla 2"}}));
    const auto* limite = buscar(l, "/graphics/presets|MaximumFPS_Value");
    ASSERT_NE(limite, nullptr);
    // Having both limits, 30 and 300, it becomes a number field instead of a list, and its name
    // comes from the label table rather than from the key.
    EXPECT_EQ(limite->tipo, "numero");
    EXPECT_EQ(limite->nombre, "Límite de FPS");
    EXPECT_TRUE(limite->principal);
  }
  // Broken text yields an empty list, not an exception, so a caller sees a file without options.
  EXPECT_TRUE(opciones_de_texto(4, "no es json", "", std::nullopt).empty());
}

}  // namespace
}  // namespace zidivur::graficos_editar
