// The frame-rate commands through the real command table on a temporary home, and a measuring session kept in
// step with the running games: started with the receiver bound (in a network namespace of the test's own,
// tests/con_red_propia), fed by a datagram, ended and stored, or dropped when the counter is switched off.
#include "fps/comandos.h"

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "capa-fps/protocolo.h"
#include "comandos/estados.h"
#include "fps/capa.h"
#include "fps/servicio.h"
#include "fps/sesiones/sesion.h"
#include "nucleo/reloj.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"
#include "ocupante.h"

namespace zidivur::fps {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Comandos : public testing::Test {
 protected:
  prueba::CarpetaTemporal t;
  prueba::Variable home{"HOME", (t.ruta() / "casa").string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (t.ruta() / "compartido").string()};
  fs::path datos = t.ruta() / "compartido/com.corvalen.zidivur";
  fs::path manifiesto = t.ruta() / "compartido/vulkan/implicit_layer.d" / nombre_manifiesto;
  tiendas::Biblioteca biblioteca;
  std::shared_ptr<Protegido<std::vector<std::string>>> eventos = std::make_shared<Protegido<std::vector<std::string>>>();
  std::vector<std::string> en_marcha;

  void SetUp() override {
    comandos::olvidar_comandos();
    registrar_comandos();
    comandos::registrar_estado(biblioteca);
    tiendas::Juego j;
    j.id = "steam:1";
    j.nombre = "Celeste";
    j.carpeta = "/juegos/celeste";
    (*biblioteca.tomar())[j.id] = j;
    EntornoFps e;
    e.emitir = [ev = eventos](const json::Valor& v) { ev->tomar()->push_back(json::compacto(v)); };
    e.juegos_en_marcha = [this] { return en_marcha; };
    e.vigilar_memoria = [](std::shared_ptr<std::atomic<bool>> sigue, std::shared_ptr<Protegido<PicosPartida>>) {
      while (*sigue)
        std::this_thread::sleep_for(5ms);
    };
    e.contribuir = [] {};
    fijar_entorno_fps(std::move(e));
  }
  void TearDown() override {
    fijar_entorno_fps({});
    comandos::olvidar_estado<tiendas::Biblioteca>();
    comandos::olvidar_comandos();
    medicion_fps().tomar()->reset();
    juegos_medidos().tomar()->clear();
  }
  json::Valor estado(const char* comando, json::Valor args = json::Valor::object()) {
    auto r = prueba::invocar(comando, args);
    EXPECT_TRUE(r) << comando << ": " << (r ? "" : r.error());
    return r ? *r : json::Valor();
  }
  static json::Valor activado(bool a) {
    json::Valor v = json::Valor::object();
    v["activado"] = a;
    return v;
  }
  std::vector<std::string> vistos() { return *eventos->tomar(); }
};

TEST_F(Comandos, ElEstadoAntesYDespuesDeActivar) {
  EXPECT_EQ(json::compacto(estado("fps_estado")),
            R"({"activado":false,"descargado":false,"permiso":true,"falta_reiniciar_sesion":false,"midiendo":false,)"
            R"("version":"Vulkan","error_receptor":null})");
  // No game runs: on, installed, not measuring.
  EXPECT_EQ(json::compacto(estado("fps_activar", activado(true))),
            R"({"activado":true,"descargado":true,"permiso":true,"falta_reiniciar_sesion":false,"midiendo":false,)"
            R"("version":"Vulkan","error_receptor":null})");
  EXPECT_EQ(prueba::leer(datos / "fps_ajustes.json"), R"({"activado":true,"permiso_pedido":false})");
  struct stat antes{};
  ASSERT_EQ(::stat(manifiesto.c_str(), &antes), 0);
  ::usleep(20'000);
  EXPECT_EQ(estado("fps_activar", activado(true))["descargado"], true);
  struct stat despues{};
  ASSERT_EQ(::stat(manifiesto.c_str(), &despues), 0);
  EXPECT_EQ(antes.st_mtim.tv_nsec, despues.st_mtim.tv_nsec);

  const auto apagado = estado("fps_activar", activado(false));
  EXPECT_EQ(apagado["activado"], false);
  EXPECT_EQ(apagado["descargado"], false);
  EXPECT_FALSE(fs::exists(manifiesto));
  EXPECT_FALSE(fs::exists(datos / "capa_fps"));
  EXPECT_TRUE(vistos().empty());  // nothing was being measured
}

TEST_F(Comandos, ActivarQueFallaNoTocaLosAjustes) {
  fs::create_directories(t.ruta() / "compartido");
  prueba::escribir(t.ruta() / "compartido/vulkan", "");
  const auto r = prueba::invocar("fps_activar", activado(true));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
  EXPECT_FALSE(fs::exists(datos / "fps_ajustes.json"));
}

// The permission request belongs to a system with a group for performance counters; here it runs nothing
// (neither "whoami" nor a shell), so no user name ever reaches a command line.
TEST_F(Comandos, PedirPermisoNoEjecutaNada) {
  const auto bin = t.ruta() / "bin";
  const auto registro = t.ruta() / "ejecutados";
  for (const char* programa : {"whoami", "powershell", "pwsh", "sh", "bash"}) {
    prueba::escribir_creando(bin / programa, "#!/bin/sh\necho " + std::string(programa) + " >> " + registro.string() + "\n");
    fs::permissions(bin / programa, fs::perms::owner_all);
  }
  prueba::Variable path("PATH", bin.string() + ":" + std::getenv("PATH"));
  prueba::escribir_creando(datos / "fps_ajustes.json", R"({"activado":true,"permiso_pedido":false})");
  const auto e = estado("fps_permiso");
  EXPECT_EQ(e["permiso"], true);
  EXPECT_EQ(e["activado"], true);
  EXPECT_FALSE(fs::exists(registro));
  EXPECT_EQ(prueba::leer(datos / "fps_ajustes.json"), R"({"activado":true,"permiso_pedido":true})");
}

graficos::Sesion sesion(std::string id, std::uint64_t fecha, std::optional<std::uint32_t> whea) {
  graficos::Sesion s;
  s.id = std::move(id);
  s.fecha = fecha;
  s.fps_media = 60;
  if (whea)
    s.whea = graficos::Whea{*whea, 0, 0, 0, 0};
  return s;
}

TEST_F(Comandos, SesionesDeUnJuegoYErroresRecientes) {
  EXPECT_EQ(json::compacto(estado("fps_juego", json::parsear_estricto(R"({"id":"steam:1"})").value())), "[]");
  EXPECT_TRUE(estado("fps_whea").is_null());
  const auto ahora = static_cast<std::uint64_t>(reloj::unix_segundos());
  const std::uint64_t mes = 2'592'000;
  struct Caso {
    const char* nombre;
    std::vector<graficos::Sesion> sesiones;
    const char* whea;
  };
  const std::vector<Caso> casos = {
      {"solo viejas", {sesion("a", ahora - mes - 5, 3)}, "null"},
      {"recientes sin contadores", {sesion("a", ahora - 10, std::nullopt)}, "null"},
      {"una reciente a cero", {sesion("a", ahora - mes + 60, 0), sesion("a", ahora - mes - 60, 4)}, "false"},
      {"una reciente con errores", {sesion("a", ahora - 10, 0), sesion("b", ahora - 5, 2)}, "true"},
  };
  for (const auto& c : casos) {
    ASSERT_TRUE(graficos::guardar_sesiones_fps(c.sesiones));
    EXPECT_EQ(json::compacto(estado("fps_whea")), c.whea) << c.nombre;
  }
  ASSERT_TRUE(graficos::guardar_sesiones_fps({sesion("steam:1", 5, std::nullopt), sesion("otro", 6, std::nullopt),
                                              sesion("steam:1", 7, 1)}));
  const auto r = estado("fps_juego", json::parsear_estricto(R"({"id":"steam:1"})").value());
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["fecha"], 7);
  EXPECT_EQ(r[0]["whea"]["total"], 1);
  EXPECT_EQ(r[1]["fecha"], 5);
  // A damaged file reads as nothing and is moved aside.
  prueba::escribir(datos / "fps.json", "[{");
  testing::internal::CaptureStderr();
  EXPECT_EQ(json::compacto(estado("fps_juego", json::parsear_estricto(R"({"id":"steam:1"})").value())), "[]");
  (void)testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::exists(datos / "fps.json.dañado"));
  EXPECT_TRUE(estado("fps_whea").is_null());
}

// With HOME and XDG_DATA_HOME both unset the data folder comes from the password database, and no target is
// known: switching on succeeds, writes the switch and installs nothing. The password database's home is the
// real one of the user running the tests, so the child that tries it covers it with an empty folder in a mount
// namespace of its own first.
TEST_F(Comandos, SinHomeNiXdgActivarFuncionaSinDescargar) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "tapar la carpeta personal con un tmpfs necesita ser root";
  const struct passwd* pw = ::getpwuid(::getuid());
  ASSERT_TRUE(pw && pw->pw_dir && *pw->pw_dir);
  const std::string personal = pw->pw_dir;
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    // One thread here: a new mount namespace is allowed. Exit codes tell the parent what went wrong.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", personal.c_str(), "tmpfs", 0, "size=4m") != 0)
      ::_exit(10);
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    const auto r = activar_capa_fps(true);
    if (!r)
      ::_exit(11);
    if ((*r)["activado"] != true || (*r)["descargado"] != false)
      ::_exit(12);
    const auto datos_reales = fs::path(personal) / ".local/share/com.corvalen.zidivur";
    if (prueba::leer(datos_reales / "fps_ajustes.json") != R"({"activado":true,"permiso_pedido":false})")
      ::_exit(13);
    if (fs::exists(datos_reales / "capa_fps") || fs::exists(fs::path(personal) / ".local/share/vulkan"))
      ::_exit(14);
    ::_exit(0);
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
  ASSERT_TRUE(WIFEXITED(estado));
  if (WEXITSTATUS(estado) == 10)
    GTEST_SKIP() << "el sistema no da un espacio de montajes propio";
  EXPECT_EQ(WEXITSTATUS(estado), 0);
}

// --- A session from the running games ------------------------------------------------------------------

class Sesion : public Comandos {
 protected:
  void SetUp() override {
    if (!std::getenv("ZIDIVUR_RED_PROPIA"))
      GTEST_SKIP() << "sin espacio de red propio (tests/con_red_propia): el nombre del receptor no sería solo de esta prueba";
    Comandos::SetUp();
  }
  // One datagram to the receiver's name from this process, as the layer sends it.
  static void enviar(const std::vector<float>& intervalos) {
    std::vector<unsigned char> d = {'A', 'F', 'P', '1'};
    const auto n = static_cast<std::uint32_t>(intervalos.size());
    for (int i = 0; i < 4; ++i)
      d.push_back(static_cast<unsigned char>(n >> (8 * i)));
    for (const float f : intervalos) {
      std::uint32_t b;
      std::memcpy(&b, &f, 4);
      for (int i = 0; i < 4; ++i)
        d.push_back(static_cast<unsigned char>(b >> (8 * i)));
    }
    const int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a;
    const auto largo = capa_fps::direccion_receptor(static_cast<std::uint32_t>(::getuid()), a);
    EXPECT_EQ(::sendto(s, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&a), largo),
              static_cast<ssize_t>(d.size()));
    ::close(s);
  }
  // Waits (up to 5 s) until the session's table has this process with at least `frames` counted.
  static bool esperar_frames(std::uint64_t frames) {
    for (int i = 0; i < 500; ++i) {
      if (const auto p = procesos_medidos()) {
        auto m = p->tomar();
        if (const auto it = m->find(static_cast<std::uint32_t>(::getpid())); it != m->end() && it->second.frames >= frames)
          return true;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  static bool esperar(const std::function<bool()>& f) {
    for (int i = 0; i < 500 && !f(); ++i)
      std::this_thread::sleep_for(10ms);
    return f();
  }
};

TEST_F(Sesion, EmpiezaConElJuegoYSeGuardaAlAcabar) {
  // Off: a running game starts nothing.
  iniciar_servicio_fps({"steam:1"});
  EXPECT_FALSE(medicion_fps().tomar()->has_value());
  // The lightweight window's "plus" variant starts nothing either.
  ASSERT_TRUE(guardar_fps_ajustes(true, false));
  {
    auto e = entorno_fps();
    e.plus = [] { return true; };
    fijar_entorno_fps(e);
    iniciar_servicio_fps({"steam:1"});
    EXPECT_FALSE(medicion_fps().tomar()->has_value());
    e.plus = [] { return false; };
    fijar_entorno_fps(e);
  }
  iniciar_servicio_fps({"steam:1", "steam:9"});
  ASSERT_TRUE(medicion_fps().tomar()->has_value());
  EXPECT_TRUE(fs::exists(manifiesto));  // installed again at the start
  EXPECT_EQ(*juegos_medidos().tomar(), (std::vector<std::string>{"steam:1", "steam:9"}));
  EXPECT_EQ(*carpetas_en_juego().tomar(), std::vector<std::string>{"/juegos/celeste/"});
  EXPECT_EQ(vistos(), std::vector<std::string>{R"({"midiendo":true})"});
  iniciar_servicio_fps({"steam:2", "steam:1"});
  EXPECT_EQ(*juegos_medidos().tomar(), (std::vector<std::string>{"steam:1", "steam:9", "steam:2"}));
  EXPECT_EQ(json::compacto(estado("fps_estado")["midiendo"]), "true");

  // A minute of warm-up and then 400 counted frames from this process, which the library holds as the game
  // whose folder holds its program.
  (*biblioteca.tomar())["steam:1"].carpeta = fs::read_symlink("/proc/self/exe").parent_path().string();
  enviar(std::vector<float>(67, 900.f));
  enviar(std::vector<float>(400, 10.f));
  ASSERT_TRUE(esperar_frames(400));

  iniciar_servicio_fps({});
  ASSERT_TRUE(esperar([&] { return vistos().size() == 2; }));
  EXPECT_EQ(vistos()[1], R"({"midiendo":false,"guardado":true})");
  EXPECT_TRUE(carpetas_en_juego().tomar()->empty());
  EXPECT_FALSE(medicion_fps().tomar()->has_value());
  const auto s = graficos::leer_sesiones_fps();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].id, "steam:1");
  EXPECT_EQ(s[0].frames, 400u);
  EXPECT_FLOAT_EQ(s[0].fps_media, 100.f);

  // Between sessions datagrams are dropped.
  enviar(std::vector<float>(10, 10.f));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(procesos_medidos());
}

TEST_F(Sesion, ApagarDuranteLaPartidaNoGuardaNada) {
  ASSERT_TRUE(guardar_fps_ajustes(true, false));
  (*biblioteca.tomar())["steam:1"].carpeta = fs::read_symlink("/proc/self/exe").parent_path().string();
  en_marcha = {"steam:1"};
  const auto e = estado("fps_activar", activado(true));
  EXPECT_EQ(e["midiendo"], true);  // a game was running: measuring at once
  enviar(std::vector<float>(67, 900.f));
  enviar(std::vector<float>(400, 10.f));
  ASSERT_TRUE(esperar_frames(400));
  std::shared_ptr<std::atomic<bool>> sigue = (*medicion_fps().tomar())->sigue;

  const auto apagado = estado("fps_activar", activado(false));
  EXPECT_EQ(apagado["midiendo"], false);
  EXPECT_EQ(apagado["descargado"], false);
  EXPECT_FALSE(*sigue);
  EXPECT_TRUE(juegos_medidos().tomar()->empty());
  EXPECT_EQ(vistos(), (std::vector<std::string>{R"({"midiendo":true})", R"({"midiendo":false})"}));
  // The game closes afterwards: there is nothing left to store.
  iniciar_servicio_fps({});
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fs::exists(datos / "fps.json"));
  EXPECT_EQ(vistos().size(), 2u);
}

// Another user took this user's name before the first session (abstract names have no permissions): measuring
// cannot start, and fps_estado says why, and the log says it once, instead of a silent "ready". Once the name
// is free the next refresh binds it and measures.
class SesionOcupada : public Sesion {};

TEST_F(SesionOcupada, ElNombreTomadoSeVeEnElEstadoYEnElRegistro) {
  ASSERT_TRUE(guardar_fps_ajustes(true, false));
  EXPECT_TRUE(estado("fps_estado")["error_receptor"].is_null());
  prueba::Ocupante otro(prueba::nombre_receptor_propio());
  ASSERT_TRUE(otro.ligado());
  testing::internal::CaptureStderr();
  iniciar_servicio_fps({"steam:1"});
  iniciar_servicio_fps({"steam:1"});
  const auto registro = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(medicion_fps().tomar()->has_value());
  const auto e = estado("fps_estado");
  EXPECT_EQ(e["midiendo"], false);
  EXPECT_EQ(e["error_receptor"], "Address already in use (os error 98)");
  EXPECT_EQ(registro, "[fps] no se puede medir: el receptor de FPS no se pudo abrir: Address already in use (os error 98)\n");

  otro.soltar();
  iniciar_servicio_fps({"steam:1"});
  EXPECT_TRUE(medicion_fps().tomar()->has_value());
  EXPECT_TRUE(estado("fps_estado")["error_receptor"].is_null());
}

}  // namespace
}  // namespace zidivur::fps
