// The hardware statistics come inside the public database from the network: the three statements, the strict
// integers and the rows' JSON on damaged SQLite files.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bd_publica/sqlite.h"
#include "comunidad/estadisticas/estadisticas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  namespace fs = std::filesystem;
  static const fs::path carpeta = [] {
    auto c = fs::temp_directory_path() / ("fuzz-estadisticas-" + std::to_string(::getpid()));
    fs::create_directories(c);
    return c;
  }();
  static const struct Limpieza {
    ~Limpieza() {
      std::error_code ec;
      fs::remove_all(carpeta, ec);
    }
  } limpieza;
  if (std::FILE* f = std::fopen((carpeta / bd_publica::archivo_bd_publica).c_str(), "wb")) {
    std::fwrite(datos, 1, tam, f);
    std::fclose(f);
  }
  (void)comunidad::leer_estadisticas_comunidad(carpeta);
  (void)comunidad::entero_estricto(std::string_view(reinterpret_cast<const char*>(datos), tam < 32 ? tam : 32));
  return 0;
}
