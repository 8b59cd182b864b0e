// What the layer and the program's receiver agree on: the abstract socket name and the "AFP1" datagram.
// A datagram is "AFP1", n (unsigned 32-bit, 1 to 4096) and n intervals in milliseconds (IEEE-754 binary32),
// all little-endian: 8 + 4·n bytes. The name is bound without its leading NUL and without a terminator: a
// name of another length is another socket.
//
// The name is "corvalen-zidivur-fps-" followed by the user's id in decimal, the same on both sides (the real
// user id of the game and of the program). An abstract name has no owner and no permissions: with one name for
// the whole machine, the first user to bind it took every other user's frame times and left their counters
// silently off. With the id in it, two users measure side by side; a name taken on purpose by another user is
// still possible, and the receiver tells it (see fps/servicio).
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zidivur::capa_fps {

inline constexpr std::size_t max_muestras = 4096;
inline constexpr std::size_t max_datagrama = 8 + 4 * max_muestras;
inline constexpr char magia[4] = {'A', 'F', 'P', '1'};
inline constexpr char prefijo_zocalo[] = "corvalen-zidivur-fps-";
inline constexpr std::size_t largo_prefijo = sizeof prefijo_zocalo - 1;

// Fills `a` with the abstract address of this user's receiver and returns the length to give the kernel
// (2 + 1 + the name's bytes). Allocates nothing and cannot fail: the layer calls it inside a game's present.
inline socklen_t direccion_receptor(std::uint32_t uid, sockaddr_un& a) noexcept {
  a = sockaddr_un{};
  a.sun_family = AF_UNIX;
  char* p = a.sun_path + 1;
  std::memcpy(p, prefijo_zocalo, largo_prefijo);
  p += largo_prefijo;
  char cifras[10];
  std::size_t n = 0;
  do {
    cifras[n++] = static_cast<char>('0' + uid % 10);
    uid /= 10;
  } while (uid != 0);
  while (n > 0)
    *p++ = cifras[--n];
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (p - a.sun_path));
}

}  // namespace zidivur::capa_fps
