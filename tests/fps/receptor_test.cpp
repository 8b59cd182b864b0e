// The receiver's side of the frame-time counter: which datagrams and senders it takes (real datagram sockets
// with the kernel's credentials, another user's process through setpriv), the per-process statistics, the
// menu caps of the two games it knows from their real settings files, and a process identified from /proc.
#include "fps/receptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <iostream>
#include <cstdlib>
#include <cstring>
#include <spawn.h>

#include "../nucleo/temporal.h"
#include "fps/estado/estado.h"
#include "nucleo/proceso.h"
#include "ocupante.h"

extern char** environ;

namespace {
// One datagram with `n` copies of descriptor `fd` in it (SCM_RIGHTS); what sendmsg gives.
ssize_t enviar_con_descriptores(int zocalo, const void* bytes, std::size_t largo, int fd, int n) {
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(16 * sizeof(int))] = {};
  iovec iov{const_cast<void*>(bytes), largo};
  msghdr m{};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  if (n > 0) {
    m.msg_control = control;
    m.msg_controllen = CMSG_SPACE(n * sizeof(int));
    auto* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(n * sizeof(int));
    for (int i = 0; i < n; ++i)
      std::memcpy(CMSG_DATA(c) + i * sizeof(int), &fd, sizeof fd);
  }
  return ::sendmsg(zocalo, &m, 0);
}

// Run again by the test through setpriv: sends whole datagrams on the inherited descriptor and ends. With
// ZIDIVUR_PRUEBA_DESCRIPTOR, ZIDIVUR_PRUEBA_VECES datagrams each carry four copies of that descriptor.
[[maybe_unused]] const bool enviado_como_otro = [] {
  const char* fd = std::getenv("ZIDIVUR_PRUEBA_ENVIAR_FD");
  if (!fd)
    return false;
  const unsigned char d[12] = {'A', 'F', 'P', '1', 1, 0, 0, 0, 0, 0, 0x80, 0x41};  // one interval, 16 ms
  const char* pasado = std::getenv("ZIDIVUR_PRUEBA_DESCRIPTOR");
  const char* veces = std::getenv("ZIDIVUR_PRUEBA_VECES");
  const int n = veces ? std::atoi(veces) : 1;
  for (int i = 0; i < n; ++i) {
    // The kernel refuses for a while when too many descriptors are in flight (ETOOMANYREFS).
    ssize_t r;
    while ((r = enviar_con_descriptores(std::atoi(fd), d, sizeof d, pasado ? std::atoi(pasado) : -1, pasado ? 4 : 0)) < 0 &&
           (errno == ETOOMANYREFS || errno == EAGAIN || errno == EINTR))
      ::usleep(1000);
    if (r != sizeof d)
      _exit(1);
  }
  _exit(0);
}();
}  // namespace

namespace zidivur::fps {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<unsigned char> datagrama(std::uint32_t n, const std::vector<float>& intervalos, const char* magia = "AFP1") {
  std::vector<unsigned char> d(magia, magia + 4);
  for (int i = 0; i < 4; ++i)
    d.push_back(static_cast<unsigned char>(n >> (8 * i)));
  for (const float f : intervalos) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    for (int i = 0; i < 4; ++i)
      d.push_back(static_cast<unsigned char>(b >> (8 * i)));
  }
  return d;
}

// A pair of datagram sockets; the receiving end asks for the senders' credentials unless told not to.
struct Par {
  int recibe = -1, envia = -1;
  explicit Par(bool credenciales = true) {
    int fd[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fd), 0);
    recibe = fd[0];
    envia = fd[1];
    const int si = credenciales ? 1 : 0;
    EXPECT_EQ(::setsockopt(recibe, SOL_SOCKET, SO_PASSCRED, &si, sizeof si), 0);
  }
  ~Par() {
    ::close(recibe);
    ::close(envia);
  }
  // What the receiver hands on for one datagram: the sender and its intervals, or nothing.
  std::optional<std::pair<std::uint32_t, std::vector<float>>> recibir() const {
    std::vector<unsigned char> bufer;
    std::vector<float> muestras;
    std::optional<std::pair<std::uint32_t, std::vector<float>>> r;
    EXPECT_TRUE(recibir_un_datagrama(recibe, bufer, muestras, [&](std::uint32_t pid, std::span<const float> v) {
      r.emplace(pid, std::vector<float>(v.begin(), v.end()));
    }));
    return r;
  }
};

TEST(Receptor, QueDatagramasPasan) {
  struct Caso {
    const char* nombre;
    std::vector<unsigned char> bytes;
    std::optional<std::vector<float>> esperado;
  };
  auto largo = datagrama(2, {16.5f, 17.f});
  largo.insert(largo.end(), {1, 2, 3});
  // 8 + 4·(2^30 + 1) is 12 in 32 bits: the count must not pass for the 12 bytes it came in.
  const auto vuelta = datagrama((1u << 30) + 1, {16.f});
  const std::vector<Caso> casos = {
      {"entero", datagrama(3, {16.f, 16.5f, 17.f}), std::vector<float>{16.f, 16.5f, 17.f}},
      {"con bytes de más", largo, std::vector<float>{16.5f, 17.f}},
      {"sin intervalos", datagrama(0, {}), std::vector<float>{}},
      {"corto", {'A', 'F', 'P', '1', 1, 0, 0}, std::nullopt},
      {"vacío", {}, std::nullopt},
      {"otra magia", datagrama(1, {16.f}, "AFP2"), std::nullopt},
      {"le faltan intervalos", datagrama(3, {16.f, 16.f}), std::nullopt},
      {"la cuenta da la vuelta en 32 bits", vuelta, std::nullopt},
      {"la cuenta más grande", datagrama(0xFFFFFFFF, {16.f}), std::nullopt},
  };
  Par par;
  for (const auto& c : casos) {
    ASSERT_EQ(::send(par.envia, c.bytes.data(), c.bytes.size(), 0), static_cast<ssize_t>(c.bytes.size())) << c.nombre;
    const auto r = par.recibir();
    ASSERT_EQ(r.has_value(), c.esperado.has_value()) << c.nombre;
    if (r) {
      EXPECT_EQ(r->first, static_cast<std::uint32_t>(::getpid())) << c.nombre;
      EXPECT_EQ(r->second, *c.esperado) << c.nombre;
    }
  }
}

TEST(Receptor, SinCredencialesNoPasa) {
  Par par(false);
  const auto d = datagrama(1, {16.f});
  ASSERT_EQ(::send(par.envia, d.data(), d.size(), 0), static_cast<ssize_t>(d.size()));
  EXPECT_FALSE(par.recibir());
}

// This program run again through setpriv (as nobody when `otro`), sending on `envia` as the helper above does,
// with these variables added; its process id.
pid_t enviar_desde_otro_proceso(int envia, bool otro, const std::vector<std::string>& variables = {}) {
  // The sending end is inherited by the child: clear its close-on-exec.
  ::fcntl(envia, F_SETFD, 0);
  std::vector<std::string> args = {"setpriv"};
  if (otro)
    args.insert(args.end(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
  // setpriv runs this program again as its own process: the helper above is what it runs.
  args.push_back(fs::read_symlink("/proc/self/exe"));
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> propias = variables;
  propias.push_back("ZIDIVUR_PRUEBA_ENVIAR_FD=" + std::to_string(envia));
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    env.push_back(*e);
  for (auto& v : propias)
    env.push_back(v.data());
  env.push_back(nullptr);
  pid_t hijo = -1;
  EXPECT_EQ(::posix_spawnp(&hijo, "setpriv", nullptr, nullptr, argv.data(), env.data()), 0);
  ::fcntl(envia, F_SETFD, FD_CLOEXEC);
  return hijo;
}

bool termino_bien(pid_t hijo) {
  int estado = 0;
  return hijo > 0 && ::waitpid(hijo, &estado, 0) == hijo && WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

// Another local user's process can reach the socket; its frame times are not this user's games'.
TEST(Receptor, ElDatagramaDeOtroUsuarioNoPasa) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "setpriv necesita ser root para cambiar de usuario";
  for (const bool otro : {false, true}) {
    Par par;
    ASSERT_TRUE(termino_bien(enviar_desde_otro_proceso(par.envia, otro)));
    const auto r = par.recibir();
    EXPECT_EQ(r.has_value(), !otro) << (otro ? "otro usuario" : "el mismo usuario");
    if (r)
      EXPECT_EQ(r->second, std::vector<float>{16.f});
  }
}

// --- Descriptors a datagram carries ---------------------------------------------------------------------

// A file whose open descriptors can be told from every other one: the links of /proc/<pid>/fd that name it.
struct Marca {
  prueba::CarpetaTemporal t;
  fs::path ruta = t / "marca";
  int fd = -1;
  Marca() {
    prueba::escribir(ruta, "x");
    ::chmod(t.ruta().c_str(), 0755);
    ::chmod(ruta.c_str(), 0644);
    fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
  }
  ~Marca() {
    if (fd >= 0)
      ::close(fd);
  }
  void cerrar() {
    ::close(fd);
    fd = -1;
  }
  std::size_t abiertos_en(const fs::path& carpeta_fd) const {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(carpeta_fd, ec))
      if (fs::read_symlink(e.path(), ec) == ruta)
        ++n;
    return n;
  }
  std::size_t abiertos() const { return abiertos_en("/proc/self/fd"); }
};

std::size_t descriptores_abiertos() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
    ++n;
  return n - 1;  // the iterator's own
}

// How many descriptors a program started now holds that name the file: it lists its own table.
std::size_t abiertos_en_un_hijo(const Marca& marca) {
  const auto r = proceso::ejecutar({.argumentos = {"sh", "-c", "for f in /proc/$$/fd/*; do readlink \"$f\"; done"},
                                     .limite = std::chrono::seconds(10)});
  EXPECT_TRUE(r) << (r ? "" : r.error());
  if (!r)
    return 0;
  std::size_t n = 0;
  for (std::size_t desde = 0; desde < r->salida.size();) {
    auto fin = r->salida.find('\n', desde);
    if (fin == std::string::npos)
      fin = r->salida.size();
    if (r->salida.substr(desde, fin - desde) == marca.ruta.string())
      ++n;
    desde = fin + 1;
  }
  return n;
}

// Whoever sends them and whatever the bytes, the descriptors in a datagram are closed before the sender or
// the bytes are looked at: a receiver that kept them ran out of descriptors (saves, copies and settings writes
// failed) after a few dozen datagrams. Eight do not fit the control buffer: the kernel drops those that do not,
// and the ones that did fit are closed all the same.
TEST(Receptor, LosDescriptoresQueTraeUnDatagramaSeCierran) {
  struct Caso {
    const char* nombre;
    int descriptores;
    bool credenciales;
    std::vector<unsigned char> bytes;
    bool pasa;
  };
  const std::vector<Caso> casos = {
      {"uno", 1, true, datagrama(1, {16.f}), true},
      {"cuatro", 4, true, datagrama(2, {16.f, 17.f}), true},
      {"ocho, el control cortado", 8, true, datagrama(1, {16.f}), true},
      {"cuatro con otra magia", 4, true, datagrama(1, {16.f}, "AFP2"), false},
      {"cuatro sin intervalos enteros", 4, true, {'A', 'F', 'P', '1', 3, 0, 0, 0}, false},
      {"doce sin credenciales", 12, false, datagrama(1, {16.f}), false},
  };
  for (const auto& c : casos) {
    Marca marca;
    Par par(c.credenciales);
    const auto antes = descriptores_abiertos();
    ASSERT_EQ(enviar_con_descriptores(par.envia, c.bytes.data(), c.bytes.size(), marca.fd, c.descriptores),
              static_cast<ssize_t>(c.bytes.size())) << c.nombre;
    marca.cerrar();
    std::vector<unsigned char> bufer;
    std::vector<float> muestras;
    bool llamado = false;
    std::size_t al_llamar = 0;
    EXPECT_TRUE(recibir_un_datagrama(par.recibe, bufer, muestras, [&](std::uint32_t, std::span<const float>) {
      llamado = true;
      al_llamar = marca.abiertos();
    })) << c.nombre;
    EXPECT_EQ(llamado, c.pasa) << c.nombre;
    EXPECT_EQ(al_llamar, 0u) << c.nombre << ": abiertos cuando se entregan los intervalos";
    EXPECT_EQ(marca.abiertos(), 0u) << c.nombre;
    EXPECT_EQ(descriptores_abiertos(), antes - 1) << c.nombre;  // the file's own descriptor was closed
  }
}

// The reproducer: 1,000 datagrams from nobody with four descriptors each leave the program with as many
// descriptors as before, and a program it starts afterwards holds none of them.
TEST(Receptor, MilDatagramasDeOtroUsuarioConDescriptoresNoDejanNinguno) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "setpriv necesita ser root para cambiar de usuario";
  Marca marca;
  Par par;
  ::fcntl(marca.fd, F_SETFD, 0);  // the sender's to pass on
  const auto hijo = enviar_desde_otro_proceso(
      par.envia, true, {"ZIDIVUR_PRUEBA_DESCRIPTOR=" + std::to_string(marca.fd), "ZIDIVUR_PRUEBA_VECES=1000"});
  marca.cerrar();
  const auto antes = descriptores_abiertos();
  std::vector<unsigned char> bufer;
  std::vector<float> muestras;
  int pasados = 0;
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(recibir_un_datagrama(par.recibe, bufer, muestras, [&](std::uint32_t, std::span<const float>) { ++pasados; }));
  const auto despues = descriptores_abiertos();
  ASSERT_TRUE(termino_bien(hijo));
  EXPECT_EQ(pasados, 0);
  EXPECT_EQ(despues, antes) << "descriptores antes " << antes << ", después de 1000 datagramas " << despues;
  EXPECT_EQ(marca.abiertos(), 0u);
  EXPECT_EQ(abiertos_en_un_hijo(marca), 0u);
  std::cout << "descriptores: " << antes << " antes, " << despues << " después de 1000 datagramas de nobody\n";
}

// --- The name -----------------------------------------------------------------------------------------------

// Another user who holds the one name the whole machine used to share no longer turns this user's counter
// off; the name of this user's id, taken, is refused with the system's text (fps_estado shows it).
TEST(Receptor, ElNombreLlevaElUsuario) {
  if (!std::getenv("ZIDIVUR_RED_PROPIA"))
    GTEST_SKIP() << "sin espacio de red propio (tests/con_red_propia): el nombre del receptor no sería solo de esta prueba";
  struct Caso {
    std::string ocupado;
    bool abre;
  };
  for (const auto& c : {Caso{"corvalen-zidivur-fps", true}, Caso{"corvalen-zidivur-fps-65534", true},
                        Caso{prueba::nombre_receptor_propio(), false}}) {
    prueba::Ocupante otro(c.ocupado);
    ASSERT_TRUE(otro.ligado()) << c.ocupado;
    const auto r = abrir_receptor();
    EXPECT_EQ(r.has_value(), c.abre) << c.ocupado;
    if (r) {
      ::close(*r);
    } else {
      EXPECT_EQ(r.error(), "Address already in use (os error 98)");
    }
  }
}

// --- The statistics of one process --------------------------------------------------------------------

const reloj::Monotono ahora{std::chrono::hours(5)};

// A process past its first minute: 67 intervals of 900 ms (in the window, never counted).
ProcesoFps calentado(std::vector<double> topes = {}) {
  ProcesoFps p;
  p.topes = std::move(topes);
  const std::vector<float> largos(67, 900.f);
  anotar_intervalos(p, largos, ahora);
  EXPECT_EQ(p.frames, 0u);
  EXPECT_GE(p.tiempo_total, 60'000);
  return p;
}

TEST(Intervalos, ElPrimerMinutoNoCuenta) {
  ProcesoFps p;
  // 5999 intervals of 10 ms: 59,990 ms, not a minute yet; the next one reaches it and counts.
  anotar_intervalos(p, std::vector<float>(5999, 10.f), ahora);
  EXPECT_EQ(p.frames, 0u);
  EXPECT_TRUE(p.histograma.empty());
  EXPECT_EQ(p.ventana.size(), 100u);
  EXPECT_NEAR(p.suma_ventana, 1000, 1e-6);
  EXPECT_EQ(p.ultima, ahora);
  anotar_intervalos(p, std::vector<float>(1, 10.f), ahora);
  EXPECT_EQ(p.frames, 1u);
}

TEST(Intervalos, A144PorSegundo) {
  auto p = calentado();
  const std::vector<float> segundo(144, 1000.f / 144);
  for (int i = 0; i < 3; ++i)
    anotar_intervalos(p, segundo, ahora);
  EXPECT_EQ(p.frames, 432u);
  EXPECT_EQ(p.tirones, 0u);
  EXPECT_NEAR(p.total_ms, 3000, 0.01);
  // The window holds the last second: 144 intervals (or one fewer where float rounding tips the sum).
  EXPECT_GE(p.ventana.size(), 143u);
  EXPECT_LE(p.ventana.size(), 144u);
  EXPECT_LE(p.suma_ventana, 1000);
  const double fps = static_cast<double>(p.ventana.size()) / (p.suma_ventana / 1000);
  EXPECT_NEAR(fps, 144, 0.5);
  EXPECT_EQ(p.histograma.at(static_cast<std::size_t>(1000.0 / 144 / ancho_cubo_ms)), 432u);
}

TEST(Intervalos, LosLimitesDeCadaIntervalo) {
  struct Caso {
    float x;
    bool en_ventana;
    std::optional<std::size_t> cubo;  // counted, in this bin
    bool tiron;
  };
  const std::vector<Caso> casos = {
      {0.f, false, std::nullopt, false},      {-5.f, false, std::nullopt, false},
      {1000.f, false, std::nullopt, false},   {1500.f, false, std::nullopt, false},
      {999.f, true, std::nullopt, false},     {250.01f, true, std::nullopt, false},
      {250.f, true, 4999, true},              {0.49f, true, std::nullopt, false},
      {0.5f, true, 10, false},                {50.f, true, 1000, false},
      {50.01f, true, 1000, true},             {16.66f, true, 333, false},
      {std::nanf(""), false, std::nullopt, false},
      {INFINITY, false, std::nullopt, false},
  };
  for (const auto& c : casos) {
    auto p = calentado();
    p.ventana.clear();
    p.suma_ventana = 0;
    p.ultima.reset();
    const double total = p.tiempo_total;
    anotar_intervalos(p, std::vector<float>{c.x}, ahora);
    const auto nombre = std::to_string(c.x);
    EXPECT_EQ(!p.ventana.empty(), c.en_ventana) << nombre;
    EXPECT_EQ(p.ultima.has_value(), c.en_ventana) << nombre;
    EXPECT_EQ(p.frames, c.cubo ? 1u : 0u) << nombre;
    EXPECT_EQ(p.tirones, c.tiron ? 1u : 0u) << nombre;
    if (c.cubo)
      EXPECT_EQ(p.histograma.at(*c.cubo), 1u) << nombre;
    // Every finite interval adds to the process's total time, in range or not.
    EXPECT_DOUBLE_EQ(p.tiempo_total, total + (std::isfinite(c.x) ? c.x : 0)) << nombre;
  }
}

TEST(Intervalos, UnSegundoEnElTopeDelMenuNoCuenta) {
  const double q = 1000.0 / 120;  // Counter-Strike 2's fps_max_ui 120
  struct Caso {
    const char* nombre;
    std::vector<float> lote;
    std::uint64_t contados;
  };
  const auto segundo = [](float x) { return std::vector<float>(static_cast<std::size_t>(std::ceil(1000 / x)), x); };
  // One in ten far off the cap (a hitch in the menu) still leaves the second at the cap: 110 at 8.33 ms and
  // 12 at 7 ms, the last reaching the second.
  std::vector<float> casi;
  for (int i = 0; i < 122; ++i)
    casi.push_back(i % 10 == 0 && i < 120 ? 7.f : 8.33f);
  const std::vector<Caso> casos = {
      {"en el tope", segundo(8.33f), 0},
      {"un 4 % fuera", segundo(8.7f), segundo(8.7f).size()},
      {"nueve de cada diez cerca", casi, 0},
      {"el doble de rápido", segundo(4.2f), segundo(4.2f).size()},
  };
  for (const auto& c : casos) {
    auto p = calentado({q});
    anotar_intervalos(p, c.lote, ahora);
    EXPECT_EQ(p.frames, c.contados) << c.nombre;
    EXPECT_TRUE(p.pendientes.empty()) << c.nombre;
  }
  // A batch still short of a second waits, uncounted.
  auto p = calentado({q});
  anotar_intervalos(p, std::vector<float>(100, 8.f), ahora);
  EXPECT_EQ(p.frames, 0u);
  EXPECT_EQ(p.pendientes.size(), 100u);
  EXPECT_NEAR(p.suma_pendiente, 800, 1e-3);
}

// --- The games' settings ---------------------------------------------------------------------------------

TEST(Topes, LasLineasDeConvars) {
  struct Caso {
    const char* texto;
    const char* clave;
    std::optional<double> valor;
  };
  const std::vector<Caso> casos = {
      {"\t\"fps_max\"\t\t\"400\"", "fps_max", 400},
      {"\"FPS_MAX\" \"400.5\"", "fps_max", 400.5},
      {"\"fps_max$1\" \"300\"", "fps_max", 300},
      {"\"fps_max\" solo dos comillas", "fps_max", std::nullopt},
      {"\"fps_max_ui\" \"120\"\n\"fps_max\" \"400\"", "fps_max", 400},
      {"\"fps_max\" \"abc\"\n\"fps_max\" \"400\"", "fps_max", std::nullopt},
      {"\" fps_max \" \" 90 \"", "fps_max", 90},
      {"\"fps_maximo\" \"90\"", "fps_max", std::nullopt},
      {"", "fps_max", std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(valor_convar(c.texto, c.clave), c.valor) << c.texto;
}

TEST(Topes, LasLineasIni) {
  struct Caso {
    const char* texto;
    std::optional<double> valor;
  };
  const std::vector<Caso> casos = {
      {"framerateLimitLobby = 60", 60},
      {"[/Script/Marvel.MarvelGameUserSettings]\r\nFrameRateLimitLobby=30\r\n", 30},
      {"FrameRateLimitLobby=abc\nFrameRateLimitLobby=60", std::nullopt},
      {"FrameRateLimitLobbyX=60", std::nullopt},
      {"sin igual\nFrameRateLimitLobby=45=3", std::nullopt},
      {"FrameRateLimitLobby=", std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(valor_ini(c.texto, "FrameRateLimitLobby"), c.valor) << c.texto;
}

TEST(Topes, LosDeCadaJuego) {
  EXPECT_EQ(topes_cs2_de("\"fps_max_ui\" \"120\"\n\"fps_max\" \"400\""), std::vector<double>{120});
  EXPECT_EQ(topes_cs2_de("\"fps_max_ui\" \"120\""), std::vector<double>{120});
  EXPECT_EQ(topes_cs2_de("\"fps_max_ui\" \"120\"\n\"fps_max\" \"120\""), std::vector<double>{});
  EXPECT_EQ(topes_cs2_de("\"fps_max_ui\" \"0\"\n\"fps_max\" \"400\""), std::vector<double>{});
  EXPECT_EQ(topes_cs2_de("\"fps_max\" \"400\""), std::vector<double>{});
  EXPECT_EQ(topes_marvel_de("FrameRateLimit=144\nFrameRateLimitLobby=60\nFrameRateLimitBackground=30"),
            (std::vector<double>{60, 30}));
  EXPECT_EQ(topes_marvel_de("FrameRateLimit=60\nFrameRateLimitLobby=60\nFrameRateLimitBackground=0"),
            std::vector<double>{});
  EXPECT_EQ(topes_marvel_de("FrameRateLimitBackground=20"), std::vector<double>{20});
}

// A home with Steam's root, two Steam accounts' CS2 convars and Marvel Rivals' settings under LOCALAPPDATA.
class Juegos : public testing::Test {
 protected:
  prueba::CarpetaTemporal t;
  prueba::Variable home{"HOME", t.ruta().string()};
  prueba::Variable local{"LOCALAPPDATA", (t.ruta() / "local").string()};
  fs::path steam = t.ruta() / ".local/share/Steam";
  fs::path convars(const char* cuenta) const { return steam / "userdata" / cuenta / "730/local/cfg/cs2_machine_convars.vcfg"; }
  void SetUp() override { fs::create_directories(steam / "steamapps"); }
};

TEST_F(Juegos, ElNombreDelProgramaEligeSusTopes) {
  prueba::escribir_creando(convars("111"), "\"fps_max_ui\" \"60\"\n\"fps_max\" \"0\"");
  prueba::escribir_creando(convars("222"), "\"fps_max_ui\" \"120\"\n\"fps_max\" \"400\"");
  // The newest account's file decides.
  fs::last_write_time(convars("111"), fs::file_time_type::clock::now() - 1h);
  fs::create_directories(steam / "userdata/333");  // an account without CS2
  EXPECT_EQ(topes_de_programa("CS2.EXE"), std::vector<double>{120});
  fs::last_write_time(convars("111"), fs::file_time_type::clock::now() + 1h);
  EXPECT_EQ(topes_de_programa("cs2.exe"), std::vector<double>{60});

  // The INI as the game writes it: UTF-16LE with its mark.
  std::string ini = "\xFF\xFE";
  for (const char c : std::string("FrameRateLimit=0\r\nFrameRateLimitLobby=60\r\n"))
    ini += {c, '\0'};
  prueba::escribir_creando(t.ruta() / "local/Marvel/Saved/Config/Windows/GameUserSettings.ini", ini);
  EXPECT_EQ(topes_de_programa("marvel-win64-shipping.exe"), std::vector<double>{60});
  EXPECT_EQ(topes_de_programa("cs2"), std::vector<double>{});
  {
    prueba::Variable sin("LOCALAPPDATA", std::nullopt);
    EXPECT_EQ(topes_de_programa("Marvel-Win64-Shipping.exe"), std::vector<double>{});
  }
  fs::remove_all(steam / "userdata");
  EXPECT_EQ(topes_de_programa("cs2.exe"), std::vector<double>{});
}

// A datagram filed under its sender in the running session, the sender identified once from /proc: a copy
// of sleep named cs2.exe gets the caps of Counter-Strike 2.
TEST_F(Juegos, ElRemitenteSeIdentificaUnaVez) {
  prueba::escribir_creando(convars("1"), "\"fps_max_ui\" \"120\"\n\"fps_max\" \"400\"");
  const auto cs2 = t.ruta() / "juegos/cs2.exe";
  fs::create_directories(cs2.parent_path());
  fs::copy_file("/bin/sleep", cs2);
  fs::permissions(cs2, fs::perms::owner_all);
  std::string programa = cs2.string(), segundos = "30";
  char* argv[] = {programa.data(), segundos.data(), nullptr};
  pid_t hijo;
  ASSERT_EQ(::posix_spawn(&hijo, programa.c_str(), nullptr, nullptr, argv, environ), 0);

  const std::vector<float> uno{16.f};
  registrar_fps_proceso(static_cast<std::uint32_t>(hijo), uno);  // no session: lost
  EXPECT_FALSE(procesos_medidos());
  *medicion_fps().tomar() = MedicionFps{};
  registrar_fps_proceso(static_cast<std::uint32_t>(hijo), uno);
  registrar_fps_proceso(static_cast<std::uint32_t>(::getpid()), uno);
  // Once identified, a process is not looked up again (the file's change is not seen).
  prueba::escribir(convars("1"), "\"fps_max_ui\" \"30\"\n\"fps_max\" \"400\"");
  registrar_fps_proceso(static_cast<std::uint32_t>(hijo), uno);
  const auto mapa = *procesos_medidos()->tomar();
  medicion_fps().tomar()->reset();
  ::kill(hijo, SIGKILL);
  ::waitpid(hijo, nullptr, 0);

  ASSERT_EQ(mapa.size(), 2u);
  const auto& juego = mapa.at(static_cast<std::uint32_t>(hijo));
  EXPECT_EQ(juego.pid, static_cast<std::uint32_t>(hijo));
  EXPECT_EQ(juego.nombre, "cs2.exe");
  EXPECT_EQ(juego.ruta, cs2.string());
  EXPECT_EQ(juego.topes, std::vector<double>{1000.0 / 120});
  EXPECT_DOUBLE_EQ(juego.tiempo_total, 32);
  const auto& propio = mapa.at(static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(propio.nombre, fs::read_symlink("/proc/self/exe").filename().string());
  EXPECT_TRUE(propio.topes.empty());
}

TEST(Receptor, ElNombreSoloEsDeUno) {
  if (!std::getenv("ZIDIVUR_RED_PROPIA"))
    GTEST_SKIP() << "sin espacio de red propio (tests/con_red_propia): el nombre del receptor no sería solo de esta prueba";
  const auto a = abrir_receptor();
  ASSERT_TRUE(a) << a.error();
  const auto b = abrir_receptor();
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "Address already in use (os error 98)");
  // What the layer sends to the name reaches it, with the sender.
  const int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const auto nombre = prueba::nombre_receptor_propio();
  sockaddr_un destino{};
  destino.sun_family = AF_UNIX;
  std::memcpy(destino.sun_path + 1, nombre.data(), nombre.size());
  const auto d = datagrama(1, {8.f});
  ASSERT_EQ(::sendto(s, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&destino),
                     static_cast<socklen_t>(sizeof(sa_family_t) + 1 + nombre.size())),
            static_cast<ssize_t>(d.size()));
  std::vector<unsigned char> bufer;
  std::vector<float> muestras;
  std::uint32_t de = 0;
  EXPECT_TRUE(recibir_un_datagrama(*a, bufer, muestras, [&](std::uint32_t pid, std::span<const float>) { de = pid; }));
  EXPECT_EQ(de, static_cast<std::uint32_t>(::getpid()));
  ::close(s);
  ::close(*a);
}

}  // namespace
}  // namespace zidivur::fps
