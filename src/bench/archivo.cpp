#include "bench/archivo.h"

#include <iostream>
#include <system_error>

#include "nucleo/archivos.h"
#include "nucleo/tr.h"

namespace zidivur::bench {
namespace fs = std::filesystem;

std::unique_lock<std::mutex> bloqueo_bench() {
  // std::mutex is never poisoned: a holder that failed inside released it, and the next one reads the file
  // again anyway.
  static std::mutex m;
  return std::unique_lock(m);
}

std::string texto_no_guardado() {
  return std::string(tr("No se pudieron guardar los cambios en el disco."));
}

namespace detalle {

Hallazgo descartar(const fs::path& ruta, std::string_view motivo, SiIlegible si_ilegible) {
  if (si_ilegible == SiIlegible::apartar) {
    archivos::apartar_danado(ruta, motivo);
    return Hallazgo::apartado;
  }
  std::cerr << "[datos] " << ruta.string() << " ilegible: " << motivo << "; se deja como está\n";
  return Hallazgo::dejado;
}

Crudo leer_crudo(const fs::path& ruta) {
  // A folder (or anything but a file) in the file's place is not a damaged file: it is not ours to move,
  // and nothing may be written over it.
  std::error_code ec;
  const auto estado = fs::status(ruta, ec);
  if (!ec && fs::exists(estado) && !fs::is_regular_file(estado)) {
    std::cerr << "[datos] " << ruta.string() << " ilegible: no es un archivo; se deja como está\n";
    return {Crudo::dejado, {}};
  }
  auto l = archivos::leer_texto_con_reintentos(ruta);
  switch (l.estado) {
    case archivos::Estado::falta:
      return {Crudo::falta, {}};
    case archivos::Estado::ilegible:
    case archivos::Estado::danado:
      return {Crudo::ilegible, std::move(l.motivo)};
    case archivos::Estado::leido:
      break;
  }
  return {Crudo::leido, std::move(l.texto)};
}

}  // namespace detalle
}  // namespace zidivur::bench
