/*
 * Sync, pin, launch and fetch requests are first written down as a line of text, then passed to
 * the matching installed callback if there is one. One mutex guards the recorded lines, the
 * installed set and the answers tests set. Callbacks are copied out under it and called once it is
 * released, so a slow one blocks nobody here and one that calls back into these functions does not
 * deadlock.
 */
#include "rozovaz/nube_entregas.h"

#include <deque>
#include <mutex>

#include "tiendas/juego.h"
#include "ubicaciones/ajustes_copias.h"

namespace zidivur::rozovaz::nube {
namespace {

std::mutex m;
std::deque<std::string> anotadas;
Entregas instaladas;
bool conectada = false;
std::optional<std::string> fallo_traer;

void anotar(std::string linea) {
  std::lock_guard l(m);
  anotadas.push_back(std::move(linea));
  while (anotadas.size() > 256)
    anotadas.pop_front();
}

// A copy of the installed set: a run is started outside the lock.
Entregas actuales() {
  std::lock_guard l(m);
  return instaladas;
}

}  // namespace

void instalar(Entregas entregas) {
  std::lock_guard l(m);
  // Replaces the whole set: a member left empty here stops its hand-off even if the previous set
  // had it.
  instaladas = std::move(entregas);
}

void sincronizar_nube(const std::string& id, const std::string& nombre, const std::string& ruta,
                      const std::vector<std::string>& fijadas) {
  anotar("sincronizar_nube " + id + " " + ruta + " fijadas=" + std::to_string(fijadas.size()));
  if (auto f = actuales().sincronizar)
    f(id, nombre, ruta, fijadas);
}

void fijar_en_nube(const std::string& id, const std::string& archivo, bool fijar) {
  anotar("fijar_en_nube " + id + " " + archivo + (fijar ? " fijar" : " soltar"));
  if (auto f = actuales().fijar)
    f(id, archivo, fijar);
}

void lanzar_sincronizacion(const tiendas::Juego& juego, std::optional<std::uint32_t> hueco_borrado) {
  // The slot is written only when there is one: "lanzar_sincronizacion steam:1 3" for slot 3,
  // without the number otherwise.
  anotar("lanzar_sincronizacion " + juego.id +
         (hueco_borrado ? " " + std::to_string(*hueco_borrado) : std::string()));
  if (auto f = actuales().lanzar)
    f(juego, hueco_borrado);
}

bool unidad_conectada() {
  std::function<bool()> real;
  {
    std::lock_guard l(m);
    if (!instaladas.conectada)
      return conectada;
    real = instaladas.conectada;
  }
  return real();
}

void fijar_unidad_conectada(bool valor) {
  std::lock_guard l(m);
  conectada = valor;
}

Resultado<void> traer_huecos(const tiendas::Juego& juego) {
  anotar("traer_huecos " + juego.id);
  std::function<Resultado<void>(const tiendas::Juego&)> real;
  {
    std::lock_guard l(m);
    // A failure set by a test wins over an installed run, the reverse of unidad_conectada, where
    // the installed answer wins.
    if (fallo_traer)
      return fallo(*fallo_traer);
    real = instaladas.traer;
  }
  return real ? real(juego) : Resultado<void>{};
}

void fijar_fallo_traer(std::optional<std::string> mensaje) {
  std::lock_guard l(m);
  fallo_traer = std::move(mensaje);
}

void registrar_carpeta_juego(const std::optional<std::vector<std::string>>& fijadas, const std::string& id,
                             std::string_view carpeta) {
  if (!fijadas || fijadas->empty() || carpeta == "..")
    return;
  ubicaciones::unir_fijadas({{id, *fijadas}}, id, carpeta);
}

std::vector<std::string> entregas() {
  std::lock_guard l(m);
  return {anotadas.begin(), anotadas.end()};
}

// The installed callbacks stay; only the recorded lines and the test answers are reset.
void olvidar_entregas() {
  std::lock_guard l(m);
  anotadas.clear();
  conectada = false;
  fallo_traer.reset();
}

}  // namespace zidivur::rozovaz::nube
