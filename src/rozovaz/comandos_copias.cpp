// Bodies of the commands that show, open and delete copy files, and of those that list or open a game's save
// locations as the copies view shows them.
#include <algorithm>
#include <iostream>
#include <mutex>

#include "nucleo/disco.h"
#include "nucleo/hilos.h"
#include "nucleo/tr.h"
#include "plataforma/abridor.h"
#include "ubicaciones/ajustes_copias.h"
#include "rozovaz/comandos.h"
#include "rozovaz/comandos_internos.h"
#include "rozovaz/copias.h"
#include "rozovaz/copiar.h"
#include "ubicaciones/eventos.h"
#include "rozovaz/operaciones.h"
#include "rozovaz/partidas.h"
#include "tiendas/biblioteca.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace {

std::mutex m_nube;
BorradoEnNube borrado_en_nube;

void borrar_en_nube(const std::string& id, const std::string& carpeta, const std::string& archivo) {
  BorradoEnNube f;
  {
    std::lock_guard l(m_nube);
    f = borrado_en_nube;
  }
  if (!f)
    return;
  // The command does not wait for the drive, nor learn how it went.
  hilos::lanzar("", [f, id, carpeta, archivo] { f(id, carpeta, archivo); });
}

// Under bloqueo_operaciones: a restore holding this copy as its safety copy, or a copy being pruned, is never
// pulled from under it. Answers the game's folder name for the cloud.
Resultado<std::string> borrar_archivo(const tiendas::Juego& juego, const std::string& archivo) {
  std::lock_guard l(bloqueo_operaciones());
  const auto carpeta = carpeta_del_juego(ubicaciones::carpeta_de_copias(), juego.nombre);
  auto ruta = ubicaciones::ruta_de_copia(carpeta, archivo);
  if (!ruta)
    return std::unexpected(ruta.error());
  if (disco::borrar(*ruta) != 0)
    return fallo(texto_de_error(errno));
  return carpeta.filename().string();
}

Resultado<void> borrar_copia(const tiendas::Juego& juego, const std::string& archivo) {
  auto carpeta = borrar_archivo(juego, archivo);
  if (!carpeta)
    return std::unexpected(carpeta.error());
  borrar_en_nube(juego.id, *carpeta, archivo);
  const auto fijadas = copias_fijadas(juego.id);
  if (std::find(fijadas.begin(), fijadas.end(), archivo) != fijadas.end()) {
    auto g = ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
      if (const auto it = a.fijadas.find(juego.id); it != a.fijadas.end())
        std::erase(it->second, archivo);
      std::erase_if(a.fijadas, [](const auto& par) { return par.second.empty(); });
    });
    // The copy is gone already: a pin that could not be written is not a failed deletion.
    if (!g)
      std::cerr << "[saveqor] no se pudo quitar la fijación de " << archivo << ": " << g.error() << '\n';
  }
  ubicaciones::emitir_rozovaz(juego.id);
  return {};
}

}  // namespace

void fijar_borrado_en_nube(BorradoEnNube borrar) {
  std::lock_guard l(m_nube);
  borrado_en_nube = std::move(borrar);
}

bool nombre_para_mostrar(std::string_view archivo) {
  return archivo.size() >= 4 && archivo.find_first_of("/\\") == std::string_view::npos &&
         archivo.find("..") == std::string_view::npos && archivo.ends_with(".zip");
}

fs::path carpeta_copias_juego(const tiendas::Juego* juego) {
  const fs::path copias = ubicaciones::carpeta_de_copias();
  std::error_code ec;
  if (juego) {
    auto carpeta = carpeta_del_juego(copias, juego->nombre);
    if (fs::is_directory(carpeta, ec))
      return carpeta;
  }
  fs::create_directories(copias, ec);
  return copias;
}

Resultado<void> rozovaz_mostrar_copia(tiendas::Biblioteca& biblioteca, std::string id, std::string archivo) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    return std::unexpected(juego.error());
  if (!nombre_para_mostrar(archivo))
    return fallo(std::string(tr("Copia no válida")));
  std::error_code ec;
  const auto ruta = fs::canonical(carpeta_copias_juego(&*juego) / archivo, ec);
  if (ec)
    return fallo(ec.message());
  return plataforma::mostrar_en_gestor(ruta);
}

Resultado<void> rozovaz_abrir_copias(tiendas::Biblioteca& biblioteca, std::optional<std::string> id) {
  std::optional<tiendas::Juego> juego;
  if (id)
    if (auto j = tiendas::buscar_juego(biblioteca, *id))
      juego = std::move(*j);
  return plataforma::abrir_carpeta(carpeta_copias_juego(juego ? &*juego : nullptr));
}

tareas::Tarea<Resultado<void>> rozovaz_borrar(tiendas::Biblioteca& biblioteca, std::string id, std::string archivo) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    co_return std::unexpected(juego.error());
  // The operations lock may wait for a whole copy or restore: on the blocking pool, never the commands' worker.
  auto r = co_await tareas::en_bloqueante([&juego, &archivo] { return borrar_copia(*juego, archivo); });
  co_return r;
}

tareas::Tarea<Resultado<json::Valor>> rozovaz_partidas(tiendas::Biblioteca& biblioteca, std::string id) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    co_return std::unexpected(juego.error());
  // Every location is walked: the whole body runs on the blocking pool.
  auto r = co_await tareas::en_bloqueante([&juego] { return a_json(ubicaciones_de_partidas(*juego)); });
  co_return r;
}

tareas::Tarea<Resultado<void>> rozovaz_abrir_ruta(tiendas::Biblioteca& biblioteca, std::string id, std::string ruta) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    co_return std::unexpected(juego.error());
  auto r = co_await tareas::en_bloqueante([&juego, &ruta]() -> Resultado<void> {
    const auto partidas = ubicaciones_de_partidas(*juego);
    const auto it = std::find_if(partidas.ubicaciones.begin(), partidas.ubicaciones.end(),
                                 [&](const Ubicacion& u) { return u.ruta == ruta; });
    if (it == partidas.ubicaciones.end())
      return fallo(std::string(tr("Esa carpeta no es de este juego")));
    fs::path abrir = it->ruta;
    std::error_code ec;
    if (!fs::is_directory(abrir, ec) && abrir.has_parent_path() && abrir.parent_path() != abrir)
      abrir = abrir.parent_path();
    return plataforma::abrir_carpeta(abrir);
  });
  co_return r;
}

}  // namespace zidivur::rozovaz
