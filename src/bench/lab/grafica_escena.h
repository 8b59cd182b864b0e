// The graphics section's scene phase ("lab_gpu"): the window child at three resolutions, the card's sensors
// sampled while it renders and its 90 °C stop, the frame rates and samples turned into points, one result
// per resolution, the card's identity against the inventory's, and the "Driver" and "PCIe" rows.
#pragma once

#include <bitset>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bench/grafica/amd.h"
#include "bench/lab/grafica_calculo.h"
#include "bench/lab/hijo_gpu.h"
#include "bench/lab/prueba.h"
#include "hw/hw.h"
#include "nucleo/resultado.h"
#include "sensores/muestra.h"

namespace zidivur::bench {

struct MuestraGpu {
  std::optional<std::uint32_t> mhz, ventilador, mhz_memoria;
  std::optional<float> temp, vatios, consumo_pct, uso, hotspot, vram_temp, voltaje;
  std::optional<EnlacePcie> enlace;
  std::uint8_t frenos = 0;  // 1 power, 2 heat, 4 hardware
};
// Pure. One sample from the live reading and the AMD driver's.
MuestraGpu muestra_gpu(const sensores::Muestra& viva, const std::optional<LecturaAmd>& amd);

inline constexpr float temperatura_parada_gpu = 90.0f;

// Where the phase reads the card. `abrir` looks the live sources up (once per resolution) and gives their
// reader.
struct SensoresEscena {
  std::function<std::function<sensores::Muestra()>()> abrir;
  std::function<std::optional<LecturaAmd>()> amd;
  std::chrono::milliseconds periodo{500};
};
SensoresEscena sensores_escena_reales();

// What a resolution's samples sum up to.
struct ResumenMuestras {
  std::optional<std::uint32_t> mhz, mhz_memoria, ventilador;
  std::optional<float> vatios, temp, hotspot, vram_temp, voltaje;
  std::optional<EnlacePcie> enlace;
  std::vector<std::string> frenos;  // the reasons set in at least a quarter of the samples
};
ResumenMuestras resumir(std::span<const MuestraGpu> muestras);

// The first resolution's check that the child ran on the inventory's card (a notice and the run's card
// when not), and the "Driver" and "PCIe" rows.
void identidad_gpu(Lab& lab, const hw::Hw& hw, const InfoGpu& info, const std::optional<EnlacePcie>& enlace);

struct SalidaEscena {
  CierreEscena cierre;
  bool parada_calor = false;
};
// The three resolutions; a failure text already translated for the user ("Prueba cancelada" after a cancel).
Resultado<SalidaEscena> fase_escena_gpu(ContextoGpu& c, const SensoresEscena& s, const LimitesHijoGpu& limites = {});

// The whole graphics section: the scene phase, the compute phase unless the scene stopped for heat or the
// run was cancelled, then the closing rows.
Resultado<SalidaGpu> fases_gpu(ContextoGpu& c, const SensoresEscena& s, const LimitesHijoGpu& limites = {});

}  // namespace zidivur::bench
