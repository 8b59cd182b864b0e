// What the lab run reads of the machine, on fake /sys trees, a fake busctl first on PATH and a stand-in of
// the local sensor web service on 127.0.0.1: the processor's topology and groups, the power supplies, the
// graphics card's readings, the power profile and the web service's rules.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../nucleo/servidor.h"
#include "../nucleo/temporal.h"
#include "bench/entorno/cpus.h"
#include "bench/entorno/entorno.h"
#include "bench/entorno/topologia.h"
#include "bench/grafica/amd.h"
#include "nucleo/reloj.h"

namespace zidivur::bench {
namespace {
namespace fs = std::filesystem;
using zidivur::prueba::CarpetaTemporal;
using zidivur::prueba::Variable;
using zidivur::prueba::escribir_creando;

class RaizSys : public testing::Test {
 protected:
  void poner(const std::string& ruta, std::string_view texto) const { escribir_creando(t / ("sys/" + ruta), texto); }
  void cpu(std::uint32_t n, const std::string& archivo, std::string_view texto) const {
    poner("devices/system/cpu/cpu" + std::to_string(n) + "/" + archivo, texto);
  }
  // An L3 cache entry of a CPU.
  void l3(std::uint32_t n, std::string_view compartida, std::string_view tamano) const {
    cpu(n, "cache/index3/level", "3");
    cpu(n, "cache/index3/shared_cpu_list", compartida);
    cpu(n, "cache/index3/size", tamano);
    cpu(n, "cache/index0/level", "1");
    cpu(n, "cache/index0/shared_cpu_list", std::to_string(n));
    cpu(n, "cache/index0/size", "32K");
  }
  CarpetaTemporal t;
  Variable raiz{"ZIDIVUR_RAIZ_SYS", (t / "sys").string()};
};

using TopologiaSys = RaizSys;

TEST_F(TopologiaSys, DosChipletsConSmt) {
  poner("devices/system/cpu/online", "0-7\n");
  for (std::uint32_t c = 0; c < 8; ++c) {
    const auto par = std::to_string(c % 4) + "," + std::to_string(c % 4 + 4);
    cpu(c, "topology/core_cpus_list", par);
    l3(c, c % 4 < 2 ? "0-1,4-5" : "2-3,6-7", "32768K");
  }
  const auto t = leer_topologia();
  ASSERT_EQ(t.nucleos.size(), 4u);
  EXPECT_EQ(t.nucleos[0], (NucleoFisico{0x11, 0, 0}));
  EXPECT_EQ(t.nucleos[3], (NucleoFisico{0x88, 0, 0}));
  EXPECT_EQ(t.dominios, (std::vector<DominioL3>{{0, 0x33, 32u << 20}, {0, 0xCC, 32u << 20}}));
  EXPECT_EQ(t.grupos, (std::vector<GrupoCpu>{ConjuntoCpu{0, 0x33}, ConjuntoCpu{0, 0xCC}}));
  EXPECT_EQ(mb_juego_cache(t.dominios), 16u);
}

TEST_F(TopologiaSys, HibridoDeUnSoloChiplet) {
  poner("devices/system/cpu/online", "0-7");
  poner("devices/cpu_core/cpus", "0-3");
  for (std::uint32_t c = 0; c < 8; ++c) {
    cpu(c, "topology/core_cpus_list", c < 4 ? (c < 2 ? "0-1" : "2-3") : std::to_string(c));
    l3(c, "0-7", "24576K");
  }
  const auto t = leer_topologia();
  ASSERT_EQ(t.nucleos.size(), 6u);
  std::vector<int> clases;
  for (const auto& n : t.nucleos)
    clases.push_back(n.clase);
  EXPECT_EQ(clases, (std::vector<int>{1, 1, 0, 0, 0, 0}));
  // The single-thread tests run on the performance cores only.
  EXPECT_EQ(t.grupos, (std::vector<GrupoCpu>{ConjuntoCpu{0, 0x0F}}));
  EXPECT_EQ(mb_juego_cache(t.dominios), 12u);
}

TEST_F(TopologiaSys, CapacidadesSinListaDeNucleosDeRendimiento) {
  poner("devices/system/cpu/online", "0-3");
  for (std::uint32_t c = 0; c < 4; ++c)
    cpu(c, "cpu_capacity", c < 2 ? "1024\n" : "446");
  const auto t = leer_topologia();
  ASSERT_EQ(t.nucleos.size(), 4u);  // no thread lists: every CPU a core of its own
  EXPECT_EQ(t.nucleos[0].clase, 1);
  EXPECT_EQ(t.nucleos[3].clase, 0);
  EXPECT_TRUE(t.dominios.empty());
  EXPECT_EQ(t.grupos, (std::vector<GrupoCpu>{ConjuntoCpu{0, 0x3}}));
  EXPECT_EQ(mb_juego_cache(t.dominios), 8u);
}

TEST_F(TopologiaSys, CpusDesdeLa64YNadaLegible) {
  {
    const auto t = leer_topologia();  // nothing at all under the root
    EXPECT_TRUE(t.nucleos.empty());
    EXPECT_EQ(t.grupos, (std::vector<GrupoCpu>{std::nullopt}));
  }
  poner("devices/system/cpu/online", "64-65");
  for (std::uint32_t c = 64; c < 66; ++c) {
    cpu(c, "topology/thread_siblings_list", "64-65");
    l3(c, "64-65", "1M");
  }
  const auto t = leer_topologia();
  EXPECT_EQ(t.nucleos, (std::vector<NucleoFisico>{{0x3, 1, 0}}));
  EXPECT_EQ(t.dominios, (std::vector<DominioL3>{{1, 0x3, 1u << 20}}));
  EXPECT_EQ(t.grupos, (std::vector<GrupoCpu>{std::nullopt}));  // one domain, one class: the system places it
  EXPECT_EQ(mb_juego_cache(t.dominios), 1u);
  EXPECT_EQ(primera_cpu({1, 0x6}), (ConjuntoCpu{1, 0x2}));
  EXPECT_EQ(primera_cpu({1, 0}), std::nullopt);
}

TEST(TopologiaPura, TamanosYCache) {
  const std::pair<const char*, std::uint32_t> tamanos[] = {
      {"32768K", 32u << 20}, {"1M", 1u << 20}, {"512", 512}, {"4096M", 0}, {"K", 0}, {"12x", 0}, {"4194303K", 4294966272u}};
  for (const auto& [t, n] : tamanos)
    EXPECT_EQ(tamano_cache(t), n) << t;
  const std::pair<std::uint32_t, std::uint32_t> cache[] = {{0, 8}, {1u << 20, 1}, {3u << 20, 1}, {95u << 20, 47},
                                                           {96u << 20, 48}, {256u << 20, 48}};
  for (const auto& [tamano, mb] : cache)
    EXPECT_EQ(mb_juego_cache({{0, 1, tamano}}), mb) << tamano;
}

// The processor quota of the control group, from a fake /proc/self/cgroup and /sys/fs/cgroup.
class Cuota : public RaizSys {
 protected:
  void grupo(std::string_view lineas) const { escribir_creando(t / "proc/self/cgroup", lineas); }
  Variable proc{"ZIDIVUR_RAIZ_PROC", (t / "proc").string()};
};

TEST_F(Cuota, ElParalelismoSeCortaPorLaCuota) {
  const auto p = cpus_afinidad();
  ASSERT_GT(p, 0u);
  struct Caso {
    const char* que;
    std::string cgroup;
    std::vector<std::pair<std::string, std::string>> archivos;
    std::uint32_t cuota;  // 0: none
  };
  const Caso casos[] = {
      {"no control group file", "", {}, 0},
      {"v2, the quota one level up", "0::/user.slice/app.scope\n",
       {{"fs/cgroup/user.slice/cpu.max", "150000 100000"}, {"fs/cgroup/user.slice/app.scope/cpu.max", "max 100000"}}, 1},
      {"v2, the smallest of the path", "0::/a/b\n",
       {{"fs/cgroup/a/cpu.max", "200000 100000"}, {"fs/cgroup/a/b/cpu.max", "400000 100000"}}, 2},
      {"v2 without a quota", "0::/a\n", {{"fs/cgroup/a/cpu.max", "max 100000"}}, 0},
      {"v1", "4:cpu,cpuacct:/grupo\n",
       {{"fs/cgroup/cpu,cpuacct/grupo/cpu.cfs_quota_us", "300000"}, {"fs/cgroup/cpu,cpuacct/grupo/cpu.cfs_period_us", "100000"}},
       3},
      {"v1 without a quota", "4:cpu,cpuacct:/grupo\n",
       {{"fs/cgroup/cpu,cpuacct/grupo/cpu.cfs_quota_us", "-1"}, {"fs/cgroup/cpu,cpuacct/grupo/cpu.cfs_period_us", "100000"}},
       0},
      {"a path that climbs out", "0::/../../etc\n", {{"fs/cgroup/cpu.max", "100000 100000"}}, 0},
  };
  for (const auto& c : casos) {
    fs::remove_all(t / "proc");
    fs::remove_all(t / "sys");
    if (!c.cgroup.empty())
      grupo(c.cgroup);
    for (const auto& [ruta, texto] : c.archivos)
      poner(ruta, texto);
    const auto esperado = c.cuota == 0 ? p : std::min(p, c.cuota);
    EXPECT_EQ(paralelismo_disponible(), esperado) << c.que;
  }
}

// One process's line of the process table: its name may hold blanks and parentheses.
TEST_F(Cuota, LaTablaDeProcesos) {
  escribir_creando(t / "proc/stat", "cpu  100 0 50 800 50 0 0 0 0 0\ncpu0 50 0 25 400 25 0 0 0 0 0\ncpu1 50 0 25 400 25 0 0 0 0 0\n");
  const std::string resto = " S 1 1 1 0 -1 4194560 100 0 0 0 70 30 0 0 20 0 1 0 5555 1000 10 0 0";
  escribir_creando(t / "proc/321/stat", "321 (mi (juego) x.exe)" + resto);
  escribir_creando(t / "proc/9/stat", "9 (corto) S 1 1");  // cut short: left out
  escribir_creando(t / "proc/self/stat", "1 (yo)" + resto);  // not a number: not a process entry
  const auto m = leer_procesos();
  EXPECT_EQ(m.procesadores, 2u);
  EXPECT_EQ(m.total, 1000u);
  ASSERT_EQ(m.procesos.size(), 1u);
  EXPECT_EQ(m.procesos[0].pid, 321);
  EXPECT_EQ(m.procesos[0].nombre, "mi (juego) x.exe");
  EXPECT_EQ(m.procesos[0].ticks, 100u);
  EXPECT_EQ(m.procesos[0].inicio, 5555u);
}

using Enchufe = RaizSys;

TEST_F(Enchufe, LaBateriaDeLaMaquinaSinCorriente) {
  struct Fuente {
    std::string nombre, tipo, alcance, online, present;
  };
  struct Caso {
    std::vector<Fuente> fuentes;
    bool sin_enchufe;
  };
  const Caso casos[] = {
      {{}, false},
      {{{"BAT0", "Battery", "", "", "1"}, {"AC", "Mains", "", "0", ""}}, true},
      {{{"BAT0", "Battery", "", "", "1"}, {"AC", "Mains", "", "1", ""}}, false},
      {{{"BAT0", "Battery", "", "", "0"}, {"AC", "Mains", "", "0", ""}}, false},  // the slot is empty
      {{{"raton", "Battery", "Device", "", "1"}}, false},                       // a mouse's battery
      {{{"BAT1", "Battery", "", "", "1"}, {"ucsi", "USB", "", "1", ""}}, false},  // powered over USB-C
      {{{"BAT1", "Battery", "", "", "1"}, {"mando", "USB", "Device", "1", ""}}, true},
  };
  int i = 0;
  for (const auto& c : casos) {
    const auto base = "class/power_supply" + std::to_string(i++);
    fs::remove_all(t / "sys/class/power_supply");
    fs::create_directories(t / "sys/class/power_supply");
    for (const auto& f : c.fuentes) {
      const auto d = "class/power_supply/" + f.nombre + "/";
      poner(d + "type", f.tipo + "\n");
      if (!f.alcance.empty())
        poner(d + "scope", f.alcance);
      if (!f.online.empty())
        poner(d + "online", f.online);
      if (!f.present.empty())
        poner(d + "present", f.present);
    }
    EXPECT_EQ(sin_enchufe(), c.sin_enchufe) << base;
  }
}

using GraficaAmd = RaizSys;

TEST_F(GraficaAmd, LecturasDelControlador) {
  const auto dispositivo = t / "tarjeta";
  const auto hwmon = t / "tarjeta/hwmon/hwmon3";
  const auto poner_en = [](const fs::path& d, const char* n, std::string_view v) { escribir_creando(d / n, v); };
  poner_en(dispositivo, "vendor", "0x1002\n");
  poner_en(dispositivo, "current_link_speed", "16.0 GT/s PCIe\n");
  poner_en(dispositivo, "current_link_width", "16\n");
  for (const auto& [n, v] : std::vector<std::pair<const char*, const char*>>{
           {"temp1_label", "edge"}, {"temp1_input", "65000"}, {"temp2_label", "junction"}, {"temp2_input", "80500"},
           {"temp3_label", "mem"}, {"temp3_input", "70000"}, {"fan1_input", "1200"}, {"in0_label", "vddgfx"},
           {"in0_input", "1100"}, {"power1_input", "150000000"}, {"freq1_label", "sclk"},
           {"freq1_input", "2500000000"}, {"freq2_label", "mclk"}, {"freq2_input", "1000000000"}})
    poner_en(hwmon, n, v);
  const auto tarjeta = tarjeta_amd_de(dispositivo, hwmon);
  ASSERT_TRUE(tarjeta);
  const auto l = leer_sensores_amd_de(*tarjeta);
  ASSERT_TRUE(l);
  LecturaAmd esperado;
  esperado.temp_borde = 65.0f;
  esperado.ventilador = 1200u;
  esperado.temp_union = 80.5f;
  esperado.temp_memoria = 70.0f;
  esperado.vddgfx = 1.1f;
  esperado.vatios = 150.0f;
  esperado.mhz_nucleo = 2500.0f;
  esperado.mhz_memoria = 2000.0f;  // the effective clock
  esperado.enlace = EnlacePcie{4, 16};
  EXPECT_EQ(*l, esperado);

  // The average power when the driver has it; a stopped fan and a zero clock are not readings.
  poner_en(hwmon, "power1_average", "90000000");
  poner_en(hwmon, "fan1_input", "0");
  poner_en(hwmon, "freq1_input", "0");
  const auto m = leer_sensores_amd_de(*tarjeta);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->vatios, 90.0f);
  EXPECT_EQ(m->ventilador, std::nullopt);
  EXPECT_EQ(m->mhz_nucleo, std::nullopt);

  // Another maker's card is not read here; a card with nothing to read gives nothing.
  poner_en(t / "otra", "vendor", "0x10de");
  fs::create_directories(t / "otra/hwmon/hwmon0");
  EXPECT_EQ(tarjeta_amd_de(t / "otra", t / "otra/hwmon/hwmon0"), std::nullopt);
  EXPECT_EQ(tarjeta_amd_de(dispositivo, std::nullopt), std::nullopt);
  fs::create_directories(t / "vacia/hwmon/hwmon0");
  poner_en(t / "vacia", "vendor", "0x1002");
  EXPECT_EQ(leer_sensores_amd_de({t / "vacia", t / "vacia/hwmon/hwmon0"}), std::nullopt);

  const std::pair<const char*, std::optional<std::uint32_t>> generaciones[] = {
      {"2.5 GT/s PCIe", 1}, {"5.0 GT/s", 2}, {"8.0 GT/s PCIe", 3}, {"16.0 GT/s PCIe", 4}, {"32.0 GT/s PCIe", 5},
      {"64.0 GT/s PCIe", 6}, {"Unknown", std::nullopt}, {"", std::nullopt}};
  for (const auto& [texto, g] : generaciones)
    EXPECT_EQ(generacion_pcie(texto), g) << texto;
  EXPECT_EQ(solo_alfanumericos("AMD Radeon™ RX 7900 XTX (navi31)"), "AMDRadeonRX7900XTXnavi31");
}

// A busctl of our own first on PATH, answering as the script is told, and the firmware's profile beside it.
class PerfilEnergia : public RaizSys {
 protected:
  void busctl(std::string_view cuerpo) const {
    const auto p = t / "bin/busctl";
    escribir_creando(p, "#!/bin/sh\n" + std::string(cuerpo) + "\n");
    ::chmod(p.c_str(), 0755);
  }
  Variable path{"PATH", (t / "bin").string() + ":/usr/bin:/bin"};
};

TEST_F(PerfilEnergia, ServiciosYFirmware) {
  poner("firmware/acpi/platform_profile", "quiet\n");
  fs::create_directories(t / "bin");
  struct Caso {
    const char* guion;
    std::optional<std::string> perfil;
  };
  const Caso casos[] = {
      {R"(echo 's "performance"')", "performance"},
      // The older service's name answers when the newer one is not on the bus.
      {R"(case "$2" in net.hadess.*) echo 's "balanced"';; *) exit 1;; esac)", "balanced"},
      {"exit 1", "power-saver"},  // neither service: the firmware's word
  };
  for (const auto& c : casos) {
    busctl(c.guion);
    EXPECT_EQ(perfil_energia(), c.perfil) << c.guion;
  }
  // Without busctl at all, the firmware still knows.
  Variable sin_busctl{"PATH", (t / "nada").string()};
  EXPECT_EQ(perfil_energia(), "power-saver");
  fs::remove(t / "sys/firmware/acpi/platform_profile");
  EXPECT_EQ(perfil_energia(), std::nullopt);
}

// A node of the web service's tree nested `niveles` levels below the root, holding a sensor there.
std::string arbol_con_sensor(std::size_t niveles, std::string_view valor = "45,5 °C") {
  std::string s;
  for (std::size_t i = 0; i < niveles; ++i)
    s += R"({"Text":"n","Children":[)";
  s += R"({"SensorId":"/lpc/nct6798d/temperature/0","Type":"Temperature","Text":"CPU","Value":")" +
       std::string(valor) + R"("})";
  for (std::size_t i = 0; i < niveles; ++i)
    s += "]}";
  return s;
}

TEST(ArbolMonitor, SensoresYNiveles) {
  const std::pair<std::string, bool> casos[] = {
      {arbol_con_sensor(0), true},
      {arbol_con_sensor(3), true},
      {arbol_con_sensor(63), true},   // the 64th level is the last walked
      {arbol_con_sensor(64), false},
      {arbol_con_sensor(2, "°C"), false},  // a value that is not a number
      {R"({"Children":[{"SensorId":"/a","Value":"1"},{"SensorId":"/b","Type":"Load","RawValue":"3.5 %"}]})", true},
      {R"({"Children":[{"SensorId":"/b","Type":"Load","Value":"3","RawValue":"-"}]})", false},  // RawValue wins
      {R"({"Children":{"SensorId":"/b","Type":"Load","Value":"3"}})", false},
      {R"([])", false},
  };
  for (const auto& [texto, hay] : casos) {
    const auto v = json::parsear(texto);
    ASSERT_TRUE(v) << texto.substr(0, 80);
    EXPECT_EQ(hay_sensor_en(*v), hay) << texto.substr(0, 80);
  }
}

// The web service played by a real HTTP server on 127.0.0.1.
class MonitorLocal : public testing::Test {
 protected:
  void SetUp() override {
    olvidar_fallo_monitor();
    s.http.Get("/data.json", [this](const httplib::Request&, httplib::Response& res) {
      ++peticiones;
      if (lento) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        lento_acabado = true;
      }
      res.status = estado;
      res.set_content(cuerpo, "application/json");
    });
    s.arrancar();
    fijar_fuentes_entorno({.direccion_monitor = s.base() + "/data.json"});
  }
  void TearDown() override {
    fijar_fuentes_entorno({});
    olvidar_fallo_monitor();
  }
  zidivur::prueba::Servidor s;
  std::atomic<int> peticiones{0};
  std::atomic<bool> lento{false}, lento_acabado{false};
  int estado = 200;
  std::string cuerpo = arbol_con_sensor(2);
};

TEST_F(MonitorLocal, UnSensorCuentaYUnFalloEsperaQuinceSegundos) {
  reloj::RelojFalso r;
  EXPECT_TRUE(monitor_local_responde());
  EXPECT_TRUE(monitor_local_responde());  // a good answer is asked again each time
  EXPECT_EQ(peticiones.load(), 2);

  estado = 500;
  EXPECT_FALSE(monitor_local_responde());
  estado = 200;
  r.avanzar(std::chrono::milliseconds(14'999));
  EXPECT_FALSE(monitor_local_responde());  // not asked again yet
  EXPECT_EQ(peticiones.load(), 3);
  r.avanzar(std::chrono::milliseconds(1));
  EXPECT_TRUE(monitor_local_responde());
  EXPECT_EQ(peticiones.load(), 4);

  // An answer without a sensor is no failure: it is asked again at once.
  cuerpo = R"({"Children":[]})";
  EXPECT_FALSE(monitor_local_responde());
  cuerpo = arbol_con_sensor(1);
  EXPECT_TRUE(monitor_local_responde());
}

TEST_F(MonitorLocal, RespuestasQueNoSeLeen) {
  struct Caso {
    const char* que;
    std::string cuerpo;
  };
  const Caso casos[] = {
      {"not JSON", "<html>"},
      // Past the 1 MiB cap: cut, and a cut reply is not the service's.
      {"over 1 MiB", R"({"Text":")" + std::string(limite_respuesta_monitor, 'x') + R"(","Children":[)" +
                         arbol_con_sensor(0) + "]}"},
      // 100,000 levels: not parsed at all, and the program stays up.
      {"100,000 levels", std::string(100'000, '[') + std::string(100'000, ']')},
      {"100,000 objects", arbol_con_sensor(100'000)},
  };
  for (const auto& c : casos) {
    olvidar_fallo_monitor();
    cuerpo = c.cuerpo;
    EXPECT_FALSE(monitor_local_responde()) << c.que;
  }
}

TEST_F(MonitorLocal, UnaRespuestaLentaSeDeja) {
  lento = true;
  EXPECT_FALSE(monitor_local_responde());
  // Left before the reply came: the query ended at its 0.4 s, not at the service's pace.
  EXPECT_FALSE(lento_acabado.load());
  lento = false;
  // A slow reply counts as a failure: the next query waits.
  EXPECT_FALSE(monitor_local_responde());
}

}  // namespace
}  // namespace zidivur::bench
