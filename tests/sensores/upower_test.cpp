// The batteries of wireless devices, read from python-dbusmock's UPower on a bus of the test's own.
#include <sys/socket.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "nucleo/reloj.h"
#include "refresco.h"
#include "sensores/baterias.h"
#include "sensores/baterias_internas.h"
#include "upower_simulado.h"

namespace zidivur::sensores {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace prueba;

// A refresh that waited for this long would stop the test for good: answering at all shows it did not wait.
constexpr auto sin_limite = std::chrono::milliseconds(std::chrono::hours(1));

class Upower : public ::testing::Test {
 protected:
  BusPrivado bus;
  Variable direccion{"DBUS_SYSTEM_BUS_ADDRESS", bus.direccion()};
};

// The devices of the listing test, in UPower's order.
void anadir_dispositivos(UPowerSimulado& upower) {
  upower.anadir("raton", {tipo(5), alimenta(false), presente(true), modelo("  G502 LIGHTSPEED "), serie("1A2B"),
                          porcentaje(99.5), estado(2)});
  upower.anadir("cascos", {tipo(17), alimenta(false), presente(true), modelo("Arctis Nova 7"), porcentaje(100.4),
                           estado(1)});
  upower.anadir("mando", {tipo(12), alimenta(false), presente(true), modelo("DualSense Wireless Controller"),
                          porcentaje(64), estado(5)});
  // Without Percentage: the failed read's −1, no level.
  upower.anadir("teclado", {tipo(6), alimenta(false), presente(true), modelo(""), serie("X9")});
  upower.anadir("auriculares", {tipo(28), alimenta(false), modelo("WH-1000XM4"), porcentaje(-1), estado(2)});
  // The same model and serial again: the first one stays.
  upower.anadir("raton_otra_vez", {tipo(5), alimenta(false), modelo("G502 LIGHTSPEED"), serie("1a2b"),
                                   porcentaje(10)});
  // Never peripherals: the laptop's battery, the mains (its kind cannot be read), an absent device and one
  // without PowerSupply (read as powering the system).
  upower.anadir("BAT0", {tipo(2), alimenta(true), presente(true), modelo("5B10W13930"), porcentaje(87)});
  upower.anadir("line_power_AC", {alimenta(true), modelo("AC")});
  upower.anadir("apagado", {tipo(5), alimenta(false), presente(false), modelo("Viper"), porcentaje(50)});
  upower.anadir("sin_alimenta", {tipo(5), modelo("Basilisk"), porcentaje(50)});
}

TEST_F(Upower, LaPrimeraListaEstaVaciaYLaSiguienteTraeLosDispositivos) {
  UPowerSimulado upower(bus);
  anadir_dispositivos(upower);
  cache_upower().olvidar();
  EXPECT_TRUE(listar_baterias().empty());
  cache_upower().esperar_refresco();
  json::Valor lista = listar_baterias();
  EXPECT_EQ(json::compacto(lista),
            R"([{"id":"upower:g502 lightspeed 1a2b","tipo":"raton","nombre":"G502 LIGHTSPEED","nivel":100,)"
            R"("cargando":false,"micro":null,"aviso":null},)"
            R"({"id":"upower:arctis nova 7","tipo":"cascos","nombre":"Arctis Nova 7","nivel":null,"cargando":true,)"
            R"("micro":null,"aviso":null},)"
            R"({"id":"upower:dualsense wireless controller","tipo":"mando","nombre":"DualSense Wireless Controller",)"
            R"("nivel":64,"cargando":true,"micro":null,"aviso":null},)"
            R"({"id":"upower:? x9","tipo":"teclado","nombre":"?","nivel":null,"cargando":false,"micro":null,)"
            R"("aviso":null},)"
            R"({"id":"upower:wh-1000xm4","tipo":"cascos","nombre":"WH-1000XM4","nivel":null,"cargando":false,)"
            R"("micro":null,"aviso":null}])");
  cache_upower().olvidar();
}

TEST_F(Upower, UnosCascosApagadosSiguen180SegundosConSuUltimoNivel) {
  UPowerSimulado upower(bus);
  upower.anadir("cascos", {tipo(17), alimenta(false), modelo("Arctis Nova 7"), porcentaje(40), estado(2)});
  upower.anadir("mando", {tipo(12), alimenta(false), modelo("DualSense"), porcentaje(70), estado(2)});
  reloj::RelojFalso reloj;
  CacheBaterias cache(30s, 180s, [] { return baterias_upower(plazo_upower); });
  const auto refrescada = [&] { return niveles(tras_refresco(cache)); };
  using V = std::vector<std::string>;
  EXPECT_EQ(refrescada(), (V{"Arctis Nova 7 40", "DualSense 70"}));
  upower.quitar("cascos");
  reloj.avanzar(150s);
  EXPECT_EQ(refrescada(), (V{"DualSense 70", "Arctis Nova 7 40"}));
  reloj.avanzar(30s);
  EXPECT_EQ(refrescada(), (V{"DualSense 70"}));
}

TEST_F(Upower, SinBusNiUpowerLaListaQuedaVaciaEnseguida) {
  {
    // The bus runs but nobody owns UPower's name.
    EXPECT_TRUE(baterias_upower(sin_limite).empty());
  }
  CarpetaTemporal t;
  Variable nada("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (t / "no-hay-bus").string());
  EXPECT_TRUE(baterias_upower(sin_limite).empty());
  reloj::RelojFalso reloj;
  CacheBaterias cache(30s, 180s, [] { return baterias_upower(sin_limite); });
  EXPECT_TRUE(cache.leer().empty());
  cache.esperar_refresco();
  EXPECT_TRUE(cache.leer().empty());
}

// A socket where something listens and never says a word: the connection's own greeting would wait for ever.
TEST_F(Upower, UnBusQueNoContestaSeDejaAlAgotarseElPlazo) {
  CarpetaTemporal t;
  const auto ruta = (t / "mudo").string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un dir{};
  dir.sun_family = AF_UNIX;
  std::strncpy(dir.sun_path, ruta.c_str(), sizeof(dir.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&dir), sizeof(dir)), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  Variable mudo("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + ruta);
  EXPECT_TRUE(baterias_upower(200ms).empty());
  ::close(fd);
}

TEST_F(Upower, UnUpowerQueNuncaRespondeNoRetrasaNingunaLista) {
  CarpetaTemporal t;
  const auto marca = t / "enumerando";
  reloj::RelojFalso reloj;
  CacheBaterias cache(30s, 180s, [] { return baterias_upower(1s); });
  {
    UPowerSimulado colgado(bus);
    colgado.anadir("mando", {tipo(12), alimenta(false), modelo("DualSense"), porcentaje(70)});
    colgado.no_responder_nunca(marca);
    EXPECT_TRUE(cache.leer().empty());
    for (int i = 0; i < 3000 && !fs::exists(marca); ++i)
      std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(marca));
    // The refresh waits inside UPower; every listing answers meanwhile, and none starts a second refresh.
    reloj.avanzar(60s);
    for (int i = 0; i < 100; ++i)
      EXPECT_TRUE(cache.leer().empty());
    // The call's time-out ends that refresh.
    cache.esperar_refresco();
  }
  // Once UPower answers again, the next due refresh finds its devices.
  UPowerSimulado upower(bus);
  upower.anadir("mando", {tipo(12), alimenta(false), modelo("DualSense"), porcentaje(70)});
  reloj.avanzar(30s);
  const auto lista = tras_refresco(cache);
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].nivel, 70);
}

}  // namespace
}  // namespace zidivur::sensores
