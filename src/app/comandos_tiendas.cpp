/*
 * Scans the installed games, keeps them in the shared library map and starts follow-up work when
 * the list differs from the previous one. The scan and the saved copy are done on a blocking task;
 * only then is the library locked, compared and replaced. The first listing of a run counts as a
 * change whatever the map holds. The store commands are registered at the end.
 */
#include "app/comandos_tiendas.h"

#include <atomic>
#include <mutex>

#include "app/estados.h"
#include "app/lanzar.h"
#include "app/sueltos.h"
#include "app/vecinos.h"
#include "comandos/comandos.h"
#include "horas/horas.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "rozovaz/ejecutable.h"
#include "rozovaz/bd_reglas.h"
#include "tiendas/biblioteca.h"
#include "tiendas/descargas.h"
#include "tiendas/escaneo.h"
#include "tiendas/sin_launcher.h"

namespace zidivur::app {
namespace {

std::atomic<bool> listado_antes{false};
std::atomic<std::uint64_t> con_cambios{0};
std::mutex m_requisitos;
// Read and written only with m_requisitos held.
bool refrescando_requisitos = false;

tiendas::VecinosEscaneo vecinos_del_escaneo() {
  tiendas::VecinosEscaneo v;
  // The user's marks belong to a module still to come; until then there are none of them.
  v.sin_lanzador = [] { return tiendas::detectar_juegos_sueltos(rozovaz::exe_principal); };
  v.mover_horas = [](const std::vector<std::pair<std::string, std::string>>& movimientos) {
    if (auto* h = estado_registrado<Horas>())
      horas::mover_registros(*h, movimientos);
  };
  // Without a data folder the set is empty, so no id is excluded.
  v.ids_no_juegos = [] {
    const auto datos = archivos::carpeta_datos();
    return datos ? rozovaz::ids_no_juegos(*datos) : std::unordered_set<std::string>{};
  };
  return v;
}

// Equal sizes plus every id of `ahora` found in `antes` mean the same set of ids. Only folder,
// installed state and name count: a game going from installed to not installed gives false, a
// difference in any other field does not.
bool igual_para_seguimiento(const std::unordered_map<std::string, tiendas::Juego>& antes,
                            const std::unordered_map<std::string, tiendas::Juego>& ahora) {
  if (antes.size() != ahora.size())
    return false;
  for (const auto& [id, j] : ahora) {
    const auto it = antes.find(id);
    if (it == antes.end() || it->second.carpeta != j.carpeta || it->second.instalado != j.instalado ||
        it->second.nombre != j.nombre)
      return false;
  }
  return true;
}

void empezar_seguimiento(const std::vector<tiendas::Juego>& lista) {
  auto juegos = tiendas::juegos_a_json(lista);
  con_cambios.fetch_add(1);
  hilos::lanzar("contribuir", [juegos] { contribuir::enviar_contribuciones(juegos); });
  std::lock_guard l(m_requisitos);
  if (refrescando_requisitos)
    return;
  refrescando_requisitos = true;
  // The lock is still held here, so the new thread cannot clear the flag before this call returns;
  // if the launch fails, the flag is cleared at once so that a later change can try again.
  if (!hilos::lanzar("requisitos", [juegos] {
        requisitos::refrescar_requisitos(juegos);
        std::lock_guard l2(m_requisitos);
        refrescando_requisitos = false;
      }))
    refrescando_requisitos = false;
}

}  // namespace

std::uint64_t listados_con_cambios() {
  return con_cambios.load();
}

tareas::Tarea<Resultado<json::Valor>> listar_juegos(Biblioteca& b) {
  auto lista = co_await tareas::en_bloqueante([] {
    auto l = tiendas::escanear_biblioteca(vecinos_del_escaneo());
    if (const auto datos = archivos::carpeta_datos())
      tiendas::guardar_biblioteca(*datos, l);
    return l;
  });
  auto g = b.bloquear();
  // Leaving here does not touch listado_antes, so the next listing still counts as the first.
  if (!g)
    co_return fallo(g.error());
  std::unordered_map<std::string, tiendas::Juego> nuevo;
  // With a repeated id the last entry wins in the map, while the returned list keeps both.
  for (const auto& j : lista)
    nuevo.insert_or_assign(j.id, j);
  const bool ya_listado = listado_antes.exchange(true);
  // Must come before the move below, which overwrites the old map.
  const bool cambio = !ya_listado || !igual_para_seguimiento(**g, nuevo);
  **g = std::move(nuevo);
  if (cambio)
    empezar_seguimiento(lista);
  co_return json::Valor(tiendas::juegos_a_json(lista));
}

namespace {

// The store's own downloads page through the shell's opener.
Resultado<void> abrir_descargas(std::string tienda) {
  return tiendas::abrir_descargas(tienda, abridor_del_escritorio().uri);
}

}  // namespace

void registrar_comandos_de_tiendas() {
  comandos::registrar<"listar_juegos">(listar_juegos);
  comandos::registrar<"lanzar_juego">(lanzar_juego);
  comandos::registrar<"abrir_carpeta">(abrir_carpeta);
  comandos::registrar<"sueltos_anadir_juego">(sueltos_anadir_juego);
  comandos::registrar<"sueltos_anadir_carpeta">(sueltos_anadir_carpeta);
  comandos::registrar<"abrir_descargas">(abrir_descargas);
}

}  // namespace zidivur::app
