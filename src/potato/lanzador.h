// The parent's side of the native window: it starts the child ("--potato-ui"), feeds it the library, the
// running games and the lab's progress, acts on what the child asks, decides what follows its end, and
// restarts the whole program in another mode. At most one child runs at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/json.h"
#include "potato_ui/protocolo.h"
#include "tiendas/juego.h"

namespace zidivur::potato {

// What the launcher does to the rest of the program. The shell installs the real one at start (with the
// return to the webview, which lives above this module); tests put recorders in its place.
struct Entorno {
  std::function<std::string()> ejecutable;  // the program's own path; empty when unknown
  std::function<void(int)> salir;           // the orderly exit with this status
  // Ends this instance like salir(0) and then starts the program with these arguments (after its own name).
  std::function<void(std::vector<std::string>)> reiniciar;
  std::function<void(std::function<void()>)> en_hilo_gui;  // posts; returns at once
  std::function<bool()> es_hilo_gui;
  std::function<void()> guardar_estado_ventanas;  // GUI thread
  std::function<void()> volver_a_la_vista;        // GUI thread: the webview comes back
  std::function<void(const std::string&)> lanzar_juego;  // starts a library game by its id; failures ignored
  std::function<bool()> bandeja;                  // the setting "bandeja"
  std::function<std::optional<std::filesystem::path>()> ruta_reinicio;  // "reinicio.json"; none: not written
  std::function<bool(std::string, std::function<void()>)> lanzar_hilo;
};
// The program's own, without a way back to the webview (the shell adds it).
Entorno entorno_real();
void fijar_entorno(Entorno entorno);

// The modes of relanzar_en_modo.
enum class Modo { normal = 0, potato = 1, potato_plus = 2 };

// Any thread. Starts the child unless one runs; silent on every failure.
void lanzar_potato();

// Any thread. One line to the child; nothing without one. Lines from different threads never mix.
void potato_enviar(const json::Valor& valor);

// The library games as the window lists them: only the installed ones, with their store's label and colour
// and the later of the store's and the play-time record's last play. Sends {"juegos": [...]}.
void potato_enviar_juegos(const std::vector<tiendas::Juego>& juegos);

// Sends {"jugando": ids} while the native window is on.
void potato_enviar_jugando(const std::vector<std::string>& ids);

// A store tag's label and colour in the window.
struct AspectoTienda {
  std::string nombre;
  std::string color;
};
AspectoTienda aspecto_tienda(std::string_view tienda);

// The game as the window lists it; `ultima_vez_horas` is the play-time record's, when there is one.
potato_ui::JuegoPotato juego_potato(const tiendas::Juego& juego, std::optional<std::uint64_t> ultima_vez_horas);

// Any thread. Restarts the program in this mode: the windows' state, the record of the running games'
// sessions when a game runs, the new instance, the child's end, this one's exit. Work that must not run on
// the GUI thread (the record's write, waiting for the child) moves to a thread of its own.
void relanzar_en_modo(Modo modo);

// Any thread. Ends a temporary spell of the native window: clears its flags, ends the child and brings
// the webview back on the GUI thread. Nothing when no temporary spell is on; runs its body once even when
// called from two threads together.
void salir_potato_temporal();

// Any thread; blocks until the child is reaped. The child taken out of its slot and, when there was one,
// ended on purpose (its monitor does nothing about the end): the lab run's end.
void cerrar_ventana_nativa();

// Tests: the child's number of the last start, how many monitors have finished, and a clean slate (the
// child killed and forgotten, the real surroundings back).
std::uint32_t generacion_actual();
std::uint32_t monitores_terminados();
bool hay_hijo();
void olvidar_para_pruebas();

}  // namespace zidivur::potato
