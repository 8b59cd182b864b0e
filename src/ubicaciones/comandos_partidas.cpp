// Bodies of the save locations' commands.
#include "ubicaciones/comandos_internos.h"

#include <algorithm>
#include <cstdlib>

#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/dialogos.h"
#include "tiendas/biblioteca.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/aprendido.h"
#include "ubicaciones/carpeta_elegida.h"
#include "ubicaciones/eventos.h"

namespace zidivur::ubicaciones {
namespace fs = std::filesystem;

namespace {

// Returns true once the folder is in the settings, even if it was listed before, and false when
// the user picks none. Every error comes back before anything is announced.
Resultado<bool> anadir_carpeta(tiendas::Biblioteca& b, const std::string& id) {
  auto juego = tiendas::buscar_juego(b, id);
  if (!juego)
    return std::unexpected(juego.error());
  plataforma::PeticionDialogo p;
  p.titulo = texto::rellenar_plantilla(tr("Carpeta de partidas de {nombre}"), {{"nombre", juego->nombre}});
  p.carpeta = true;
  if (const char* perfil = std::getenv("USERPROFILE"); perfil && texto::utf8_valido(perfil))
    p.inicio = fs::path(perfil) / "Documents";
  auto elegida = plataforma::elegir_ruta(p);
  if (!elegida)
    return std::unexpected(elegida.error());
  // Two layers: a failed dialog is an error above, while an empty choice inside a good result only
  // means nothing was picked.
  if (!*elegida)
    return false;
  if (auto c = comprobar_carpeta_de_partidas(**elegida); !c)
    return std::unexpected(c.error());
  // If the stored library can't be read, an empty list stands in: the install-folder comparisons
  // drop out, but the walk for programs still runs.
  if (auto c = comprobar_carpeta_sin_programas(**elegida, *juego, tiendas::juegos_guardados(b).value_or(std::vector<tiendas::Juego>{}));
      !c)
    return std::unexpected(c.error());
  const auto t = texto::reparar_utf8((**elegida).string());
  auto g = modificar_ajustes_copias([&](AjustesCopias& a) {
    // The index creates the game's list for its first folder. A path differing only in ASCII case,
    // such as "C:\Saves" after "c:\saves", adds no second entry and the first spelling stays.
    auto& lista = a.manuales[id];
    if (std::none_of(lista.begin(), lista.end(), [&](const std::string& x) { return igual_sin_mayusculas_ascii(x, t); }))
      lista.push_back(t);
  });
  if (!g)
    return std::unexpected(g.error());
  emitir_rozovaz(id);
  avisar_carpeta_anadida(*juego);
  return true;
}

}  // namespace

// The lambda may hold id by reference because the coroutine's frame, which owns it, stays alive
// while co_await waits. biblioteca belongs to the caller and must outlive the task.
tareas::Tarea<Resultado<bool>> rozovaz_anadir_carpeta(tiendas::Biblioteca& biblioteca, std::string id) {
  // The dialog waits for the user: on the blocking pool, never on a worker.
  auto r = co_await tareas::en_bloqueante([&biblioteca, &id] { return anadir_carpeta(biblioteca, id); });
  co_return r;
}

Resultado<void> rozovaz_no_es_del_juego(tiendas::Biblioteca& biblioteca, std::string id, std::string ruta) {
  if (auto juego = tiendas::buscar_juego(biblioteca, id); !juego)
    return std::unexpected(juego.error());
  {
    // The guard is held from the copy to the final assignment, so no other holder's change can be
    // lost in between; the block ends before the event goes out.
    auto a = bloquear_aprendido();
    auto copia = *a;
    auto& no_son = copia.juegos[id].no_son;
    const auto bajo = texto::minusculas(ruta);
    if (std::find(no_son.begin(), no_son.end(), bajo) == no_son.end())
      no_son.push_back(bajo);
    // The shared record changes only once the file holds the change.
    if (auto g = guardar_aprendido(copia); !g)
      return g;
    *a = std::move(copia);
  }
  emitir_rozovaz(id);
  return {};
}

// Removing a path that isn't listed is no error: the call succeeds and the event is still sent.
Resultado<void> rozovaz_quitar_carpeta(tiendas::Biblioteca& biblioteca, std::string id, std::string ruta) {
  if (auto juego = tiendas::buscar_juego(biblioteca, id); !juego)
    return std::unexpected(juego.error());
  auto g = modificar_ajustes_copias([&](AjustesCopias& a) {
    const auto it = a.manuales.find(id);
    if (it == a.manuales.end())
      return;
    std::erase_if(it->second, [&](const std::string& x) { return igual_sin_mayusculas_ascii(x, ruta); });
    // A game with no folders left keeps no entry, so the map holds no empty list for it.
    if (it->second.empty())
      a.manuales.erase(it);
  });
  if (!g)
    return std::unexpected(g.error());
  emitir_rozovaz(id);
  return {};
}

Resultado<void> rozovaz_carpeta_copiar(tiendas::Biblioteca& biblioteca, std::string id, std::string ruta, bool copiar) {
  if (auto juego = tiendas::buscar_juego(biblioteca, id); !juego)
    return std::unexpected(juego.error());
  auto g = modificar_ajustes_copias([&](AjustesCopias& a) {
    // sin_copiar lists the folders left out, so copiar set to true removes the path. Erasing first
    // means that two calls with false still leave one entry.
    auto& lista = a.sin_copiar[id];
    std::erase_if(lista, [&](const std::string& x) { return igual_sin_mayusculas_ascii(x, ruta); });
    if (!copiar)
      lista.push_back(ruta);
    // Also drops the empty list that the index above may have just created. lista is dangling
    // after this, so it must stay the last step.
    if (lista.empty())
      a.sin_copiar.erase(id);
  });
  if (!g)
    return std::unexpected(g.error());
  emitir_rozovaz(id);
  return {};
}

}  // namespace zidivur::ubicaciones
