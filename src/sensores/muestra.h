// The live sample: everything the machine is doing now, for the HUD and the page. Sole producer of
// `Muestra` (tomar_lectura) and owner of its three process-wide slots: the detected sensor sources, the
// page's own frame rate and the copy of the last sample that holds a failing metric for 15 s.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "nucleo/reloj.h"
#include "sensores/baterias.h"

namespace zidivur::sensores {

// A power-connector alarm, drawn by the HUD as its first row.
struct AlertaConector {
  std::string nivel;
  std::string corto;
  std::string texto;
  bool operator==(const AlertaConector&) const = default;
};
ZIDIVUR_REGISTRO(AlertaConector, nivel, corto, texto)

// Temperatures in °C, power in W, clocks in MHz, fans in rpm, memory in GiB with one decimal, loads in
// percent; an absent value is a sensor this machine does not have or could not read.
struct Muestra {
  std::optional<float> fps;
  std::optional<float> frametime_ms;
  std::optional<float> cpu_uso;
  std::optional<std::uint32_t> cpu_mhz;
  std::optional<float> gpu_uso;
  std::optional<std::uint32_t> gpu_mhz;
  std::optional<std::uint32_t> gpu_mem_mhz;
  std::optional<float> gpu_temp;
  std::optional<std::uint32_t> gpu_ventilador;
  std::optional<float> gpu_consumo;  // percent of the card's power cap
  std::optional<float> vram_gb;
  std::optional<float> vram_total_gb;
  std::optional<float> ram_gb;
  std::optional<float> ram_total_gb;
  std::optional<float> cpu_temp;
  std::optional<float> cpu_consumo_w;
  std::optional<float> ram_temp;
  std::optional<float> gpu_hotspot;
  std::optional<float> gpu_vram_temp;
  std::optional<float> gpu_consumo_w;
  std::optional<float> cpu_vcore;
  std::optional<std::uint32_t> cpu_ventilador;
  std::optional<float> placa_vrm;
  std::optional<float> placa_chipset;
  std::optional<float> placa_sistema;
  std::optional<std::uint32_t> placa_bomba;
  std::optional<float> cpu_ppt;  // percent of the package power limit
  std::optional<float> cpu_tdc;  // percent of the thermal design current limit
  std::optional<float> cpu_edc;  // percent of the electrical design current limit
  std::optional<float> cpu_soc_v;
  std::optional<std::uint32_t> cpu_fclk;
  std::vector<std::string> programas;            // "ryzen_smu" when the sensor service's reading was used
  std::map<std::string, std::string> fuentes;    // metric key → "Linux" or "ryzen_smu"
  std::optional<AlertaConector> alerta_conector;  // null in every sample
  std::vector<Bateria> baterias;
  std::optional<BateriaEquipo> bateria_equipo;
};

// The 31 metrics in the record's order, each as (key, member): f is called once per metric with a pointer
// to an std::optional<float> or an std::optional<std::uint32_t> member.
template <class F>
constexpr void para_cada_metrica(F&& f) {
  f("fps", &Muestra::fps);
  f("frametime_ms", &Muestra::frametime_ms);
  f("cpu_uso", &Muestra::cpu_uso);
  f("cpu_mhz", &Muestra::cpu_mhz);
  f("gpu_uso", &Muestra::gpu_uso);
  f("gpu_mhz", &Muestra::gpu_mhz);
  f("gpu_mem_mhz", &Muestra::gpu_mem_mhz);
  f("gpu_temp", &Muestra::gpu_temp);
  f("gpu_ventilador", &Muestra::gpu_ventilador);
  f("gpu_consumo", &Muestra::gpu_consumo);
  f("vram_gb", &Muestra::vram_gb);
  f("vram_total_gb", &Muestra::vram_total_gb);
  f("ram_gb", &Muestra::ram_gb);
  f("ram_total_gb", &Muestra::ram_total_gb);
  f("cpu_temp", &Muestra::cpu_temp);
  f("cpu_consumo_w", &Muestra::cpu_consumo_w);
  f("ram_temp", &Muestra::ram_temp);
  f("gpu_hotspot", &Muestra::gpu_hotspot);
  f("gpu_vram_temp", &Muestra::gpu_vram_temp);
  f("gpu_consumo_w", &Muestra::gpu_consumo_w);
  f("cpu_vcore", &Muestra::cpu_vcore);
  f("cpu_ventilador", &Muestra::cpu_ventilador);
  f("placa_vrm", &Muestra::placa_vrm);
  f("placa_chipset", &Muestra::placa_chipset);
  f("placa_sistema", &Muestra::placa_sistema);
  f("placa_bomba", &Muestra::placa_bomba);
  f("cpu_ppt", &Muestra::cpu_ppt);
  f("cpu_tdc", &Muestra::cpu_tdc);
  f("cpu_edc", &Muestra::cpu_edc);
  f("cpu_soc_v", &Muestra::cpu_soc_v);
  f("cpu_fclk", &Muestra::cpu_fclk);
}
inline constexpr std::size_t metricas_en_muestra = 31;

// The sample's 36 keys in its order: absent values and floats that are not finite as null, floats in the
// shortest form that reads back as the same 32-bit value, `fuentes` with its keys in byte order.
json::Valor a_json(const Muestra& m);

// The page's own frame rate, as it last reported it.
struct FpsPropios {
  float fps = 0;
  float ms = 0;
  reloj::Monotono momento{};
};
// Any thread. Written only by the page's report; tomar_lectura takes it while younger than 2 s.
Protegido<std::optional<FpsPropios>>& fps_propios();

// Any thread; blocks while it reads the kernel's files and, at most once per 0.9 s for the whole process,
// while the sensor service answers (up to 4 s). Never fails. Whole calls run one at a time; a metric whose
// source fails keeps its last value for 15 s. With `con_baterias`, the peripherals' batteries too.
Muestra tomar_lectura(bool con_baterias);

// Tests: forgets the detected sources and the held sample, as at the start of the process.
void olvidar_tomar_lectura();

}  // namespace zidivur::sensores
