// What the layer and the program's receiver agree on: the abstract socket name and the "AFP1" datagram.
// A datagram is "AFP1", n (unsigned 32-bit, 1 to 4096) and n intervals in milliseconds (IEEE-754 binary32),
// all little-endian: 8 + 4·n bytes. The name is bound without its leading NUL and without a terminator,
// 2 + 1 + 20 bytes of address: a name of another length is another socket.
#pragma once

#include <cstddef>

namespace zidivur::capa_fps {

inline constexpr std::size_t max_muestras = 4096;
inline constexpr std::size_t max_datagrama = 8 + 4 * max_muestras;
inline constexpr char magia[4] = {'A', 'F', 'P', '1'};
inline constexpr char nombre_zocalo[] = "corvalen-zidivur-fps";
inline constexpr std::size_t largo_nombre = sizeof nombre_zocalo - 1;

}  // namespace zidivur::capa_fps
