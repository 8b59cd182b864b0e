// The Linux hardware probe: what the kernel's files, the system's description, the name lists and the locale
// say of this machine, as one JSON document of raw facts (the probe document) that detection reads. Every path
// goes through the system's roots, so tests lay a small tree in their place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/json.h"

namespace zidivur::hw {

// The caller's thread; blocks for the reads (a few hundred small files, the two name lists read whole once).
// Never fails: a source that is missing or unreadable, or vanishes while it is read, leaves only its own keys
// empty, zero or null.
json::Valor detectar_hw_linux();

// --- The text forms of the probe's sources, for tests and the fuzz target ------------------------------

struct CpuLeida {
  std::string nombre;  // the first "model name"
  std::string marca;   // the first "vendor_id"
  std::uint64_t nucleos = 0;
  std::uint64_t hilos = 0;
  bool operator==(const CpuLeida&) const = default;
};
// /proc/cpuinfo: threads are its "processor" lines; cores the distinct (physical id, core id) pairs, or the
// threads when the file has none.
CpuLeida cpu_de_cpuinfo(std::string_view texto);

// Installed memory in GB from MemTotal (kB): the first usual module size at or above it, the size rounded up
// above 2048 GB; 2 GB when MemTotal is unknown.
std::uint64_t gb_instalados(std::optional<std::uint64_t> memtotal_kb);

// /proc/swaps: swap in MiB without zram devices; 0 when there is none.
double paginacion_de_swaps(std::string_view texto);

// /proc/net/route: the default route's interface; nothing without one, or for a name no interface can have.
std::optional<std::string> interfaz_por_defecto(std::string_view texto);

// The country of a locale value ("es_ES.UTF-8" gives "ES"); empty without a "_".
std::string pais_de_locale(std::string_view valor);

// os-release's PRETTY_NAME without its quotes, "Linux" without one.
std::string so_de_os_release(std::string_view texto);
// "Debian 12 / kernel 6.1": NAME without "GNU/Linux" and "Linux", VERSION_ID, and the kernel's first two
// numbers when its release has two.
std::string sistema_de(std::string_view os_release, std::string_view version_nucleo);

}  // namespace zidivur::hw
