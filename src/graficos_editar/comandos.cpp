#include "graficos_editar/comandos.h"

#include "comandos/comandos.h"
#include "graficos_editar/editor.h"
#include "nucleo/tareas.h"
#include "nucleo/tr.h"
#include "rozovaz/restaurar.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::graficos_editar {
namespace {

json::Valor respuesta(const std::optional<EditorGraficos>& e) { return e ? a_json(*e) : json::Valor(nullptr); }

tareas::Tarea<Resultado<json::Valor>> graficos_ajustes(std::string id, tiendas::Biblioteca& biblioteca) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    co_return std::unexpected(juego.error());
  auto r = co_await tareas::en_bloqueante([&] { return cargar_editor_graficos(*juego); });
  if (!r)
    co_return std::unexpected(std::move(r.error()));
  co_return respuesta(*r);
}

// "cambios" is an object of texts; anything else is refused as the shell refuses a key of the wrong type.
Resultado<Cambios> leer_cambios(const json::Valor& cambios) {
  Cambios r;
  for (const auto& [clave, valor] : cambios.items()) {
    if (!valor.is_string())
      return fallo("invalid args `cambios` for command `graficos_guardar`: invalid type: " + valor.dump() +
                   ", expected a string");
    r.emplace(clave, valor.get<std::string>());
  }
  return r;
}

tareas::Tarea<Resultado<json::Valor>> graficos_guardar(std::string id, json::Valor cambios,
                                                       std::optional<bool> restaurar,
                                                       tiendas::Biblioteca& biblioteca) {
  auto lista = leer_cambios(cambios);
  if (!lista)
    co_return std::unexpected(std::move(lista.error()));
  // The game writes its settings when it closes: a change made now would be lost, so nothing is even read.
  if (rozovaz::esta_jugando(id))
    co_return fallo(std::string(tr("Cierra el juego para cambiar sus ajustes (si no, los sobrescribiría al salir)")));
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    co_return std::unexpected(juego.error());
  auto r = co_await tareas::en_bloqueante([&]() -> Resultado<std::optional<EditorGraficos>> {
    auto hecho = aplicar_graficos(*juego, std::move(*lista), restaurar.value_or(false));
    if (!hecho)
      return hecho;
    // The summary is read again too: it tells what the file now says.
    return cargar_editor_graficos(*juego);
  });
  if (!r)
    co_return std::unexpected(std::move(r.error()));
  co_return respuesta(*r);
}

}  // namespace

void registrar_comandos() {
  comandos::registrar<"graficos_ajustes">(graficos_ajustes);
  comandos::registrar<"graficos_guardar">(graficos_guardar);
}

}  // namespace zidivur::graficos_editar
