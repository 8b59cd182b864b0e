#include "graficos_busqueda/comandos.h"

#include "comandos/comandos.h"
#include "graficos_busqueda/busqueda.h"
#include "nucleo/tareas.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::graficos {
namespace {

// The library is held only while the game is copied; every call reads the game's files again, so a change
// made by the game or by the editor shows at the next one.
tareas::Tarea<Resultado<json::Valor>> graficos_juego(std::string id, tiendas::Biblioteca& biblioteca) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    co_return std::unexpected(juego.error());
  const auto resumen = co_await tareas::en_bloqueante([&] { return ruta_ajustes_juego(*juego); });
  co_return resumen ? a_json(*resumen) : json::Valor(nullptr);
}

}  // namespace

void registrar_comandos() { comandos::registrar<"graficos_juego">(graficos_juego); }

}  // namespace zidivur::graficos
