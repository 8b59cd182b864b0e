// A writer of the saved library killed mid-write, again and again: the next start leaves no temporary
// file behind and the library is whole.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"

namespace zidivur {
namespace {
namespace fs = std::filesystem;

pid_t lanzar(const char* modo, int* salida) {
  int tubo[2];
  if (::pipe(tubo) != 0)
    return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(tubo[1], 1);
    ::close(tubo[0]);
    ::execl(ESCRITOR_BIBLIOTECA, ESCRITOR_BIBLIOTECA, modo, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(tubo[1]);
  *salida = tubo[0];
  return pid;
}

int esperar(pid_t pid) {
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
  return estado;
}

std::vector<fs::path> temporales(const fs::path& carpeta) {
  std::vector<fs::path> r;
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec))
    if (it->path().extension() == ".tmp")
      r.push_back(it->path());
  return r;
}

// Blocks until a temporary file is created in the folder (or 10 s pass).
bool esperar_temporal(int avisos) {
  alignas(inotify_event) char buf[4096];
  for (;;) {
    pollfd p{avisos, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0)
      return false;
    const auto n = ::read(avisos, buf, sizeof buf);
    for (ssize_t i = 0; i < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
      if (e->len && std::string_view(e->name).ends_with(".tmp"))
        return true;
      i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

TEST(EscritorMatado, CincuentaMuertesNoDejanTemporalesTrasArrancarNiRompenLaBiblioteca) {
  prueba::CarpetaTemporal t;
  prueba::Variable xdg("XDG_DATA_HOME", t.ruta().string());
  const auto datos = t / "com.corvalen.zidivur";
  fs::create_directories(datos);
  const int avisos = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(avisos, 0);
  ASSERT_GE(::inotify_add_watch(avisos, datos.c_str(), IN_CREATE), 0);
  std::size_t dejados = 0;
  for (int i = 0; i < 50; ++i) {
    int salida = -1;
    const pid_t pid = lanzar("escribir", &salida);
    ASSERT_GT(pid, 0);
    char listo[8] = {};
    ASSERT_GT(::read(salida, listo, sizeof listo), 0);
    ::close(salida);
    // The first writer finishes one library, so there is a whole one to lose.
    for (int espera = 0; i == 0 && espera < 1000 && !fs::exists(datos / "biblioteca.json"); ++espera)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Killed as soon as it opens its next temporary file: in the middle of a write.
    EXPECT_TRUE(esperar_temporal(avisos));
    ::kill(pid, SIGKILL);
    esperar(pid);
    dejados = temporales(datos).size();
  }
  ::close(avisos);
  // The kills did land mid-write (each dead writer may leave one file): otherwise this shows nothing.
  ASSERT_GT(dejados, 0u);
  ASSERT_TRUE(fs::exists(datos / "biblioteca.json"));

  int salida = -1;
  const pid_t pid = lanzar("arrancar", &salida);
  ::close(salida);
  const int estado = esperar(pid);
  EXPECT_TRUE(temporales(datos).empty());
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "la biblioteca no está entera";
  EXPECT_FALSE(fs::exists(datos / "biblioteca.json.dañado"));
  std::cout << dejados << " temporales huérfanos quitados al arrancar\n";
}

}  // namespace
}  // namespace zidivur
