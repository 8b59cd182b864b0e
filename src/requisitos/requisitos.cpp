#include "requisitos/requisitos.h"

#include <mutex>

#include "nucleo/archivos.h"

namespace zidivur::requisitos {
namespace {

std::mutex m_cache;
std::optional<MapaRequisitos> slot;

}  // namespace

void to_json(json::Valor& j, const Entrada& e) {
  j = json::Valor::object();
  j["appid"] = e.appid;
  j["minimo"] = e.minimo;
  j["recomendado"] = e.recomendado;
  j["fecha"] = e.fecha;
  if (e.salida)
    j["salida"] = *e.salida;
  if (e.con_salida)
    j["con_salida"] = true;
}

void from_json(const json::Valor& j, Entrada& e) {
  json::exigir_objeto(j);
  json::leer_campo(j, "appid", e.appid);
  json::leer_campo(j, "minimo", e.minimo);
  json::leer_campo(j, "recomendado", e.recomendado);
  json::leer_campo(j, "fecha", e.fecha);
  json::leer_campo(j, "salida", e.salida);
  json::leer_campo(j, "con_salida", e.con_salida);
}

Resultado<MapaRequisitos> leer_cache_requisitos(std::string_view texto) {
  if (texto.size() > tamano_maximo_requisitos)
    return fallo("demasiado grande");
  return json::leer_registro<MapaRequisitos>(texto);
}

std::optional<std::filesystem::path> ruta_requisitos() {
  return archivos::ruta_datos("requisitos.json");
}

void con_cache_requisitos(const std::function<void(const MapaRequisitos&)>& f) {
  std::lock_guard l(m_cache);
  if (!slot) {
    slot.emplace();
    if (const auto ruta = ruta_requisitos()) {
      const auto lectura = archivos::leer_texto_con_reintentos(*ruta);
      if (lectura.estado == archivos::Estado::ilegible || lectura.estado == archivos::Estado::danado) {
        archivos::apartar_danado(*ruta, lectura.motivo);
      } else if (lectura.estado == archivos::Estado::leido) {
        if (auto mapa = leer_cache_requisitos(lectura.texto))
          slot = std::move(*mapa);
        else
          archivos::apartar_danado(*ruta, mapa.error());
      }
    }
  }
  f(*slot);
}

void olvidar_cache_requisitos() {
  std::lock_guard l(m_cache);
  slot.reset();
}

}  // namespace zidivur::requisitos
