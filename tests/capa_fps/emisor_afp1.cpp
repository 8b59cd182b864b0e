// A stand-in for a Vulkan game with the frame-time layer in it, for the end-to-end tests: sends, as the layer
// does, "AFP1" datagrams of frame intervals to the program's abstract socket, until it is ended. Each
// datagram carries 4096 intervals of the given milliseconds (default 10, 100 fps), so the counter's minute of
// warm-up, which is measured in frame time, is behind it within a second or two of wall time.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capa-fps/protocolo.h"

int main(int argc, char** argv) {
  namespace cf = zidivur::capa_fps;
  const float ms = argc > 1 ? std::strtof(argv[1], nullptr) : 10.0f;
  const int zocalo = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (zocalo < 0)
    return 1;
  sockaddr_un destino;
  const auto largo = cf::direccion_receptor(static_cast<std::uint32_t>(::getuid()), destino);

  std::vector<unsigned char> datagrama(cf::max_datagrama);
  std::memcpy(datagrama.data(), cf::magia, 4);
  const auto n = static_cast<std::uint32_t>(cf::max_muestras);
  for (int b = 0; b < 4; ++b)
    datagrama[4 + b] = static_cast<unsigned char>(n >> (8 * b));
  std::uint32_t bits;
  std::memcpy(&bits, &ms, 4);
  for (std::size_t i = 0; i < cf::max_muestras; ++i)
    for (int b = 0; b < 4; ++b)
      datagrama[8 + 4 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
  for (;;) {
    (void)::sendto(zocalo, datagrama.data(), datagrama.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&destino),
                   largo);
    ::usleep(500'000);
  }
}
