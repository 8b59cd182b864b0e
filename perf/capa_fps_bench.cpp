// What the frame-time layer adds to a game's present: one process with three Vulkan instances on lavapipe
// (each its own small X window and swapchain): one without layers, one with the built layer, one with Debian's
// MangoHud drawing its HUD. Frames alternate between the three, the process is pinned to one core and lavapipe
// runs with one thread, so other work on the machine weighs on all three alike. Each round presents one frame
// of each; the figure is the median of the paired differences of vkQueuePresentKHR's time against the plain
// instance. Goal: |Δ| ≤ 20 µs per present, and at most 1/20 of what MangoHud adds measured the same way.
// Runs under tests/con_pantalla (perf/ratios).
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/comun/arbol.h"
#include "../tests/comun/juego_vulkan.h"
#include "mediana.h"

namespace {
namespace fs = std::filesystem;
using zidivur::prueba::JuegoVulkan;
using zidivur::prueba::morir;
}  // namespace

int main(int argc, char** argv) {
  const int rondas = argc > 1 ? std::atoi(argv[1]) : 3000;
  // The built layer named by an explicit manifest of its own, beside the driver and MangoHud's.
  const auto carpeta = fs::temp_directory_path() / ("capa_fps_bench." + std::to_string(::getpid()));
  fs::create_directories(carpeta);
  std::ofstream(carpeta / "corvalen_fps.json")
      << R"({"file_format_version":"1.2.0","layer":{"name":"VK_LAYER_CORVALEN_fps","type":"GLOBAL","library_path":")"
      << ZIDIVUR_CAPA_FPS
      << R"(","api_version":"1.3.0","implementation_version":"1","description":"medida",)"
      << R"("functions":{"vkNegotiateLoaderLayerInterfaceVersion":"corvalen_fps_negociar"}}})";
  ::setenv("VK_LAYER_PATH", (carpeta.string() + ":/usr/share/vulkan/implicit_layer.d").c_str(), 1);
  ::setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
  ::setenv("VK_DRIVER_FILES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
  ::setenv("LP_NUM_THREADS", "1", 1);
  ::unsetenv("MANGOHUD");
  cpu_set_t uno;
  CPU_ZERO(&uno);
  CPU_SET(sched_getcpu(), &uno);
  sched_setaffinity(0, sizeof uno, &uno);

  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x))
    morir("sin pantalla (tests/con_pantalla)");
  xcb_screen_t* pantalla = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  JuegoVulkan solo(x, pantalla, nullptr);
  JuegoVulkan capa(x, pantalla, "VK_LAYER_CORVALEN_fps");
  JuegoVulkan mango(x, pantalla, "VK_LAYER_MANGOHUD_overlay");

  // A warm-up second of frames, then the rounds.
  for (int i = 0; i < 100; ++i) {
    solo.cuadro();
    capa.cuadro();
    mango.cuadro();
  }
  std::vector<double> d_capa, d_mango, t_solo;
  for (int i = 0; i < rondas; ++i) {
    const double a = solo.cuadro();
    const double b = capa.cuadro();
    const double c = mango.cuadro();
    t_solo.push_back(a);
    d_capa.push_back(b - a);
    d_mango.push_back(c - a);
  }
  fs::remove_all(carpeta);
  const double capa_us = zidivur::perf::mediana(d_capa);
  const double mango_us = zidivur::perf::mediana(d_mango);
  std::printf("present sin capas: mediana %.1f µs (%d rondas, un núcleo, lavapipe con un hilo)\n",
              zidivur::perf::mediana(t_solo), rondas);
  std::printf("lo que añade la capa de FPS: %+.1f µs por present (objetivo |Δ| <= 20)\n", capa_us);
  std::printf("lo que añade MangoHud con su HUD: %+.1f µs por present\n", mango_us);
  std::printf("capa de FPS / MangoHud: %.3f (objetivo <= 0.05)\n", mango_us > 0 ? std::abs(capa_us) / mango_us : 0);
  return 0;
}
