// The process list against real processes: what the watcher remembers between scans never hides a
// program that a process became by exec for long.
#include "sesiones/procesos.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "../nucleo/temporal.h"
#include "nucleo/proceso.h"

namespace zidivur::sesiones::procesos {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::optional<std::string> programa_de(const std::vector<Proceso>& lista, pid_t pid) {
  for (const auto& p : lista)
    if (p.pid == pid)
      return p.ruta;
  return std::nullopt;
}

// A shell that becomes the game (by exec) once the flag file exists.
class Lanzadera {
 public:
  Lanzadera(const fs::path& juego, const fs::path& bandera) {
    fs::create_directories(juego.parent_path());
    fs::copy_file("/bin/sleep", juego);
    auto pid = proceso::lanzar_separado(
        {.argumentos = {"/bin/sh", "-c",
                        "while [ ! -e '" + bandera.string() + "' ]; do sleep 0.02; done; exec '" + juego.string() +
                            "' 600"}});
    EXPECT_TRUE(pid);
    pid_ = pid ? *pid : -1;
    std::error_code ec;
    for (int i = 0; i < 200 && fs::read_symlink(fs::path("/proc") / std::to_string(pid_) / "exe", ec) !=
                                   fs::canonical("/bin/sh");
         ++i)
      std::this_thread::sleep_for(5ms);
  }
  ~Lanzadera() { ::kill(pid_, SIGKILL); }
  pid_t pid() const { return pid_; }
  // Waits until the system shows the game as its program.
  void esperar_exec(const fs::path& juego) {
    std::error_code ec;
    for (int i = 0; i < 400 && fs::read_symlink(fs::path("/proc") / std::to_string(pid_) / "exe", ec) != juego; ++i)
      std::this_thread::sleep_for(5ms);
  }

 private:
  pid_t pid_ = -1;
};

TEST(Lector, UnProcesoQueSeConvierteEnElJuegoSeVeEnLosScansSiguientes) {
  struct Caso {
    const char* que;
    int scans_antes;       // scans while it is still the shell
  };
  // However long it has run, the next scan after the exec shows the game: play time is not lost.
  const Caso casos[] = {
      {"joven", 1},
      {"viejo", 15},
  };
  for (const auto& c : casos) {
    prueba::CarpetaTemporal t;
    const auto juego = t / "Juego" / "juego.bin";
    Lanzadera l(juego, t / "bandera");
    Lector lector;
    for (int i = 0; i < c.scans_antes; ++i)
      ASSERT_EQ(programa_de(lector.leer(), l.pid()), fs::canonical("/bin/sh").string()) << c.que;
    prueba::escribir(t / "bandera", "");
    l.esperar_exec(juego);
    std::uint64_t scans = 0;
    while (scans < 13 && programa_de(lector.leer(), l.pid()) != juego.string())
      ++scans;
    EXPECT_EQ(scans, 0u) << c.que;
    // Every process the plain list shows and that is still there is in the remembering one too.
    EXPECT_EQ(programa_de(listar_procesos(), l.pid()), juego.string()) << c.que;
  }
}

TEST(Lector, UnProcesoQueTerminaDejaLaLista) {
  prueba::CarpetaTemporal t;
  Lanzadera l(t / "Juego" / "juego.bin", t / "bandera");
  Lector lector;
  ASSERT_TRUE(programa_de(lector.leer(), l.pid()));
  ::kill(l.pid(), SIGKILL);
  std::vector<Proceso> lista;
  for (int i = 0; i < 200 && programa_de(lista = lector.leer(), l.pid()); ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(programa_de(lista, l.pid()));
}

}  // namespace
}  // namespace zidivur::sesiones::procesos
