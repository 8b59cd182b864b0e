// The overlays' hotkeys against a stand-in desktop portal (portal_simulado.py, dbus-python) on a bus of the
// test's own: the protocol step by step, the ways a portal fails, the activations that count and those that
// must not, and the thread of the process with its once-guard and its one line of failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "portal_simulado.h"
#include "../nucleo/temporal.h"
#include "hud/ajustes/ajustes.h"
#include "hud/atajos.h"
#include "mirilla/ajustes/ajustes.h"
#include "nucleo/json.h"
#include "nucleo/tr.h"
#include "plataforma/portal_atajos.h"

namespace zidivur {
namespace {
namespace fs = std::filesystem;

using prueba::esperar;
using Portal = prueba::PortalSimulado;
constexpr const char* nombre_portal = prueba::nombre_portal;

// The portal's client on a thread of the test's own, recording the ids it hears. Ending it ends the bus.
class Oyente {
 public:
  explicit Oyente(prueba::BusPrivado& bus) : bus_(bus) {
    p_.direccion = bus.direccion();
    p_.id_aplicacion = "com.corvalen.zidivur";
    p_.pid = 4242;
    p_.atajos = {{"ocultar-hud", "El HUD", "CTRL+ALT+h"}, {"ocultar-mirilla", "La mirilla", "CTRL+ALT+x"}};
    p_.al_activar = [this](std::string_view id) {
      std::lock_guard l(m_);
      ids_.emplace_back(id);
    };
    p_.escuchando = [this] { escuchando_ = true; };
    hilo_ = std::thread([this] {
      auto r = plataforma::escuchar_atajos(p_);
      std::lock_guard l(m_);
      final_ = std::move(r);
      terminado_ = true;
    });
  }
  ~Oyente() {
    bus_.detener();
    if (hilo_.joinable())
      hilo_.join();
  }
  Oyente(const Oyente&) = delete;
  Oyente& operator=(const Oyente&) = delete;

  bool escuchando() const {
    return esperar([&] { return escuchando_.load() || terminado(); }) && escuchando_.load();
  }
  bool terminado() const {
    std::lock_guard l(m_);
    return terminado_;
  }
  // The thread's result once it has ended on its own (a failure) or with the bus.
  std::optional<std::string> final() {
    EXPECT_TRUE(esperar([&] { return terminado(); })) << "el cliente del portal no terminó";
    if (hilo_.joinable() && terminado())
      hilo_.join();
    std::lock_guard l(m_);
    return final_;
  }
  std::vector<std::string> ids() const {
    std::lock_guard l(m_);
    return ids_;
  }

 private:
  prueba::BusPrivado& bus_;
  plataforma::PeticionAtajos p_;
  mutable std::mutex m_;
  std::vector<std::string> ids_;
  std::optional<std::string> final_;
  bool terminado_ = false;
  std::atomic<bool> escuchando_{false};
  std::thread hilo_;
};

TEST(RutasDelPortal, LaPeticionSaleDelNombreUnicoYElToken) {
  struct Caso {
    const char* nombre;
    const char* token;
    const char* ruta;
  } casos[] = {
      {":1.87", "corvalen_sesion_4242", "/org/freedesktop/portal/desktop/request/1_87/corvalen_sesion_4242"},
      {":1.87", "corvalen_atajo_4242", "/org/freedesktop/portal/desktop/request/1_87/corvalen_atajo_4242"},
      {"::1.2.300", "t", "/org/freedesktop/portal/desktop/request/1_2_300/t"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(plataforma::ruta_peticion(c.nombre, c.token), c.ruta) << c.nombre;
}

TEST(IdDeAplicacion, SoloUnArchivoDeEscritorioEnLaCasaDaElNombreCorto) {
  prueba::CarpetaTemporal t;
  const auto aplicaciones = t / ".local/share/applications";
  const auto entrada = aplicaciones / "corvalen-zidivur.desktop";
  struct Caso {
    const char* que;
    std::function<void()> preparar;
    bool con_home;
    const char* id;
  } casos[] = {
      {"sin HOME", [] {}, false, "com.corvalen.zidivur"},
      {"sin la entrada", [] {}, true, "com.corvalen.zidivur"},
      {"una carpeta con su nombre", [&] { fs::create_directories(entrada); }, true, "com.corvalen.zidivur"},
      {"un enlace roto", [&] {
         fs::remove(entrada);
         fs::create_symlink(t / "no-existe", entrada);
       }, true, "com.corvalen.zidivur"},
      {"un enlace a un archivo", [&] {
         fs::remove(entrada);
         prueba::escribir(t / "real.desktop", "[Desktop Entry]\n");
         fs::create_symlink(t / "real.desktop", entrada);
       }, true, "corvalen-zidivur"},
      {"un archivo", [&] {
         fs::remove(entrada);
         prueba::escribir(entrada, "[Desktop Entry]\n");
       }, true, "corvalen-zidivur"},
  };
  fs::create_directories(aplicaciones);
  // XDG_DATA_HOME is not looked at: only HOME.
  prueba::Variable datos("XDG_DATA_HOME", (t / ".local/share").string());
  for (const auto& c : casos) {
    c.preparar();
    prueba::Variable casa("HOME", c.con_home ? std::optional(t.ruta().string()) : std::nullopt);
    EXPECT_EQ(hud::id_aplicacion(), c.id) << c.que;
  }
}

TEST(PortalDeAtajos, RegistraAbreLaSesionYAtaLasDosTeclas) {
  prueba::BusPrivado bus;
  Portal portal(bus.direccion(), {});
  Oyente o(bus);
  ASSERT_TRUE(o.escuchando()) << o.final().value_or("");

  const auto r = portal.registro();
  ASSERT_EQ(r.size(), 3u) << json::compacto(r);
  const auto yo = r[0]["remitente"].get<std::string>();
  for (const auto& l : r)
    EXPECT_EQ(l["remitente"], yo);
  EXPECT_EQ(json::compacto(r[0]), R"({"metodo":"Register","remitente":")" + yo + R"(","args":["com.corvalen.zidivur",{}]})");
  EXPECT_EQ(json::compacto(r[1]["args"]), R"([{"handle_token":"corvalen_sesion_4242","session_handle_token":"corvalen_hud"}])");
  const auto sesion = "/org/freedesktop/portal/desktop/session/" + plataforma::parte_remitente(yo) + "/corvalen_hud";
  EXPECT_EQ(json::compacto(r[2]["args"]),
            R"([")" + sesion + R"(",[["ocultar-hud",{"description":"El HUD","preferred_trigger":"CTRL+ALT+h"}],)"
                R"(["ocultar-mirilla",{"description":"La mirilla","preferred_trigger":"CTRL+ALT+x"}]],"",)"
                R"({"handle_token":"corvalen_atajo_4242"}])");

  // Two presses of the HUD's key; one of another session and one sent by someone who is not the portal (to us,
  // with the right session) count for nothing; an id of no shortcut of ours is handed on, to be dropped above.
  portal.activar("", "ocultar-hud");
  portal.activar("", "ocultar-hud");
  portal.activar("/org/freedesktop/portal/desktop/session/1_2/otra", "ocultar-mirilla");
  portal.activar("", "otro");
  GError* e = nullptr;
  EXPECT_TRUE(g_dbus_connection_emit_signal(portal.conexion(), yo.c_str(), "/org/freedesktop/portal/desktop",
                                            "org.freedesktop.portal.GlobalShortcuts", "Activated",
                                            g_variant_new("(osta{sv})", sesion.c_str(), "ocultar-mirilla",
                                                          guint64{1}, nullptr),
                                            &e));
  if (e)
    g_error_free(e);
  // The forged signal left before this call, so it reached the client before the portal's next press.
  portal.activar("", "ocultar-hud");
  ASSERT_TRUE(esperar([&] { return o.ids().size() >= 4; }));
  EXPECT_EQ(o.ids(), (std::vector<std::string>{"ocultar-hud", "ocultar-hud", "otro", "ocultar-hud"}));

  // The end of the bus ends the client quietly.
  bus.detener();
  EXPECT_EQ(o.final(), std::nullopt);
}

TEST(PortalDeAtajos, LosPortalesQueAunAsiAtanLasTeclas) {
  struct Caso {
    std::vector<std::string> opciones;
    const char* que;
  } casos[] = {
      {{"--sin-registro"}, "sin el registro de aplicaciones"},
      {{"--antes"}, "respuestas antes que la contestación de la llamada"},
      {{"--sesion=texto"}, "la sesión como texto"},
  };
  for (const auto& c : casos) {
    prueba::BusPrivado bus;
    Portal portal(bus.direccion(), c.opciones);
    Oyente o(bus);
    ASSERT_TRUE(o.escuchando()) << c.que << ": " << o.final().value_or("");
    EXPECT_EQ(portal.llamadas("BindShortcuts").size(), 1u) << c.que;
    portal.activar("", "ocultar-mirilla");
    ASSERT_TRUE(esperar([&] { return !o.ids().empty(); })) << c.que;
    EXPECT_EQ(o.ids(), std::vector<std::string>{"ocultar-mirilla"}) << c.que;
  }
}

TEST(PortalDeAtajos, CadaFalloTieneSuMotivo) {
  struct Caso {
    std::vector<std::string> opciones;
    std::string motivo;
    bool exacto;
    std::size_t atadas;  // BindShortcuts calls the portal took
  } casos[] = {
      {{"--sin-atajos"}, "org.freedesktop.portal.GlobalShortcuts", false, 0},
      {{"--codigo-sesion=2"}, "el escritorio ha dicho que no (2)", true, 0},
      {{"--codigo-atajos=1"}, "el escritorio ha dicho que no (1)", true, 1},
      {{"--codigo-atajos=1", "--antes"}, "el escritorio ha dicho que no (1)", true, 1},
      {{"--sesion=mala"}, "sin sesión", true, 0},
      {{"--sesion=ninguna"}, "sin sesión", true, 0},
      {{"--respuesta-rara"}, "la respuesta es (s) y no (ua{sv})", true, 0},
  };
  for (const auto& c : casos) {
    const auto que = json::compacto(json::Valor(c.opciones));
    prueba::BusPrivado bus;
    Portal portal(bus.direccion(), c.opciones);
    Oyente o(bus);
    const auto motivo = o.final();
    ASSERT_TRUE(motivo) << que;
    if (c.exacto)
      EXPECT_EQ(*motivo, c.motivo) << que;
    else
      EXPECT_NE(motivo->find(c.motivo), std::string::npos) << que << ": " << *motivo;
    // Nothing is retried.
    EXPECT_EQ(portal.llamadas("CreateSession").size(), c.opciones[0] == "--sin-atajos" ? 0u : 1u) << que;
    EXPECT_EQ(portal.llamadas("BindShortcuts").size(), c.atadas) << que;
  }
}

TEST(PortalDeAtajos, SinPortalOSinRespuesta) {
  {
    prueba::BusPrivado bus;
    Oyente o(bus);
    const auto motivo = o.final();
    ASSERT_TRUE(motivo);
    EXPECT_NE(motivo->find(nombre_portal), std::string::npos) << *motivo;
  }
  // A portal that never answers the session request: the wait has no limit of its own and ends with the bus.
  prueba::BusPrivado bus;
  Portal portal(bus.direccion(), {"--callado"});
  Oyente o(bus);
  ASSERT_TRUE(esperar([&] { return !portal.llamadas("CreateSession").empty(); }));
  bus.detener();
  EXPECT_EQ(o.final(), "sin respuesta");
}

class AtajosDelProceso : public testing::Test {
 protected:
  void SetUp() override {
    hud::hud_oculto() = false;
    mirilla::mirilla_oculta() = false;
  }
  void TearDown() override { idioma::fijar_idioma("es"); }
};

TEST_F(AtajosDelProceso, CadaTeclaConmutaSuInterruptor) {
  idioma::fijar_idioma("en");
  prueba::BusPrivado bus;
  Portal portal(bus.direccion(), {});
  std::atomic<bool> escuchando{false};
  std::optional<std::string> final;
  std::thread hilo([&] { final = hud::atajos_en(bus.direccion(), [&] { escuchando = true; }); });
  ASSERT_TRUE(esperar([&] { return escuchando.load(); }));

  // The descriptions go in the language of the moment.
  const auto atadas = portal.llamadas("BindShortcuts");
  ASSERT_EQ(atadas.size(), 1u);
  const auto& atajos = atadas[0]["args"][1];
  EXPECT_EQ(atajos[0][1]["description"], std::string(tr("Esconder o enseñar el HUD de Corvalen")));
  EXPECT_EQ(atajos[1][1]["description"], std::string(tr("Esconder o enseñar la mirilla de Corvalen")));
  EXPECT_NE(atajos[0][1]["description"], "Esconder o enseñar el HUD de Corvalen");

  struct Paso {
    const char* id;
    bool hud, mirilla;
  } pasos[] = {
      {"ocultar-hud", true, false},
      {"ocultar-hud", false, false},
      {"ocultar-mirilla", false, true},
      {"otro", false, true},
      {"ocultar-hud", true, true},
  };
  for (const auto& p : pasos) {
    portal.activar("", p.id);
    // Each wait ends on the step's own effect, so the step with no effect is judged by the next one.
    if (std::string_view(p.id) != "otro") {
      ASSERT_TRUE(esperar([&] { return hud::hud_oculto() == p.hud && mirilla::mirilla_oculta() == p.mirilla; }))
          << p.id;
    }
    EXPECT_EQ(hud::hud_oculto().load(), p.hud) << p.id;
    EXPECT_EQ(mirilla::mirilla_oculta().load(), p.mirilla) << p.id;
  }
  bus.detener();
  hilo.join();
  EXPECT_EQ(final, std::nullopt);
}

TEST_F(AtajosDelProceso, UnFalloDejaUnaSolaLinea) {
  prueba::BusPrivado bus;
  Portal portal(bus.direccion(), {"--codigo-atajos=1"});
  prueba::Variable sesion("DBUS_SESSION_BUS_ADDRESS", bus.direccion());
  testing::internal::CaptureStderr();
  hud::hilo_atajos();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[hud] sin Ctrl+Alt+H ni Ctrl+Alt+X: el escritorio ha dicho que no (1)\n");
  EXPECT_FALSE(hud::hud_oculto().load());
  EXPECT_FALSE(mirilla::mirilla_oculta().load());
}

// The process's own once-guard: this is the only test that calls iniciar_atajos.
TEST_F(AtajosDelProceso, DosHilosDeOverlayUnaSolaSesion) {
  static bool usada = false;
  if (std::exchange(usada, true))
    GTEST_SKIP() << "una repetición anterior gastó la única vez del proceso";
  prueba::BusPrivado bus;
  Portal portal(bus.direccion(), {});
  prueba::Variable sesion("DBUS_SESSION_BUS_ADDRESS", bus.direccion());
  std::thread a(hud::iniciar_atajos);
  std::thread b(hud::iniciar_atajos);
  a.join();
  b.join();
  ASSERT_TRUE(esperar([&] { return !portal.llamadas("BindShortcuts").empty(); }));
  hud::iniciar_atajos();
  EXPECT_EQ(portal.llamadas("Register").size(), 1u);
  EXPECT_EQ(portal.llamadas("CreateSession").size(), 1u);
  EXPECT_EQ(portal.llamadas("BindShortcuts").size(), 1u);
}

}  // namespace
}  // namespace zidivur
