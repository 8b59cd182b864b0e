// The Proton commands: a game's builds and choice, the view's listing, deletions, opening and sizes.
#include "herramientas/herramientas.h"

#include "comandos/comandos.h"
#include "herramientas/descarga.h"
#include "nucleo/tareas.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"
#include "tiendas/prefijos.h"

namespace zidivur::herramientas {
namespace {

// Copies every game while the access given by bloquear is held and lets go of it on return, so
// that listing, deleting and measuring builds work on their own copy and do not hold the library
// meanwhile.
Resultado<std::vector<tiendas::Juego>> copia_juegos(tiendas::Biblioteca& b) {
  auto g = b.bloquear();
  if (!g)
    return std::unexpected(g.error());
  std::vector<tiendas::Juego> r;
  r.reserve((*g)->size());
  for (const auto& [id, j] : **g)
    r.push_back(j);
  return r;
}

Resultado<json::Valor> proton_juego(std::string id, tiendas::Biblioteca& b) {
  auto juego = tiendas::buscar_juego(b, id);
  if (!juego)
    return std::unexpected(juego.error());
  // A null answer means the game does not start with Proton at all; for one that does, the answer
  // is an object in which single fields may be null.
  if (!lanzar::arranca_con_proton(*juego))
    return json::Valor(nullptr);
  auto instalados = json::Valor::array();
  for (const auto& p : lanzar::protones_instalados())
    instalados.push_back(p.nombre);
  json::Valor r = json::Valor::object();
  r["instalados"] = std::move(instalados);
  const auto automatico = lanzar::proton_automatico(*juego);
  r["automatico"] = automatico ? json::Valor(automatico->nombre) : json::Valor(nullptr);
  const auto elecciones = lanzar::leer_estado_proton();
  const auto it = elecciones.find(juego->id);
  r["elegido"] = it == elecciones.end() ? json::Valor(nullptr) : json::Valor(it->second);
  const auto prefijo = tiendas::resolver_prefijo_umu(*juego);
  // A Linux path can hold any bytes while JSON text has to be UTF-8, so the path shown may differ
  // from the one on disk.
  r["prefijo"] = prefijo ? json::Valor(texto::reparar_utf8(prefijo->native())) : json::Valor(nullptr);
  return r;
}

// Reads all the choices, changes the entry for this id and writes them all back. No name or an
// empty one removes the entry, after which proton_juego reports `elegido` as null. The id is not
// looked up in the library.
Resultado<void> proton_elegir(std::string id, std::optional<std::string> nombre) {
  auto elecciones = lanzar::leer_estado_proton();
  if (nombre && !nombre->empty())
    elecciones.insert_or_assign(id, *nombre);
  else
    elecciones.erase(id);
  if (!lanzar::guardar_estado_proton(elecciones)) {
    // The path itself may be unavailable, in which case the message falls back on the bare file
    // name.
    const auto ruta = lanzar::ruta_estado_proton();
    return fallo(texto::rellenar_plantilla(tr("No se pudo escribir {ruta}."),
                                           {{"ruta", ruta ? ruta->string() : std::string("proton.json")}}));
  }
  return {};
}

Resultado<json::Valor> protonqor_estado(tiendas::Biblioteca& b) {
  auto juegos = copia_juegos(b);
  if (!juegos)
    return std::unexpected(juegos.error());
  return json::Valor(listar_protones(*juegos));
}

// `ruta` is taken by value so that it lives in the coroutine's frame: the lambda refers to it and
// to `juegos` while the coroutine is suspended, and a reference to the caller's string could be
// gone by then.
tareas::Tarea<Resultado<json::Valor>> protonqor_borrar(std::string ruta, tiendas::Biblioteca& b) {
  auto juegos = copia_juegos(b);
  if (!juegos)
    co_return std::unexpected(juegos.error());
  auto r = co_await tareas::en_bloqueante([&] { return borrar_proton(*juegos, ruta); });
  if (!r)
    co_return std::unexpected(r.error());
  // A deletion has nothing to report, so success is a null value and failure carries the error
  // text.
  co_return json::Valor(nullptr);
}

tareas::Tarea<Resultado<json::Valor>> protonqor_borrar_prefijo(std::string ruta) {
  auto r = co_await tareas::en_bloqueante([&] { return borrar_prefijo(ruta); });
  if (!r)
    co_return std::unexpected(r.error());
  co_return json::Valor(nullptr);
}

Resultado<void> protonqor_abrir(std::string ruta) {
  return abrir_carpeta_herramienta(ruta);
}

tareas::Tarea<Resultado<json::Valor>> protonqor_tamanos(tiendas::Biblioteca& b) {
  auto juegos = copia_juegos(b);
  if (!juegos)
    co_return std::unexpected(juegos.error());
  auto r = co_await tareas::en_bloqueante([&] { return medir_protones(*juegos); });
  co_return r;
}

tareas::Tarea<Resultado<json::Valor>> protonqor_releases() {
  auto r = co_await tareas::en_bloqueante([] { return listar_releases_ge(); });
  if (!r)
    co_return std::unexpected(r.error());
  co_return json::Valor(*r);
}

// Without a tag, descargar_proton takes the latest release. The answer is the installed build's
// name and arrives only when the whole download has ended.
tareas::Tarea<Resultado<json::Valor>> protonqor_descargar(std::optional<std::string> tag) {
  auto r = co_await tareas::en_bloqueante([&] { return descargar_proton(tag); });
  if (!r)
    co_return std::unexpected(r.error());
  co_return json::Valor(*r);
}

// Only raises the flag and returns at once. The pending protonqor_descargar call is the one that
// ends with the cancelled message.
Resultado<void> protonqor_cancelar() {
  cancelar_descarga();
  return {};
}

}  // namespace

// The text in angle brackets is the command's name and is independent of the function's: renaming
// a function changes nothing for callers, while editing the text does. Plain functions and
// coroutines are registered alike.
void registrar_comandos() {
  comandos::registrar<"protonqor_releases">(protonqor_releases);
  comandos::registrar<"protonqor_descargar">(protonqor_descargar);
  comandos::registrar<"protonqor_cancelar">(protonqor_cancelar);
  comandos::registrar<"proton_juego">(proton_juego);
  comandos::registrar<"proton_elegir">(proton_elegir);
  comandos::registrar<"protonqor_estado">(protonqor_estado);
  comandos::registrar<"protonqor_borrar">(protonqor_borrar);
  comandos::registrar<"protonqor_borrar_prefijo">(protonqor_borrar_prefijo);
  comandos::registrar<"protonqor_abrir">(protonqor_abrir);
  comandos::registrar<"protonqor_tamanos">(protonqor_tamanos);
}

}  // namespace zidivur::herramientas
