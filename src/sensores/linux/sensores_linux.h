// The machine's live sensors as the Linux kernel shows them: processor load, clock, temperature and power,
// memory modules' temperatures, the board's monitoring chip, the graphics card and the memory in use.
// Detection finds the sources once per caller; each reading reads their files again and keeps the counters
// that rates are made from.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/protegido.h"
#include "nucleo/reloj.h"
#include "sensores/linux/archivos.h"
#include "sensores/muestra.h"
#include "fps/estado/estado.h"

namespace zidivur::sensores {

// One metric's files in the order they are tried: the first that reads as a number gives the value.
class Sonda {
 public:
  void anadir(std::filesystem::path ruta);
  std::optional<double> valor();
  bool vacia() const { return archivos_.empty(); }
  // The files in their order (tests and the inventory's diagnosis).
  std::vector<std::filesystem::path> rutas() const;

 private:
  std::vector<ArchivoSensor> archivos_;
};

struct SondasGpu {
  Sonda uso, vram_usada, vram_total;                                    // the card's own files
  Sonda temp, hotspot, vram_temp, mhz, mem_mhz, ventilador, potencia, tope;  // its hwmon folder
};

struct SondasPlaca {
  Sonda ventilador_cpu, bomba, vcore, sistema, vrm, chipset;
};

// The powercap zone of the processor package and the last reading of its energy counter.
struct Energia {
  std::filesystem::path zona;
  ArchivoSensor contador;
  double ultima = 0;  // µJ
  reloj::Monotono momento{};
  double rango = 0;  // µJ the counter counts before it starts again from 0; 0 when unknown
};

// The sources of one sampling loop. Owned by its caller and changed by every reading.
struct SensoresLinux {
  std::optional<TiemposCpu> stat;  // the previous /proc/stat reading
  ArchivoSensor proc_stat, meminfo;
  std::vector<ArchivoSensor> frecuencias;  // every processor's cpufreq/scaling_cur_freq, kHz
  std::vector<std::filesystem::path> carpetas_ram;
  std::vector<Sonda> ram;
  std::optional<Energia> energia;
  std::optional<std::filesystem::path> gpu, gpu_hwmon;
  SondasGpu sondas_gpu;
  std::optional<std::filesystem::path> cpu_hwmon;
  Sonda cpu_temp;
  std::optional<std::filesystem::path> placa;
  SondasPlaca sondas_placa;
};

// The graphics card read for the sample: the device folder of the card with the most video memory (at equal
// memory, one not AMD's; then the later one) and the first of its hwmon folders, by path.
struct TarjetaGpu {
  std::optional<std::filesystem::path> dispositivo, hwmon;
};
TarjetaGpu detectar_gpu_sysfs();

// Caller's thread; reads a few dozen small files. Never fails: a source that is not found stays absent.
SensoresLinux detectar_sensores();
// Whether detection found any source of its own: a hardware-monitor folder (processor, memory modules, board),
// the processor's power counter or the graphics card. The processor-load and clock files every machine has
// do not count.
bool hay_fuentes(const SensoresLinux& s);

// The board's monitoring chip, read once: its processor fan and pump (rpm), core voltage (V) and system, VRM
// and chipset temperatures (°C), each absent when it cannot be read. Nothing when no known chip is found.
struct LecturaPlaca {
  std::optional<std::uint32_t> ventilador_cpu, bomba;
  std::optional<float> vcore, sistema, vrm, chipset;
};
std::optional<LecturaPlaca> leer_placa_hwmon();

// Caller's thread. One sample's kernel part, the frame rate of the game in front and the sensor service's
// values in what the kernel left empty; the service is asked at most once per 0.9 s for the whole process
// and may take up to 4 s to answer. Never fails.
Muestra leer_sensores_linux(SensoresLinux& s);

// --- The frame rate of the game being played ------------------------------------------------------------

struct Fotogramas {
  float fps = 0;
  float frametime_ms = 0;
};
// The process whose frame rate is shown: of the processes with an in-range frame time in the last 1.5 s and a
// window above 0, one inside a game's folder with the most frame times in its window, else the foreground
// window's, else the one with the most (on a tie the later by process id). `primer_plano` is asked only when
// it gets to the second choice.
std::optional<Fotogramas> elegir_fotogramas(const fps::ProcesosFps& procesos, const std::vector<std::string>& carpetas,
                                           reloj::Monotono ahora,
                                           const std::function<std::optional<std::uint32_t>()>& primer_plano);

// --- The peaks of a game session --------------------------------------------------------------------

// The record belongs to the measuring session, which holds it beside its frame times.
using PicosPartida = fps::PicosPartida;
struct ControlPicos {
  std::shared_ptr<std::atomic<bool>> sigue;  // the loop ends after the pass in which it is cleared
  std::shared_ptr<Protegido<PicosPartida>> picos;
};
// The body of the thread "memoria", while a game is played: temperatures every 15 s from the 20th second,
// memory every 60 s from the 20th.
void vigilar_picos_partida(ControlPicos control);

}  // namespace zidivur::sensores
