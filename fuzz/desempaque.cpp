// A downloaded archive (any bytes) unpacked into a fresh folder: nothing is ever written outside it, whatever
// the entries say; and the entry check on a name and a link target split at the first line feed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "herramientas/desempaque.h"

namespace {
namespace fs = std::filesystem;

bool solo_dentro(const fs::path& raiz) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(raiz, ec), fin; !ec && it != fin; it.increment(ec)) {
    const auto c = fs::weakly_canonical(it->path().parent_path(), ec);
    if (ec || c.native().rfind(raiz.native(), 0) != 0)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::herramientas;
  if (tam > (std::size_t{1} << 20))
    return 0;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  const auto salto = texto.find('\n');
  for (auto tipo : {TipoEntrada::archivo, TipoEntrada::enlace, TipoEntrada::carpeta})
    (void)revisar_entrada(texto.substr(0, salto), tipo, salto == std::string_view::npos ? "" : texto.substr(salto + 1));

  // One folder for the run, removed when the process ends.
  static const struct Base {
    fs::path ruta;
    Base() {
      ruta = fs::temp_directory_path() / ("fuzz-desempaque-" + std::to_string(::getpid()));
      fs::create_directories(ruta);
      ruta = fs::canonical(ruta);
    }
    ~Base() {
      std::error_code ec;
      fs::remove_all(ruta, ec);
    }
  } base_;
  const auto& base = base_.ruta;
  const auto archivo = base / "a.tar.gz";
  const auto carpeta = base / "dentro";
  std::error_code ec;
  fs::remove_all(carpeta, ec);
  fs::create_directories(carpeta);
  std::ofstream(archivo, std::ios::binary).write(texto.data(), static_cast<std::streamsize>(texto.size()));
  (void)desempaquetar(archivo, carpeta);
  if (!solo_dentro(carpeta) || fs::exists(base / "x"))
    __builtin_trap();
  return 0;
}
