/*
 * Stores the trainer's results and answers the page's commands for results, settings, hall and
 * mouse sensitivities. A change takes the cache's lock, edits a copy of the list, writes the file
 * and only then replaces the cached list, so a failed write leaves memory as it was. Saving a
 * result with a ticket can also start a contribution cycle once the lock is free. The commands
 * that read game files or the network run that work on the blocking pool and turn its exceptions
 * into an empty answer.
 */
#include "aimqor/resultados.h"

#include "aimqor/filas.h"
#include "aimqor/hall.h"
#include "aimqor/sensibilidad.h"
#include "comandos/comandos.h"
#include "contribuir/ajustes.h"
#include "contribuir/ciclo.h"
#include "nucleo/tareas.h"
#include "nucleo/archivos.h"

namespace zidivur::aimqor {
namespace fs = std::filesystem;

namespace {

// A whole non-negative integer, written without fraction or exponent.
bool es_fecha(const json::Valor* f) {
  return f && f->is_number_unsigned();
}

// Checks only that the text is a JSON array. The elements are not inspected, which is why later
// code tests is_object before looking up a member.
Resultado<json::Valor> leer_lista(std::string_view texto) {
  auto v = json::parsear(texto);
  if (!v)
    return v;
  if (!v->is_array())
    return fallo("se esperaba una lista de resultados");
  return v;
}

// Needs an object. The pointer refers into `o`, so it is valid only while that value is neither
// moved nor changed.
const json::Valor* miembro(const json::Valor& o, const char* clave) {
  const auto it = o.find(clave);
  return it == o.end() ? nullptr : &*it;
}

}  // namespace

std::optional<fs::path> ruta_aimqor() {
  return archivos::ruta_datos("aimqor.json");
}

json::Valor parsear_resultados_aim(const fs::path& ruta) {
  auto l = archivos::leer_con_regla<json::Valor>(ruta, leer_lista, json::Valor::array());
  return l ? std::move(*l) : json::Valor::array();
}

Resultado<void> guardar_resultados_aim(const json::Valor& lista) {
  const auto ruta = ruta_aimqor();
  if (!ruta)
    return fallo("sin carpeta de datos");
  if (!archivos::escribir_atomico(*ruta, json::compacto(lista)))
    return fallo("no se pudo guardar");
  return {};
}

json::Valor& CacheResultados::cargada() {
  // Without a data folder the empty list is stored too, so the folder is not looked up again until
  // the slot is reset.
  if (!lista) {
    const auto ruta = ruta_aimqor();
    lista = ruta ? parsear_resultados_aim(*ruta) : json::Valor::array();
  }
  return *lista;
}

CacheResultados& cache_resultados_aim() {
  static CacheResultados c;
  return c;
}

// Returns a copy made while the lock is still held, so the caller can use it without locking.
json::Valor leer_resultados_aim() {
  auto& c = cache_resultados_aim();
  std::lock_guard l(c.m);
  return c.cargada();
}

namespace {

Resultado<json::Valor> anadir_resultado(json::Valor r) {
  auto& c = cache_resultados_aim();
  std::lock_guard l(c.m);
  // A copy, because a failed write must leave the cached list unchanged.
  json::Valor copia = c.cargada();
  if (!r.is_object())
    return fallo("resultado no válido");
  const auto* modo = miembro(r, "modo");
  const auto* partes = miembro(r, "partes");
  // These checks are what the rest relies on: "fecha" must be an unsigned integer, since
  // borrar_resultado finds a result by it. The size is that of the compact text, measured before
  // any member is removed.
  if (!modo || !modo->is_string() || !es_fecha(miembro(r, "fecha")) || !partes || !partes->is_array() ||
      json::compacto(r).size() > tamano_maximo_resultado)
    return fallo("resultado no válido");
  // A new result is stored without this mark, whatever the page sent.
  json::quitar_miembro(r, "enviada");
  // An oversized ticket costs only the ticket: it becomes null and the result is still kept.
  if (auto it = r.find("ticket"); it != r.end() && it->is_string() && it->get_ref<const std::string&>().size() > tamano_maximo_ticket)
    *it = nullptr;
  copia.push_back(std::move(r));
  // Drops from the front, where the earliest added are: with 5000 stored, the new one makes 5001
  // and the first is erased.
  if (copia.size() > maximo_resultados)
    copia.erase(copia.begin(), copia.begin() + static_cast<std::ptrdiff_t>(copia.size() - maximo_resultados));
  if (auto g = guardar_resultados_aim(copia); !g)
    return std::unexpected(g.error());
  c.lista = copia;
  return copia;
}

}  // namespace

Resultado<json::Valor> guardar_resultado(json::Valor r) {
  // Worked out before the move below; `ticket` points into `r` and must not be used after it.
  const auto* ticket = r.is_object() ? miembro(r, "ticket") : nullptr;
  const bool con_ticket = ticket && ticket->is_string();
  auto lista = anadir_resultado(std::move(r));
  // A run that got a ticket is what the hall waits for: it goes out now, not at the next hourly cycle. The
  // rows take the cache's lock again, so this runs after it is released.
  if (lista && con_ticket && !filas_rejilla_aim().empty() && contribuir::activado() &&
      contribuir::metricas_leer().aimqor)
    contribuir::bucle_contribuir({}, true);
  return lista;
}

// Removes each result with this date, so duplicates go together. Elements that are not objects or
// have no valid date are kept, and an unknown date is no error: the same list is written and
// returned.
Resultado<json::Valor> borrar_resultado(std::uint64_t fecha) {
  auto& c = cache_resultados_aim();
  std::lock_guard l(c.m);
  json::Valor copia = json::Valor::array();
  for (const auto& r : c.cargada()) {
    const auto* f = r.is_object() ? miembro(r, "fecha") : nullptr;
    if (es_fecha(f) && f->get<std::uint64_t>() == fecha)
      continue;
    copia.push_back(r);
  }
  if (auto g = guardar_resultados_aim(copia); !g)
    return std::unexpected(g.error());
  c.lista = copia;
  return copia;
}

void olvidar_cache_resultados() {
  auto& c = cache_resultados_aim();
  std::lock_guard l(c.m);
  c.lista.reset();
}

namespace {

json::Valor aimqor_resultados() {
  return leer_resultados_aim();
}

Resultado<json::Valor> aimqor_guardar(json::Valor resultado) {
  return guardar_resultado(std::move(resultado));
}

// Takes an optional JSON value rather than an integer so that a missing, negative or fractional
// date reaches this check and gets this message.
Resultado<json::Valor> aimqor_borrar(std::optional<json::Valor> fecha) {
  if (!fecha || !fecha->is_number_unsigned())
    return fallo("invalid args `fecha` for command `aimqor_borrar`: expected u64");
  return borrar_resultado(fecha->get<std::uint64_t>());
}

// Reads the games' files on the blocking pool; a task that fails answers with no game.
tareas::Tarea<Resultado<json::Valor>> aimqor_sensibilidades() {
  json::Valor r = json::Valor::array();
  try {
    for (const auto& s : co_await tareas::en_bloqueante([] { return importar_sensibilidades(); }))
      r.push_back(a_json(s));
  } catch (const std::exception&) {
    // Drops what was already added, so the page does not get a partial list.
    r = json::Valor::array();
  }
  co_return r;
}

json::Valor aimqor_ajustes() {
  auto a = leer_ajustes_hall();
  return a.interfaz ? std::move(*a.interfaz) : json::Valor(nullptr);
}

Resultado<void> aimqor_ajustes_guardar(json::Valor ajustes) {
  return guardar_interfaz(ajustes);
}

// The page gets null both when there is no hall data and when the task throws.
tareas::Tarea<Resultado<json::Valor>> aimqor_ranking() {
  try {
    auto r = co_await tareas::en_bloqueante(
        [] { return descargar_hall("aimqor", "aimqor_hall.json", consulta_hall_aim()); });
    co_return r ? std::move(*r) : json::Valor(nullptr);
  } catch (const std::exception&) {
    co_return json::Valor(nullptr);
  }
}

json::Valor aimqor_hall() {
  return json::Valor(compartir_permisos());
}

// Answers with the permissions read again from disk, so if the choice could not be saved the page
// sees the state that really holds.
json::Valor aimqor_compartir(bool si) {
  cambiar_compartir(si);
  return json::Valor(compartir_permisos());
}

}  // namespace

void registrar_comandos() {
  comandos::registrar<"aimqor_ajustes">(aimqor_ajustes);
  comandos::registrar<"aimqor_ajustes_guardar">(aimqor_ajustes_guardar);
  comandos::registrar<"aimqor_ranking">(aimqor_ranking);
  comandos::registrar<"aimqor_hall">(aimqor_hall);
  comandos::registrar<"aimqor_compartir">(aimqor_compartir);
  comandos::registrar<"aimqor_sensibilidades">(aimqor_sensibilidades);
  comandos::registrar<"aimqor_resultados">(aimqor_resultados);
  comandos::registrar<"aimqor_guardar">(aimqor_guardar);
  comandos::registrar<"aimqor_borrar">(aimqor_borrar);
}

}  // namespace zidivur::aimqor
