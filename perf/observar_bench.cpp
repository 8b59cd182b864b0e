// The write watcher against Debian's inotifywait in the same run. (1) CPU seconds of our reader, feeding a
// game session's set as a real session does, while a writer creates and rewrites 200,000 files over 2,000
// folders under a game folder, against `inotifywait -m -r` on the same tree (output to /dev/null); goal <= 2.
// (2) Setting up the watches of a 20,000-folder tree against `inotifywait -r` until it reports the watches
// established; goal <= 1.5. Prints both ratios.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ubicaciones/observar.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace zidivur;
using namespace std::chrono_literals;

double segundos(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double cpu_proceso() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return segundos(r.ru_utime) + segundos(r.ru_stime);
}

double cpu_hilo() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// inotifywait with its standard output to /dev/null and its standard error to a pipe.
pid_t lanzar_inotifywait(std::vector<std::string> args, int& err) {
  int tubo[2];
  if (::pipe2(tubo, O_CLOEXEC) != 0)
    return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, tubo[1], 2);
  args.insert(args.begin(), "inotifywait");
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, "inotifywait", &fa, nullptr, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  ::close(tubo[1]);
  err = tubo[0];
  return pid;
}

// Reads its standard error until it says the watches are set.
bool esperar_establecidas(int err) {
  std::string visto;
  char buf[256];
  for (;;) {
    const ssize_t n = ::read(err, buf, sizeof buf);
    if (n <= 0)
      return false;
    visto.append(buf, static_cast<std::size_t>(n));
    if (visto.find("Watches established") != std::string::npos)
      return true;
  }
}

double cpu_al_terminar(pid_t pid) {
  ::kill(pid, SIGTERM);
  int estado = 0;
  rusage r{};
  ::wait4(pid, &estado, 0, &r);
  return segundos(r.ru_utime) + segundos(r.ru_stime);
}

void arbol(const fs::path& raiz, int carpetas) {
  for (int i = 0; i < carpetas; ++i)
    fs::create_directories(raiz / ("c" + std::to_string(i / 100)) / ("d" + std::to_string(i)));
}

void escribir(const fs::path& p, const char* texto) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)!::write(fd, texto, std::char_traits<char>::length(texto));
    ::close(fd);
  }
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::string plantilla = (fs::temp_directory_path() / "zidivur-vigia-XXXXXX").string();
  const fs::path base = ::mkdtemp(plantilla.data());

  // (1) CPU while a game writes.
  const auto juego = base / "Juego";
  arbol(juego, 2000);
  int err = -1;
  const pid_t pid = lanzar_inotifywait({"-m", "-r", juego.string()}, err);
  if (pid < 0 || !esperar_establecidas(err)) {
    std::fprintf(stderr, "inotifywait no está instalado\n");
    return 1;
  }
  const double cpu0 = cpu_proceso();
  auto escritas = std::make_shared<ubicaciones::RutasEscritas>();
  auto v = ubicaciones::Vigia::crear(
      [escritas](const ubicaciones::EventoArchivos& ev) { recibir_evento_juego(ev, *escritas); });
  v->vigilar(juego);
  const double escritor0 = cpu_hilo();
  for (int i = 0; i < 2000; ++i) {
    const auto c = juego / ("c" + std::to_string(i / 100)) / ("d" + std::to_string(i));
    for (int k = 0; k < 100; ++k) {
      const auto f = c / ("f" + std::to_string(k) + ".sav");
      escribir(f, "uno");
      escribir(f, "dos");
    }
  }
  const double escritor = cpu_hilo() - escritor0;
  std::this_thread::sleep_for(2s);  // both readers drain their queues
  v->detener();
  const double nuestro = cpu_proceso() - cpu0 - escritor;
  const double suyo = cpu_al_terminar(pid);
  ::close(err);
  std::printf("vigia_cpu_escrituras: nuestro %.3f s, inotifywait %.3f s, razon %.2f (meta <= 2)\n", nuestro, suyo,
              nuestro / suyo);

  // (2) Setting up 20,000 folders' watches.
  const auto grande = base / "Grande";
  arbol(grande, 20000);
  double mejor_nuestro = 1e9, mejor_suyo = 1e9;
  for (int rep = 0; rep < 3; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    auto w = ubicaciones::Vigia::crear([](const ubicaciones::EventoArchivos&) {});
    w->vigilar(grande);
    mejor_nuestro = std::min(mejor_nuestro, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    w->detener();
    t0 = std::chrono::steady_clock::now();
    const pid_t p = lanzar_inotifywait({"-r", grande.string()}, err);
    if (!esperar_establecidas(err))
      return 1;
    mejor_suyo = std::min(mejor_suyo, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    cpu_al_terminar(p);
    ::close(err);
  }
  std::printf("vigia_montaje_20000: nuestro %.3f s, inotifywait %.3f s, razon %.2f (meta <= 1.5)\n", mejor_nuestro,
              mejor_suyo, mejor_nuestro / mejor_suyo);
  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
