// The batteries' parts below the public listing: the rules that turn what the kernel and UPower report into
// records, the cache with its refresh thread, and the UPower reader. For the module's own files and its tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/reloj.h"
#include "sensores/baterias.h"

namespace zidivur::sensores {

// --- The kernel's power-supply class ---

// "capacity": an unsigned 8-bit decimal number, one leading "+" allowed; nothing for anything else.
std::optional<std::uint8_t> leer_capacidad(std::string_view texto);

// --- UPower ---

// One device's properties as read; a property that could not be read takes these defaults, except `tipo`,
// whose absence leaves the device out.
struct PropiedadesUpower {
  std::optional<std::uint32_t> tipo;
  bool alimenta = true;  // PowerSupply: it powers the system (UPower's own battery and mains)
  bool presente = true;
  std::string modelo;
  std::string serie;
  double porcentaje = -1;
  std::uint32_t estado = 0;
};
// The device as a record, or nothing when it is not a wireless device's present battery.
std::optional<Bateria> bateria_upower(const PropiedadesUpower& p);

// Blocks: each D-Bus step waits for at most `plazo`. Asks UPower on a new system-bus connection for its
// devices; an empty list when the bus or UPower cannot be reached. A step that runs out of time ends the
// reading: a service that did not answer once is not asked again in the same refresh.
std::vector<Bateria> baterias_upower(std::chrono::milliseconds plazo);

// The D-Bus time-out of each step of a refresh. Without one a hung UPower would keep its one refresh thread
// forever, and no later refresh could start.
inline constexpr std::chrono::milliseconds plazo_upower{5000};

// --- The cache ---

// One cached source. A read copies the list and, when the last refresh is at least `intervalo` old (or none
// ran), starts the detached thread "bateria" that runs `lector` outside the lock; at most one such thread runs
// per cache. An entry that a refresh no longer sees stays until it has gone unseen for `caducidad`.
class CacheBaterias {
 public:
  using Lector = std::function<std::vector<Bateria>()>;
  CacheBaterias(reloj::Duracion intervalo, reloj::Duracion caducidad, Lector lector);
  // Waits for a running refresh: its reader may use what its owner set up.
  ~CacheBaterias();
  CacheBaterias(const CacheBaterias&) = delete;
  CacheBaterias& operator=(const CacheBaterias&) = delete;

  // Any thread; returns at once. The list as it was before any refresh this call starts.
  std::vector<Bateria> leer();

  // Blocks until no refresh runs (tests, and the destructor).
  void esperar_refresco();

  // Tests: back to the state at start (empty, never refreshed), after a running refresh has ended.
  void olvidar();

 private:
  struct Interno;
  // Shared with the refresh thread, which may still be leaving when its owner is destroyed.
  std::shared_ptr<Interno> interno_;
};

// The process-wide cache of UPower's devices (30 s, 180 s), which listar_baterias reads.
CacheBaterias& cache_upower();

}  // namespace zidivur::sensores
