/*
 * Registers the page commands that set, remove and list the user's own covers, fill in missing art
 * and start the preloading of images. The dialog and the art search run on the blocking pool
 * through coroutines, while the shared library is read or changed only under its lock. Filling in
 * art takes that lock twice: once to copy out the games without a cover, and again to write the
 * found art back, with no lock held during the slow search between them.
 */
#include "portadas/comandos.h"

#include "comandos/comandos.h"
#include "nucleo/tr.h"
#include "imagenes/precarga.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "nucleo/tareas.h"
#include "portadas/completar.h"
#include "portadas/propias.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::portadas {
namespace {

// The dialog waits for the user: that wait sits on the blocking pool, never on a worker or the GUI thread.
tareas::Tarea<Resultado<json::Valor>> portada_propia_elegir(std::string id) {
  auto r = co_await tareas::en_bloqueante([&id] { return elegir_portada_propia(id); });
  if (!r)
    co_return std::unexpected(r.error());
  // A dialog closed without a choice reaches the page as JSON null, not as an error.
  co_return *r ? json::Valor(**r) : json::Valor();
}

Resultado<void> portada_propia_quitar(std::string id) { return quitar_portada_propia(id); }

json::Valor portadas_propias() { return todas_las_portadas_propias(); }

constexpr const char* sin_datos = "No se encuentra la carpeta de datos de ZidiVur";

tareas::Tarea<Resultado<json::Valor>> completar_portadas(tiendas::Biblioteca& biblioteca) {
  // The candidates are copies, so the search can go on using them after the lock is released.
  std::vector<Candidato> candidatos;
  {
    auto g = biblioteca.bloquear();
    if (!g)
      co_return fallo(g.error());
    for (const auto& [id, j] : **g)
      if (!j.portada)
        candidatos.push_back({.id = id,
                              .nombre = j.nombre,
                              .carpeta = j.tienda == tiendas::Tienda::sinlauncher && j.carpeta
                                             ? std::optional<std::filesystem::path>(*j.carpeta)
                                             : std::nullopt});
  }
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    co_return fallo(std::string(tr(sin_datos)));
  auto resultados = co_await tareas::en_bloqueante([&datos, &candidatos] { return buscar_portadas(*datos, candidatos); });
  {
    auto g = biblioteca.bloquear();
    if (!g)
      co_return fallo(g.error());
    if (!resultados.empty()) {
      // The library may have changed while the search ran, so each game is looked up again by id;
      // one that has gone is skipped here and is not added back.
      for (const auto& [id, arte] : resultados)
        if (const auto it = (*g)->find(id); it != (*g)->end()) {
          it->second.portada = arte.portada;
          it->second.fondo = arte.fondo;
        }
      if (auto d = archivos::carpeta_datos()) {
        std::vector<tiendas::Juego> juegos;
        juegos.reserve((*g)->size());
        for (const auto& [id, j] : **g)
          juegos.push_back(j);
        // The save owns its copy and is not waited for: the page gets its covers now.
        hilos::lanzar("guardar-biblioteca", [d = *d, juegos = std::move(juegos)] { tiendas::guardar_biblioteca(d, juegos); });
      }
    }
  }
  // The reply holds just the games that got art. A game left out was not resolved this time and
  // stays a candidate for the next call.
  json::Valor r = json::Valor::object();
  for (const auto& [id, arte] : resultados)
    r[id] = {{"portada", arte.portada}, {"fondo", arte.fondo}};
  co_return r;
}

Resultado<void> imagenes_precargar(tiendas::Biblioteca& biblioteca) {
  // The texts are copied out under the lock and then moved into the preloader, which needs nothing
  // from the library afterwards.
  std::vector<std::string> textos;
  {
    auto g = biblioteca.bloquear();
    if (!g)
      return fallo(g.error());
    for (const auto& [id, j] : **g) {
      if (j.portada)
        textos.push_back(*j.portada);
      if (j.fondo)
        textos.push_back(*j.fondo);
    }
  }
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    return fallo(std::string(tr(sin_datos)));
  imagenes::iniciar_precarga(*datos, std::move(textos));
  return {};
}

}  // namespace

void registrar_comandos() {
  comandos::registrar<"portada_propia_elegir">(portada_propia_elegir);
  comandos::registrar<"portada_propia_quitar">(portada_propia_quitar);
  comandos::registrar<"portadas_propias">(portadas_propias);
  comandos::registrar<"completar_portadas">(completar_portadas);
  comandos::registrar<"imagenes_precargar">(imagenes_precargar);
}

}  // namespace zidivur::portadas
