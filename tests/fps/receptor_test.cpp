// The receiver's side of the frame-time counter: which datagrams and senders it takes (real datagram sockets
// with the kernel's credentials, another user's process through setpriv), the per-process statistics, the
// menu caps of the two games it knows from their real settings files, and a process identified from /proc.
#include "fps/receptor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <spawn.h>

#include "../nucleo/temporal.h"
#include "capa-fps/protocolo.h"
#include "fps/estado.h"

extern char** environ;

namespace {
// Run again by the test through setpriv: sends one whole datagram on the inherited descriptor and ends.
[[maybe_unused]] const bool enviado_como_otro = [] {
  const char* fd = std::getenv("ZIDIVUR_PRUEBA_ENVIAR_FD");
  if (!fd)
    return false;
  const unsigned char d[12] = {'A', 'F', 'P', '1', 1, 0, 0, 0, 0, 0, 0x80, 0x41};  // one interval, 16 ms
  _exit(::send(std::atoi(fd), d, sizeof d, 0) == sizeof d ? 0 : 1);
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

// Another local user's process can reach the socket; its frame times are not this user's games'.
TEST(Receptor, ElDatagramaDeOtroUsuarioNoPasa) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "setpriv necesita ser root para cambiar de usuario";
  for (const bool otro : {false, true}) {
    Par par;
    // The sending end is inherited by the child: clear its close-on-exec.
    ::fcntl(par.envia, F_SETFD, 0);
    const std::string fd = "ZIDIVUR_PRUEBA_ENVIAR_FD=" + std::to_string(par.envia);
    std::vector<std::string> args = {"setpriv"};
    if (otro)
      args.insert(args.end(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
    args.push_back("/proc/self/exe");
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
      env.push_back(*e);
    std::string f = fd;
    env.push_back(f.data());
    env.push_back(nullptr);
    // setpriv runs this program again as its own process: the helper above is what it runs.
    std::string exe = fs::read_symlink("/proc/self/exe");
    argv[argv.size() - 2] = exe.data();
    pid_t hijo;
    ASSERT_EQ(::posix_spawnp(&hijo, "setpriv", nullptr, nullptr, argv.data(), env.data()), 0);
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << estado;
    const auto r = par.recibir();
    EXPECT_EQ(r.has_value(), !otro) << (otro ? "otro usuario" : "el mismo usuario");
    if (r)
      EXPECT_EQ(r->second, std::vector<float>{16.f});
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
  sockaddr_un destino{};
  destino.sun_family = AF_UNIX;
  std::memcpy(destino.sun_path + 1, capa_fps::nombre_zocalo, capa_fps::largo_nombre);
  const auto d = datagrama(1, {8.f});
  ASSERT_EQ(::sendto(s, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&destino),
                     sizeof(sa_family_t) + 1 + capa_fps::largo_nombre),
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
