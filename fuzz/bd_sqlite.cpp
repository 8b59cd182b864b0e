// The public database file comes from the network: the loader's queries and row readers on damaged
// SQLite files (a verified download is whole, but the reader must not trust that either).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ubicaciones/bd_carga.h"
#include "bd_publica/descarga.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  static const std::string ruta =
      (std::filesystem::temp_directory_path() / ("fuzz-bd-" + std::to_string(::getpid()) + ".db")).string();
  static const struct Limpieza {
    ~Limpieza() { std::remove(ruta.c_str()); }
  } limpieza;
  if (std::FILE* f = std::fopen(ruta.c_str(), "wb")) {
    std::fwrite(datos, 1, tam, f);
    std::fclose(f);
  }
  (void)bd_publica::comprobar_bd(ruta);
  if (auto bd = bd_publica::abrir_sqlite_solo_lectura(ruta)) {
    (void)ubicaciones::leer_reglas(*bd);
    (void)ubicaciones::leer_exclusiones(*bd);
    (void)bd_publica::leer_comunidad(*bd);
  }
  return 0;
}
