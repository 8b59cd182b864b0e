#include "nube/acceso/comandos.h"

#include <utility>

#include "comandos/comandos.h"
#include "nube/acceso/acceso.h"
#include "nube/acceso/detalles.h"
#include "nube/estado.h"
#include "nube/sincronizacion/sincronizacion.h"
#include "nube/traer/traer.h"
#include "nucleo/tr.h"
#include "rozovaz/restaurar.h"
#include "tiendas/comandos.h"
#include "ubicaciones/eventos.h"

namespace zidivur::nube {
namespace {

// The page reads these objects by member order as well as by name: the orders below are the contract.
json::Valor cuenta_a_json(const Cuenta& c) {
  json::Valor v = json::Valor::object();
  v["nombre"] = c.nombre;
  v["usado"] = c.usado;
  v["total"] = c.total;
  return v;
}

json::Valor remota_a_json(const std::optional<Remota>& r) {
  if (!r)
    return nullptr;
  json::Valor v = json::Valor::object();
  v["archivo"] = r->archivo;
  v["carpeta"] = r->carpeta;
  v["fecha"] = r->fecha;
  v["equipo"] = r->equipo;
  v["equipo_nombre"] = r->equipo_nombre;
  v["tamano"] = r->tamano;
  return v;
}

json::Valor detalles_a_json(const Detalles& d) {
  json::Valor equipos = json::Valor::array();
  for (const auto& [id, equipo] : d.equipos) {
    json::Valor e = json::Valor::object();
    e["nombre"] = equipo.nombre;
    e["visto"] = equipo.visto;
    equipos.push_back(json::Valor::array({json::Valor(id), std::move(e)}));
  }
  json::Valor v = json::Valor::object();
  v["cuenta"] = cuenta_a_json(d.cuenta);
  v["equipos"] = std::move(equipos);
  return v;
}

}  // namespace

json::Valor nube_estado() {
  const Local local = leer_estado_nube();
  json::Valor v = json::Valor::object();
  if (local.token) {
    v["proveedor"] = std::string(nombre_de_proveedor(local.token->proveedor));
    v["proveedor_nombre"] = std::string(nombre_visible(local.token->proveedor));
  } else {
    v["proveedor"] = nullptr;
    v["proveedor_nombre"] = "";
  }
  v["cuenta"] = local.cuenta ? cuenta_a_json(*local.cuenta) : json::Valor(nullptr);
  v["sincronizar"] = local.sincronizar;
  v["equipo_id"] = local.equipo_id;
  v["equipo_nombre"] = nombre_del_equipo();
  v["max_equipos"] = max_equipos;
  return v;
}

Resultado<void> nube_conectar(std::string proveedor) {
  const auto p = proveedor_de_nombre(proveedor);
  if (!p) return fallo(std::string(tr("Nube desconocida")));
  return iniciar_sesion_nube(*p);
}

void nube_cancelar_conectar() { cancelar_inicio().store(true); }

Resultado<void> nube_desconectar() {
  // The drive is left as it is: this computer keeps its place in the index and its copies stay there.
  if (auto r = desconectar_estado_nube(); !r)
    return r;
  ubicaciones::emitir_evento("nube", json::Valor{{"conectada", false}});
  return {};
}

Resultado<void> nube_sincronizar(bool si) {
  const auto r = modificar_estado_nube([si](Local& l) { l.sincronizar = si; });
  if (!r)
    return fallo(r.error());
  return {};
}

namespace {

Resultado<json::Valor> nube_detalles() {
  auto d = detalles_nube();
  if (!d)
    return fallo(d.error());
  return detalles_a_json(*d);
}

Resultado<void> nube_quitar_equipo(std::string id) { return quitar_equipo_nube(id); }

Resultado<json::Valor> nube_antes_de_jugar(tiendas::Biblioteca& biblioteca, std::string id) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    return fallo(juego.error());
  auto r = traer_antes_de_jugar(*juego);
  if (!r)
    return fallo(r.error());
  return remota_a_json(*r);
}

Resultado<json::Valor> nube_remota(std::string id) {
  auto r = estado_remoto_nube(id);
  if (!r)
    return fallo(r.error());
  return remota_a_json(*r);
}

Resultado<void> nube_restaurar(tiendas::Biblioteca& biblioteca, std::string id) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    return fallo(juego.error());
  // Checked before anything is asked of the drive: a restore under a running game would be overwritten by
  // the game's next save, or would overwrite it.
  if (rozovaz::esta_jugando(juego->id))
    return fallo(std::string(tr("Cierra el juego antes de restaurar una copia")));
  if (auto r = restaurar_copia_nube(*juego); !r)
    return r;
  // The restore may have changed the game's slots: they go to the drive like any other slot change.
  lanzar_sincronizacion(*juego, std::nullopt);
  return {};
}

}  // namespace

void registrar_comandos() {
  comandos::registrar<"nube_estado">(nube_estado);
  comandos::registrar<"nube_conectar">(nube_conectar);
  comandos::registrar<"nube_cancelar_conectar">(nube_cancelar_conectar);
  comandos::registrar<"nube_desconectar">(nube_desconectar);
  comandos::registrar<"nube_sincronizar">(nube_sincronizar);
  comandos::registrar<"nube_detalles">(nube_detalles);
  comandos::registrar<"nube_quitar_equipo">(nube_quitar_equipo);
  comandos::registrar<"nube_antes_de_jugar">(nube_antes_de_jugar);
  comandos::registrar<"nube_remota">(nube_remota);
  comandos::registrar<"nube_restaurar">(nube_restaurar);
}

}  // namespace zidivur::nube
