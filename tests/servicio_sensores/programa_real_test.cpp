// The built program itself: served by systemd-socket-activate on a socket of the test's own, run without socket
// activation, printing its diagnostic reading, and installing and uninstalling itself inside a user and mount
// namespace whose systemctl, dnf, akmods and modprobe are recording shims.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"
#include "nucleo/json.h"
#include "nucleo/proceso.h"
#include "sensores/datos.h"
#include "sensores/servicio.h"
#include "servicio-sensores/programa.h"

namespace zidivur::servicio_sensores {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

const std::string programa = ZIDIVUR_PROGRAMA_SENSORES;
const std::string programa_prueba = ZIDIVUR_PROGRAMA_SENSORES_PRUEBA;
const std::string en_espacio = ZIDIVUR_EN_ESPACIO;

// What the service sent before closing, and how long the exchange took. Only system calls: a forked child
// (another user's client) runs it too.
struct Intercambio {
  bool conectado = false;
  std::size_t largo = 0;
  char bytes[8192];
  std::chrono::milliseconds tardo{0};
  std::string texto() const { return std::string(bytes, largo); }
};

Intercambio pedir(const fs::path& socket, std::string_view peticion, bool cerrar_escritura = true,
                  std::chrono::milliseconds pausa_entre_bytes = 0ms) {
  Intercambio r;
  const auto inicio = Reloj::now();
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  std::strncpy(d.sun_path, socket.c_str(), sizeof d.sun_path - 1);
  if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0) {
    if (s >= 0)
      ::close(s);
    return r;
  }
  r.conectado = true;
  if (pausa_entre_bytes.count() > 0) {
    for (const char c : peticion) {
      (void)!::send(s, &c, 1, MSG_NOSIGNAL);
      ::usleep(static_cast<useconds_t>(pausa_entre_bytes.count() * 1000));
    }
  } else {
    (void)!::send(s, peticion.data(), peticion.size(), MSG_NOSIGNAL);
  }
  if (cerrar_escritura)
    ::shutdown(s, SHUT_WR);
  for (;;) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, 10'000) <= 0)
      break;
    const auto n = ::recv(s, r.bytes + r.largo, sizeof r.bytes - r.largo, 0);
    if (n <= 0)
      break;
    r.largo += static_cast<std::size_t>(n);
  }
  ::close(s);
  r.tardo = std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - inicio);
  return r;
}

// The same request from a child running as `uid`; its reply comes back through a pipe.
std::string pedir_como(uid_t uid, const fs::path& socket, std::string_view peticion) {
  int tubo[2];
  if (::pipe(tubo) != 0)
    return "pipe";
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    ::close(tubo[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
      ::_exit(2);
    static Intercambio r;
    r = pedir(socket, peticion);
    (void)!::write(tubo[1], r.bytes, r.largo);
    ::_exit(r.conectado ? 0 : 3);
  }
  ::close(tubo[1]);
  std::string r;
  char b[4096];
  for (ssize_t n; (n = ::read(tubo[0], b, sizeof b)) > 0;)
    r.append(b, static_cast<std::size_t>(n));
  ::close(tubo[0]);
  int estado = 0;
  ::waitpid(hijo, &estado, 0);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "el cliente de " << uid << ": " << estado;
  return r;
}

// The program in service mode under systemd-socket-activate, which listens on the socket and, at the first
// connection, execs the program with it as descriptor 3 and LISTEN_FDS=1 (the same process). The program gets
// only the variables given here ("NOMBRE=valor"), as under systemd.
class Activado {
 public:
  explicit Activado(const std::string& ejecutable, const std::vector<std::string>& variables = {}) {
    fs::permissions(carpeta.ruta(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::string> orden = {"sh", "-c", "exec systemd-socket-activate \"$@\" 2>/dev/null", "sh", "-l",
                                      socket.string()};
    for (const auto& v : variables)
      orden.insert(orden.end(), {"-E", v});
    orden.insert(orden.end(), {ejecutable, "--servicio"});
    auto h = proceso::Hijo::lanzar({.argumentos = std::move(orden)});
    if (!h) {
      ADD_FAILURE() << h.error();
      return;
    }
    hijo.emplace(std::move(*h));
    // The path exists from the bind, before the listen: a connection in between is refused.
    const auto fin = Reloj::now() + 10s;
    while (!escucha() && Reloj::now() < fin)
      std::this_thread::sleep_for(10ms);
    // Every local user may connect, as the socket unit's mode says.
    EXPECT_EQ(::chmod(socket.c_str(), 0666), 0) << socket;
  }
  // Whether a socket at the path listens: the kernel's table of Unix sockets marks it with the flag
  // 00010000 (__SO_ACCEPTCON).
  bool escucha() const {
    std::ifstream tabla("/proc/net/unix");
    for (std::string linea; std::getline(tabla, linea);)
      if (linea.ends_with(" " + socket.string()) && linea.find(" 00010000 ") != std::string::npos)
        return true;
    return false;
  }
  // The service's wait status once it has ended.
  std::optional<int> terminado() { return hijo ? hijo->terminado() : std::optional<int>(0); }

  prueba::CarpetaTemporal carpeta;
  const fs::path socket = carpeta / "corvalen-sensores.sock";
  std::optional<proceso::Hijo> hijo;  // its destructor ends and reaps it
};

bool es_respuesta(const Intercambio& r) {
  const auto d = sensores::leer_datos(r.texto());
  return d && d->version == 11 && d->diagnostico.is_null();
}

TEST(Activado, CadaPeticionConSuRespuestaOSuSilencio) {
  Activado servicio(programa);
  struct Caso {
    std::string peticion;
    bool responde;
  };
  const Caso casos[] = {
      {"leer", true},           {" leer\n", true}, {"\t\r\fleer \n", true}, {"LEER", false},
      {"leer x", false},        {"", false},       {"leerleer", false},     {std::string("leer\0", 5), false},
      {"leer" + std::string(60, ' '), true},
  };
  for (const auto& c : casos) {
    const auto r = pedir(servicio.socket, c.peticion);
    ASSERT_TRUE(r.conectado);
    if (c.responde)
      EXPECT_TRUE(es_respuesta(r)) << '"' << c.peticion << "\": " << r.texto();
    else
      EXPECT_EQ(r.texto(), "") << '"' << c.peticion << '"';
  }
  EXPECT_FALSE(servicio.terminado());
}

// The first 64 bytes end the request without its end of stream; four bytes and no end wait for the 2 s.
TEST(Activado, SinCerrarLaEscrituraSoloResponden64Bytes) {
  Activado servicio(programa);
  const auto lleno = pedir(servicio.socket, "leer" + std::string(60, ' '), false);
  EXPECT_TRUE(es_respuesta(lleno)) << lleno.texto();
  EXPECT_LT(lleno.tardo, 1500ms);
  const auto con_x = pedir(servicio.socket, "leer" + std::string(59, ' ') + "x", false);
  EXPECT_EQ(con_x.texto(), "");
  const auto corto = pedir(servicio.socket, "leer", false);
  EXPECT_EQ(corto.texto(), "");
  EXPECT_GE(corto.tardo, 1900ms);
  EXPECT_LT(corto.tardo, 4000ms);
}

// The 2 s are for the whole request: a client that sends one byte every 0.6 s does not hold the service for as
// long as it likes.
TEST(Activado, UnaPeticionGoteadaSeCortaALosDosSegundos) {
  Activado servicio(programa);
  const auto r = pedir(servicio.socket, "leer", true, 600ms);
  EXPECT_EQ(r.texto(), "");
  EXPECT_TRUE(es_respuesta(pedir(servicio.socket, "leer")));
}

TEST(Activado, ElDiagnosticoSoloParaRoot) {
  Activado servicio(programa);
  // nobody, whoever runs the test: its request gets no reply.
  if (::geteuid() == 0) {
    EXPECT_EQ(pedir_como(65534, servicio.socket, "diagnostico"), "");
    EXPECT_TRUE(es_respuesta(pedir(servicio.socket, "leer")));
    const auto r = sensores::leer_datos(pedir(servicio.socket, "diagnostico").texto());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->diagnostico.is_object());
    EXPECT_TRUE(r->diagnostico.contains("familia"));
  } else {
    EXPECT_EQ(pedir(servicio.socket, "diagnostico").texto(), "");
    GTEST_SKIP() << "sin root no se puede probar la respuesta a root";
  }
}

// The reply is written to a client that has already closed: the write fails and the service goes on.
TEST(Activado, UnClienteQueSeVaNoTerminaElServicio) {
  Activado servicio(programa);
  for (int i = 0; i < 20; ++i) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un d{};
    d.sun_family = AF_UNIX;
    std::strncpy(d.sun_path, servicio.socket.c_str(), sizeof d.sun_path - 1);
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
    ASSERT_EQ(::send(s, "leer", 4, 0), 4);
    ::shutdown(s, SHUT_WR);
    ::close(s);
  }
  EXPECT_TRUE(es_respuesta(pedir(servicio.socket, "leer")));
  EXPECT_FALSE(servicio.terminado());
}

// Another account's clients that connect and send nothing, each connecting again as soon as the service lets
// it go: a child running as nobody holds `cuantos` of them until the object goes.
class Quietos {
 public:
  Quietos(const fs::path& socket, int cuantos) {
    int fin[2], listo[2];
    if (::pipe(fin) != 0 || ::pipe(listo) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    hijo_ = ::fork();
    if (hijo_ == 0) {
      // System calls only: the test program has other threads.
      ::close(fin[1]);
      ::close(listo[0]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(2);
      sockaddr_un d{};
      d.sun_family = AF_UNIX;
      std::strncpy(d.sun_path, socket.c_str(), sizeof d.sun_path - 1);
      constexpr int maximo = 64;
      pollfd p[maximo + 1];
      const int n = cuantos < maximo ? cuantos : maximo;
      p[0] = {fin[0], POLLIN, 0};
      for (int i = 1; i <= n; ++i)
        p[i] = {-1, POLLIN, 0};
      bool avisado = false;
      for (;;) {
        int conectados = 0;
        for (int i = 1; i <= n; ++i) {
          if (p[i].fd < 0) {
            p[i].fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (::connect(p[i].fd, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0) {
              ::close(p[i].fd);
              p[i].fd = -1;
            }
          }
          conectados += p[i].fd >= 0;
        }
        if (!avisado && conectados == n) {
          (void)!::write(listo[1], "1", 1);
          avisado = true;
        }
        if (::poll(p, static_cast<nfds_t>(n + 1), 10) > 0) {
          if (p[0].revents)
            ::_exit(0);
          // The service closed it (no bytes ever come): at once another.
          for (int i = 1; i <= n; ++i)
            if (p[i].fd >= 0 && p[i].revents) {
              ::close(p[i].fd);
              p[i].fd = -1;
            }
        }
      }
    }
    ::close(fin[0]);
    ::close(listo[1]);
    fin_ = fin[1];
    char c;
    listos_ = ::read(listo[0], &c, 1) == 1;
    ::close(listo[0]);
  }
  ~Quietos() {
    if (hijo_ <= 0)
      return;
    ::close(fin_);
    ::waitpid(hijo_, nullptr, 0);
  }
  bool listos() const { return listos_; }

 private:
  pid_t hijo_ = -1;
  int fin_ = -1;
  bool listos_ = false;
};

// The reproducer: with one connection at a time, three idle clients of nobody's made all ten of the
// application's readings time out at 4 s, and the application took the service for absent. Served side by side
// (and nobody's beyond four refused at once), every reading is answered, with three of them and with forty.
TEST(Activado, ClientesQuietosDeOtroUsuarioNoDejanALaAplicacionSinLecturas) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "hace falta ser root para conectar también como nobody";
  for (const int cuantos : {3, 40}) {
    Activado servicio(programa);
    const prueba::Variable run("ZIDIVUR_RAIZ_RUN", servicio.carpeta.ruta().string());
    Quietos quietos(servicio.socket, cuantos);
    ASSERT_TRUE(quietos.listos()) << cuantos;
    int respondidas = 0;
    for (int i = 0; i < 10; ++i)
      respondidas += sensores::leer_servicio_sensores().has_value();
    EXPECT_EQ(respondidas, 10) << cuantos << " clientes quietos de nobody";
    EXPECT_FALSE(servicio.terminado());
  }
}

// A connection of this program's, opened and given `bytes` without its end; -1 when it cannot connect.
int abrir_a_medias(const fs::path& socket, std::string_view bytes) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  std::strncpy(d.sun_path, socket.c_str(), sizeof d.sun_path - 1);
  if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0 ||
      (!bytes.empty() && ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))) {
    if (s >= 0)
      ::close(s);
    return -1;
  }
  return s;
}

// Which of two connections the service closes first (0 or 1), waiting at most 10 s.
int primera_cerrada(int a, int b) {
  pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  if (::poll(p, 2, 10'000) <= 0)
    return -1;
  return p[0].revents ? 0 : 1;
}

// A connection that sends nothing is let go after half a second, before one whose request has begun (which
// has its 2 s): idle clients do not hold the service's places for long.
TEST(Activado, SinPrimerByteSeCierraAntesQueUnaPeticionEmpezada) {
  Activado servicio(programa);
  const int empezada = abrir_a_medias(servicio.socket, "le");
  const int muda = abrir_a_medias(servicio.socket, "");
  ASSERT_GE(empezada, 0);
  ASSERT_GE(muda, 0);
  EXPECT_EQ(primera_cerrada(empezada, muda), 1);
  ::close(empezada);
  ::close(muda);
}

// One account holds at most four connections at once: its fifth is closed without a reply while the four
// are open, and another account's request is answered meanwhile.
TEST(Activado, UnUsuarioNoPasaDeCuatroConexiones) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "hace falta ser root para conectar también como nobody";
  Activado servicio(programa);
  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    ::close(tubo[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
      ::_exit(2);
    // Four requests begun and never ended: each keeps its place for its 2 s.
    for (int i = 0; i < 4; ++i)
      if (abrir_a_medias(servicio.socket, "le") < 0)
        ::_exit(3);
    static Intercambio quinta;
    quinta = pedir(servicio.socket, "leer");
    const char r[2] = {quinta.conectado ? '1' : '0', quinta.largo == 0 ? '0' : '1'};
    (void)!::write(tubo[1], r, 2);
    ::pause();  // holds the four until the parent ends it
    ::_exit(0);
  }
  ::close(tubo[1]);
  char r[2] = {};
  ASSERT_EQ(::read(tubo[0], r, 2), 2);
  ::close(tubo[0]);
  EXPECT_TRUE(es_respuesta(pedir(servicio.socket, "leer")));  // another account, while the four are held
  ::kill(hijo, SIGKILL);
  ::waitpid(hijo, nullptr, 0);
  EXPECT_EQ(r[0], '1') << "la quinta conexión de nobody entra en la cola";
  EXPECT_EQ(r[1], '0') << "y se cierra sin respuesta";
}

// With a watchdog that looks every second and a limit of 3 s: a client every second keeps it for 5 s; after the
// last one it ends by itself, with status 0, about 3 s later.
TEST(Activado, SinConexionesTerminaSoloConEstado0) {
  Activado servicio(programa_prueba, {"ZIDIVUR_SENSORES_VIGILANCIA=1:3"});
  // Timed from just before the last request: the service cannot have seen it earlier, however long its answer
  // takes on a busy machine.
  auto ultima = Reloj::now();
  for (int i = 0; i < 6; ++i) {
    ultima = Reloj::now();
    EXPECT_TRUE(es_respuesta(pedir(servicio.socket, "leer")));
    std::this_thread::sleep_for(1s);
  }
  EXPECT_FALSE(servicio.terminado());
  std::optional<int> estado;
  while (!(estado = servicio.terminado()) && Reloj::now() - ultima < 12s)
    std::this_thread::sleep_for(20ms);
  const auto tardo = Reloj::now() - ultima;
  ASSERT_TRUE(estado);
  EXPECT_TRUE(WIFEXITED(*estado) && WEXITSTATUS(*estado) == 0) << *estado;
  // The watchdog looks once a second, so the 3 s limit ends it 2 to 4 s after the last request.
  EXPECT_GE(tardo, 2s);
  EXPECT_LE(tardo, 6s);
}

TEST(SinActivacion, SinLISTEN_FDSIgualA1Sale1ConSuLinea) {
  const prueba::Variable sin("LISTEN_FDS", std::nullopt);
  for (const std::optional<std::string>& valor : {std::optional<std::string>(), std::optional<std::string>("0"),
                                                 std::optional<std::string>("2"), std::optional<std::string>("")}) {
    proceso::Orden o{.argumentos = {programa, "--servicio"}, .limite = 10s};
    if (valor)
      o.entorno = {{"LISTEN_FDS", *valor}};
    const auto r = proceso::ejecutar(o);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->codigo, 1) << valor.value_or("(sin)");
    EXPECT_EQ(r->error, "corvalen-sensores: lo arranca systemd (corvalen-sensores.socket)\n");
    EXPECT_EQ(r->salida, "");
  }
}

TEST(SinActivacion, SinArgumentoOConOtroImprimeUnaLecturaDeDiagnostico) {
  for (const std::vector<std::string>& argumentos :
       {std::vector<std::string>{programa}, std::vector<std::string>{programa, "--ayuda", "--instalar"}}) {
    const auto r = proceso::ejecutar({.argumentos = argumentos, .limite = 10s});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->codigo, 0);
    ASSERT_TRUE(r->salida.ends_with("}\n"));
    EXPECT_EQ(r->salida.find('\n'), r->salida.size() - 1);
    const auto d = sensores::leer_datos(r->salida);
    ASSERT_TRUE(d) << r->salida;
    EXPECT_TRUE(d->diagnostico.is_object());
  }
}

// --- Installation in a namespace ---------------------------------------------------------------------

struct Espacio {
  bool disponible = false;
  std::string motivo;
};

// Whether this machine lets an ordinary process make a user and mount namespace and mount in it.
const Espacio& espacio() {
  static const Espacio e = [] {
    prueba::CarpetaTemporal t;
    const auto r = proceso::ejecutar(
        {.argumentos = {"unshare", "-Urm", "sh", "-c", "mount -t tmpfs tmpfs /sys/kernel && mount -t tmpfs tmpfs \"$0\"",
                        t.ruta().string()},
         .limite = 20s});
    if (!r)
      return Espacio{false, r.error()};
    if (!r->exito())
      return Espacio{false, r->error};
    return Espacio{true, ""};
  }();
  return e;
}

struct Registro {
  std::vector<int> estados;
  std::string ordenes;
  std::map<std::string, std::string> unidades, modulos;
  std::string verificacion;
  std::string quedan;
};

Registro en_el_espacio(const std::vector<std::string>& argumentos, std::vector<std::pair<std::string, std::string>> entorno) {
  prueba::CarpetaTemporal t;
  std::vector<std::string> orden = {"unshare", "-Urm", en_espacio, programa_prueba, t.ruta().string()};
  orden.insert(orden.end(), argumentos.begin(), argumentos.end());
  const auto r = proceso::ejecutar({.argumentos = orden, .limite = 60s, .entorno = std::move(entorno)});
  Registro reg;
  if (!r) {
    ADD_FAILURE() << r.error();
    return reg;
  }
  EXPECT_TRUE(r->exito()) << r->codigo << ' ' << r->error;
  std::ifstream estados(t / "estados");
  for (int e; estados >> e;)
    reg.estados.push_back(e);
  reg.ordenes = prueba::leer(t / "ordenes");
  for (auto [carpeta, destino] : {std::pair{"unidades", &reg.unidades}, std::pair{"modulos", &reg.modulos}})
    for (const auto& e : fs::directory_iterator(t / carpeta))
      (*destino)[e.path().filename().string()] = prueba::leer(e.path());
  reg.verificacion = prueba::leer(t / "verificacion");
  reg.quedan = prueba::leer(t / "quedan");
  return reg;
}

std::string kernel() {
  auto v = prueba::leer("/proc/sys/kernel/osrelease");
  while (!v.empty() && (v.back() == '\n' || v.back() == ' '))
    v.pop_back();
  return v;
}

TEST(EnUnEspacio, InstalarYDesinstalarConLasRutasDeVerdad) {
  if (!espacio().disponible)
    GTEST_SKIP() << "este sistema no deja crear un espacio de usuario y de montaje (unshare -Urm): "
                 << espacio().motivo;
  const Sistema s;
  const std::string unidades = "/usr/bin/systemctl daemon-reload\n/usr/bin/systemctl stop corvalen-sensores.service\n"
                               "/usr/bin/systemctl enable --now corvalen-sensores.socket\n";
  const std::string driver = "/usr/bin/dnf install -y akmod-ryzen_smu\n/usr/bin/akmods --kernels " + kernel() +
                             "\n/usr/bin/modprobe ryzen_smu\n";
  const std::string quitar = "/usr/bin/systemctl disable --now corvalen-sensores.socket\n"
                             "/usr/bin/systemctl stop corvalen-sensores.service\n/usr/bin/systemctl daemon-reload\n";
  const std::string programa_instalado = "/usr/local/libexec\n/usr/local/libexec/corvalen\n"
                                         "/usr/local/libexec/corvalen/corvalen-sensores\n";
  const std::string con_unidades = "/etc/systemd/system/corvalen-sensores.service\n"
                                   "/etc/systemd/system/corvalen-sensores.socket\n";
  const std::string con_modulos = "/etc/modules-load.d/corvalen-ryzen_smu.conf\n";
  const std::string con_driver = "/sys/kernel/ryzen_smu_drv\n/sys/kernel/ryzen_smu_drv/smn\n";
  struct Caso {
    std::string nombre, cpu;
    std::vector<std::pair<std::string, std::string>> entorno;
    std::vector<std::string> argumentos;
    std::vector<int> estados;
    std::string ordenes;
    bool unidades, modulos;
    std::string quedan;
  };
  const Caso casos[] = {
      {"Intel", "GenuineIntel:6:97", {}, {"--instalar"}, {0}, unidades, true, false, con_unidades + programa_instalado},
      {"AMD con el driver cargado", "AuthenticAMD:19:21", {{"ZV_DRIVER", "1"}}, {"--instalar"}, {0}, unidades, true,
       true, con_modulos + con_unidades + con_driver + programa_instalado},
      {"AMD sin dnf ni driver", "AuthenticAMD:19:61", {{"ZV_SIN_DNF", "1"}}, {"--instalar"}, {4}, "", false, false,
       programa_instalado},
      {"AMD: el driver de dnf y modprobe", "AuthenticAMD:1a:44", {{"ZV_CARGA", "1"}}, {"--instalar"}, {0},
       driver + unidades, true, true, con_modulos + con_unidades + con_driver + programa_instalado},
      {"AMD: modprobe sin driver", "AuthenticAMD:17:71", {}, {"--instalar"}, {4}, driver, false, false,
       programa_instalado},
      {"el enchufe no se activa", "GenuineIntel:6:97", {{"ZV_FALLA", "systemctl:enable"}}, {"--instalar"}, {5},
       unidades, true, false, con_unidades + programa_instalado},
      {"instalar y desinstalar", "AuthenticAMD:19:21", {{"ZV_DRIVER", "1"}}, {"--instalar", "--desinstalar"}, {0, 0},
       unidades + "--\n" + quitar, false, false, "/sys/kernel/ryzen_smu_drv\n/sys/kernel/ryzen_smu_drv/smn\n/usr/local/libexec\n"},
      {"desinstalar sin nada instalado", "GenuineIntel:6:97", {{"ZV_FALLA", "systemctl:disable"}}, {"--desinstalar"},
       {0}, quitar, false, false, "/usr/local/libexec\n"},
  };
  for (const auto& c : casos) {
    auto entorno = c.entorno;
    entorno.emplace_back("ZIDIVUR_SENSORES_CPU", c.cpu);
    const auto r = en_el_espacio(c.argumentos, entorno);
    EXPECT_EQ(r.estados, c.estados) << c.nombre;
    EXPECT_EQ(r.ordenes, c.ordenes) << c.nombre;
    EXPECT_EQ(r.quedan, c.quedan) << c.nombre;
    if (c.unidades) {
      EXPECT_EQ(r.unidades, (std::map<std::string, std::string>{{"corvalen-sensores.service", texto_unidad_servicio(s)},
                                                                 {"corvalen-sensores.socket", texto_unidad_socket(s)}}))
          << c.nombre;
      EXPECT_EQ(r.verificacion, "estado 0\n") << c.nombre;
    } else {
      EXPECT_TRUE(r.unidades.empty()) << c.nombre;
    }
    if (c.modulos)
      EXPECT_EQ(r.modulos, (std::map<std::string, std::string>{{"corvalen-ryzen_smu.conf", std::string(texto_modulos)}}))
          << c.nombre;
    else
      EXPECT_TRUE(r.modulos.empty()) << c.nombre;
  }
}

// systemd-analyze is not a formality: the same check refuses a service whose program is not there.
TEST(EnUnEspacio, LaVerificacionRechazaUnaUnidadSinSuPrograma) {
  if (!espacio().disponible)
    GTEST_SKIP() << "este sistema no deja crear un espacio de usuario y de montaje (unshare -Urm): "
                 << espacio().motivo;
  prueba::CarpetaTemporal t;
  std::ofstream(t / "corvalen-sensores.service") << texto_unidad_servicio(Sistema{});
  std::ofstream(t / "corvalen-sensores.socket") << texto_unidad_socket(Sistema{});
  const auto r = proceso::ejecutar(
      {.argumentos = {"unshare", "-Urm", "sh", "-c",
                      "mount -t tmpfs tmpfs /usr/local && systemd-analyze verify \"$0\"/corvalen-sensores.socket "
                      "\"$0\"/corvalen-sensores.service",
                      t.ruta().string()},
       .limite = 60s});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->exito()) << r->salida << r->error;
}

TEST(SinRoot, InstalarComoOtroUsuarioDa5) {
  std::vector<std::string> orden = {programa, "--instalar"};
  if (::geteuid() == 0)
    orden.insert(orden.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  for (const char* modo : {"--instalar", "--desinstalar"}) {
    orden.back() = modo;
    const auto r = proceso::ejecutar({.argumentos = orden, .limite = 20s});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->codigo, 5) << modo << ' ' << r->error;
  }
}

}  // namespace
}  // namespace zidivur::servicio_sensores
