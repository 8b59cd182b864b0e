// The writers byte for byte: only the values a change names move, line endings and blanks stay, and nothing is
// ever added.
#include "graficos_editar/escritores.h"

#include <clocale>

#include <gtest/gtest.h>

#include "graficos_editar/opciones.h"

namespace zidivur::graficos_editar {
namespace {

// One row of the table: the writer picked by motor turns antes into despues when given cambios.
// The whole text is compared, so a lost blank or a changed line ending fails the row just as a
// wrong value does.
struct Caso {
  const char* nombre;
  std::uint8_t motor;
  std::string antes;
  Cambios cambios;
  std::string despues;
  // The rows share this path except "rage enhanced", which gives its own settings.xml path.
  std::string ruta = "/juego/settings";
};

// Rows differ in how a writer treats repeated keys. In ini text both K lines of [A] change and [B]
// keeps its own; "k" and "K" both change in engine 2; in engine 3 only the first CityDensity
// moves.
TEST(EscritoresGraficos, TablaPorMotor) {
  // A new value takes the form of the old one: False turns into True but false into true, and
  // 60.000000 given "abc" becomes 0.000000. "yes" does not count as on, so bB ends False. Group
  // keys spread over several values: @calidad 3 gives ShadowQuality 3 but TextureQuality 2. In the
  // engine 5 rows a change under quality also sets Quality to "custom", unless the changes name
  // Quality themselves, and @limite 0 clears only FrameRateLockEnabled, leaving the 30 in place.
  const std::vector<Caso> casos = {
      {"ini CRLF y blancos", 0, "[S]\r\n  ResolutionSizeX = 1280 ; nota\r\nOtra=1\r\n",
       {{"@resolucion", "1920x1080"}}, "[S]\r\n  ResolutionSizeX=1920\r\nOtra=1\r\n"},
      {"calidad solo sg. exactos", 0, "[S]\nsg.ShadowQuality=1\nsg.ResolutionQuality=100\nSG.TextureQuality=1\n",
       {{"@calidad", "3"}}, "[S]\nsg.ShadowQuality=3\nsg.ResolutionQuality=100\nSG.TextureQuality=1\n"},
      {"resolucion sin las confirmadas", 0, "[S]\nResolutionSizeX=1\nResolutionSizeY=2",
       {{"@resolucion", "2560x1440"}}, "[S]\nResolutionSizeX=2560\nResolutionSizeY=1440"},
      {"numeros de unreal", 0, "[S]\nFrameRateLimit=60.000000\nsg.ResolutionQuality=100.000000\n",
       {{"FrameRateLimit", "abc"}, {"sg.ResolutionQuality", "abc"}},
       "[S]\nFrameRateLimit=0.000000\nsg.ResolutionQuality=100.000000\n"},
      {"booleanos con estilo", 0, "[S]\nbUseVSync=False\nbA=false\nbB=True\n",
       {{"bUseVSync", "1"}, {"bA", "1"}, {"bB", "yes"}}, "[S]\nbUseVSync=True\nbA=true\nbB=False\n"},
      {"clave en dos secciones", 0, "[A]\nK=1\nK=1\n[B]\nK=1\n", {{"K", "2"}}, "[A]\nK=2\nK=2\n[B]\nK=1\n"},
      {"nada se anade", 0, "[S]\nA=1", {{"Falta", "2"}, {"@pantalla", "ventana"}}, "[S]\nA=1"},
      {"ue3 ventana", 1, "[SystemSettings]\nFullscreen=True\nBorderless=True\n[Otra]\nFullscreen=True\n",
       {{"@pantalla", "ventana"}}, "[SystemSettings]\nFullscreen=False\nBorderless=False\n[Otra]\nFullscreen=True\n"},
      {"ue3 estilo del antiguo", 1, "[SystemSettings]\nBloom=TRUE\n", {{"Bloom", "0"}}, "[SystemSettings]\nBloom=False\n"},
      {"redengine3", 7,
       "[Viewport]\nResolution=\"1280x720\"\n[Rendering]\nMaxTextureAnizotropy=4\n",
       {{"@resolucion", "1920x"}, {"Rendering|MaxTextureAnizotropy", "16"}, {"Rendering|Missing", "1"},
        {"Viewport|Resolution", "1920x1080"}},
       "[Viewport]\nResolution=\"1280x720\"\n[Rendering]\nMaxTextureAnizotropy=16\n"},
      {"redengine3 resolucion entre comillas", 7, "[Viewport]\nResolution=\"1280x720\"\n", {{"@resolucion", "1920x1080"}},
       "[Viewport]\nResolution=\"1920x1080\"\n"},
      {"source 2 calidad", 2,
       "\"setting.r_texturefilteringquality\"\t\t\"0\"\n\"setting.videocfg_hdr_detail\"\t\"3\"\n\"setting.x\" \"1\n",
       {{"@calidad", "2"}, {"setting.x", "5"}},
       "\"setting.r_texturefilteringquality\"\t\t\"3\"\n\"setting.videocfg_hdr_detail\"\t\"-1\"\n\"setting.x\" \"1\n"},
      {"source 2 nivel fuera", 2, "\"setting.msaa_samples\" \"0\"\n", {{"@calidad", "4"}}, "\"setting.msaa_samples\" \"0\"\n"},
      {"source 2 dos lineas", 2, "\"k\" \"1\"\n\"K\" \"1\"\n", {{"k", "2"}}, "\"k\" \"2\"\n\"K\" \"2\"\n"},
      {"rage calidad", 3,
       "<ShadowQuality value=\"0\" />\n<TextureQuality value=\"0\" />\n<WaterQuality value=\"0\" />\n",
       {{"@calidad", "3"}}, "<ShadowQuality value=\"3\" />\n<TextureQuality value=\"2\" />\n<WaterQuality value=\"2\" />\n"},
      {"rage enhanced", 3, "<WaterQuality value=\"0\" />\n", {{"@calidad", "abc"}}, "<WaterQuality value=\"2\" />\n",
       "/x/GTA V Enhanced/settings.xml"},
      {"rage decimales y primera", 3, "<CityDensity value=\"0.500000\" />\n<CityDensity value=\"0.5\" />\n",
       {{"CityDensity", "abc"}}, "<CityDensity value=\"0.000000\" />\n<CityDensity value=\"0.5\" />\n"},
      {"dunia", 5,
       "<RenderProfile vsyncpreset=\"on\" FrameRateLockEnabled=\"1\" FrameRateLockValue=\"30\" FrameRateLock=\"30\" "
       "Quality=\"high\" />\n<quality ShadowQuality=\"high\" />",
       {{"@vsync", "0"}, {"@limite", "+60"}, {"quality|ShadowQuality", "low"}, {"RenderProfile|Missing", "1"}},
       "<RenderProfile vsyncpreset=\"off\" FrameRateLockEnabled=\"1\" FrameRateLockValue=\"60\" FrameRateLock=\"60\" "
       "Quality=\"custom\" />\n<quality ShadowQuality=\"low\" />"},
      {"dunia sin limite y calidad propia", 5,
       "<RenderProfile FrameRateLockEnabled=\"1\" FrameRateLockValue=\"30\" Quality=\"high\" />\n<quality ShadowQuality=\"high\" />",
       {{"@limite", "0"}, {"quality|ShadowQuality", "low"}, {"RenderProfile|Quality", "low"}},
       "<RenderProfile FrameRateLockEnabled=\"0\" FrameRateLockValue=\"30\" Quality=\"low\" />\n<quality ShadowQuality=\"low\" />"},
  };
  for (const auto& c : casos) {
    const auto r = escribir_graficos(c.motor, c.antes, c.cambios, c.ruta);
    // The result has two layers, and both must hold something before **r may be read. ASSERT
    // leaves the test at the first row that fails here, while the comparison below lets later rows
    // run.
    ASSERT_TRUE(r && *r) << c.nombre;
    EXPECT_EQ(**r, c.despues) << c.nombre;
  }
}

// The desktop's locale for the whole process, as GTK's start sets it, and "C" again after.
class LocaleDelEscritorio {
 public:
  // setlocale returns null and changes nothing when the machine lacks the locale, so the result is
  // kept for the test to check.
  explicit LocaleDelEscritorio(const char* nombre) : puesto_(std::setlocale(LC_ALL, nombre) != nullptr) {}
  // Runs also when a failed ASSERT returns early, so a comma locale can't leak into the tests that
  // follow in the same process.
  ~LocaleDelEscritorio() { std::setlocale(LC_ALL, "C"); }
  bool puesto() const { return puesto_; }

 private:
  bool puesto_;
};

// Exact, case-sensitive search. The pointer refers to an element of l, so the vector must outlive
// it unchanged; null means the key is not offered.
const AjusteGrafico* buscar(const std::vector<AjusteGrafico>& l, std::string_view clave) {
  for (const auto& a : l)
    if (a.clave == clave)
      return &a;
  return nullptr;
}

// Under a comma locale, C functions such as strtod and printf read and write "75,5". The writers
// and readers must still use a point, whatever the process locale is.
TEST(EscritoresGraficos, NumerosConPuntoEnUnEscritorioDeComa) {
  struct Caso {
    std::uint8_t motor;
    std::string antes;
    std::string clave, valor;
    // Empty skips the comparison of the text, as in the engine 4 row, which is checked only by
    // reading the value back.
    std::string despues;
    std::string leido;  // the option's value read back from the new text; empty: the engine offers none
  };
  // The limits 0.5 and 4.0 enclose the 2.5 written below.
  const std::string r4 = R"({"data": [{"group_name": "/graphics/advanced", "options": [)"
                         R"({"name": "S", "type": "float", "value": 1.0, "min_value": 0.5, "max_value": 4.0}]}]})";
  // Each value has a fraction, or gains one when written, since a whole number would look the same
  // with either separator. @escala is a percentage: 150 is stored as 1.5 and read back as 150.
  const Caso casos[] = {
      {0, "[S]\nsg.ResolutionQuality=100.000000\n", "sg.ResolutionQuality", "75.5", "[S]\nsg.ResolutionQuality=75.500000\n", "75.5"},
      {1, "[SystemSettings]\nScreenPercentage=100\n", "ScreenPercentage", "87.5", "[SystemSettings]\nScreenPercentage=87.5\n", "87.5"},
      {3, "<CityDensity value=\"1.000000\" />\n", "CityDensity", "0.25", "<CityDensity value=\"0.250000\" />\n", "0.25"},
      {5, "<RenderProfile ResolutionScale=\"1\" />", "@escala", "150", "<RenderProfile ResolutionScale=\"1.5\" />", "150"},
      {7, "[Rendering]\nGrassDensity=2950\n", "Rendering|GrassDensity", "1500.5", "[Rendering]\nGrassDensity=1500.5\n", ""},
      {4, r4, "/graphics/advanced|S", "2.5", "", "2.5"},
  };
  for (const char* locale : {"es_ES.UTF-8", "de_DE.UTF-8"}) {
    LocaleDelEscritorio l(locale);
    // A missing locale fails the test instead of skipping it, because without the locale the
    // checks below would pass without proving anything.
    ASSERT_TRUE(l.puesto()) << locale << " is not generated on this machine (scripts/setup generates it)";
    // Confirms that the locale really uses a comma; one with a point would make the loop
    // meaningless.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << locale;
    for (const auto& c : casos) {
      const auto r = escribir_graficos(c.motor, c.antes, {{c.clave, c.valor}}, "/juego/settings");
      ASSERT_TRUE(r && *r) << locale << ' ' << c.clave;
      if (!c.despues.empty())
        EXPECT_EQ(**r, c.despues) << locale << ' ' << c.clave;
      if (c.leido.empty())
        continue;
      // Read back while the comma locale is still set, so the reader is tested as well as the
      // writer. The list has a name because the pointer from buscar points into it.
      const auto leidas = opciones_de_texto(c.motor, **r, "/juego/settings", std::nullopt);
      const auto* a = buscar(leidas, c.motor == 4 ? "/graphics/advanced|S" : c.clave);
      ASSERT_TRUE(a) << locale << ' ' << c.clave << '\n' << **r;
      EXPECT_EQ(a->valor, c.leido) << locale << ' ' << c.clave;
    }
    EXPECT_EQ(texto_numero(0.125), "0.125") << locale;
  }
}

// strtod accepts "nan" and "inf" as numbers and turns 1e999 into infinity, so a check that the
// text parses is not enough. The writer still succeeds but leaves the file as it was, unlike
// "abc", which the table above shows turning CityDensity into 0.000000.
TEST(EscritoresGraficos, NanEInfinitoNoLleganAlArchivo) {
  struct Caso {
    std::uint8_t motor;
    std::string texto, clave;
  };
  const Caso casos[] = {
      {0, "[S]\nsg.ResolutionQuality=75.000000\n", "sg.ResolutionQuality"},
      {3, "<CityDensity value=\"0.500000\" />\n", "CityDensity"},
      {5, "<RenderProfile ResolutionScale=\"1\" />", "@escala"},
      {7, "[Rendering]\nGrassDensity=2950\n", "Rendering|GrassDensity"},
  };
  for (const auto& c : casos)
    for (const char* valor : {"nan", "inf", "-infinity", "1e999"}) {
      const auto r = escribir_graficos(c.motor, c.texto, {{c.clave, valor}}, "/juego/settings");
      ASSERT_TRUE(r && *r) << c.clave << ' ' << valor;
      EXPECT_EQ(**r, c.texto) << c.clave << ' ' << valor;
    }
}

// Unlike the line-based formats, this one is laid out afresh: the CRLFs and the compact lists of
// the input come out as plain line feeds with four-space indents and no final newline. The order
// of the keys stays.
TEST(EscritoresGraficos, Redengine4Entero) {
  const std::string antes =
      "{\r\n  \"version\": 3,\r\n  \"data\": [ { \"group_name\": \"/video/display\", \"options\": [\r\n"
      "    {\"name\": \"OutputMonitor\", \"type\": \"int\", \"value\": 1, \"index\": 0},\r\n"
      "    {\"name\": \"Mode\", \"type\": \"name\", \"value\": \"Off\", \"values\": [\"Off\", \"On\"]},\r\n"
      "    {\"name\": \"Scale\", \"type\": \"float\", \"value\": 1.5},\r\n"
      "    {\"name\": \"Count\", \"type\": \"int\", \"value\": 4, \"e\": []}]}]}\r\n";
  // Each change tests one type. "1.5" does not fit the int Count, which keeps 4; "2" for the float
  // Scale is written as 2.0. Mode gets index 1, the place of "On" in its values, although it had
  // no index before; OutputMonitor 2 moves its index from 0 to 1.
  const auto r = escribir_graficos_redengine4(antes, {{"/video/display|Count", "1.5"},
                                                      {"/video/display|Mode", "On"},
                                                      {"/video/display|OutputMonitor", "2"},
                                                      {"/video/display|Scale", "2"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, R"({
    "version": 3,
    "data": [
        {
            "group_name": "/video/display",
            "options": [
                {
                    "name": "OutputMonitor",
                    "type": "int",
                    "value": 2,
                    "index": 1
                },
                {
                    "name": "Mode",
                    "type": "name",
                    "value": "On",
                    "values": [
                        "Off",
                        "On"
                    ],
                    "index": 1
                },
                {
                    "name": "Scale",
                    "type": "float",
                    "value": 2.0
                },
                {
                    "name": "Count",
                    "type": "int",
                    "value": 4,
                    "e": []
                }
            ]
        }
    ]
})");
  // Text that does not parse gives an empty result, even with no changes to make.
  EXPECT_FALSE(escribir_graficos_redengine4("{no", {}));
}

// valor_que_no_cabe returns something when a value would break out of its place in the file, and
// nothing when it fits.
TEST(EscritoresGraficos, ValoresQueAnadiriaLineasSeRechazan) {
  struct Valor {
    std::uint8_t motor;
    std::string valor;
    bool rechazado;
  };
  // What fits depends on the format. Line breaks and NUL are refused for ini text, where quotes
  // and angle brackets are fine; a quote ends the value in engine 2; markup characters are refused
  // in engines 3 and 5; engine 4 accepts quotes. The NUL row passes its length of 2, since the
  // string would otherwise stop at "1".
  const Valor casos[] = {
      {0, "1\nbCheat=True", true}, {0, "1\r", true},          {0, std::string("1\0", 2), true},
      {0, "a\"b<c>", false},       {2, "1\" \"x", true},       {2, "<b>", false},
      {3, "1\" Otro=\"2", true},   {3, "<x/>", true},          {5, "a&b", true},
      {5, "1.0", false},           {7, "\n[Otra]", true},      {4, "\"comillas\" ok", false},
  };
  // The motor is cast to int in the message because a std::uint8_t would print as a character.
  for (const auto& c : casos)
    EXPECT_EQ(valor_que_no_cabe(c.motor, {{"k", c.valor}}).has_value(), c.rechazado)
        << int(c.motor) << ' ' << c.valor;
}

}  // namespace
}  // namespace zidivur::graficos_editar
