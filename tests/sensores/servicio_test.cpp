/*
 * Checks the client side of the sensor service from the inside out: parsing an answer, turning the
 * parsed data into readings, merging those into a kernel sample, and then the socket exchange and
 * its cache. The first groups work on plain text and structs; the fixture tests run ServicioPrueba
 * on the socket path inside a simulated machine. The last two tests run the whole path through
 * leer_sensores_linux. The cached reading outlives a single test, so it has to be forgotten before
 * and after any test that might use it.
 */
#include "sensores/servicio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>

#include "maquina.h"
#include "nucleo/reloj.h"
#include "sensores/linux/sensores_linux.h"
#include "servicio_prueba.h"

namespace zidivur::sensores {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using prueba::ServicioPrueba;

// What this service writes for "leer" on a Ryzen: compact, 32-bit floats in their shortest form.
constexpr std::string_view respuesta_ryzen =
    R"({"version":11,"pawnio":true,"bloqueado":null,"cpu":{"marca":"AMD","temp":null,"temps":[61.5,70.25],)"
    R"("vatios":null,"nucleos":[{"mhz":0},{"mhz":7001},{"mhz":4550},{"mhz":null}],"ram":{"ddr5":true,"mts":6000,)"
    R"("cl":30,"trcd":38,"trp":38,"tras":96,"trc":134,"trrds":8,"trrdl":15,"tfaw":32,"twtrs":4,"twtrl":16,)"
    R"("twr":90,"trfc":884,"cwl":28,"trtp":12,"gdm":false,"cmd2t":false},"vcore":null,"vid":1.1,"amperios":40.5,)"
    R"("vrm_temp":44.0,"soc_v":1.2,"misc_v":null,"vddp":null,"vddg_iod":null,"vddg_ccd":null,"fclk":2000.0,)"
    R"("uclk":3000.0,"mclk":3000.0,"ppt":{"valor":88.0,"limite":142.0},"tdc":{"valor":50.0,"limite":100.0},)"
    R"("edc":{"valor":70.0,"limite":0.0},"pl1":null,"pl2":null,"tjmax":null},"ram_temps":[],"placa":null,)"
    R"("diagnostico":null})";

TEST(DatosDelServicio, LaRespuestaSeLeeConSusReglas) {
  struct Caso {
    std::string texto;
    bool valida;
  };
  // Neighbouring rows differ by one detail, which shows where each rule bites. A null is accepted
  // for cpu, placa or a member the reader does not use, but not for a list, a list element or a
  // "valor"; leaving "valor" out is fine. Whole-number fields stop at 4294967295, so 4294967296
  // fails. A repeated key spoils the answer even inside an unknown member. The object itself
  // counts as a level: 1 + 14 arrays gives 15 and passes, 1 + 16 gives 17 and fails.
  const Caso casos[] = {
      {"{}", true},
      {R"({"cpu":null,"placa":null})", true},
      {R"({"ram_temps":null})", false},
      {R"({"ram_temps":[40,null]})", false},
      {R"({"cpu":{"ppt":{"valor":null,"limite":1}}})", false},
      {R"({"cpu":{"ppt":{"valor":5}}})", true},
      {R"({"cpu":{"ram":{"mts":3200.5}}})", false},
      {R"({"cpu":{"ram":{"mts":-1}}})", false},
      {R"({"cpu":{"ram":{"mts":4294967296}}})", false},
      {R"({"cpu":{"ram":{"mts":4294967295}}})", true},
      {R"({"cpu":{"temp":45}})", true},
      {R"({"cpu":{"temp":"45"}})", false},
      {R"({"version":11,"nuevo":{"a":[1,2,{"b":null}]},"cpu":{"otro":true}})", true},
      {R"({"version":11,"version":12})", false},
      {R"({"cpu":{"marca":"AMD","marca":"AMD"}})", false},
      {R"({"nuevo":{"a":1,"a":2}})", false},
      {"{}\n", true},
      {"{} {}", false},
      {"[]", false},
      {"", false},
      {R"({"placa":{"temps":[{"nombre":"VRM","valor":null}]}})", false},
      {R"({"placa":{"temps":[{"nombre":"VRM"}]}})", true},
      {R"({"bloqueado":"sin acceso"})", true},
      {R"({"pawnio":1})", false},
      {R"({"diagnostico":{"pm_table":[1.5,null]}})", true},
      {std::string(respuesta_ryzen), true},
      {std::string(17, '[') + std::string(17, ']'), false},                             // deeper than 16
      {R"({"diagnostico":)" + std::string(14, '[') + std::string(14, ']') + "}", true},  // 15 levels
      {R"({"diagnostico":)" + std::string(16, '[') + std::string(16, ']') + "}", false},
  };
  // The text is cut to 120 characters in the failure message, which still tells the rows apart.
  for (const auto& c : casos)
    EXPECT_EQ(leer_datos(c.texto).has_value(), c.valida) << c.texto.substr(0, 120);
}

TEST(DatosDelServicio, UnaRespuestaVaciaTomaLosValoresPorDefecto) {
  const auto d = leer_datos("{}");
  // ASSERT and not EXPECT: the lines below dereference the optional, which would be undefined if
  // it were empty.
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, Datos{});
  EXPECT_EQ(d->version, 0u);
  EXPECT_FALSE(d->pawnio);
  EXPECT_FALSE(d->cpu);
  EXPECT_TRUE(d->ram_temps.empty());
}

TEST(DatosDelServicio, UnLimiteSinLimiteValeCeroYUnEnteroEsUnReal) {
  const auto d = leer_datos(R"({"cpu":{"temp":45,"ppt":{"valor":5}}})");
  ASSERT_TRUE(d && d->cpu);
  EXPECT_EQ(d->cpu->temp, 45.0);
  // The missing "limite" reads as 0, which valores_de later treats as having no percentage to
  // give.
  EXPECT_EQ(d->cpu->ppt, (Limite{5, 0}));
}

TEST(DatosDelServicio, MasDe4MiBNoSeLee) {
  const std::string relleno = R"({"diagnostico":")";
  // The 2 taken off is the closing quote and brace: 16 opening characters, the filler and those 2
  // add up to exactly the limit, which is still accepted.
  std::string justo = relleno + std::string(tamano_maximo_datos - relleno.size() - 2, 'a') + "\"}";
  ASSERT_EQ(justo.size(), tamano_maximo_datos);
  EXPECT_TRUE(leer_datos(justo));
  // The extra letter goes inside the string, so the JSON stays well formed and size is the only
  // reason left to refuse it.
  justo.insert(relleno.size(), "a");
  EXPECT_FALSE(leer_datos(justo));
}

TEST(ValoresDelServicio, CadaRanuraSaleDeSuCampo) {
  const auto v = valores_de(*leer_datos(respuesta_ryzen));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->cpu_temp, 70.25);  // no Tctl: the hottest die
  EXPECT_EQ(v->cpu_mhz, 4550);    // 0 and 7001 MHz are not clocks
  EXPECT_EQ(v->cpu_vcore, 1.1);   // no vcore: the requested voltage
  EXPECT_EQ(v->placa_vrm, 44);
  // Power and current limits become a percentage of their limit: 88 W of 142 W is about 61.97. The
  // tolerance allows for the order of the floating-point operations.
  EXPECT_NEAR(*v->cpu_ppt, 88.0 / 142 * 100, 1e-9);
  EXPECT_EQ(v->cpu_tdc, 50);
  EXPECT_FALSE(v->cpu_edc);  // a limit of 0
  EXPECT_EQ(v->cpu_soc_v, 1.2);
  EXPECT_EQ(v->cpu_fclk, 2000);
  // An empty list of memory temperatures gives no reading, not a 0.
  EXPECT_FALSE(v->ram_temp);
  EXPECT_FALSE(v->cpu_consumo_w);
  EXPECT_FALSE(v->gpu_temp);
}

// Names match by case, so "vrm" with 1 is passed over, and the first exact match wins: 51 is kept
// and the later 99 ignored. A fan at 0 stays a reading, and the pump keeps its fraction, because
// rounding happens only when the values are merged into the sample.
TEST(ValoresDelServicio, LaPlacaDaSusLecturasPorNombreExacto) {
  const auto v = valores_de(*leer_datos(
      R"({"ram_temps":[40.5,44.0],"placa":{"chip":"NCT6687","temps":[{"nombre":"vrm","valor":1},{"nombre":"VRM","valor":51},)"
      R"({"nombre":"VRM","valor":99},{"nombre":"Chipset","valor":47},{"nombre":"Sistema","valor":33}],)"
      R"("voltajes":[{"nombre":"Vcore","valor":1.31}],"ventiladores":[{"nombre":"CPU","valor":0},{"nombre":"Bomba","valor":2100.6}]}})"));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->ram_temp, 44);
  EXPECT_EQ(v->placa_vrm, 51);
  EXPECT_EQ(v->placa_chipset, 47);
  EXPECT_EQ(v->placa_sistema, 33);
  EXPECT_EQ(v->cpu_vcore, 1.31);
  EXPECT_EQ(v->cpu_ventilador, 0);
  EXPECT_EQ(v->placa_bomba, 2100.6);
}

TEST(ValoresDelServicio, UnaRespuestaBloqueadaOSinValoresNoEsUnRegistro) {
  // A non-null "bloqueado" discards everything, even the valid temperature beside it.
  EXPECT_FALSE(valores_de(*leer_datos(R"({"bloqueado":"x","cpu":{"temp":50}})")));
  // Version, driver flag and brand describe the service and the processor; without a measured
  // value they do not make a record.
  EXPECT_FALSE(valores_de(*leer_datos(R"({"version":11,"pawnio":true,"cpu":{"marca":"AMD"}})")));
  // Clocks of 0 are dropped before the check for emptiness, so nothing remains here, while 1 MHz
  // in the next line is enough.
  EXPECT_FALSE(valores_de(*leer_datos(R"({"cpu":{"fclk":0,"nucleos":[{"mhz":0}]}})")));
  EXPECT_TRUE(valores_de(*leer_datos(R"({"cpu":{"nucleos":[{"mhz":1}]}})")));
}

TEST(ValoresDelServicio, SoloLlenanLoQueElNucleoDejoVacioSalvoElReloj) {
  Muestra m;
  m.cpu_temp = 65.25f;
  m.fuentes["cpu_temp"] = "Linux";
  // Set without an entry in fuentes, so the cpu_mhz source expected below can only come from the
  // merge.
  m.cpu_mhz = 4651;
  ValoresServicio v;
  v.cpu_temp = 70.25;
  v.cpu_ventilador = 0;  // a fan at rest is a reading from the service
  v.placa_bomba = 2100.6;
  v.cpu_mhz = 4550;
  v.cpu_ppt = 61.97;
  fusionar_servicio(m, v);
  // The kernel's temperature wins over the service's 70.25, and its source stays "Linux".
  EXPECT_EQ(m.cpu_temp, 65.25f);
  EXPECT_EQ(m.cpu_ventilador, 0u);
  // Sample fields for fans are whole numbers, and the merge rounds instead of truncating: 2100.6
  // becomes 2101.
  EXPECT_EQ(m.placa_bomba, 2101u);
  EXPECT_EQ(m.cpu_mhz, 4550u);
  EXPECT_EQ(m.cpu_ppt, 61.97f);
  // The program is listed once although four fields came from it.
  EXPECT_EQ(m.programas, (std::vector<std::string>{"ryzen_smu"}));
  const std::map<std::string, std::string> fuentes = {{"cpu_mhz", "ryzen_smu"},
                                                      {"cpu_ppt", "ryzen_smu"},
                                                      {"cpu_temp", "Linux"},
                                                      {"cpu_ventilador", "ryzen_smu"},
                                                      {"placa_bomba", "ryzen_smu"}};
  EXPECT_EQ(m.fuentes, fuentes);
}

// Gives each test its own machine, whose run directory holds the service's socket, and an empty
// cache. The machine is a member, so it exists before SetUp and outlasts TearDown; a
// ServicioPrueba local to a test body is gone before either cleanup.
class ServicioSensores : public ::testing::Test {
 protected:
  void SetUp() override { olvidar_lectura_servicio(); }
  void TearDown() override { olvidar_lectura_servicio(); }
  prueba::Maquina maquina;
};

TEST_F(ServicioSensores, PideLeerYTerminaSuPeticion) {
  ServicioPrueba s(ruta_socket_sensores(), std::string(respuesta_ryzen));
  const auto d = leer_servicio_sensores();
  ASSERT_TRUE(d && d->cpu);
  EXPECT_EQ(d->version, 11u);
  EXPECT_EQ(d->cpu->ram->mts, 6000u);
  // The request is the bare word, with no newline after it.
  EXPECT_EQ(s.peticiones(), (std::vector<std::string>{"leer"}));
  EXPECT_EQ(ruta_socket_sensores(), maquina.run() / "corvalen-sensores.sock");
}

TEST_F(ServicioSensores, SinServicioNoHayLecturaEnseguida) {
  const auto antes = std::chrono::steady_clock::now();
  EXPECT_FALSE(leer_servicio_sensores());
  // A socket file that nobody listens on any more.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un d{};
  d.sun_family = AF_UNIX;
  std::strncpy(d.sun_path, ruta_socket_sensores().c_str(), sizeof d.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
  ::close(fd);
  // Closing the descriptor leaves the socket file in place, so this connection is refused, a
  // different failure from the missing file above.
  EXPECT_FALSE(leer_servicio_sensores());
  // Well under the 4 s limit, so neither failure can have waited for it.
  EXPECT_LT(std::chrono::steady_clock::now() - antes, 1s);
}

TEST_F(ServicioSensores, UnCierreSinRespuestaOUnaRespuestaRotaNoEsLectura) {
  // An immediate close, JSON cut short, and well-formed JSON that breaks a rule all end as no
  // reading.
  for (const char* r : {"", "{\"cpu\":", "{\"ram_temps\":null}"}) {
    ServicioPrueba s(ruta_socket_sensores(), r);
    EXPECT_FALSE(leer_servicio_sensores()) << r;
    EXPECT_EQ(s.intercambios(), 1) << r;
  }
}

TEST_F(ServicioSensores, UnServicioMudoSeAbandonaAlLimite) {
  ServicioPrueba s(ruta_socket_sensores(), "{}", ServicioPrueba::Modo::callar);
  const auto antes = std::chrono::steady_clock::now();
  // The limit is passed in here to keep the test short; leer_servicio_sensores uses its own.
  EXPECT_FALSE(leer_servicio_en(ruta_socket_sensores(), 200ms));
  const auto tardo = std::chrono::steady_clock::now() - antes;
  EXPECT_GE(tardo, 200ms);
  EXPECT_LT(tardo, 2s);
}

// A program started meanwhile (the HUD's, a game's) must not inherit the connection.
TEST_F(ServicioSensores, ElSocketNoPasaAProgramasHijos) {
  ServicioPrueba s(ruta_socket_sensores(), "{}", ServicioPrueba::Modo::callar);
  // The silent service holds this call open for up to 1 s, and the descriptors must be inspected
  // within that time.
  auto llamada = std::async(std::launch::async, [] { return leer_servicio_en(ruta_socket_sensores(), 1s); });
  // The count rises only once the request has been read, so from here on both ends of the
  // connection are open.
  while (s.intercambios() == 0)
    std::this_thread::sleep_for(1ms);
  int sockets = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // A descriptor may be closed by another thread between listing and reading it; the error code
    // turns that into an empty string, which is skipped, instead of an exception.
    if (!fs::read_symlink(e.path(), ec).string().starts_with("socket:"))
      continue;
    ++sockets;
    std::istringstream info(prueba::leer(fs::path("/proc/self/fdinfo") / e.path().filename()));
    std::string campo, banderas;
    // Reads word by word up to the "flags:" label, leaving the stream at its value.
    while (info >> campo && campo != "flags:") {
    }
    info >> banderas;
    // fdinfo prints the flags in octal, hence base 8 and an octal mask for the close-on-exec bit.
    EXPECT_NE(std::stoul(banderas, nullptr, 8) & 02000000, 0u) << e.path();
  }
  EXPECT_GE(sockets, 3);  // the client's, the stand-in's listening one and its accepted one
  EXPECT_FALSE(llamada.get());
}

// The real limit once, end to end: about 4 s and not much more.
TEST_F(ServicioSensores, UnServicioMudoSeAbandonaALos4Segundos) {
  ServicioPrueba s(ruta_socket_sensores(), "{}", ServicioPrueba::Modo::callar);
  const auto antes = std::chrono::steady_clock::now();
  EXPECT_FALSE(leer_servicio_sensores());
  const auto tardo = std::chrono::steady_clock::now() - antes;
  EXPECT_GE(tardo, 4s);
  EXPECT_LT(tardo, 6s);
}

TEST_F(ServicioSensores, UnaRespuestaDeMasDe4MiBSeCortaYNoSeLee) {
  const std::string relleno = R"({"diagnostico":")";
  std::string r = relleno + std::string(tamano_maximo_datos - relleno.size() - 2, 'a') + "\"}";
  {
    // The inner scope stops this service and frees the path before the second one binds to it.
    ServicioPrueba s(ruta_socket_sensores(), r);
    EXPECT_TRUE(leer_servicio_sensores());
  }
  r.insert(relleno.size(), "a");
  ServicioPrueba s(ruta_socket_sensores(), r);
  EXPECT_FALSE(leer_servicio_sensores());
}

TEST_F(ServicioSensores, DosLecturasA05SHacenUnSoloIntercambio) {
  reloj::RelojFalso reloj;
  ServicioPrueba s(ruta_socket_sensores(), std::string(respuesta_ryzen));
  EXPECT_TRUE(leer_servicio_cacheado());
  reloj.avanzar(500ms);
  EXPECT_TRUE(leer_servicio_cacheado());
  EXPECT_EQ(s.intercambios(), 1);
  // Only 0.4 s after the previous call, yet a new exchange follows: age counts from the exchange,
  // and reusing a reading does not renew it.
  reloj.avanzar(400ms);  // 0.9 s after the exchange
  EXPECT_TRUE(leer_servicio_cacheado());
  EXPECT_EQ(s.intercambios(), 2);
}

TEST_F(ServicioSensores, UnFalloTambienSeReutiliza) {
  reloj::RelojFalso reloj;
  // No service is listening yet, so the failure itself is what gets cached.
  EXPECT_FALSE(leer_servicio_cacheado());
  ServicioPrueba s(ruta_socket_sensores(), "{}");
  reloj.avanzar(899ms);
  EXPECT_FALSE(leer_servicio_cacheado());
  EXPECT_EQ(s.intercambios(), 0);
  // At exactly 900 ms the failure expires; at 899 ms it still hid the service that had started
  // meanwhile.
  reloj.avanzar(1ms);
  EXPECT_TRUE(leer_servicio_cacheado());
  EXPECT_EQ(s.intercambios(), 1);
}

TEST_F(ServicioSensores, OlvidarLaLecturaPreguntaOtraVez) {
  reloj::RelojFalso reloj;
  ServicioPrueba s(ruta_socket_sensores(), "{}");
  EXPECT_TRUE(leer_servicio_cacheado());
  // The fake clock has not moved, so only this call can explain the second exchange.
  olvidar_lectura_servicio();
  EXPECT_TRUE(leer_servicio_cacheado());
  EXPECT_EQ(s.intercambios(), 2);
}

TEST_F(ServicioSensores, LlamadasALaVezEsperanUnIntercambioYLoComparten) {
  // With the clock held still the reading cannot expire, so one exchange is expected whether the
  // calls overlap or some arrive after it has finished.
  reloj::RelojFalso reloj;
  ServicioPrueba s(ruta_socket_sensores(), std::string(respuesta_ryzen));
  std::vector<std::future<bool>> llamadas;
  // launch::async makes each call run on its own thread; a deferred one would run only at get(),
  // one after another.
  for (int i = 0; i < 8; ++i)
    llamadas.push_back(std::async(std::launch::async, [] { return leer_servicio_cacheado().has_value(); }));
  for (auto& f : llamadas)
    EXPECT_TRUE(f.get());
  EXPECT_EQ(s.intercambios(), 1);
}

// The AMD desktop's kernel files give the processor's temperature; the service adds what they lack.
TEST(ServicioEnLaLectura, LlenaLoQueFaltaYNuncaReemplazaAlNucleo) {
  // These tests do not use the fixture, so they clear the cache themselves, here and right after
  // the reading, before a failing check could matter to later tests.
  olvidar_lectura_servicio();
  reloj::RelojFalso reloj;
  prueba::Maquina m("escritorio-amd");
  ServicioPrueba s(ruta_socket_sensores(), std::string(respuesta_ryzen));
  auto sensores = detectar_sensores();
  const auto muestra = leer_sensores_linux(sensores);
  olvidar_lectura_servicio();
  EXPECT_EQ(muestra.cpu_temp, 65.25f);
  EXPECT_EQ(muestra.cpu_mhz, 4550u);
  EXPECT_EQ(muestra.cpu_vcore, 1.1f);
  EXPECT_EQ(muestra.placa_vrm, 44.f);
  EXPECT_EQ(muestra.cpu_soc_v, 1.2f);
  EXPECT_EQ(muestra.cpu_fclk, 2000u);
  EXPECT_EQ(muestra.cpu_tdc, 50.f);
  EXPECT_EQ(muestra.cpu_ppt, static_cast<float>(88.0 / 142 * 100));
  EXPECT_FALSE(muestra.cpu_edc);
  EXPECT_EQ(muestra.programas, (std::vector<std::string>{"ryzen_smu"}));
  // The memory temperature is the kernel's, since the service's list is empty; the clock is the
  // one value here that the service may take over from the kernel.
  const std::map<std::string, std::string> fuentes = {
      {"cpu_fclk", "ryzen_smu"},  {"cpu_mhz", "ryzen_smu"},       {"cpu_ppt", "ryzen_smu"},
      {"cpu_soc_v", "ryzen_smu"}, {"cpu_tdc", "ryzen_smu"},       {"cpu_temp", "Linux"},
      {"cpu_vcore", "ryzen_smu"}, {"gpu_consumo_w", "Linux"},     {"gpu_hotspot", "Linux"},
      {"gpu_mhz", "Linux"},       {"gpu_temp", "Linux"},          {"gpu_ventilador", "Linux"},
      {"gpu_vram_temp", "Linux"}, {"placa_vrm", "ryzen_smu"},     {"ram_temp", "Linux"}};
  EXPECT_EQ(muestra.fuentes, fuentes);
}

TEST(ServicioEnLaLectura, SinKernelLaTemperaturaEsLaDelServicio) {
  olvidar_lectura_servicio();
  reloj::RelojFalso reloj;
  // Built without a named machine, so no kernel file offers a processor temperature and the
  // service's hottest die, 70.25, fills the slot.
  prueba::Maquina m;
  ServicioPrueba s(ruta_socket_sensores(), std::string(respuesta_ryzen));
  auto sensores = detectar_sensores();
  const auto muestra = leer_sensores_linux(sensores);
  olvidar_lectura_servicio();
  EXPECT_EQ(muestra.cpu_temp, 70.25f);
  EXPECT_EQ(muestra.fuentes.at("cpu_temp"), "ryzen_smu");
}

}  // namespace
}  // namespace zidivur::sensores
