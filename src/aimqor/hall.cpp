#include "aimqor/hall.h"

#include <chrono>
#include <utility>

#include "contribuir/transporte.h"
#include "nucleo/archivos.h"
#include "nucleo/protegido.h"

namespace zidivur::aimqor {
namespace {

using namespace std::chrono_literals;

constexpr reloj::Duracion intervalo = 60s;
// The hall is a few thousand rows at most; a cache file past this is not ours.
constexpr std::size_t limite_cache = 16u << 20;

Protegido<ConsultaHall>& consulta_instalada() {
  static Protegido<ConsultaHall> c;
  return c;
}

Resultado<std::optional<json::Valor>> consultar(std::string_view clave) {
  auto c = consulta_instalada().con([](const ConsultaHall& f) { return f; });
  if (c && *c)
    return (*c)(clave);
  return contribuir::consultar_backend(clave, "actualizado,datos");
}

// The cache file's `datos`; nothing when it is missing, and a file that exists but is not such an entry is
// moved aside so that the next fresh entry does not overwrite what it holds.
std::optional<json::Valor> leer_cache(const std::filesystem::path& ruta) {
  auto l = archivos::leer_texto_con_reintentos(ruta);
  if (l.estado == archivos::Estado::falta)
    return std::nullopt;
  if (l.estado != archivos::Estado::leido) {
    archivos::apartar_danado(ruta, l.motivo);
    return std::nullopt;
  }
  if (l.texto.size() > limite_cache) {
    archivos::apartar_danado(ruta, "demasiado grande");
    return std::nullopt;
  }
  auto v = json::parsear(l.texto);
  if (!v || !v->is_object() || !v->contains("datos")) {
    archivos::apartar_danado(ruta, v ? "no es una entrada del Hall of Fame" : v.error());
    return std::nullopt;
  }
  return std::move((*v)["datos"]);
}

}  // namespace

void fijar_consulta_hall(ConsultaHall consulta) {
  (void)consulta_instalada().con([&](ConsultaHall& c) { c = std::move(consulta); });
}

std::optional<json::Valor> descargar_hall(const std::filesystem::path& carpeta, std::string_view tabla,
                                          std::string_view archivo, EstadoHall& estado) {
  const auto ruta = carpeta / std::string(archivo);
  std::lock_guard candado(estado.cerrojo);
  const auto ahora = reloj::monotono();
  if (!estado.ultima_peticion || ahora - *estado.ultima_peticion >= intervalo) {
    estado.ultima_peticion = ahora;
    auto fila = consultar(tabla);
    if (fila && *fila && (*fila)->is_object() && (*fila)->contains("datos")) {
      json::Valor entrada = json::Valor::object();
      entrada["actualizado"] = (*fila)->value("actualizado", json::Valor());
      entrada["datos"] = (**fila)["datos"];
      // Only a cache file that reads as an entry, or none, is replaced: a damaged one goes aside first.
      if (std::filesystem::exists(ruta))
        (void)leer_cache(ruta);
      // A failed write leaves the old cache; this call still answers the fresh entry.
      (void)archivos::escribir_atomico(ruta, json::compacto(entrada));
      return std::move(entrada["datos"]);
    }
  }
  return leer_cache(ruta);
}

}  // namespace zidivur::aimqor
