#include "iconos/iconos.h"

#include "nucleo/ajenos.h"
#include "nucleo/archivos.h"

namespace zidivur::iconos {

namespace {
// A PNG icon of at most 256 × 256 RGBA is far smaller; anything larger in the cache is not ours.
constexpr std::size_t max_png = 8u << 20;
}  // namespace

std::optional<std::string> icono_cacheado(const std::filesystem::path& carpeta, const std::filesystem::path& exe) {
  const auto archivo = carpeta / (nombre_icono(exe) + ".png");
  if (auto guardado = ajenos::leer_bytes(archivo, max_png); guardado && guardado->starts_with("\x89PNG\r\n\x1a\n"))
    return guardado;
  auto png = icono_de_ejecutable(exe);
  if (!png)
    return std::nullopt;
  // Kept through a temporary name and a rename: a crash mid-write never leaves a cut icon under the
  // final name. A failed write only means extracting again next time.
  archivos::escribir_atomico(archivo, *png);
  return png;
}

}  // namespace zidivur::iconos
