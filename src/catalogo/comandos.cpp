#include "catalogo/comandos.h"

#include "catalogo/fichas.h"
#include "catalogo/generos.h"
#include "catalogo/logros.h"
#include "comandos/comandos.h"
#include "nucleo/archivos.h"
#include "nucleo/tareas.h"
#include "nucleo/tr.h"
#include "plataforma/puente.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::catalogo {
namespace {

constexpr const char* sin_datos = "No se encuentra la carpeta de datos de ZidiVur";

// The library is held only while the game is copied; files and the store are read on the blocking pool.
tareas::Tarea<Resultado<json::Valor>> ficha_juego(std::string id, tiendas::Biblioteca& biblioteca) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    co_return std::unexpected(juego.error());
  const auto appid = appid_de_juego(*juego);
  const bool es_steam = juego->tienda == tiendas::Tienda::steam;
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    co_return fallo(std::string(tr(sin_datos)));
  const auto minutos = juego->minutos_tienda;
  co_return co_await tareas::en_bloqueante(
      [&] { return ficha_juego_datos(minutos, *datos, appid, es_steam); });
}

// The library is held only while the Steam games' appids are copied: reading thousands of statistics files
// under it would stall every other command that needs the library.
tareas::Tarea<Resultado<json::Valor>> suerte_logros(tiendas::Biblioteca& biblioteca) {
  auto pares = biblioteca.con([](const auto& mapa) {
    std::vector<std::pair<std::string, std::string>> r;
    for (const auto& [id, juego] : mapa)
      if (juego.tienda == tiendas::Tienda::steam)
        r.emplace_back(id, juego.id_tienda);
    return r;
  });
  if (!pares)
    co_return std::unexpected(pares.error());
  co_return json::Valor(co_await tareas::en_bloqueante([&] { return logros_steam(*pares); }));
}

json::Valor generos_guardados(std::vector<std::string> appids) {
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    return json::Valor::object();
  return mapa_generos(leer_fichas(*datos), appids);
}

void generos_completar(std::vector<std::string> appids) {
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    return;
  lanzar_completar_generos(*datos, std::move(appids),
                           [](const json::Valor& mapa) { plataforma::emitir("generos_guardados", mapa); });
}

}  // namespace

void registrar_comandos() {
  comandos::registrar<"ficha_juego">(ficha_juego);
  comandos::registrar<"suerte_logros">(suerte_logros);
  comandos::registrar<"generos_guardados">(generos_guardados);
  comandos::registrar<"generos_completar">(generos_completar);
}

}  // namespace zidivur::catalogo
