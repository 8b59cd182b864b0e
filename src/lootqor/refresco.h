// The offers' refresh: the backend's list, each offer's sheet and images, the folders' budget and the
// notices of new offers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "nucleo/reloj.h"

namespace zidivur::lootqor {

// True while a refresh runs: a second caller returns at once.
std::atomic<bool>& ofertas_actualizando();

// The start of the latest refresh that began while the native window was not active.
struct UltimaActualizacion {
  std::mutex m;
  std::optional<reloj::Monotono> inicio;
};
UltimaActualizacion& ultima_actualizacion_ofertas();

// Whether the lightweight native window stands for the program; the sheets give way to it. Set at start.
void fijar_ventana_nativa(std::function<bool()> activa);

inline constexpr std::size_t maximo_carpetas_ofertas = 100;
inline constexpr std::uint64_t maximo_bytes_ofertas = 150ull << 20;
inline constexpr std::int64_t gracia_ofertas_terminadas = 172'800;
inline constexpr std::uint64_t maximo_bytes_imagen = 8ull << 20;

// One refresh on the caller's thread; nothing while another runs.
void actualizar_ofertas();

// What the list asks before answering: no refresh runs and none began in the last 900 s (or none ever did).
bool refresco_debido();

}  // namespace zidivur::lootqor
