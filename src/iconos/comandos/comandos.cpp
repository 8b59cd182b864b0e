#include "iconos/comandos/comandos.h"

#include <utility>
#include <vector>

#include "comandos/comandos.h"
#include "iconos/iconos.h"
#include "nucleo/archivos.h"
#include "nucleo/base64.h"
#include "nucleo/tareas.h"
#include "tiendas/comandos.h"
#include "tiendas/ejecutable.h"

namespace zidivur::iconos {

std::optional<std::filesystem::path> ejecutable_para_icono(const tiendas::Juego& j) {
  using tiendas::Tienda;
  // These launchers record a bootstrapper or a client, not the game: its folder's main executable is.
  const bool lanzador_ajeno = j.tienda == Tienda::rockstar || j.tienda == Tienda::riot ||
                              j.tienda == Tienda::ankama || j.tienda == Tienda::gameforge;
  if (const auto* e = std::get_if<tiendas::Ejecutable>(&j.lanzador); e && !lanzador_ajeno)
    return std::filesystem::path(e->ruta);
  if (j.carpeta)
    return tiendas::exe_principal(*j.carpeta);
  return std::nullopt;
}

namespace {

json::Valor iconos_de(const std::vector<std::pair<std::string, tiendas::Juego>>& juegos) {
  json::Valor r = json::Valor::object();
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    return r;
  for (const auto& [id, juego] : juegos) {
    const auto exe = ejecutable_para_icono(juego);
    if (!exe)
      continue;
    if (const auto png = icono_cacheado(*datos / "iconos", *exe))
      r[id] = "data:image/png;base64," + base64::codificar(*png);
  }
  return r;
}

tareas::Tarea<Resultado<json::Valor>> iconos_juegos(std::vector<std::string> ids, tiendas::Biblioteca& biblioteca) {
  std::vector<std::pair<std::string, tiendas::Juego>> juegos;
  {
    auto g = biblioteca.bloquear();
    if (!g)
      co_return fallo(g.error());
    for (auto& id : ids)
      if (const auto it = (*g)->find(id); it != (*g)->end())
        juegos.emplace_back(std::move(id), it->second);
  }
  // One named result and a plain co_return: GCC 12 destroys a moved-in capture twice when the awaited
  // call sits inside the co_return itself.
  auto r = co_await tareas::en_bloqueante([&juegos] { return iconos_de(juegos); });
  co_return r;
}

}  // namespace

void registrar_comandos() { comandos::registrar<"iconos_juegos">(iconos_juegos); }

}  // namespace zidivur::iconos
