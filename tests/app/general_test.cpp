/*
 * Exercises the general settings, from their JSON file to the in-memory copy and the autostart
 * entry of the desktop. Reads may be answered from a process-wide cache, so a test that wants the
 * file itself must call general_olvidar_cache first. Changes go through general_modificar, or
 * through general_cambiar when the autostart entry has to follow. The last tests cover how the
 * Exec line is quoted and repaired, and how the interface's own settings are stored.
 */
#include "app/general.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "../nucleo/temporal.h"
#include "app/autoarranque.h"
#include "nucleo/disco.h"

namespace zidivur::app {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Points the data folder, the config folder and the program's path at test values, and drops the
// cache on both sides of each test so that no settings leak into the next one. The folder t must
// stay declared before the variables: members are initialised in declaration order and the first
// two build their values from it.
class Generales : public testing::Test {
 protected:
  void SetUp() override { general_olvidar_cache(); }
  void TearDown() override { general_olvidar_cache(); }
  fs::path ruta() const { return t / "datos" / "com.corvalen.zidivur" / "general.json"; }

  prueba::CarpetaTemporal t;
  prueba::Variable xdg{"XDG_DATA_HOME", (t / "datos").string()};
  prueba::Variable config{"XDG_CONFIG_HOME", (t / "config").string()};
  prueba::Variable appimage{"APPIMAGE", "/opt/Corvalen ZidiVur/zidivur.AppImage"};
};

TEST_F(Generales, SinArchivoValenLosValoresPorDefectoYNoSeCreaNada) {
  const auto g = general_leer();
  EXPECT_TRUE(g.bandeja && g.discord && g.cerrar_ventana_al_jugar && g.cerrar_chat_al_jugar);
  EXPECT_FALSE(g.bienvenida || g.potato_al_iniciar || g.potato_plus || g.potato_al_jugar);
  EXPECT_FALSE(g.idioma);
  EXPECT_FALSE(fs::exists(ruta()));
}

TEST_F(Generales, SeEscribeExactamenteAsi) {
  // Two fields change, yet the file must hold them all, in this order, with two-space indentation
  // and no final line break.
  general_modificar([](General& g) {
    g.discord = false;
    g.idioma = "fr";
  });
  EXPECT_EQ(prueba::leer(ruta()),
            "{\n"
            "  \"bandeja\": true,\n"
            "  \"bienvenida\": false,\n"
            "  \"potato_al_iniciar\": false,\n"
            "  \"potato_plus\": false,\n"
            "  \"discord\": false,\n"
            "  \"potato_al_jugar\": false,\n"
            "  \"cerrar_ventana_al_jugar\": true,\n"
            "  \"cerrar_chat_al_jugar\": true,\n"
            "  \"idioma\": \"fr\"\n"
            "}");
}

TEST_F(Generales, UnArchivoDanadoSeApartaYValenLosValoresPorDefecto) {
  // Four kinds of damage: empty, not JSON, a number where a bool belongs, and a repeated key. Each
  // one rejects the whole file, which is moved aside with its content unchanged.
  for (const auto* texto : {"", "no es json", R"({"bandeja": 1})", R"({"discord": false, "discord": true})"}) {
    general_olvidar_cache();
    fs::create_directories(ruta().parent_path());
    prueba::escribir(ruta(), texto);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(general_leer().discord) << texto;
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("[datos] ")) << texto;
    EXPECT_FALSE(fs::exists(ruta()));
    EXPECT_EQ(prueba::leer(ruta().string() + ".dañado"), texto);
    fs::remove(ruta().string() + ".dañado");  // else the next one is kept beside it, under another name
  }
  general_olvidar_cache();
  // An unknown key, a null language and absent switches are not damage: the false for discord is
  // honoured, where a rejected file would give the default, true.
  prueba::escribir(ruta(), R"({"discord": false, "nueva": 3, "idioma": null})");
  EXPECT_FALSE(general_leer().discord);
}

TEST_F(Generales, DosHilosCambiandoInterruptoresDistintosNoPierdenNada) {
  // An odd number of flips on each side: a change lost to the other writer shows as a wrong final value.
  auto alternar = [](bool General::*campo) {
    // Both switches start at true, so 1001 flips must end at false. This holds only if reading,
    // flipping and storing happen as one step for the two threads.
    for (int i = 0; i < 1001; ++i)
      general_modificar([campo](General& g) { g.*campo = !(g.*campo); });
  };
  std::thread a(alternar, &General::bandeja), b(alternar, &General::discord);
  a.join();
  b.join();
  const auto g = general_leer();
  EXPECT_FALSE(g.bandeja);
  EXPECT_FALSE(g.discord);
  // The first check may be served from memory; dropping the cache makes the second one prove that
  // the file also got both results.
  general_olvidar_cache();
  const auto del_disco = general_leer();
  EXPECT_FALSE(del_disco.bandeja);
  EXPECT_FALSE(del_disco.discord);
}

// The window's close handler reads the switches on the window's thread: a change held up in its disk write
// must not hold the reader too. The reader sees the value from before that change.
TEST_F(Generales, LeerNoEsperaAUnCambioQueEscribeEnElDisco) {
  ASSERT_TRUE(general_modificar([](General& g) { g.bandeja = false; }));
  std::promise<void> dentro;
  std::atomic<bool> avisado{false};
  std::promise<void> soltar;
  // Shared, because the observer holds a copy of the future and may wait on it in more than one
  // write.
  const auto suelta = soltar.get_future().share();
  disco::instalar_decorador({.observar = [&dentro, &avisado, suelta](disco::Llamada l, const std::string& ruta) {
    if (l != disco::Llamada::escribir || ruta.find("general.json") == std::string::npos)
      return;
    // A promise can be fulfilled only once and a second set_value throws, so just the first write
    // gives the notice.
    if (!avisado.exchange(true))
      dentro.set_value();
    suelta.wait();
  }});
  std::thread cambio([] { (void)general_modificar([](General& g) { g.bandeja = true; }); });
  dentro.get_future().wait();
  auto leido = std::async(std::launch::async, [] { return general_leer(); });
  // Noted before the writer is released and checked only after the join: a failed check then never
  // leaves a thread blocked. Five seconds is the bound for a reader that does get stuck.
  const bool sin_esperar = leido.wait_for(5s) == std::future_status::ready;
  soltar.set_value();
  cambio.join();
  // Must come after the join, since the observer uses locals of this test by reference.
  disco::quitar_decorador();
  EXPECT_TRUE(sin_esperar);
  EXPECT_FALSE(leido.get().bandeja);
  EXPECT_TRUE(general_leer().bandeja);
}

TEST_F(Generales, CambiarActivaYDesactivaElInicioConElSistema) {
  const auto entrada = t / "config" / "autostart" / "Corvalen ZidiVur.desktop";
  ASSERT_TRUE(general_cambiar(false, false));
  EXPECT_FALSE(general_leer().bandeja);
  EXPECT_FALSE(fs::exists(entrada));
  ASSERT_TRUE(general_cambiar(true, true));
  EXPECT_EQ(prueba::leer(entrada),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Corvalen ZidiVur\n"
            "Comment=Corvalen ZidiVurstartup script\nExec=\"/opt/Corvalen ZidiVur/zidivur.AppImage\" --minimizado\n"
            "StartupNotify=false\nTerminal=false\n");
  // Already on: the entry is left as it is.
  prueba::escribir(entrada, "a mano");
  ASSERT_TRUE(general_cambiar(true, true));
  EXPECT_EQ(prueba::leer(entrada), "a mano");
  // Switching off removes the entry even though its content was edited by hand.
  ASSERT_TRUE(general_cambiar(true, false));
  EXPECT_FALSE(fs::exists(entrada));
}

// A line break in the program's path would add a line of its own to the entry: no entry is written.
TEST_F(Generales, UnaRutaConUnSaltoDeLineaNoEntraEnElInicioConElSistema) {
  const auto entrada = t / "config" / "autostart" / "Corvalen ZidiVur.desktop";
  prueba::Variable raro{"APPIMAGE", "/opt/zv.AppImage\nExec=/bin/sh -c malo"};
  EXPECT_FALSE(general_cambiar(true, true));
  EXPECT_FALSE(fs::exists(entrada));
}

TEST(Autoarranque, LaLineaExecSigueLasReglasDeLasEntradasDeEscritorio) {
  struct Caso {
    const char* ruta;
    const char* exec;
  };
  // A space, $, quote or backslash forces quotes, while % is only doubled. Inside quotes two
  // escapes add up, the argument's and the entry file's: $ becomes \$ and then \\$, and one
  // backslash becomes two and then four.
  const Caso casos[] = {
      {"/usr/bin/zidivur", "/usr/bin/zidivur"},
      {"/opt/Mis Juegos/zidivur", R"("/opt/Mis Juegos/zidivur")"},
      {"/opt/100%/zidivur", "/opt/100%%/zidivur"},
      {"/opt/$HOME/zv", R"("/opt/\\$HOME/zv")"},
      {R"(/opt/a"b/zv)", R"("/opt/a\\"b/zv")"},
      {R"(/opt/a\b/zv)", R"("/opt/a\\\\b/zv")"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(autoarranque::linea_exec(c.ruta), c.exec) << c.ruta;
}

TEST_F(Generales, LaReparacionPoneEntreComillasUnaRutaConEspacios) {
  const auto entrada = t / "config" / "autostart" / "Corvalen ZidiVur.desktop";
  fs::create_directories(entrada.parent_path());
  prueba::escribir(entrada, "[Desktop Entry]\nExec=/opt/Corvalen ZidiVur/zidivur.AppImage --minimizado\n");
  autoarranque::autoarranque_escribir();
  const auto una = prueba::leer(entrada);
  EXPECT_EQ(una, "[Desktop Entry]\nExec=\"/opt/Corvalen ZidiVur/zidivur.AppImage\" --minimizado\n");
  // A second repair must change nothing: a path already in quotes is not quoted again.
  autoarranque::autoarranque_escribir();
  EXPECT_EQ(prueba::leer(entrada), una);
}

TEST_F(Generales, LaInterfazGuardaElValorTalCual) {
  // An object, an array and a bare number: whatever the JSON type, the file is replaced with the
  // same compact text.
  for (const auto* texto : {R"({"tema":"oscuro","zoom":1.25})", "[1,2]", "7"}) {
    configuracion_interfaz(*json::parsear(texto));
    EXPECT_EQ(prueba::leer(t / "datos" / "com.corvalen.zidivur" / "interfaz.json"), texto);
  }
}

}  // namespace
}  // namespace zidivur::app
