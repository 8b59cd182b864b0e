// What keeping the HUD and the crosshair on screen costs, against what MangoHud adds to a game: a Vulkan
// program (vkcube on lavapipe, Wayland) presenting 100 frames a second on sway headless at 100 Hz
// (perf/ratios runs this under tests/con_sway). In one run: the program alone while the threads "hud" and
// "mirilla" of this process show both overlays over it, then the same program under mangohud. Processor
// time comes from /proc: the program's whole process, and our two threads. Goal: our threads at most 0.1
// times what MangoHud adds.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hud/hilo.h"
#include "mirilla/hilo.h"
#include "nucleo/hilos.h"
#include "lanzar.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace zidivur;

// utime + stime of a /proc stat file, in seconds.
double cpu_de(const fs::path& stat) {
  std::ifstream f(stat);
  std::string linea;
  std::getline(f, linea);
  const auto fin = linea.rfind(')');
  if (fin == std::string::npos)
    return 0;
  std::istringstream resto(linea.substr(fin + 2));
  std::string campo;
  double u = 0, s = 0;
  for (int i = 3; i <= 15 && resto >> campo; ++i) {
    if (i == 14)
      u = std::stod(campo);
    if (i == 15)
      s = std::stod(campo);
  }
  return (u + s) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Our threads by their names.
double cpu_hilos(const std::vector<std::string>& nombres) {
  double total = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) {
    std::ifstream c(e.path() / "comm");
    std::string nombre;
    std::getline(c, nombre);
    for (const auto& n : nombres)
      if (nombre == n)
        total += cpu_de(e.path() / "stat");
  }
  return total;
}

struct Medida {
  double programa = 0;  // the Vulkan program's processor seconds over the window
  double hilos = 0;     // our two threads' over the same window
};

// Runs the program (through `envoltura` when given), waits for its start-up, then measures `segundos`.
Medida medir(const std::string& envoltura, int segundos) {
  std::vector<std::string> args;
  if (!envoltura.empty())
    args.push_back(envoltura);
  args.push_back("vkcube-wayland");
  const pid_t pid = perf::lanzar_callado(args, true);
  if (pid < 0) {
    std::cerr << "no se pudo lanzar vkcube-wayland\n";
    std::exit(1);
  }
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const auto stat = fs::path("/proc") / std::to_string(pid) / "stat";
  const std::vector<std::string> nuestros = {"hud", "mirilla"};
  const double p0 = cpu_de(stat), h0 = cpu_hilos(nuestros);
  std::this_thread::sleep_for(std::chrono::seconds(segundos));
  const double p1 = cpu_de(stat), h1 = cpu_hilos(nuestros);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return {p1 - p0, h1 - h0};
}

}  // namespace

int main() {
  if (!std::getenv("SWAYSOCK")) {
    std::cerr << "bench_overlays corre bajo tests/con_sway\n";
    return 1;
  }
  const int segundos = std::getenv("ZIDIVUR_BENCH_SEGUNDOS") ? std::atoi(std::getenv("ZIDIVUR_BENCH_SEGUNDOS")) : 60;
  ::setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
  ::unsetenv("DISPLAY");  // no X11: the overlays count as visible over the game
  if (std::system("swaymsg -q 'output HEADLESS-1 mode 640x480@100Hz'") != 0)
    return 1;
  // Both overlays on, over one running game.
  const auto datos = fs::temp_directory_path() / ("zidivur-bench-overlays-" + std::to_string(getpid()));
  fs::create_directories(datos / "com.corvalen.zidivur");
  std::ofstream(datos / "com.corvalen.zidivur" / "hud.json") << R"({"activo":true})";
  std::ofstream(datos / "com.corvalen.zidivur" / "mirilla.json") << R"({"activa":true})";
  ::setenv("XDG_DATA_HOME", datos.c_str(), 1);
  auto entorno = hud::entorno_vacio();
  entorno.juegos = [] { return std::vector<std::string>{"steam:1"}; };
  hilos::lanzar("hud", [entorno] { hud::hilo_hud(entorno); });
  hilos::lanzar("mirilla", [entorno] { mirilla::hilo_mirilla(entorno); });

  const auto solo = medir("", segundos);
  const auto con_mangohud = medir("mangohud", segundos);
  fs::remove_all(datos);
  const double anade = con_mangohud.programa - solo.programa;
  std::printf("vkcube a 100 fps durante %d s: solo %.2f s de CPU, con MangoHud %.2f s (añade %.2f s, %.1f %% de un núcleo)\n",
              segundos, solo.programa, con_mangohud.programa, anade, 100 * anade / segundos);
  std::printf("hilos hud y mirilla en la misma ventana: %.3f s (%.2f %% de un núcleo)\n", solo.hilos,
              100 * solo.hilos / segundos);
  std::printf("hud+mirilla / lo que añade MangoHud: %.3f (objetivo <= 0.1)\n", anade > 0 ? solo.hilos / anade : 0);
  return 0;
}
