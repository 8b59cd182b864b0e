// The peaks of a game session: temperatures and memory, sampled slowly beside the frame-time service.
#include <algorithm>
#include <cmath>

#include "nucleo/raices.h"
#include "sensores/linux/sensores_linux.h"

namespace zidivur::sensores {
namespace {

using namespace std::chrono_literals;

std::uint32_t por_ciento(double parte, double todo) {
  return static_cast<std::uint32_t>(std::clamp(std::round(parte / todo * 100), 0.0, 100.0));
}

// A temperature counts only inside what a sensor can really read; anything else is a fault, counted as 0.
float contada(std::optional<float> t) {
  // A NaN fails both comparisons and gives 0 as well, which can never raise a maximum.
  return t && *t >= 5 && *t <= 125 ? *t : 0;
}

void pasada_de_temperaturas(SensoresLinux& sensores, Protegido<PicosPartida>& picos) {
  // The sensors are read before entering `con`, so the slow file work stays outside the access to
  // the shared peaks.
  const auto m = leer_sensores_linux(sensores);
  const float cpu = contada(m.cpu_temp), gpu = contada(m.gpu_temp), ram = contada(m.ram_temp);
  (void)picos.con([&](PicosPartida& p) {
    p.cpu_temp_max = std::max(p.cpu_temp_max, cpu);
    p.gpu_temp_max = std::max(p.gpu_temp_max, gpu);
    if (ram > 0) {
      p.ram_temp_max = std::max(p.ram_temp_max, ram);
      // A minimum of 0 means none yet. Readings of 42, 40 and 45 leave 40; a failed one, counted
      // as 0, is kept out by the test above, or it would reset the minimum.
      p.ram_temp_min = p.ram_temp_min == 0 ? ram : std::min(p.ram_temp_min, ram);
    }
  });
}

void pasada_de_memoria(Protegido<PicosPartida>& picos) {
  const auto meminfo = leer_meminfo();
  const auto valor = [&meminfo](const char* clave) -> std::optional<double> {
    const auto it = meminfo.find(clave);
    return it == meminfo.end() ? std::nullopt : std::optional<double>(static_cast<double>(it->second));
  };
  std::uint32_t ram = 0;
  // With 16000000 kB in all and 4000000 available the result is 75. The values are doubles, so a
  // difference below zero is held at 0 instead of wrapping.
  if (const auto total = valor("MemTotal"), libre = valor("MemAvailable"); total && libre && *total != 0)
    ram = por_ciento(std::max(*total - *libre, 0.0), *total);
  float vram = 0;
  if (const auto gpu = detectar_gpu_sysfs().dispositivo)
    if (const auto b = leer_archivo_numero(*gpu / "mem_info_vram_used"))
      vram = static_cast<float>(std::round(*b / (1024.0 * 1024.0 * 1024.0) * 10) / 10);
  // Committed memory means something against its limit only with strict accounting ("2").
  std::uint32_t virtual_pct = 0;
  const auto modo = leer_archivo_texto(raices::proc() / "sys" / "vm" / "overcommit_memory");
  if (const auto usada = valor("Committed_AS"), limite = valor("CommitLimit");
      modo && modo->starts_with('2') && usada && limite && *limite != 0)
    virtual_pct = por_ciento(*usada, *limite);
  (void)picos.con([&](PicosPartida& p) {
    p.ram_max_pct = std::max(p.ram_max_pct, ram);
    p.virtual_max_pct = std::max(p.virtual_max_pct, virtual_pct);
    p.vram_max_gb = std::max(p.vram_max_gb, vram);
  });
}

}  // namespace

// Blocks its thread until `sigue` turns false. The flag is looked at once per turn, so stopping
// can take the one-second sleep plus any pass under way.
void vigilar_picos_partida(ControlPicos control) {
  std::optional<SensoresLinux> sensores;
  std::uint64_t segundo = 0;
  int hasta_memoria = 20;
  while (control.sigue->load()) {
    reloj::dormir(1s);
    ++segundo;
    // Temperatures are taken at turns 20, 35, 50 and so on; the first condition leaves out turn 5.
    // Turns are counted, not clock time, so long passes shift the schedule.
    if (segundo >= 20 && segundo % 15 == 5) {
      // Detection waits for the first temperature pass and its result is reused; a shorter session
      // never pays for it.
      if (!sensores)
        sensores = detectar_sensores();
      pasada_de_temperaturas(*sensores, *control.picos);
    }
    // Memory is sampled at turn 20 and then every 60 turns: 80, 140.
    if (--hasta_memoria > 0)
      continue;
    pasada_de_memoria(*control.picos);
    hasta_memoria = 60;
  }
}

}  // namespace zidivur::sensores
