// A game for the end-to-end tests: a 640×480 window of Vulkan frames paced to a given rate (100 by default),
// each frame at its own deadline from the start, until it is ended. Any layer the loader puts in comes from the
// environment, as for a real game.
#include <chrono>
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
  const auto inicio = steady_clock::now();
  const auto paso = duration_cast<steady_clock::duration>(duration<double>(1.0 / fps));
  for (long n = 1;; ++n) {
    juego.cuadro();
    std::this_thread::sleep_until(inicio + n * paso);
  }
}
