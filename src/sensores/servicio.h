// The client of the root sensor service and the process's one cached reading of it, and what that reading
// adds to the live sample.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "sensores/datos.h"
#include "sensores/muestra.h"

namespace zidivur::sensores {

// "<run root>/corvalen-sensores.sock".
std::filesystem::path ruta_socket_sensores();

// A thread that may block (never the GUI thread): asks the service for a reading. Nothing when no service
// listens (at once), it does not answer within 4 s, the exchange fails or the reply does not read; no
// message either way.
std::optional<Datos> leer_servicio_sensores();
// The same exchange on another socket, given up after `limite` in all.
std::optional<Datos> leer_servicio_en(const std::filesystem::path& socket, std::chrono::milliseconds limite);

// Any thread that may block. The last reply (or its absence) while it is younger than 0.9 s, else a new
// exchange under the cache's lock, so concurrent callers share one. The Linux reader takes it after its
// own locks are released.
std::optional<Datos> leer_servicio_cacheado();
// Empties the cache: the next reading asks the service again (after the service is installed or removed).
void olvidar_lectura_servicio();

// What the service's reply gives the sample, as reals; the GPU and frame-rate slots stay absent, since the
// service measures neither.
struct ValoresServicio {
  std::optional<double> cpu_temp, cpu_consumo_w, ram_temp, gpu_temp, gpu_hotspot, gpu_vram_temp, gpu_consumo_w,
      gpu_mhz, gpu_mem_mhz, gpu_ventilador, fps, frametime_ms, cpu_vcore, cpu_ventilador, placa_vrm, placa_chipset,
      placa_sistema, placa_bomba, cpu_mhz, cpu_ppt, cpu_tdc, cpu_edc, cpu_soc_v, cpu_fclk;
};
// Nothing when the reply says access is blocked or gives none of the values.
std::optional<ValoresServicio> valores_de(const Datos& d);
// Through the cache; the benchmark lab's checks call it too.
std::optional<ValoresServicio> valores_del_servicio();
// Fills the sample's empty metrics from the service and records them as "ryzen_smu"; what the kernel gave is
// never replaced, except the processor clock, where the service's per-core figure wins over cpufreq's.
void fusionar_servicio(Muestra& m, const ValoresServicio& v);

}  // namespace zidivur::sensores
