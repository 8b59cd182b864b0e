#include "tiendas/clasificar.h"

#include <algorithm>
#include <vector>

#include "comunidad/marcas.h"
#include "nucleo/texto.h"

namespace zidivur::tiendas {

Resultado<void> clasificar_quitar(Biblioteca& b, const std::string& id, bool es_juego) {
  auto juego = buscar_juego(b, id);
  if (!juego)
    return std::unexpected(juego.error());
  comunidad::Marca marca{
      .es_juego = es_juego,
      .nombre = juego->nombre,
      .tienda = std::string(nombre_tienda(juego->tienda)),
      .id_tienda = id.starts_with("sinlauncher:") ? std::string() : juego->id_tienda,
      .enviada = false,
  };
  if (auto r = comunidad::modificar_marcas([&](comunidad::Marcas& m) { m.insert_or_assign(id, marca); }); !r)
    return r;
  return b.con([&](auto& mapa) { mapa.erase(id); });
}

Resultado<void> clasificar_devolver(const std::string& id) {
  return comunidad::modificar_marcas([&](comunidad::Marcas& m) { m.erase(id); });
}

json::Valor clasificar_ocultos() {
  struct Oculto {
    std::string clave;
    json::Valor valor;
  };
  std::vector<Oculto> lista;
  for (const auto& [id, m] : comunidad::copiar_marcas())
    lista.push_back({texto::minusculas(m.nombre),
                     json::Valor{{"id", id}, {"nombre", m.nombre}, {"tienda", m.tienda}, {"es_juego", m.es_juego}}});
  std::ranges::stable_sort(lista, {}, &Oculto::clave);
  json::Valor r = json::Valor::array();
  for (auto& o : lista)
    r.push_back(std::move(o.valor));
  return r;
}

}  // namespace zidivur::tiendas
