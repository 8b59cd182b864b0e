// The walk over a game's save locations that lists what a copy holds: folders and files in order, exported
// registry keys, links to folders counted and skipped, the copies folder itself left out.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "nucleo/texto.h"
#include "rozovaz/copias.h"

namespace zidivur::rozovaz::escritura {

inline std::string texto_errno(int e) {
  return std::strerror(e);
}

inline ErrorCopia error_general(std::string mensaje) {
  return {ErrorCopia::Tipo::general, std::move(mensaje)};
}

inline std::string texto_con(std::string_view plantilla, std::string_view nombre, std::string_view valor) {
  return texto::rellenar_plantilla(plantilla, {{std::string(nombre), std::string(valor)}});
}

struct Elemento {
  enum class Tipo { carpeta, archivo } tipo = Tipo::archivo;
  std::size_t ubicacion = 0;
  std::string relativa;  // "" for the location itself
  std::filesystem::path ruta;
  std::uint64_t tamano = 0;
  bool registro = false;  // an exported key: a read failure fails every mode
};

struct Recorrido {
  std::vector<Elemento> elementos;
  Recuento recuento;
  std::vector<std::filesystem::path> exportados;
  std::filesystem::path carpeta_registro;
  std::vector<std::pair<dev_t, ino_t>> propias;  // OpcionesCopia::omitir
  bool es_propia(const struct stat& st) const {
    return std::ranges::find(propias, std::pair{st.st_dev, st.st_ino}) != propias.end();
  }
};

// Lists every location (a registry key is exported to a private file) into `r`, in order.
std::expected<void, ErrorCopia> recorrer_ubicaciones(const std::vector<std::string>& ubicaciones, Modo modo,
                                                     const OpcionesCopia& opciones, Recorrido& r);

}  // namespace zidivur::rozovaz::escritura
