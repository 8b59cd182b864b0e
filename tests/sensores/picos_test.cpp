#include <gtest/gtest.h>

#include "maquina.h"
#include "nucleo/reloj.h"
#include "sensores/linux/sensores_linux.h"

namespace zidivur::sensores {
namespace {

using namespace std::chrono_literals;

struct Sesion {
  ControlPicos control{std::make_shared<std::atomic<bool>>(true), std::make_shared<Protegido<PicosPartida>>()};
  PicosPartida picos() {
    return *control.picos->con([](PicosPartida& p) { return p; });
  }
};

// The thread's clock is the fake one: each second of the session is one call of al_dormir, where the
// machine changes as the test says, and the session ends when the test clears the flag.
TEST(PicosPartida, LasTemperaturasCuentanCada15SDesdeElSegundo20) {
  reloj::RelojFalso reloj;
  prueba::Maquina m("escritorio-amd");
  Sesion s;
  int segundo = 0;
  const std::map<int, std::pair<const char*, const char*>> cambios = {
      // second → (cpu millidegrees, memory module millidegrees), changed while the thread sleeps into it
      {20, {"70000", "41000"}},
      {35, {"130000", "38000"}},  // a processor at 130 °C is a fault
      {50, {"72000", "45000"}},
      {51, {"99000", "99000"}},  // no pass at second 51
  };
  reloj.al_dormir = [&](reloj::Duracion) {
    ++segundo;
    if (const auto it = cambios.find(segundo); it != cambios.end()) {
      m.escribir("sys/class/hwmon/hwmon1/temp1_input", it->second.first);
      m.escribir("sys/class/hwmon/hwmon2/temp1_input", it->second.second);
      m.escribir("sys/class/hwmon/hwmon3/temp1_input", "0");
    }
    if (segundo == 52)
      s.control.sigue->store(false);
  };
  vigilar_picos_partida(s.control);
  EXPECT_EQ(segundo, 52);
  const auto p = s.picos();
  EXPECT_EQ(p.cpu_temp_max, 72.f);
  EXPECT_EQ(p.gpu_temp_max, 52.f);
  EXPECT_EQ(p.ram_temp_max, 45.f);
  EXPECT_EQ(p.ram_temp_min, 38.f);
}

TEST(PicosPartida, LaMemoriaSeMideEnElSegundo20YLuegoCada60) {
  reloj::RelojFalso reloj;
  prueba::Maquina m("escritorio-amd");
  m.escribir("proc/sys/vm/overcommit_memory", "2\n");
  Sesion s;
  int segundo = 0;
  std::vector<std::uint32_t> ram_vista;
  reloj.al_dormir = [&](reloj::Duracion) {
    ++segundo;
    if (segundo == 21)  // after the first pass: more memory in use, seen only at second 80
      m.escribir("proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 100 kB\nCommitLimit: 1000 kB\nCommitted_AS: 990 kB\n");
    if (segundo == 79 || segundo == 81)
      ram_vista.push_back(s.picos().ram_max_pct);
    if (segundo == 81)
      s.control.sigue->store(false);
  };
  vigilar_picos_partida(s.control);
  ASSERT_EQ(ram_vista.size(), 2u);
  EXPECT_EQ(ram_vista[0], 50u);  // 8,192,000 of 16,384,000 kB since second 20
  EXPECT_EQ(ram_vista[1], 90u);
  const auto p = s.picos();
  EXPECT_EQ(p.virtual_max_pct, 99u);  // 12,435,453 of 16,580,604 kB is 75 %, then 99 %
  EXPECT_EQ(p.vram_max_gb, 2.f);
}

TEST(PicosPartida, SinContabilidadEstrictaNoHayPorcentajeVirtual) {
  reloj::RelojFalso reloj;
  prueba::Maquina m("escritorio-amd");
  m.escribir("proc/sys/vm/overcommit_memory", "0\n");
  Sesion s;
  int segundo = 0;
  reloj.al_dormir = [&](reloj::Duracion) {
    if (++segundo == 21)
      s.control.sigue->store(false);
  };
  vigilar_picos_partida(s.control);
  EXPECT_EQ(s.picos().virtual_max_pct, 0u);
  EXPECT_EQ(s.picos().ram_max_pct, 50u);
}

TEST(PicosPartida, UnaBanderaYaApagadaNoDuermeNiMide) {
  reloj::RelojFalso reloj;
  prueba::Maquina m("escritorio-amd");
  Sesion s;
  s.control.sigue->store(false);
  vigilar_picos_partida(s.control);
  EXPECT_EQ(reloj.dormido(), reloj::Duracion{0});
  EXPECT_EQ(s.picos().ram_max_pct, 0u);
}

}  // namespace
}  // namespace zidivur::sensores
