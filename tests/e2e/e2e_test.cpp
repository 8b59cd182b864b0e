// The real program driven like a user through WebKitWebDriver, on a temporary home, under Xvfb. The page is
// reached through its page models (pagina.h); the program, the driver and the bus through conductor.h.
#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "conductor.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using prueba::Conductor;
using prueba::esperar_instancia;
using prueba::esperar_puerto;
using prueba::Hijo;
using prueba::PaginaPrincipal;
using prueba::puerto_libre;

const char* const version = "26.11.0-beta.6";

// Whether the X server maps the program's window of that title (asked from outside the program). The
// tray icon may carry the same title, so the window is told apart by its class.
std::optional<bool> ventana_mapeada(const std::string& titulo) {
  auto arbol = proceso::ejecutar({.argumentos = {"xwininfo", "-root", "-tree"}, .limite = 10s});
  if (!arbol || !arbol->exito())
    return std::nullopt;
  const auto marca = "\"" + titulo + "\": (\"corvalen-zidivur\"";
  const auto pos = arbol->salida.find(marca);
  if (pos == std::string::npos)
    return std::nullopt;
  const auto inicio = arbol->salida.rfind("0x", pos);
  const auto id = arbol->salida.substr(inicio, arbol->salida.find(' ', inicio) - inicio);
  auto r = proceso::ejecutar({.argumentos = {"xwininfo", "-id", id}, .limite = 10s});
  if (!r || !r->exito())
    return std::nullopt;
  return r->salida.find("Map State: IsViewable") != std::string::npos;
}

bool esperar_mapeada(const std::string& titulo, bool mapeada, std::chrono::seconds limite = 30s) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < fin) {
    if (ventana_mapeada(titulo) == mapeada)
      return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

class Programa : public testing::Test {
 protected:
  void SetUp() override {
    for (auto [n, v] : {std::pair{"HOME", casa.ruta().string()},
                        std::pair{"XDG_DATA_HOME", (casa / "datos").string()},
                        std::pair{"XDG_CONFIG_HOME", (casa / "config").string()},
                        std::pair{"XDG_CACHE_HOME", (casa / "cache").string()},
                        std::pair{"ZIDIVUR_AUTOMATIZACION", std::string("1")},
                        // The page announces its language at start; a fixed locale keeps that answer fixed.
                        std::pair{"LANG", std::string("en_US.UTF-8")},
                        std::pair{"LANGUAGE", std::string("")}, std::pair{"LC_ALL", std::string("")}})
      variables.emplace_back(std::make_unique<prueba::Variable>(n, v));
    // One session bus serves every test: the previous test's program must be gone, or this start would
    // only activate it. A program that stayed in the tray is ended here.
    terminar_restos();
    ASSERT_TRUE(esperar_instancia(false));
    // Closing the window ends the program unless a test asks for the tray: a session that closes its
    // window then leaves nothing behind.
    ajustes_generales(R"({"bandeja": false})");
  }
  void TearDown() override { terminar_restos(); }

  // Ends every process running this test's program.
  void terminar_restos() {
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::error_code ec;
      if (fs::read_symlink(e.path() / "exe", ec) == fs::path(programa) && !ec)
        ::kill(std::stoi(e.path().filename().string()), SIGTERM);
    }
  }
  void ajustes_generales(const std::string& texto) {
    fs::create_directories(casa / "datos" / "com.corvalen.zidivur");
    prueba::escribir(casa / "datos" / "com.corvalen.zidivur" / "general.json", texto);
  }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const std::string programa = ZIDIVUR_PROGRAMA;
};

TEST_F(Programa, ElConductorArrancaElProgramaYMuestraLaPagina) {
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  PaginaPrincipal pagina(c);
  EXPECT_EQ(pagina.version(), version);
  EXPECT_EQ(pagina.titulo(), "Corvalen ZidiVur");
  EXPECT_TRUE(pagina.captura(fs::path(ZIDIVUR_SALIDA_PRUEBAS) / "ventana-principal.png"));
}

TEST_F(Programa, UnSegundoArranqueTerminaConCeroYMuestraLaPrimeraVentana) {
  ajustes_generales(R"({"bandeja": true})");
  const int puerto = puerto_libre();
  prueba::Variable inspector("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(puerto));
  Hijo primero({programa});
  ASSERT_TRUE(esperar_puerto(puerto));
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"targetAddress", "127.0.0.1:" + std::to_string(puerto)}}));
  PaginaPrincipal pagina(c);
  EXPECT_EQ(pagina.version(), version);
  // Closing with the tray on hides the window: the refusal to end is the window leaving the screen while
  // the program, its close handled, still answers a call into its main loop and holds its name.
  EXPECT_TRUE(esperar_mapeada("Corvalen ZidiVur", true));
  c.cerrar_ventana();
  EXPECT_TRUE(esperar_mapeada("Corvalen ZidiVur", false));
  EXPECT_TRUE(prueba::responde_en_el_bus());
  EXPECT_TRUE(esperar_instancia(true, 0s));
  EXPECT_TRUE(primero.sigue());

  prueba::Variable sin_inspector("WEBKIT_INSPECTOR_SERVER", std::nullopt);
  Hijo segundo({programa, "--minimizado"});
  EXPECT_EQ(segundo.esperar(30s), 0);
  // The second start has ended, so the window that comes back is the first instance's.
  EXPECT_TRUE(esperar_mapeada("Corvalen ZidiVur", true));
  EXPECT_TRUE(primero.sigue());
}

TEST_F(Programa, CerrarSinBandejaTerminaConCero) {
  ajustes_generales(R"({"bandeja": false})");
  const int puerto = puerto_libre();
  prueba::Variable inspector("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(puerto));
  Hijo programa_({programa});
  ASSERT_TRUE(esperar_puerto(puerto));
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"targetAddress", "127.0.0.1:" + std::to_string(puerto)}}));
  EXPECT_EQ(PaginaPrincipal(c).version(), version);
  c.cerrar_ventana();
  EXPECT_EQ(programa_.esperar(30s), 0);
}

TEST_F(Programa, LosAjustesGeneralesYDeInterfazVanYVienenPorLaPagina) {
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  EXPECT_EQ(PaginaPrincipal(c).version(), version);
  EXPECT_EQ(json::compacto(c.invocar("general_cambiar", {{"bandeja", false}, {"conWindows", false}})),
            R"({"ok":true,"v":null})");
  EXPECT_EQ(prueba::leer(casa / "datos" / "com.corvalen.zidivur" / "general.json"),
            "{\n  \"bandeja\": false,\n  \"bienvenida\": false,\n  \"potato_al_iniciar\": false,\n"
            "  \"potato_plus\": false,\n  \"discord\": true,\n  \"potato_al_jugar\": false,\n"
            "  \"cerrar_ventana_al_jugar\": true,\n  \"cerrar_chat_al_jugar\": true,\n  \"idioma\": \"en\"\n}");
  const auto estado = c.invocar("general_estado", json::Valor::object());
  EXPECT_EQ(estado["v"]["bandeja"], false);
  const json::Valor ajustes = {{"tema", "oscuro"}, {"zoom", 1.25}, {"vistas", {"biblioteca", "rozovaz"}}};
  EXPECT_EQ(json::compacto(c.invocar("configuracion_interfaz", {{"ajustes", ajustes}})), R"({"ok":true,"v":null})");
  EXPECT_EQ(prueba::leer(casa / "datos" / "com.corvalen.zidivur" / "interfaz.json"), json::compacto(ajustes));
  EXPECT_EQ(json::compacto(c.invocar("discord_cambiar", json::Valor::object())),
            R"({"ok":false,"e":"invalid args `activo` for command `discord_cambiar`: command discord_cambiar missing required key activo"})");
}

TEST_F(Programa, ElAlmacenLocalDeLaPaginaSobreviveAlPrograma) {
  {
    Conductor c;
    ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
    PaginaPrincipal pagina(c);
    EXPECT_EQ(pagina.version(), version);
    pagina.guardar_local("zidivur.prueba", "guardado");
    c.terminar();
  }
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  PaginaPrincipal pagina(c);
  EXPECT_EQ(pagina.version(), version);
  EXPECT_EQ(pagina.leer_local("zidivur.prueba"), "guardado");
  // Kept inside the application's own data folder, not in one named after the executable.
  EXPECT_TRUE(fs::is_directory(casa / "datos" / "com.corvalen.zidivur" / "webkit"));
  EXPECT_FALSE(fs::exists(casa / "datos" / "corvalen-zidivur"));
}

TEST_F(Programa, ListarJuegosDevuelveLaBibliotecaDeLaCasa) {
  const auto raiz = casa / ".local/share/Steam";
  fs::create_directories(raiz / "steamapps");
  for (const auto& [app, nombre] : {std::pair{"620", "Portal 2"}, std::pair{"570", "Dota 2"}})
    prueba::escribir(raiz / "steamapps" / (std::string("appmanifest_") + app + ".acf"),
                     std::string("\"AppState\" { \"appid\" \"") + app + "\" \"name\" \"" + nombre +
                         "\" \"StateFlags\" \"4\" }");
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  EXPECT_EQ(PaginaPrincipal(c).version(), version);
  const auto r = c.invocar("listar_juegos", json::Valor::object());
  ASSERT_TRUE(r.contains("v")) << json::compacto(r);
  ASSERT_EQ(r["v"].size(), 2u);
  EXPECT_EQ(r["v"][0]["nombre"], "Dota 2");
  EXPECT_EQ(r["v"][1]["nombre"], "Portal 2");
  EXPECT_TRUE(fs::exists(casa / "datos" / "com.corvalen.zidivur" / "biblioteca.json"));
}

// The page as a user meets it: the shell boots, the sidebar switches views, a refused action shows the
// native sentence, and a language chosen in the page's settings reaches the native side and outlives a restart.
TEST_F(Programa, LaPaginaArrancaCambiaDeVistaYDeIdioma) {
  prueba::Variable lang("LANG", "es_ES.UTF-8");
  const auto salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
  {
    Conductor c;
    ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
    PaginaPrincipal pagina(c);
    EXPECT_EQ(pagina.version(), version);
    // Before drawing, the shell handed its settings and its language to the native side.
    const auto datos = casa / "datos" / "com.corvalen.zidivur";
    EXPECT_TRUE(prueba::leer(datos / "interfaz.json").starts_with("{"));
    EXPECT_NE(prueba::leer(datos / "general.json").find("\"idioma\": \"es\""), std::string::npos);
    pagina.ir_a("Estadísticas");
    EXPECT_TRUE(pagina.muestra_vista("estadisticas"));
    // Opening the chat windows fails while the voice-chat module is missing: the page shows the native
    // side's text as it came.
    pagina.ir_a("Chat");
    EXPECT_EQ(pagina.aviso(), "Command abrir_chats not found");
    EXPECT_TRUE(pagina.captura(salida / "principal-es.png"));
    // The page's own settings: German, then the page starts again.
    pagina.elegir_idioma_y_recargar("de");
    EXPECT_TRUE(pagina.en_idioma("de", "Bibliothek"));
    // The page announces the language without waiting for the answer: wait for the native side's file.
    const auto ruta = casa / "datos" / "com.corvalen.zidivur" / "general.json";
    const auto fin = std::chrono::steady_clock::now() + 30s;
    while (prueba::leer(ruta).find("\"idioma\": \"de\"") == std::string::npos && std::chrono::steady_clock::now() < fin)
      std::this_thread::sleep_for(100ms);
    c.terminar();
  }
  const auto general = prueba::leer(casa / "datos" / "com.corvalen.zidivur" / "general.json");
  EXPECT_NE(general.find("\"idioma\": \"de\""), std::string::npos) << general;
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  PaginaPrincipal pagina(c);
  EXPECT_TRUE(pagina.en_idioma("de", "Bibliothek"));
  EXPECT_TRUE(pagina.captura(salida / "principal-de.png"));
}

TEST_F(Programa, UnReinicioTomaElRelevoEnLugarDeCederlo) {
  Hijo primero({programa, "--minimizado"});
  ASSERT_TRUE(esperar_instancia());
  EXPECT_NE(ventana_mapeada("Corvalen ZidiVur"), true);  // hidden as asked
  Hijo segundo({programa, "--reinicio", "--padre=1"});
  EXPECT_EQ(primero.esperar(30s), 0);  // the old instance hands over and ends
  // The old one has ended, so the window on screen and the name on the bus are the new one's: it stays.
  EXPECT_TRUE(esperar_mapeada("Corvalen ZidiVur", true));
  EXPECT_TRUE(esperar_instancia(true, 0s));
  EXPECT_TRUE(segundo.sigue());
}

TEST_F(Programa, LaEncuestaDeBajaNoEnviaNadaSinMotivoValido) {
  struct Caso {
    std::vector<std::string> args;
    std::string error;
  };
  const Caso casos[] = {
      {{"--baja"}, ""},
      {{"--baja", "LENTO"}, ""},
      // With nowhere to send contributions yet, the survey says so and still ends with 0.
      {{"--baja", "otro", "  texto  ", "es"}, "[baja] servidor no disponible\n"},
  };
  for (const auto& c : casos) {
    std::vector<std::string> args{programa};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = proceso::ejecutar({.argumentos = args, .limite = 30s});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->codigo, 0);
    EXPECT_EQ(r->salida, "");
    EXPECT_EQ(r->error, c.error);
  }
}

}  // namespace
}  // namespace zidivur
