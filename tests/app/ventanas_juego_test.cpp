// The main window's hand-off around play, watched through its effects.
#include "app/ventanas_juego.h"

#include <gtest/gtest.h>

#include "app/estados.h"
#include "nucleo/reloj.h"
#include "potato/banderas.h"
#include "sesiones/vigilante.h"

namespace zidivur::app {
namespace {

// The windows as a test sees them: whether "main" exists and shows, and what was done to them, in order.
struct Ventanas {
  std::optional<bool> main = true;  // nothing: no window "main"
  std::vector<std::string> chats;
  bool acoplado = true;
  bool bandeja = true;  // the tray icon is on screen
  app::General general;
  std::vector<std::string> hecho;
  std::vector<std::function<void()>> hilos;

  EfectosVentanas efectos() {
    EfectosVentanas e;
    e.general = [this] { return general; };
    e.chats = [this] { return chats; };
    e.acoplado = [this] { return acoplado; };
    e.main_visible = [this] { return main; };
    e.apartar_main = [this](bool ocultar_chats) {
      hecho.push_back(ocultar_chats ? "apartar main y chats" : "apartar main");
      main.reset();
    };
    e.hay_bandeja = [this] { return bandeja; };
    e.minimizar_main = [this] { hecho.push_back("minimizar main"); };
    e.destruir_main = [this] {
      if (main)
        hecho.push_back("destruir main");
      main.reset();
    };
    e.preparar_vuelta = [this] {
      hecho.push_back("preparar vuelta");
      main = false;  // created hidden
    };
    e.salir_potato_temporal = [this] {
      hecho.push_back("salir del temporal");
      potato::banderas().potato_temporal = false;
      potato::banderas().potato_activo = false;
    };
    e.lanzar_hilo = [this](std::string, std::function<void()> c) {
      hilos.push_back(std::move(c));
      return true;
    };
    e.traza = [this](std::string_view t) { hecho.push_back("traza: " + std::string(t)); };
    e.marca_vuelta = [this](bool m) { hecho.push_back(m ? "marca" : "sin marca"); };
    return e;
  }
};

class Traspaso : public testing::Test {
 protected:
  void SetUp() override {
    auto& b = potato::banderas();
    b.potato_activo = b.potato_temporal = b.bench_en_curso = false;
    app::banderas().mostrar_al_volver = true;
    en_marcha({});
    (void)sesiones::jugando_al_arrancar().con([](auto& j) { j.reset(); });
  }
  void en_marcha(std::vector<std::string> ids) {
    (void)sesiones::juegos_en_marcha().con([&](auto& l) { l = std::move(ids); });
  }
  reloj::RelojFalso reloj;
};

TEST_F(Traspaso, AlEmpezarAJugarLaVentanaSeApartaSegunLosAjustes) {
  struct Caso {
    const char* que;
    bool cerrar_ventana, cerrar_chat;
    std::vector<std::string> chats;
    bool acoplado;
    std::optional<bool> main;
    bool ya_en_marcha;
    std::vector<std::string> hecho;  // empty: everything stays
    bool mostrar_al_volver = true;
  };
  const Caso casos[] = {
      {"cerrar al jugar apagado", false, true, {}, true, true, false, {}},
      {"cerrar al jugar", true, true, {"discord"}, true, true, false, {"apartar main y chats"}},
      {"ventana escondida en la bandeja", true, true, {}, true, false, false, {"apartar main y chats"}, false},
      {"sin chats abiertos", true, false, {}, false, true, false, {"apartar main y chats"}},
      {"solo TeamSpeak", true, false, {"teamspeak"}, false, true, false, {"apartar main y chats"}},
      {"chat acoplado", true, false, {"teamspeak", "discord"}, true, true, false, {}},
      {"chat suelto", true, false, {"discord"}, false, true, false, {"apartar main"}},
      {"sin ventana main", true, true, {}, true, std::nullopt, false, {}},
      {"abierto ya jugando", true, true, {}, true, true, true, {}},
      {"abierto ya jugando, escondida", true, true, {}, true, false, true, {"apartar main y chats"}, false},
  };
  for (const auto& c : casos) {
    SetUp();
    Ventanas v;
    v.general.cerrar_ventana_al_jugar = c.cerrar_ventana;
    v.general.cerrar_chat_al_jugar = c.cerrar_chat;
    v.chats = c.chats;
    v.acoplado = c.acoplado;
    v.main = c.main;
    if (c.ya_en_marcha)
      (void)sesiones::jugando_al_arrancar().con([](auto& j) { j = std::set<std::string>{"steam:1"}; });
    al_empezar_a_jugar({"steam:1"}, v.efectos());
    EXPECT_EQ(v.hecho, c.hecho) << c.que;
    const bool apartada = !c.hecho.empty();
    EXPECT_EQ(potato::banderas().potato_temporal.load(), apartada) << c.que;
    EXPECT_EQ(potato::banderas().potato_activo.load(), apartada) << c.que;
    EXPECT_EQ(app::banderas().mostrar_al_volver.load(), c.mostrar_al_volver) << c.que;
    EXPECT_TRUE(potato::banderas().volver_normal.load()) << c.que;
  }
}

// No tray icon on screen (a desktop without a StatusNotifier host or a system tray): a closed window could not
// be brought back before the game ends, so it is minimised and stays the main window.
TEST_F(Traspaso, SinBandejaALaVistaLaVentanaSeMinimiza) {
  Ventanas v;
  v.bandeja = false;
  al_empezar_a_jugar({"steam:1"}, v.efectos());
  EXPECT_EQ(v.hecho, std::vector<std::string>{"minimizar main"});
  EXPECT_FALSE(potato::banderas().potato_temporal.load());
  EXPECT_FALSE(potato::banderas().potato_activo.load());
  // A window already hidden (in a tray that has since gone) still steps aside as before.
  SetUp();
  Ventanas oculta;
  oculta.bandeja = false;
  oculta.main = false;
  al_empezar_a_jugar({"steam:1"}, oculta.efectos());
  EXPECT_EQ(oculta.hecho, std::vector<std::string>{"apartar main y chats"});
}

TEST_F(Traspaso, UnJuegoQueVuelveAEmpezarEnLosDosSegundosDejaLaVentanaFuera) {
  Ventanas v;
  al_empezar_a_jugar({"steam:1"}, v.efectos());
  en_marcha({"steam:1"});
  ASSERT_EQ(v.hecho, std::vector<std::string>{"apartar main y chats"});

  // The game ends: the window is made ready hidden at once and shown 2 s later.
  en_marcha({});
  al_dejar_de_jugar(v.efectos());
  EXPECT_EQ(v.hecho, (std::vector<std::string>{"apartar main y chats", "marca",
                                               "traza: juego cerrado: se prepara la interfaz", "preparar vuelta"}));
  ASSERT_EQ(v.hilos.size(), 1u);

  // Within those 2 s the game starts again: the window made ready goes, the interface stays away.
  v.hecho.clear();
  al_empezar_a_jugar({"steam:1"}, v.efectos());
  en_marcha({"steam:1"});
  EXPECT_EQ(v.hecho, (std::vector<std::string>{"sin marca", "destruir main"}));
  EXPECT_TRUE(potato::banderas().volver_normal.load());  // a restart meanwhile still brings the webview back
  v.hecho.clear();
  v.hilos[0]();  // the 2 s pass with a game running: nothing
  EXPECT_TRUE(v.hecho.empty());
  EXPECT_TRUE(potato::banderas().potato_temporal.load());

  // It ends for good: after 2 s the interface comes back.
  en_marcha({});
  al_dejar_de_jugar(v.efectos());
  v.hilos.back()();
  EXPECT_EQ(v.hecho.back(), "salir del temporal");
  EXPECT_FALSE(potato::banderas().potato_activo.load());
}

TEST_F(Traspaso, UnaPruebaDelLaboratorioRetieneLaVuelta) {
  Ventanas v;
  al_empezar_a_jugar({"steam:1"}, v.efectos());
  al_dejar_de_jugar(v.efectos());
  potato::banderas().bench_en_curso = true;
  v.hilos.back()();
  potato::banderas().bench_en_curso = false;
  EXPECT_NE(v.hecho.back(), "salir del temporal");
  EXPECT_TRUE(potato::banderas().potato_temporal.load());
}

TEST_F(Traspaso, ConLaVentanaLigeraPuestaPorElUsuarioNadaCambia) {
  Ventanas v;
  potato::banderas().potato_activo = true;
  al_empezar_a_jugar({"steam:1"}, v.efectos());
  EXPECT_TRUE(v.hecho.empty());
  EXPECT_FALSE(potato::banderas().potato_temporal.load());
  EXPECT_FALSE(potato::banderas().volver_normal.load());
}

// The native window standing in for the main one while a game plays does not stop learning from that game;
// the program started in the native window, or a lab test, does.
TEST_F(Traspaso, SoloLaVentanaLigeraElegidaOElLaboratorioParanElAprendizaje) {
  Ventanas v;
  al_empezar_a_jugar({"steam:1"}, v.efectos());
  ASSERT_TRUE(potato::banderas().potato_activo.load());
  EXPECT_FALSE(app::ventana_ligera_activa());
  potato::banderas().bench_en_curso = true;
  EXPECT_TRUE(app::ventana_ligera_activa());
  potato::banderas().bench_en_curso = false;
  potato::banderas().potato_temporal = false;  // started in the native window: play leaves it as it is
  EXPECT_TRUE(app::ventana_ligera_activa());
}

}  // namespace
}  // namespace zidivur::app
