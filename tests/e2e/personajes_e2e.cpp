// The characters of an Ankama game on the real program: a home with an installed Dofus release of the Ankama
// launcher, whose game is a copy of `sleep` in the release's folder, started by the test; a window of the test
// on the virtual display carries the game's title "Lunara - Arquera - 2.71.4" and the pid of that process,
// published in the root's client list as a window manager would. While the game runs the character's time is
// counted; once it has ended the top bar asks for the server (pictured), "Guardar" files the character under
// that server in "personajes.json", and the Ankama filter of the library shows its panel and, under
// «Todos», its card (pictured).
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* juego = "ankama:dofus3-main";
constexpr const char* titulo = "Lunara - Arquera - 2.71.4";

// The game's window as the X server shows it to other clients: made by this connection, with the game
// process's pid and its title, and listed in the root's _NET_CLIENT_LIST (there is no window manager to do
// it). Closing it takes the window and the list entry away, as the game's exit does.
class VentanaDelJuego {
 public:
  VentanaDelJuego(std::uint32_t pid, const std::string& titulo) {
    c_ = xcb_connect(nullptr, nullptr);
    if (!c_ || xcb_connection_has_error(c_))
      return;
    raiz_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    ventana_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, ventana_, raiz_, 0, 0, 320, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, ventana_, atomo("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, ventana_, atomo("_NET_WM_NAME"), atomo("UTF8_STRING"), 8,
                        titulo.size(), titulo.data());
    xcb_map_window(c_, ventana_);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, raiz_, atomo("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 1,
                        &ventana_);
    sincronizar();
  }
  ~VentanaDelJuego() { cerrar(); }
  bool bien() const { return c_ && !xcb_connection_has_error(c_) && ventana_ != 0; }
  void cerrar() {
    if (!c_)
      return;
    if (ventana_ != 0) {
      xcb_delete_property(c_, raiz_, atomo("_NET_CLIENT_LIST"));
      xcb_destroy_window(c_, ventana_);
      sincronizar();
    }
    xcb_disconnect(c_);
    c_ = nullptr;
  }

 private:
  std::uint32_t atomo(const char* nombre) {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(nombre), nombre), nullptr);
    const auto a = r ? r->atom : 0;
    std::free(r);
    return a;
  }
  // A round trip: everything sent before it has reached the server.
  void sincronizar() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t raiz_ = 0;
  xcb_window_t ventana_ = 0;
};

std::string hoy() {
  const auto t = std::time(nullptr);
  std::tm partes{};
  ::localtime_r(&t, &partes);
  char dia[16]{};
  std::strftime(dia, sizeof dia, "%Y-%m-%d", &partes);
  return dia;
}

class PersonajesAnkama : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "sin pantalla: se corre bajo tests/con_pantalla";
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    // The window stays while the game runs: the test's game is no launch of the program's.
    prueba::escribir(datos / "general.json",
                     R"({"bandeja": false, "bienvenida": true, "cerrar_ventana_al_jugar": false})");
    // The launcher's record of the installed release, and the release's folder with its executable: a copy
    // of `sleep`, so the running game is a process whose executable lies in that folder.
    fs::create_directories(exe.parent_path());
    const fs::path dormir = fs::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep";
    fs::copy_file(dormir, exe);
    fs::permissions(exe, fs::perms::owner_all);
    const json::Valor release = {{"gameUid", "dofus3"},   {"gameName", "Dofus"},
                                 {"name", "main"},        {"location", exe.parent_path().string()},
                                 {"version", "2.71.4"},   {"repositoryVersion", "2.71.4"},
                                 {"isInstalling", false}, {"isUpdating", false}};
    const auto repositorio = casa / "config/zaap/repositories/production/dofus3/main";
    fs::create_directories(repositorio);
    prueba::escribir(repositorio / "release.json", json::compacto(release));
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  json::Valor leer_json(const fs::path& archivo) const {
    std::error_code ec;
    if (!fs::exists(archivo, ec))
      return json::Valor();
    return json::parsear(prueba::leer(archivo)).value_or(json::Valor());
  }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const fs::path exe = casa / "Juegos/Dofus/Dofus.exe";
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

// The character thread looks every 10 s and counts time from a character's second sighting, and the session
// watcher lists the processes every 5 s: the game runs long enough for two looks after the watcher first saw
// it, and the question comes a look after it ended. The program offers no shorter interval, so this test
// waits about a minute and runs on its own display (see CMakeLists.txt).
TEST_F(PersonajesAnkama, AlCerrarElJuegoPreguntaElServidorGuardaElPersonajeYSaleSuTarjeta) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  prueba::PaginaPersonajes personajes(c);
  ASSERT_FALSE(pagina.version().empty());
  // The release is in the library: the character thread's roots come from it.
  const auto tarjetas = biblioteca.tarjetas(1);
  ASSERT_TRUE(tarjetas.starts_with("Dofus:")) << tarjetas;
  pagina.escuchar_evento("jugando");
  pagina.escuchar_evento("personajes");

  // The game starts and shows its window.
  prueba::Hijo proceso({exe.string(), "600"});
  ASSERT_GT(proceso.pid, 0);
  VentanaDelJuego ventana(static_cast<std::uint32_t>(proceso.pid), titulo);
  ASSERT_TRUE(ventana.bien());
  ASSERT_NE(pagina.esperar_evento("jugando", "(d.en_marcha ?? []).includes(" + json::compacto(json::Valor(juego)) + ")", 30s),
            "")
      << "the session watcher never saw the game";
  std::this_thread::sleep_for(21s);
  // Nothing is asked while the game runs.
  EXPECT_EQ(json::compacto(c.ejecutar("return window.__eventosPrueba?.personajes?.length ?? -1;")), "0");

  // The game ends: its window goes with its process.
  ventana.cerrar();
  ::kill(proceso.pid, SIGTERM);
  ASSERT_TRUE(proceso.esperar(10s).has_value());

  // One session became a question: the top bar asks for its server.
  EXPECT_EQ(pagina.esperar_evento("personajes", "true", 45s), "1");
  const auto pregunta = personajes.pregunta(30s);
  ASSERT_FALSE(pregunta.empty()) << "no server question";
  EXPECT_NE(pregunta.find("¿En qué servidor jugabas?"), std::string::npos) << pregunta;
  EXPECT_NE(pregunta.find("Dofus · "), std::string::npos) << pregunta;
  // A character never filed under a server: nothing to deduce.
  EXPECT_NE(pregunta.find("ZidiVur no puede saber el servidor por la ventana del juego."), std::string::npos) << pregunta;
  EXPECT_NE(pregunta.find("Si te equivocas, en el panel del personaje puedes pasar sus horas a otro servidor."),
            std::string::npos)
      << pregunta;
  const auto filas = personajes.filas_de_la_pregunta();
  EXPECT_TRUE(filas.starts_with("Lunara#Arquera=")) << filas;
  EXPECT_NE(filas.find("LunaraArquera"), std::string::npos) << filas;
  EXPECT_NE(filas.find("Sin elegir"), std::string::npos) << filas;
  EXPECT_EQ(filas.find('|'), std::string::npos) << "one character: " << filas;
  EXPECT_EQ(personajes.guardar_disponible(), "no");
  // Until answered the session waits on disk, closed, with its counted time.
  const auto sesiones = leer_json(datos / "personajes_sesiones.json");
  ASSERT_TRUE(sesiones.is_array() && sesiones.size() == 1) << json::compacto(sesiones);
  EXPECT_EQ(sesiones[0].value("juego", ""), juego);
  EXPECT_EQ(sesiones[0].value("cerrada", false), true);
  EXPECT_TRUE(pagina.captura(salida / "personajes-pregunta.png"));

  // A multi-account server, then "Guardar".
  ASSERT_TRUE(personajes.elegir_servidor("Imagiro"));
  EXPECT_EQ(personajes.guardar_disponible(), "sí");
  ASSERT_TRUE(personajes.guardar()) << personajes.pregunta(1s);

  // The character is filed under that server, with the time counted while the game ran, today; no session
  // waits any more.
  const auto guardados = leer_json(datos / "personajes.json");
  ASSERT_TRUE(guardados.is_object() && guardados.contains(juego)) << json::compacto(guardados);
  const auto& lista = guardados[juego];
  ASSERT_EQ(lista.size(), 1u) << json::compacto(guardados);
  const auto& p = lista[0];
  EXPECT_EQ(p.value("nombre", ""), "Lunara");
  EXPECT_EQ(p.value("clase", ""), "Arquera");
  EXPECT_EQ(p.value("servidor", ""), "Imagiro");
  EXPECT_EQ(p.value("sesiones", 0), 1);
  const auto segundos = p.value("segundos", std::int64_t{0});
  EXPECT_GE(segundos, 10) << json::compacto(p);
  EXPECT_LE(segundos, 60) << json::compacto(p);
  ASSERT_TRUE(p.contains("dias") && p["dias"].contains(hoy())) << json::compacto(p);
  EXPECT_EQ(p["dias"][hoy()].get<std::int64_t>(), segundos);
  EXPECT_GT(p.value("ultima_vez", std::int64_t{0}), 0);
  const auto quedan = leer_json(datos / "personajes_sesiones.json");
  EXPECT_TRUE(quedan.is_array() && quedan.empty()) << json::compacto(quedan);

  // The Ankama filter: its one game with characters is chosen at once, so its panel takes the grid's place.
  ASSERT_TRUE(pagina.pulsar("Ver las tiendas"));
  pagina.ir_a("Ankama");
  EXPECT_EQ(personajes.panel(), std::string(juego) + "|Lunara#Arquera#Imagiro");
  EXPECT_TRUE(pagina.captura(salida / "personajes-panel.png"));
  // «Todos»: the grid, and the game's section under it with the character's card.
  ASSERT_TRUE(personajes.chip("Todos"));
  EXPECT_EQ(personajes.tarjetas(), std::string(juego) + "|Lunara#Arquera#Imagiro=Lunara · Arquera · Imagiro · Dofus");
  EXPECT_TRUE(pagina.captura(salida / "personajes-tarjeta.png"));
}

}  // namespace
}  // namespace zidivur
