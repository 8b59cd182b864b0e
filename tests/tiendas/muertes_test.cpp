// A writer of the saved library killed mid-write, again and again: the next start leaves no temporary
// file behind and the library is whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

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
  for (const auto& e : fs::directory_iterator(carpeta))
    if (e.path().extension() == ".tmp")
      r.push_back(e.path());
  return r;
}

TEST(EscritorMatado, CincuentaMuertesNoDejanTemporalesTrasArrancarNiRompenLaBiblioteca) {
  prueba::CarpetaTemporal t;
  prueba::Variable xdg("XDG_DATA_HOME", t.ruta().string());
  const auto datos = t / "com.corvalen.zidivur";
  std::mt19937 azar(12345);
  std::size_t dejados = 0;
  for (int i = 0; i < 50; ++i) {
    int salida = -1;
    const pid_t pid = lanzar("escribir", &salida);
    ASSERT_GT(pid, 0);
    char listo[8] = {};
    ASSERT_GT(::read(salida, listo, sizeof listo), 0);  // it is writing from now on
    ::close(salida);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution(0, 30000)(azar)));
    ::kill(pid, SIGKILL);
    esperar(pid);
    dejados = temporales(datos).size();
  }
  // The kills did land mid-write (each dead writer may leave one file): otherwise this shows nothing.
  ASSERT_GT(dejados, 0u);
  const bool hay_biblioteca = fs::exists(datos / "biblioteca.json");

  int salida = -1;
  const pid_t pid = lanzar("arrancar", &salida);
  ::close(salida);
  const int estado = esperar(pid);
  EXPECT_TRUE(temporales(datos).empty());
  if (hay_biblioteca) {
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "la biblioteca no está entera";
    EXPECT_FALSE(fs::exists(datos / "biblioteca.json.dañado"));
  }
  std::cout << dejados << " temporales huérfanos quitados al arrancar\n";
}

}  // namespace
}  // namespace zidivur
