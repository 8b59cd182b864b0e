// The graphics step of detection: the main GPU among the probe's adapters, its name, maker, video memory,
// board partner, power limit (nvidia-smi, NVIDIA cards only) and Resizable BAR state, and every real GPU.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "hw/hw.h"
#include "nucleo/json.h"

namespace zidivur::hw {

// Where the power limit of an NVIDIA card comes from: nvidia-smi in the program, a stand-in in tests and
// fuzzing.
using LectorPotencia = std::function<std::optional<std::uint32_t>()>;

// Fills gpu_modelo, gpu_marca, gpu_vram_gb, gpus, gpu_ensamblador, gpu_ensamblador_modelo, gpu_subsys, gpu_w and
// gpu_rebar from the probe's "gpus" and "bars"; needs cpu_modelo, which names integrated graphics. The power
// reader is called only for an NVIDIA main GPU.
void detectar_graficas(const json::Valor& documento, Hw& hw, const LectorPotencia& potencia);

// The caller's thread; blocks up to 10 s (on the program's clock). Runs "nvidia-smi" from the search path for
// the card's default and current power limits and reads its output while it runs; at the deadline it is
// killed and reaped. Nothing when it cannot start, fails, prints nothing usable or runs too long.
std::optional<std::uint32_t> limite_potencia_nvidia();

// --- The step's rules, for tests and the fuzz target ------------------------------------------------------

// "NVIDIA", "AMD", "Intel" or "Otra", from the words of the name.
std::string marca_gpu(std::string_view nombre);
// nvidia-smi's answer: the first field of its first line that reads as a number above 0, in whole watts.
std::optional<std::uint32_t> vatios_de_nvidia_smi(std::string_view salida);

struct IdsPci {
  std::uint16_t vendedor = 0, dispositivo = 0, sub_vendedor = 0, sub_dispositivo = 0;
  bool operator==(const IdsPci&) const = default;
};
// The ids of a device id text such as «PCI\VEN_1002&DEV_7550&SUBSYS_E4901DA2&REV_C0» (any case); nothing
// when any of the three is missing or not four hexadecimal digits.
std::optional<IdsPci> ids_pnp(std::string_view pnp);
// The board partner the subsystem vendor names, or the empty text.
std::string ensamblador(const IdsPci& ids);

}  // namespace zidivur::hw
