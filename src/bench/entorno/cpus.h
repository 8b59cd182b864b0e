// Processor lists as the kernel writes them ("0-7,16-23") and the online processors.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zidivur::bench {

// Pure. Pieces split at ",", each trimmed; a piece "a-b" adds a … min(b, a + 4096) (nothing when a > b), any
// other piece its one number; numbers are decimal with an optional "+", a piece that does not read is
// skipped. Sorted, without repeats.
std::vector<std::uint32_t> leer_lista_cpus(std::string_view texto);

// "<sys>/devices/system/cpu/online" read as a list; empty when it cannot be read.
std::vector<std::uint32_t> cpus_en_linea();

}  // namespace zidivur::bench
