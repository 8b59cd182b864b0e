/*
 * Keeps one map of games in memory, filled from disk on first use, and writes it back as JSON.
 * m_cache guards the slot and its lazy load, while m_escritura puts whole saves in order. A save
 * takes m_escritura first and m_cache second. Callbacks run with m_cache held, so they must not
 * save, reset or re-enter the cache.
 */
#include "requisitos/requisitos.h"

#include <mutex>

#include "nucleo/archivos.h"

namespace zidivur::requisitos {
namespace {

std::mutex m_cache;
std::optional<MapaRequisitos> slot;
// Held across a whole save, so that a snapshot taken earlier is never written after a later one.
std::mutex m_escritura;

// Under m_cache.
MapaRequisitos& cargado() {
  if (!slot) {
    // The empty map is set before reading, so whatever goes wrong below leaves a usable slot, and
    // the file is not read again until olvidar_cache_requisitos.
    slot.emplace();
    if (const auto ruta = ruta_requisitos()) {
      const auto lectura = archivos::leer_texto_con_reintentos(*ruta);
      if (lectura.estado == archivos::Estado::ilegible || lectura.estado == archivos::Estado::danado) {
        archivos::apartar_danado(*ruta, lectura.motivo);
      } else if (lectura.estado == archivos::Estado::leido) {
        // Text that was read but does not parse is moved aside too, with the parse error as the
        // reason.
        if (auto mapa = leer_cache_requisitos(lectura.texto))
          slot = std::move(*mapa);
        else
          archivos::apartar_danado(*ruta, mapa.error());
      }
    }
  }
  return *slot;
}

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
  // Checked before parsing, so an oversized text costs no parse.
  if (texto.size() > tamano_maximo_requisitos)
    return fallo("demasiado grande");
  return json::leer_registro<MapaRequisitos>(texto);
}

std::optional<std::filesystem::path> ruta_requisitos() {
  return archivos::ruta_datos("requisitos.json");
}

void con_cache_requisitos(const std::function<void(const MapaRequisitos&)>& f) {
  std::lock_guard l(m_cache);
  f(cargado());
}

void cambiar_cache_requisitos(const std::function<void(MapaRequisitos&)>& f) {
  std::lock_guard l(m_cache);
  f(cargado());
}

std::string texto_cache_requisitos(const MapaRequisitos& mapa) {
  auto j = json::Valor::object();
  for (const auto& [id, e] : mapa)
    j[id] = e;
  return json::compacto(j);
}

bool guardar_cache_requisitos() {
  return guardar_cache_requisitos(ruta_requisitos());
}

bool guardar_cache_requisitos(const std::optional<std::filesystem::path>& ruta) {
  std::lock_guard escritura(m_escritura);
  std::string texto;
  {
    // m_cache is held only while the text is built, so readers do not wait for the disk. A change
    // made during the write goes into the next save.
    std::lock_guard l(m_cache);
    texto = texto_cache_requisitos(cargado());
  }
  return ruta && archivos::escribir_atomico(*ruta, texto);
}

void olvidar_cache_requisitos() {
  std::lock_guard l(m_cache);
  slot.reset();
}

}  // namespace zidivur::requisitos
