// A game for the end-to-end tests: a 640×480 window of Vulkan frames paced to a given rate (100 by default),
// each frame at its own deadline from the start, until it is ended. Any layer the loader puts in comes from the
// environment, as for a real game. With ZIDIVUR_CUADROS_JUEGO naming a file, the moment each frame was
// presented (steady clock, nanoseconds) is written there, a line each: on a busy machine the game does not
// keep its pace, and what a counter over it reads is checked against what it really did.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "../comun/juego_vulkan.h"

int main(int argc, char** argv) {
  using namespace std::chrono;
  const int fps = argc > 1 ? std::atoi(argv[1]) : 100;
  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x) || fps <= 0)
    zidivur::prueba::morir("sin pantalla o sin ritmo");
  zidivur::prueba::JuegoVulkan juego(x, xcb_setup_roots_iterator(xcb_get_setup(x)).data, nullptr, 640, 480);
  const char* cuadros = std::getenv("ZIDIVUR_CUADROS_JUEGO");
  const int fd = cuadros ? ::open(cuadros, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644) : -1;
  if (cuadros && fd < 0)
    zidivur::prueba::morir("sin archivo de cuadros");
  const auto inicio = steady_clock::now();
  const auto paso = duration_cast<steady_clock::duration>(duration<double>(1.0 / fps));
  for (long n = 1;; ++n) {
    juego.cuadro();
    if (fd >= 0) {
      const auto ns = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
      char linea[32];
      const int largo = std::snprintf(linea, sizeof linea, "%lld\n", static_cast<long long>(ns));
      if (::write(fd, linea, static_cast<std::size_t>(largo)) != largo)
        zidivur::prueba::morir("no se pudo anotar un cuadro");
    }
    std::this_thread::sleep_until(inicio + n * paso);
  }
}
