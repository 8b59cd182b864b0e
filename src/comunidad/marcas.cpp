/*
 * Holds the user's marks in one map in memory, filled from "clasificados.json" on first use and
 * written back whole on every change. One mutex guards the map, and readers are given copies, so
 * no reference to it outlives the lock. Turning text into marks and back is kept apart from the
 * map and the disk.
 */
#include "comunidad/marcas.h"

#include <mutex>

#include "nucleo/archivos.h"
#include "nucleo/tr.h"

namespace zidivur::comunidad {
namespace {

// A plain mutex: a holder that failed leaves the map as it was, and the next one goes on with it.
std::mutex m_marcas;
std::optional<Marcas> slot;

// Call with m_marcas held; nothing is locked here. A missing or unreadable file gives an empty map
// that is kept, so the file is not tried again until olvidar_marcas.
Marcas& cargadas() {
  if (!slot) {
    const auto ruta = ruta_clasificados();
    slot = (ruta ? leer_clasificados(*ruta) : std::nullopt).value_or(Marcas{});
  }
  return *slot;
}

}  // namespace

void to_json(json::Valor& j, const Marca& m) {
  j = json::Valor::object();
  j["es_juego"] = m.es_juego;
  j["nombre"] = m.nombre;
  j["tienda"] = m.tienda;
  j["id_tienda"] = m.id_tienda;
  j["enviada"] = m.enviada;
}

void from_json(const json::Valor& j, Marca& m) {
  json::exigir_objeto(j);
  // Checked before any field is read; enviada is left out because it is the one key that may be
  // absent.
  for (const char* clave : {"es_juego", "nombre", "tienda", "id_tienda"})
    if (!j.contains(clave))
      throw json::ErrorRegistro(std::string("missing field `") + clave + "`");
  json::leer_campo(j, "es_juego", m.es_juego);
  json::leer_campo(j, "nombre", m.nombre);
  json::leer_campo(j, "tienda", m.tienda);
  json::leer_campo(j, "id_tienda", m.id_tienda);
  json::leer_campo(j, "enviada", m.enviada);
}

Resultado<Marcas> leer_marcas(std::string_view texto) {
  if (texto.size() > tamano_maximo_marcas)
    return fallo("demasiado grande");
  // A game id written twice keeps its later mark.
  auto v = json::parsear(texto);
  if (!v)
    return std::unexpected(v.error());
  try {
    json::exigir_objeto(*v);
    Marcas m;
    json::leer_campo(*v, "marcas", m);
    return m;
  } catch (const std::exception& e) {
    return fallo(e.what());
  }
}

std::string escribir_marcas(const Marcas& marcas) {
  json::Valor m = json::Valor::object();
  for (const auto& [id, marca] : marcas)
    m[id] = marca;
  return json::bonito(json::Valor{{"marcas", std::move(m)}});
}

std::optional<std::filesystem::path> ruta_clasificados() {
  return archivos::ruta_datos("clasificados.json");
}

std::optional<Marcas> leer_clasificados(const std::filesystem::path& ruta) {
  return archivos::leer_con_regla<Marcas>(ruta, leer_marcas, std::nullopt);
}

Resultado<void> modificar_marcas(const std::function<void(Marcas&)>& cambio) {
  std::lock_guard l(m_marcas);
  Marcas& actuales = cargadas();
  // The change works on a copy that replaces the map only after the write. If cambio throws or the
  // write fails, the marks in memory are untouched.
  Marcas nuevas = actuales;
  cambio(nuevas);
  if (const auto ruta = ruta_clasificados(); ruta && !archivos::escribir_atomico(*ruta, escribir_marcas(nuevas)))
    return fallo(std::string(tr("No se pudieron guardar los cambios en el disco.")));
  actuales = std::move(nuevas);
  return {};
}

Marcas copiar_marcas() {
  std::lock_guard l(m_marcas);
  return cargadas();
}

std::unordered_set<std::string> ids_marcados() {
  std::lock_guard l(m_marcas);
  std::unordered_set<std::string> r;
  for (const auto& [id, m] : cargadas())
    r.insert(id);
  return r;
}

void olvidar_marcas() {
  std::lock_guard l(m_marcas);
  slot.reset();
}

}  // namespace zidivur::comunidad
