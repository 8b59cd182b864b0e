// The thread "personajes": every 10 s it finds the running processes of the library's Ankama games, reads
// their windows' titles, counts each character's play time into the open session of its game and, when a
// game has closed, files the session's characters under their server or keeps the session as a question.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "horas/wine.h"
#include "nucleo/reloj.h"
#include "personajes/personajes.h"
#include "personajes/ventanas_x.h"
#include "tiendas/juego.h"

namespace zidivur::personajes {

// (game id, nombre, clase) of a character seen in a tick.
using Clave = std::tuple<std::string, std::string, std::string>;
using Claves = std::set<Clave>;

// What one tick did to the state.
struct Cambios {
  bool registrado = false;    // some character was recorded
  std::size_t terminadas = 0; // sessions whose game closed
  std::size_t preguntas = 0;  // of those, the ones left for the user to answer
};

// The day of a Unix time in the local time zone, "%Y-%m-%d"; empty when it cannot be formed.
std::string dia_local(std::uint64_t unix);

// The root of an Ankama game with a folder: its folder normalised as the session watcher's roots are.
std::optional<horas::Raiz> raiz_de_juego(const tiendas::Juego& juego);

// The keys of the windows whose title shows a character, by the game of each window's process.
Claves claves_de_ventanas(const std::vector<Avistamiento>& ventanas,
                          const std::unordered_map<std::uint32_t, std::string>& juego_de_pid);

// Pure. Records this tick's keys into the open session of their game (time counts from a key's second
// consecutive tick, `delta` seconds); then, when `en_marcha` is known, ends every open session whose game
// no longer runs: removed when no time was counted, filed under the one server its characters share, or
// closed with `opciones` and `propuesto` for the user.
Cambios aplicar_tick(std::vector<Sesion>& sesiones, Listas& listas, const Claves& vistas, const Claves& anteriores,
                     std::uint64_t ahora, std::uint64_t delta,
                     const std::optional<std::unordered_set<std::string>>& en_marcha);

// (process id, executable path), as the session watcher publishes them.
using ListaProcesos = std::vector<std::pair<std::int32_t, std::string>>;

// Everything a tick reaches outside its own memory.
struct EntornoDeteccion {
  std::function<reloj::Monotono()> monotono;
  std::function<std::uint64_t()> ahora_unix;
  // The roots of the library's Ankama games (the library lock held only inside).
  std::function<std::vector<horas::Raiz>()> raices;
  // The watcher's process list when younger than 30 s.
  std::function<std::shared_ptr<const ListaProcesos>()> procesos;
  std::function<std::vector<Avistamiento>(const std::unordered_set<std::uint32_t>&)> ventanas;
  // Runs the callback with the character lock held and the state refreshed.
  std::function<void(const std::function<void(EstadoPersonajes&)>&)> con_estado;
  std::function<void(EstadoPersonajes&)> guardar;
  // The event "personajes" with the number of new questions; called with no lock held.
  std::function<void(std::int64_t)> emitir;
};

// The real world: the clocks, the watcher's list, the X server, the character state and its files.
// `raices` and `emitir` are left to the caller, which owns the library and the webviews.
EntornoDeteccion entorno_deteccion();

// The thread's memory between ticks.
class Detector {
 public:
  explicit Detector(EntornoDeteccion e);
  // One tick; the caller sleeps 10 s between ticks.
  Cambios tick();

 private:
  EntornoDeteccion e_;
  Claves anteriores_;
  reloj::Monotono marca_tick_;
  reloj::Monotono marca_guardado_;
  bool cambiado_ = false;
};

// The thread body: a tick every 10 s, for the life of the process.
[[noreturn]] void escanear_ventanas_juego(EntornoDeteccion e);

}  // namespace zidivur::personajes
