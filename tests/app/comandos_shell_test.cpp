/*
 * Runs the shell's commands by name through invocar, with JSON arguments, and checks their
 * answers, their error texts and the files they leave. The fixture registers the commands before
 * each test and points the data folder at a temporary one, so files written by hand and files
 * written by a command meet in the same place. The outside world is replaced through environment
 * variables: a fake systemctl on PATH, another root for the power state file, other web links. The
 * commands, the settings cache and the language outlive a single test, so the fixture resets them.
 */
#include "app/comandos_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "app/estados.h"
#include "comandos/comandos.h"
#include "app/general.h"
#include "nucleo/tr.h"

namespace zidivur::app {
namespace {
namespace fs = std::filesystem;
using comandos::olvidar_comandos;

using prueba::invocar;

class ComandosShell : public testing::Test {
 protected:
  void SetUp() override {
    registrar_comandos_de_la_shell();
    general_olvidar_cache();
  }
  // Error texts are compared in Spanish, so a test that ends in another language would break the
  // ones that run after it.
  void TearDown() override {
    olvidar_comandos();
    general_olvidar_cache();
    idioma::fijar_idioma("es");
  }
  fs::path datos() const { return t / "com.corvalen.zidivur"; }

  prueba::CarpetaTemporal t;
  // Has to stay below t: members are built in declaration order, and this initializer reads the
  // folder's path.
  prueba::Variable xdg{"XDG_DATA_HOME", t.ruta().string()};
};

// A fake systemctl on PATH that records its arguments and ends as asked.
void systemctl_falso(const fs::path& carpeta, int codigo, const std::string& error) {
  fs::create_directories(carpeta);
  // Calls are appended with >>, so "llamadas" keeps growing even when the script is rewritten with
  // another exit code. The error text lands between single quotes in the script, so it must not
  // contain one itself.
  prueba::escribir(carpeta / "systemctl", "#!/bin/sh\necho \"$@\" >> \"" + (carpeta / "llamadas").string() +
                                              "\"\nprintf '%s' '" + error + "' >&2\nexit " + std::to_string(codigo) +
                                              "\n");
  ::chmod((carpeta / "systemctl").c_str(), 0755);
}

TEST_F(ComandosShell, SistemaEnergiaLlamaASystemctlConSuArgumento) {
  const auto bin = t / "bin";
  // The fake's folder comes first, so the lookup finds it before a real systemctl, which would
  // suspend the machine running the tests.
  prueba::Variable path("PATH", bin.string() + ":/usr/bin:/bin");
  systemctl_falso(bin, 0, "");
  EXPECT_TRUE(invocar("sistema_energia", {{"accion", "suspender"}}));
  EXPECT_EQ(prueba::leer(bin / "llamadas"), "suspend\n");

  // The action must match exactly: a capital letter, a trailing space or an empty word is refused,
  // and the error repeats the word just as it was received.
  for (const auto* mala : {"Apagar", "apagar ", ""}) {
    auto r = invocar("sistema_energia", {{"accion", mala}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::string("acción desconocida: ") + mala);
  }
  EXPECT_EQ(prueba::leer(bin / "llamadas"), "suspend\n");  // nothing else ran

  // With exit code 1 the caller gets a fixed, translated sentence, not what systemctl wrote to
  // stderr.
  systemctl_falso(bin, 1, "  Interactive authentication required.\n");
  EXPECT_EQ(invocar("sistema_energia", {{"accion", "suspender"}}).error(), "Este PC no deja suspenderse");
  idioma::fijar_idioma("en");
  EXPECT_EQ(invocar("sistema_energia", {{"accion", "suspender"}}).error(), std::string(tr("Este PC no deja suspenderse")));
  idioma::fijar_idioma("es");
}

TEST_F(ComandosShell, DosLlamadasASistemaEnergiaALaVezRespondenAmbas) {
  const auto bin = t / "bin";
  prueba::Variable path("PATH", bin.string() + ":/usr/bin:/bin");
  systemctl_falso(bin, 0, "");
  // std::launch::async gives each call its own thread; the default policy could defer both until
  // get() and run them one after the other.
  auto a = std::async(std::launch::async, [] { return invocar("sistema_energia", {{"accion", "suspender"}}); });
  auto b = std::async(std::launch::async, [] { return invocar("sistema_energia", {{"accion", "suspender"}}); });
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
}

TEST(AbrirWeb, SoloDireccionesBajoUnEnlacePermitido) {
  const std::vector<std::string> prefijos = {"https://example.com/", "https://example.com/donar",
                                             "https://chat.example.org/invite/abc"};
  struct Caso {
    const char* url;
    bool permitido;
  };
  const Caso casos[] = {
      {"https://example.com/", true},
      {"https://example.com/noticias?x=1", true},
      {"https://EXAMPLE.com/", true},
      {"https://example.com", false},  // the prefix without its last character
      {"http://example.com/", false},
      {"https://example.com.attacker.net/", false},
      {"https://example.com@attacker.net/", false},
      {"https://example.com:8443/", false},
      {"https://chat.example.org/invite/abc", true},
      {"https://chat.example.org/invite/ab", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(enlace_permitido(c.url, prefijos), c.permitido) << c.url;
}

TEST_F(ComandosShell, AbrirWebRechazaLoQueNoEstaPermitido) {
  // Goes through the command itself, to show that abrir_web applies the check and turns a refusal
  // into this message.
  EXPECT_EQ(invocar("abrir_web", {{"url", "https://example.com.attacker.net/"}}).error(), "Enlace no permitido");
}

// The links the page asks for follow their environment variables, and each one is then allowed by abrir_web
// (the opener itself is not reached here: a refusal comes before it).
TEST_F(ComandosShell, LosEnlacesDeLaPaginaSiguenSusVariablesYEstanPermitidos) {
  prueba::Variable web("ZIDIVUR_DIR_WEB", "https://otra.example:8443/zv");
  prueba::Variable comunidad("ZIDIVUR_DIR_COMUNIDAD", "https://chat.example/i/abc");
  const auto enlaces = invocar("enlaces_web", json::Valor::object());
  ASSERT_TRUE(enlaces) << enlaces.error();
  // The variable has no final slash and the answer adds one; the community link below comes back
  // unchanged.
  EXPECT_EQ((*enlaces)["web"], "https://otra.example:8443/zv/");
  EXPECT_EQ((*enlaces)["comunidad"], "https://chat.example/i/abc");
  for (const auto& [nombre, url] : enlaces->items())
    EXPECT_TRUE(enlace_permitido(url.get<std::string>(), enlaces_permitidos())) << nombre;
  EXPECT_FALSE(enlace_permitido("https://comunidad.zidivur.invalid/invitacion", enlaces_permitidos()));
}

TEST_F(ComandosShell, PuedeSuspenderBuscaLaPalabraMem) {
  const auto sys = t / "sys";
  fs::create_directories(sys / "power");
  prueba::Variable raiz("ZIDIVUR_RAIZ_SYS", sys.string());
  struct Caso {
    const char* estado;
    bool puede;
  };
  // "mem" has to be a whole word: "freeze memory" contains those letters and still gives false.
  for (const auto& c : {Caso{"freeze disk\n", false}, Caso{"freeze memory\n", false}, Caso{"freeze mem disk\n", true}}) {
    prueba::escribir(sys / "power" / "state", c.estado);
    EXPECT_EQ(*invocar("puede_suspender"), c.puede) << c.estado;
  }
  // A missing state file is answered with false, not with an error.
  fs::remove(sys / "power" / "state");
  EXPECT_EQ(*invocar("puede_suspender"), false);
}

TEST_F(ComandosShell, LaCajaDelDiaSeGuardaYSeDevuelve) {
  EXPECT_EQ(*invocar("caja_dia"), nullptr);
  const json::Valor dia = {{"dia", 20261216}, {"premio", {1, 2}}};
  EXPECT_TRUE(invocar("caja_dia_guardar", {{"dia", dia}}));
  EXPECT_TRUE(json::iguales(*invocar("caja_dia"), dia));
  // Unreadable content is moved aside under the ".dañado" name, and the command answers null as if
  // nothing had been saved.
  prueba::escribir(datos() / "caja_suerte.json", "{roto");
  testing::internal::CaptureStderr();
  EXPECT_EQ(*invocar("caja_dia"), nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(prueba::leer(datos() / "caja_suerte.json.dañado"), "{roto");
}

// Reading the pending view also clears it, so the last call gets null again; a view without its
// second part is delivered with null in that place.
TEST_F(ComandosShell, LaVistaPendienteSeEntregaUnaVez) {
  EXPECT_EQ(*invocar("vista_al_volver"), nullptr);
  fijar_vista_pendiente("bench", std::nullopt);
  EXPECT_EQ(json::compacto(*invocar("vista_al_volver")), R"(["bench",null])");
  fijar_vista_pendiente("bench", "lab");
  EXPECT_EQ(json::compacto(*invocar("vista_al_volver")), R"(["bench","lab"])");
  EXPECT_EQ(*invocar("vista_al_volver"), nullptr);
}

TEST_F(ComandosShell, BorrarCachesCuentaLoQueBorra) {
  EXPECT_EQ(*invocar("test_borrar_caches"), 0);
  fs::create_directories(datos());
  for (const auto* n : {"portadas.json", "CorvalenZidiVur.db", "hardware_comunidad.json", "general.json"})
    prueba::escribir(datos() / n, "x");
  // Four files exist and three are counted, because the settings in general.json are not a cache.
  EXPECT_EQ(*invocar("test_borrar_caches"), 3);
  EXPECT_TRUE(fs::exists(datos() / "general.json"));
}

TEST_F(ComandosShell, CambiarIdiomaGuardaSoloCuandoCambia) {
  EXPECT_TRUE(invocar("idioma_cambiar", {{"idioma", "pt"}}));  // not a code: English
  EXPECT_EQ(idioma::idioma_actual(), "en");
  EXPECT_EQ(general_leer().idioma, "en");
  const auto escrito = fs::last_write_time(datos() / "general.json");
  // With the file gone, a second save would show up as a new file, so its absence proves that
  // nothing was written.
  fs::remove(datos() / "general.json");
  EXPECT_TRUE(invocar("idioma_cambiar", {{"idioma", "en"}}));
  EXPECT_FALSE(fs::exists(datos() / "general.json"));  // nothing changed, nothing written
  (void)escrito;
}

TEST_F(ComandosShell, ElEstadoGeneralTieneSusNueveClavesEnOrden) {
  prueba::Variable config("XDG_CONFIG_HOME", (t / "config").string());
  EXPECT_TRUE(invocar("discord_cambiar", {{"activo", false}}));
  // Comparing the compact text checks the order of the keys as well as their values. Only
  // "discord" was changed beforehand; the rest are the values given when no settings file exists.
  EXPECT_EQ(json::compacto(*invocar("general_estado")),
            R"({"bandeja":true,"con_windows":false,"bienvenida":false,"potato_al_iniciar":false,"potato_plus":false,)"
            R"("discord":false,"potato_al_jugar":false,"cerrar_ventana_al_jugar":true,"cerrar_chat_al_jugar":true})");
}

TEST_F(ComandosShell, TerminarLaBienvenidaSinContribuirNoTocaLaBiblioteca) {
  prueba::Variable config("XDG_CONFIG_HOME", (t / "config").string());
  Biblioteca b;
  registrar_estado(b);
  // An exception thrown inside con poisons the library's lock, and later uses of it fail. That
  // turns it into a detector: finishing without contributing succeeds, so the library was not
  // touched, while contributing reports the poisoned lock.
  try {
    (void)b.con([](auto&) -> int { throw std::runtime_error("rota"); });
  } catch (...) {
  }
  EXPECT_TRUE(invocar("bienvenida_terminar", {{"conWindows", false}, {"contribuir", false}}));
  EXPECT_TRUE(general_leer().bienvenida);
  EXPECT_EQ(invocar("bienvenida_terminar", {{"conWindows", false}, {"contribuir", true}}).error(),
            "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace zidivur::app
