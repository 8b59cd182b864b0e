#include "app/arranque.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>

#include "../nucleo/temporal.h"
#include "app/estados.h"
#include "app/general.h"
#include "hw/refresco.h"
#include "nucleo/memoria.h"
#include "nucleo/reloj.h"
#include "nucleo/tr.h"
#include "potato/banderas.h"
#include "sesiones/vigilante.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/filtro.h"

namespace zidivur::app {
namespace {
namespace fs = std::filesystem;

// Records what the setup step does, in order, without opening anything or running any thread.
struct Registro {
  std::vector<std::string> pasos;
  bool vigilante_falla = false;
  EfectosArranque efectos() {
    EfectosArranque e;
    e.lanzar_hilo = [this](const std::string& n, std::function<void()>) {
      pasos.push_back("hilo:" + (n.empty() ? std::string("(sin nombre)") : n));
      return !(n == "vigilante" && vigilante_falla);
    };
    e.crear_ventana = [this] { return pasos.push_back("ventana"), true; };
    e.colocar_ventana = [this] { pasos.push_back("colocar"); };
    e.crear_bandeja = [this] { return pasos.push_back("bandeja"), true; };
    e.mostrar_ventana = [this] { pasos.push_back("mostrar"); };
    e.enganchar_ventana = [this] { pasos.push_back("enganchar"); };
    e.lanzar_actualizacion = [this] { pasos.push_back("actualizacion"); };
    return e;
  }
};

class Arranque : public testing::Test {
 protected:
  void SetUp() override {
    general_olvidar_cache();
    potato::banderas().potato_activo = false;
    potato::banderas().potato_plus_activo = false;
    potato::banderas().interfaz_oculta = false;
    potato::banderas().potato_temporal = false;
    (void)sesiones::inicios_sesion().con([](auto& m) { m.clear(); });
  }
  void TearDown() override {
    general_olvidar_cache();
    idioma::fijar_idioma("es");
  }
  fs::path datos() const { return t / "com.corvalen.zidivur"; }
  void archivo(const std::string& nombre, const std::string& texto) {
    fs::create_directories(datos());
    prueba::escribir(datos() / nombre, texto);
  }

  prueba::CarpetaTemporal t;
  prueba::Variable xdg{"XDG_DATA_HOME", t.ruta().string()};
  prueba::Variable lang{"LANG", "es_ES.UTF-8"};
  prueba::Variable appimage{"APPIMAGE", std::nullopt};
};

TEST_F(Arranque, ElModoDeInicioSigueSuOrden) {
  using M = ModoInicio;
  struct Caso {
    std::vector<std::string> args;
    bool al_iniciar, plus;
    M modo;
  };
  const Caso casos[] = {
      {{"zv", "--potato", "--potato-plus"}, false, false, M::ligera_plus},
      {{"zv", "--normal", "--potato"}, false, false, M::ligera},
      {{"zv", "--normal"}, true, false, M::normal},
      {{"zv"}, true, true, M::ligera_plus},
      {{"zv", "--normal"}, true, true, M::normal},
      {{"zv", "--potato"}, true, true, M::ligera},
      {{"zv"}, true, false, M::ligera},
      {{"zv"}, false, true, M::normal},
  };
  for (const auto& c : casos)
    EXPECT_EQ(elegir_modo_inicio(c.args, c.al_iniciar, c.plus), c.modo) << c.args.back();
}

// A start that shows no web window goes without OpenGL; one that may show it in this process keeps it.
TEST_F(Arranque, SoloUnArranqueSinVentanaWebPrescindeDeGl) {
  const auto ahora = std::to_string(reloj::unix_segundos());
  struct Caso {
    std::vector<std::string> args;
    bool al_iniciar, plus;
    std::optional<std::string> reinicio;
    bool sin_web;
  };
  const Caso casos[] = {
      {{"zv"}, false, false, std::nullopt, false},
      {{"zv", "--normal"}, true, false, std::nullopt, false},
      {{"zv", "--potato"}, false, false, std::nullopt, true},
      {{"zv"}, true, false, std::nullopt, true},
      {{"zv", "--potato-plus"}, false, false, std::nullopt, true},
      // A restart into the native window that goes back to the web window when play ends: in this process.
      {{"zv", "--potato", "--reinicio"}, false, false, R"({"inicios":{},"volver_normal":true,"escrito":)" + ahora + "}",
       false},
      {{"zv", "--potato", "--reinicio"}, false, false, R"({"inicios":{},"volver_normal":false,"escrito":)" + ahora + "}",
       true},
      {{"zv", "--potato-plus", "--reinicio"}, false, false,
       R"({"inicios":{},"volver_normal":true,"escrito":)" + ahora + "}", true},
      {{"zv", "--potato", "--reinicio"}, false, false, std::nullopt, true},
      {{"zv", "--potato", "--reinicio"}, false, false, "{roto", true},
      // Without "--reinicio" a record is not this start's.
      {{"zv", "--potato"}, false, false, R"({"inicios":{},"volver_normal":true,"escrito":)" + ahora + "}", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.reinicio.value_or("sin registro"));
    std::error_code ec;
    fs::remove(datos() / "reinicio.json", ec);
    if (c.reinicio)
      archivo("reinicio.json", *c.reinicio);
    EXPECT_EQ(arranque_sin_ventana_web(c.args, c.al_iniciar, c.plus), c.sin_web);
    // Only read: the setup step still finds it.
    EXPECT_EQ(fs::exists(datos() / "reinicio.json"), c.reinicio.has_value());
  }
}

// The native modes load the library for their window, with no page to ask for it: the copies its scan freed
// are handed back to the system afterwards, as a page's large answer has them handed back.
TEST_F(Arranque, LaBibliotecaDeLaVentanaNativaDevuelveLoQueSuEscaneoSolto) {
  prueba::Variable home{"HOME", (t / "casa").string()};
  prueba::Variable config{"XDG_CONFIG_HOME", (t / "config").string()};
  static Biblioteca biblioteca;
  registrar_estado(biblioteca);
  Registro r;
  auto efectos = r.efectos();
  // The unnamed threads' bodies run at once, in order; the named ones are only recorded.
  efectos.lanzar_hilo = [&r](const std::string& n, std::function<void()> cuerpo) {
    r.pasos.push_back("hilo:" + (n.empty() ? std::string("(sin nombre)") : n));
    if (n.empty())
      cuerpo();
    return true;
  };
  const auto antes = memoria::pasadas_iniciadas();
  ASSERT_TRUE(preparar_app({"zv", "--potato"}, efectos));
  EXPECT_TRUE(fs::exists(datos() / "biblioteca.json"));
  EXPECT_EQ(memoria::pasadas_iniciadas(), antes + 1);
}

TEST_F(Arranque, EnModoNormalTodoOcurreEnSuOrden) {
  Registro r;
  ASSERT_TRUE(preparar_app({"zv"}, r.efectos()));
  const std::vector<std::string> esperado = {"hilo:fallos", "hilo:ajustes_remotos", "hilo:lootqor", "ventana",
                                             "colocar",     "hilo:bd_publica",      "bandeja",
                                             "actualizacion",      // the update task, not awaited
                                             "hilo:discord",
                                             "hilo:(sin nombre)",  // the copies folder
                                             "hilo:graficos_restos",
                                             "hilo:configuracion",
                                             "hilo:revision",
                                             "hilo:copias_periodicas",
                                             "hilo:ruido_de_fondo",
                                             "hilo:mirilla",
                                             "hilo:hud",
                                             "hilo:bateria-bandeja",
                                             "hilo:conector",
                                             "hilo:descubrir",
                                             "hilo:personajes",
                                             "hilo:catalogo", "mostrar",            "enganchar",
                                             "hilo:(sin nombre)",  // the chats, when asked to open at start
                                             "hilo:vigilante"};
  EXPECT_EQ(r.pasos, esperado);
  EXPECT_FALSE(potato::banderas().potato_activo.load());
  EXPECT_EQ(idioma::idioma_actual(), "es");
  EXPECT_NE(estado_registrado<Horas>(), nullptr);
}

// The native window has no place for the chats: after the handler only the library's loader starts, then the
// session watcher, as in every full start.
TEST_F(Arranque, EnModoNativoArrancanLosHilosCompletosSinLosChats) {
  Registro r;
  ASSERT_TRUE(preparar_app({"zv", "--potato"}, r.efectos()));
  const std::vector<std::string> esperado = {
      "hilo:fallos", "hilo:ajustes_remotos", "hilo:lootqor", "hilo:bd_publica", "bandeja", "actualizacion",
      "hilo:discord", "hilo:(sin nombre)", "hilo:graficos_restos", "hilo:configuracion", "hilo:revision",
      "hilo:copias_periodicas", "hilo:ruido_de_fondo", "hilo:mirilla", "hilo:hud", "hilo:bateria-bandeja",
      "hilo:conector", "hilo:descubrir", "hilo:personajes", "hilo:catalogo", "mostrar", "enganchar",
      "hilo:(sin nombre)",  // the library for the native window
      "hilo:vigilante"};
  EXPECT_EQ(r.pasos, esperado);
  EXPECT_TRUE(potato::banderas().potato_activo.load());
  EXPECT_FALSE(potato::banderas().potato_plus_activo.load());
}

// The copy settings reach the noise filter and the compression level before the threads start; the copies
// folder is made off the window's thread.
TEST_F(Arranque, LosAjustesDeCopiasSeAplicanYLaCarpetaSeCreaAparte) {
  ubicaciones::olvidar_ajustes_copias();
  const auto copias = t / "copias/Corvalen ZidiVur";
  archivo("rozovaz.json", json::compacto({{"carpeta", copias.string()}, {"compresion", "rapida"},
                                          {"exclusiones", "*.bak"}}));
  std::vector<std::function<void()>> sin_nombre;
  Registro r;
  auto e = r.efectos();
  e.lanzar_hilo = [&](const std::string& n, std::function<void()> cuerpo) {
    if (n.empty())
      sin_nombre.push_back(std::move(cuerpo));
    return true;
  };
  ASSERT_TRUE(preparar_app({"zv"}, e));
  EXPECT_EQ(ubicaciones::nivel_compresion(), 1);
  EXPECT_TRUE(ubicaciones::es_ruido("a.bak", false));
  EXPECT_FALSE(fs::exists(copias));
  ASSERT_EQ(sin_nombre.size(), 2u);  // the copies folder, then the chats
  sin_nombre[0]();
  EXPECT_TRUE(fs::is_directory(copias));
  ubicaciones::olvidar_ajustes_copias();
}

// A copies folder setting that was empty or relative: reported, and repaired on "rozovaz-carpeta", whose
// body writes the repaired setting and brings the old copies over.
TEST_F(Arranque, UnaCarpetaDeCopiasRotaSeReparaEnSuHilo) {
  ubicaciones::olvidar_ajustes_copias();
  prueba::Variable home{"HOME", (t / "casa").string()};
  prueba::Variable usuario{"XDG_CONFIG_HOME", (t / "config").string()};
  fs::create_directories(t / "casa/Corvalen Viejas/Uno");
  prueba::escribir(t / "casa/Corvalen Viejas/Uno/a.zip", "a");
  archivo("rozovaz.json", R"({"carpeta": "Corvalen Viejas"})");
  std::map<std::string, std::function<void()>> hilos;
  Registro r;
  auto e = r.efectos();
  e.lanzar_hilo = [&](const std::string& n, std::function<void()> cuerpo) {
    hilos[n] = std::move(cuerpo);
    return true;
  };
  testing::internal::CaptureStderr();
  ASSERT_TRUE(preparar_app({"zv"}, e));
  const auto err = testing::internal::GetCapturedStderr();
  const auto nueva = ubicaciones::carpeta_de_copias();
  EXPECT_NE(err.find("[saveqor] carpeta de copias rota (Corvalen Viejas): pasa a " + nueva + "\n"), std::string::npos)
      << err;
  ASSERT_TRUE(hilos.contains("rozovaz-carpeta"));
  hilos["rozovaz-carpeta"]();
  EXPECT_EQ(prueba::leer(fs::path(nueva) / "Uno/a.zip"), "a");
  EXPECT_FALSE(fs::exists(t / "casa/Corvalen Viejas"));
  EXPECT_NE(prueba::leer(datos() / "rozovaz.json").find(nueva), std::string::npos);
  ubicaciones::olvidar_ajustes_copias();
}

TEST_F(Arranque, EnModoPlusSoloArrancaLoQueElModoPermite) {
  archivo("general.json", R"({"potato_al_iniciar": true, "potato_plus": true, "idioma": "de"})");
  Registro r;
  ASSERT_TRUE(preparar_app({"zv"}, r.efectos()));
  // The last thread loads the library for the window, which has no page to ask for it.
  const std::vector<std::string> esperado = {"hilo:fallos", "hilo:ajustes_remotos", "hilo:lootqor", "bandeja",
                                             "mostrar", "enganchar", "hilo:(sin nombre)"};
  EXPECT_EQ(r.pasos, esperado);
  EXPECT_TRUE(potato::banderas().potato_activo.load());
  EXPECT_TRUE(potato::banderas().potato_plus_activo.load());
  EXPECT_TRUE(potato::banderas().interfaz_oculta.load());
  EXPECT_EQ(idioma::idioma_actual(), "de");  // the stored choice wins over the desktop's
}

TEST_F(Arranque, MinimizadoSoloMuestraTrasUnaActualizacion) {
  struct Caso {
    bool marca;
    bool mostrada;
  };
  for (const auto c : {Caso{false, false}, Caso{true, true}}) {
    general_olvidar_cache();
    if (c.marca)
      archivo("actualizando", "");
    Registro r;
    ASSERT_TRUE(preparar_app({"zv", "--minimizado"}, r.efectos()));
    EXPECT_EQ(std::count(r.pasos.begin(), r.pasos.end(), "mostrar"), c.mostrada ? 1 : 0) << c.marca;
    EXPECT_FALSE(fs::exists(datos() / "actualizando"));
  }
}

// Under an AppImage the start removes what an interrupted update download left beside it, and nothing else.
TEST_F(Arranque, BajoUnaAppImageSeQuitanLosRestosDeUnaDescarga) {
  prueba::Variable home{"HOME", (t / "casa").string()};
  prueba::Variable config{"XDG_CONFIG_HOME", (t / "config").string()};
  const auto programas = t / "programas";
  fs::create_directories(programas);
  prueba::escribir(programas / "ZidiVur.AppImage", "#!/bin/sh\n");
  prueba::escribir(programas / ".ZidiVur.AppImage.nueva-a1B2c3", "a medias");
  prueba::escribir(programas / "otro.txt", "ajeno");
  prueba::Variable en_appimage{"APPIMAGE", (programas / "ZidiVur.AppImage").string()};
  Registro r;
  ASSERT_TRUE(preparar_app({"zv"}, r.efectos()));
  // Removed on the blocking pool: the window's thread does not wait on the folder.
  for (int i = 0; i < 500 && fs::exists(programas / ".ZidiVur.AppImage.nueva-a1B2c3"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(fs::exists(programas / ".ZidiVur.AppImage.nueva-a1B2c3"));
  EXPECT_TRUE(fs::exists(programas / "ZidiVur.AppImage"));
  EXPECT_TRUE(fs::exists(programas / "otro.txt"));
}

TEST_F(Arranque, ElRegistroDeReinicioValeMenosDe120Segundos) {
  reloj::RelojFalso falso;
  const auto ahora = reloj::unix_segundos();
  struct Caso {
    std::int64_t edad;
    bool usado;
  };
  for (const auto c : {Caso{119, true}, Caso{120, false}, Caso{-30, true}}) {
    (void)sesiones::inicios_sesion().con([](auto& m) { m.clear(); });
    general_olvidar_cache();
    archivo("reinicio.json", R"({"inicios":{"steam:570":1700000000},"volver_normal":false,"escrito":)" +
                                 std::to_string(ahora - c.edad) + "}");
    Registro r;
    ASSERT_TRUE(preparar_app({"zv", "--reinicio"}, r.efectos()));
    EXPECT_FALSE(fs::exists(datos() / "reinicio.json")) << c.edad;
    const auto n = *sesiones::inicios_sesion().con([](auto& m) { return m.size(); });
    EXPECT_EQ(n, c.usado ? 1u : 0u) << c.edad;
  }
  // A record without one of its keys is deleted without being used.
  (void)sesiones::inicios_sesion().con([](auto& m) { m.clear(); });
  archivo("reinicio.json", R"({"inicios":{"steam:570":1},"escrito":)" + std::to_string(ahora) + "}");
  Registro r;
  ASSERT_TRUE(preparar_app({"zv", "--reinicio"}, r.efectos()));
  EXPECT_EQ(*sesiones::inicios_sesion().con([](auto& m) { return m.size(); }), 0u);
  // Deleted, not kept aside as damaged: a one-time record that nobody will read again.
  for (const auto& e : fs::directory_iterator(datos()))
    EXPECT_FALSE(e.path().filename().string().starts_with("reinicio.json")) << e.path();
}

TEST_F(Arranque, UnReinicioQuePideVolverEnModoLigeroEsperaYVuelve) {
  reloj::RelojFalso falso;
  archivo("reinicio.json", R"({"inicios":{},"volver_normal":true,"escrito":)" + std::to_string(reloj::unix_segundos()) + "}");
  Registro r;
  ASSERT_TRUE(preparar_app({"zv", "--reinicio", "--potato"}, r.efectos()));
  EXPECT_TRUE(potato::banderas().potato_temporal.load());
  EXPECT_NE(std::find(r.pasos.begin(), r.pasos.end(), "hilo:(sin nombre)"), r.pasos.end());
}

TEST_F(Arranque, HorasDanadoSeApartaYEmpiezaVacio) {
  for (const auto* texto : {"[]", R"({"steam:1":{"ultima_vez":3,"sesiones":1}})", "{"}) {
    archivo("horas.json", texto);
    testing::internal::CaptureStderr();
    Registro r;
    ASSERT_TRUE(preparar_app({"zv"}, r.efectos()));
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("[datos] ")) << texto;
    EXPECT_TRUE(fs::exists(datos() / "horas.json.dañado")) << texto;
    EXPECT_EQ(*estado_registrado<Horas>()->con([](auto& d) { return d.juegos.size(); }), 0u);
  }
  archivo("horas.json", R"({"steam:1":{"segundos":60,"ultima_vez":5,"sesiones":1}})");
  Registro r;
  ASSERT_TRUE(preparar_app({"zv"}, r.efectos()));
  EXPECT_EQ(*estado_registrado<Horas>()->con([](auto& d) { return d.juegos.size(); }), 1u);
}

struct Basta {};

// The sleeps of a thread body that loops for ever, until the n-th one.
std::vector<reloj::Duracion> ritmo(void (*cuerpo)(), int n) {
  reloj::RelojFalso falso;
  std::vector<reloj::Duracion> esperas;
  falso.al_dormir = [&](reloj::Duracion d) {
    esperas.push_back(d);
    if (static_cast<int>(esperas.size()) == n)
      throw Basta{};
  };
  try {
    cuerpo();
  } catch (const Basta&) {
  }
  return esperas;
}

TEST_F(Arranque, LosHilosDeArranqueLlevanSuRitmo) {
  using std::chrono::seconds;
  EXPECT_EQ(ritmo(temporizador_ofertas, 3), (std::vector<reloj::Duracion>{seconds(60), seconds(14400), seconds(14400)}));
  EXPECT_EQ(ritmo(hilo_catalogo, 1), (std::vector<reloj::Duracion>{seconds(180)}));
  EXPECT_EQ(ritmo(+[] { volver_tras_espera(std::chrono::seconds(15)); }, 1),
            (std::vector<reloj::Duracion>{seconds(15)}));
}

// "revision": 300 s after start, one hardware refresh (the speed test after it comes with the system tools).
TEST_F(Arranque, LaRevisionEsperaCincoMinutosYRefrescaElHardware) {
  reloj::RelojFalso falso;
  std::vector<reloj::Duracion> al_detectar;
  hw::fijar_entorno_refresco({.detectar =
                                  [&] {
                                    al_detectar.push_back(falso.dormido());
                                    return std::optional<hw::Hw>();
                                  },
                              .emitir = [](const json::Valor&) {}});
  conexion_medida();
  hw::fijar_entorno_refresco({});
  EXPECT_EQ(al_detectar, (std::vector<reloj::Duracion>{std::chrono::seconds(300)}));
  EXPECT_EQ(falso.dormido(), std::chrono::seconds(300));
}

// After the wait the temporary native window is left and the hidden main interface comes back, unless a
// lab test still runs with the main window closed.
TEST_F(Arranque, TrasLaEsperaSeDejaLaVentanaNativaTemporal) {
  for (const bool bench : {false, true}) {
    reloj::RelojFalso falso;
    auto& b = potato::banderas();
    bool temporal_durante_la_espera = false;
    falso.al_dormir = [&](reloj::Duracion) { temporal_durante_la_espera = b.potato_temporal.load(); };
    b.potato_activo = true;
    b.potato_temporal = true;
    b.oculta_por_temporal = true;
    b.interfaz_oculta = true;
    b.bench_en_curso = bench;
    volver_tras_espera(std::chrono::seconds(15));
    EXPECT_TRUE(temporal_durante_la_espera) << bench;
    EXPECT_EQ(b.potato_temporal.load(), bench) << bench;
    EXPECT_EQ(b.potato_activo.load(), bench) << bench;
    EXPECT_EQ(b.interfaz_oculta.load(), bench) << bench;
  }
  potato::banderas().bench_en_curso = false;
  potato::banderas().oculta_por_temporal = false;
}

TEST_F(Arranque, FallaSiLaVigilanciaNoArranca) {
  Registro r;
  r.vigilante_falla = true;
  EXPECT_FALSE(preparar_app({"zv"}, r.efectos()));
}

}  // namespace
}  // namespace zidivur::app
