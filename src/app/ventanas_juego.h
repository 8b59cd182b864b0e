// The main window steps aside while games run and comes back when the last one ends, as the general
// settings ask. What it does to windows goes through EfectosVentanas, so tests watch it without a display.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/general.h"

namespace zidivur::app {

struct EfectosVentanas {
  std::function<General()> general;
  std::function<std::vector<std::string>()> chats;  // chat services whose windows exist
  std::function<bool()> acoplado;                   // the chats are docked into the main window
  // Whether "main" is visible; nothing when it does not exist. Blocks on the GUI thread.
  std::function<std::optional<bool>()> main_visible;
  // Saves the windows' state, hides the chat windows when asked, destroys "main". Returns at once.
  std::function<void(bool ocultar_chats)> apartar_main;
  // Whether the tray icon is on screen: the only way back to a window closed for a game, before it ends.
  std::function<bool()> hay_bandeja;
  // Minimises "main" (what stands in for closing it where no tray is on screen). Returns at once.
  std::function<void()> minimizar_main;
  // Destroys "main" when it exists (made ready for a return that a new game interrupts). Returns at once.
  std::function<void()> destruir_main;
  // Creates "main" hidden on the GUI thread, when it is still wanted then. Returns at once.
  std::function<void()> preparar_vuelta;
  std::function<void()> salir_potato_temporal;
  std::function<bool(std::string, std::function<void()>)> lanzar_hilo;
  std::function<void(std::string_view)> traza;      // a line of the return trace
  std::function<void(bool)> marca_vuelta;           // sets (true) or clears the trace's time mark
};

// The real windows.
EfectosVentanas efectos_ventanas_reales();

// Play begins (no game ran before this tick, `en_marcha` is the new list). Sets the shell's flags.
void al_empezar_a_jugar(const std::vector<std::string>& en_marcha, const EfectosVentanas& e);

// Play ends while the main window is away: it is made ready hidden now and shown 2 s later, unless a game
// (or a lab test) runs by then.
void al_dejar_de_jugar(const EfectosVentanas& e);

}  // namespace zidivur::app
