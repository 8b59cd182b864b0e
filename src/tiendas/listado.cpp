#include "tiendas/listado.h"

#include <atomic>
#include <mutex>

#include "bd_publica/reglas.h"
#include "comandos/comandos.h"
#include "comunidad/marcas.h"
#include "horas/comandos.h"
#include "horas/horas.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "requisitos/requisitos.h"
#include "requisitos/tiendas.h"
#include "tiendas/appinfo.h"
#include "tiendas/biblioteca.h"
#include "tiendas/clasificar.h"
#include "tiendas/comandos.h"
#include "tiendas/descargas.h"
#include "tiendas/dudosos.h"
#include "tiendas/ejecutable.h"
#include "tiendas/escaneo.h"
#include "tiendas/sin_launcher.h"
#include "tiendas/steam.h"
#include "contribuir/ajustes.h"
#include "contribuir/transporte.h"
#include "contribuir/ciclo.h"

namespace zidivur::tiendas {
namespace {

std::atomic<bool> listado_antes{false};
std::atomic<std::uint64_t> con_cambios{0};
std::mutex m_requisitos;
bool refrescando_requisitos = false;

VecinosEscaneo vecinos_del_escaneo() {
  VecinosEscaneo v;
  v.sin_lanzador = [] { return detectar_juegos_sueltos(exe_principal); };
  v.mover_horas = [](const std::vector<std::pair<std::string, std::string>>& movimientos) {
    if (auto* h = comandos::estado_registrado<horas::Horas>())
      horas::mover_registros(*h, movimientos);
  };
  v.ids_no_juegos = [] {
    const auto datos = archivos::carpeta_datos();
    return datos ? bd_publica::ids_no_juegos(*datos) : std::unordered_set<std::string>{};
  };
  v.marcados = [] { return comunidad::ids_marcados(); };
  return v;
}

bool igual_para_seguimiento(const std::unordered_map<std::string, Juego>& antes,
                            const std::unordered_map<std::string, Juego>& ahora) {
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

void empezar_seguimiento(const std::vector<Juego>& lista) {
  auto juegos = juegos_a_json(lista);
  std::vector<requisitos::JuegoRequisitos> para_requisitos;
  para_requisitos.reserve(lista.size());
  for (const auto& j : lista)
    para_requisitos.push_back({j.id, std::string(nombre_tienda(j.tienda)), j.id_tienda, j.nombre});
  con_cambios.fetch_add(1);
  contribuir::bucle_contribuir(juegos, false);
  std::lock_guard l(m_requisitos);
  if (refrescando_requisitos)
    return;
  refrescando_requisitos = true;
  if (!hilos::lanzar("requisitos", [para_requisitos = std::move(para_requisitos)] {
        requisitos::requisitos_precargar(para_requisitos);
        std::lock_guard l2(m_requisitos);
        refrescando_requisitos = false;
      }))
    refrescando_requisitos = false;
}

Resultado<json::Valor> quitar(Biblioteca& b, std::string id, bool es_juego) {
  if (auto r = clasificar_quitar(b, id, es_juego); !r)
    return std::unexpected(r.error());
  // A mark is news for the community at once.
  if (contribuir::activado())
    contribuir::bucle_contribuir({}, true);
  return json::Valor(nullptr);
}

Resultado<json::Valor> devolver(std::string id) {
  if (auto r = clasificar_devolver(id); !r)
    return std::unexpected(r.error());
  return json::Valor(nullptr);
}

Resultado<json::Valor> ocultos() {
  return clasificar_ocultos();
}

// An asynchronous body that is not a task runs on the blocking pool.
json::Valor dudosos(Biblioteca& b) {
  const auto destino = contribuir::destinos_contribucion();
  return json::Valor(steam_dudosos(b, destino ? std::optional(destino->direccion) : std::nullopt));
}

Resultado<json::Valor> fechas_salida(Biblioteca& b);

}  // namespace

Resultado<std::map<std::string, std::uint64_t>> fechas_salida_de(Biblioteca& b) {
  std::vector<Juego> juegos;
  {
    auto g = b.bloquear();
    if (!g)
      return std::unexpected(g.error());
    for (const auto& [id, j] : **g)
      juegos.push_back(j);
  }
  const auto raiz = ruta_steam();
  std::map<std::string, std::uint64_t> fechas;
  // The requirements cache's lock is taken first and the app-info cache's inside it: the one order.
  requisitos::con_cache_requisitos([&](const requisitos::MapaRequisitos& cache) {
    for (const auto& j : juegos) {
      const auto it = cache.find(j.id);
      const requisitos::Entrada* entrada = it == cache.end() ? nullptr : &it->second;
      std::optional<std::uint32_t> app;
      if (j.tienda == Tienda::steam)
        app = decimal_u32(j.id_tienda);
      else if (!entrada)
        continue;
      else if (entrada->appid && *entrada->appid <= 0xFFFF'FFFFu)
        app = static_cast<std::uint32_t>(*entrada->appid);
      std::optional<std::uint64_t> fecha;
      if (app && raiz)
        fecha = fecha_salida_steam(*raiz, *app);
      if (!fecha && entrada)
        fecha = entrada->salida;
      if (fecha)
        fechas.insert_or_assign(j.id, *fecha);
    }
  });
  return fechas;
}

namespace {
Resultado<json::Valor> fechas_salida(Biblioteca& b) {
  auto r = fechas_salida_de(b);
  if (!r)
    return std::unexpected(r.error());
  json::Valor v = json::Valor::object();
  for (const auto& [id, fecha] : *r)
    v[id] = fecha;
  return v;
}
}  // namespace

std::uint64_t listados_con_cambios() {
  return con_cambios.load();
}

std::vector<Juego> escanear_y_guardar() {
  auto l = escanear_biblioteca(vecinos_del_escaneo());
  if (const auto datos = archivos::carpeta_datos())
    guardar_biblioteca(*datos, l);
  return l;
}

Resultado<void> reemplazar_biblioteca(Biblioteca& b, const std::vector<Juego>& lista) {
  auto g = b.bloquear();
  if (!g)
    return fallo(g.error());
  std::unordered_map<std::string, Juego> nuevo;
  for (const auto& j : lista)
    nuevo.insert_or_assign(j.id, j);
  const bool ya_listado = listado_antes.exchange(true);
  const bool cambio = !ya_listado || !igual_para_seguimiento(**g, nuevo);
  **g = std::move(nuevo);
  if (cambio)
    empezar_seguimiento(lista);
  return {};
}

tareas::Tarea<Resultado<json::Valor>> listar_juegos(Biblioteca& b) {
  auto lista = co_await tareas::en_bloqueante(escanear_y_guardar);
  if (auto r = reemplazar_biblioteca(b, lista); !r)
    co_return fallo(r.error());
  co_return json::Valor(juegos_a_json(lista));
}

void registrar_comandos_del_listado() {
  comandos::registrar<"listar_juegos">(listar_juegos);
  comandos::registrar<"fechas_salida">(fechas_salida);
  comandos::registrar<"steam_dudosos">(dudosos);
  comandos::registrar<"clasificar_quitar">(quitar);
  comandos::registrar<"clasificar_devolver">(devolver);
  comandos::registrar<"clasificar_ocultos">(ocultos);
}

}  // namespace zidivur::tiendas
