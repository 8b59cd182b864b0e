// The launchers' SQLite databases as each reader finds them: Lutris's "pga.db", Amazon Games's
// "GameInstallInfo.sqlite", itch's "butler.db" and GOG Galaxy's "galaxy-2.0.db", all written with the input's
// bytes. Damaged files, views and virtual tables where tables should be, and queries that would never end
// must all come back with some list, quickly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tiendas/amazon.h"
#include "tiendas/galaxia.h"
#include "tiendas/itch.h"
#include "tiendas/lutris.h"

namespace {
namespace fs = std::filesystem;

struct Casa {
  fs::path raiz = fs::temp_directory_path() / ("fuzz-lanzadores-" + std::to_string(::getpid()));
  fs::path lutris = raiz / ".local/share/lutris/pga.db";
  fs::path amazon = raiz / "Amazon Games\\Data\\Games\\Sql\\GameInstallInfo.sqlite";
  fs::path itch = raiz / "itch\\db\\butler.db";
  fs::path galaxia = raiz / "galaxia.db";
  Casa() {
    fs::create_directories(lutris.parent_path());
    ::setenv("HOME", raiz.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("LOCALAPPDATA", raiz.c_str(), 1);
    ::setenv("APPDATA", raiz.c_str(), 1);
  }
  ~Casa() {
    std::error_code ec;
    fs::remove_all(raiz, ec);
  }
};

void escribir(const fs::path& p, const std::uint8_t* datos, std::size_t tam) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(datos),
                                                            static_cast<std::streamsize>(tam));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  static const Casa casa;
  for (const auto* p : {&casa.lutris, &casa.amazon, &casa.itch, &casa.galaxia})
    escribir(*p, datos, tam);
  for (const auto& f : tiendas::leer_juegos_lutris())
    if (f.nombre.empty())
      __builtin_trap();
  for (const auto& j : tiendas::juegos_amazon())
    if (j.id != "amazon:" + j.id_tienda)
      __builtin_trap();
  (void)tiendas::juegos_itch();
  if (const auto l = tiendas::leer_galaxy_db(casa.galaxia))
    for (const auto& g : l->juegos)
      if (g.nombre.empty())
        __builtin_trap();
  return 0;
}
