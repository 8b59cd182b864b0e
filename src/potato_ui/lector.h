// What the parent has told the window child, shared by the thread that reads it and the window that draws it.
#pragma once

#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "potato_ui/protocolo.h"

namespace zidivur::potato_ui {

// One record behind one lock. The reader holds the lock only while moving a whole message in, the window
// only while copying: nothing under it can fail or wait.
struct EstadoPotato {
  std::mutex m;
  // Everything below is guarded by m.
  std::vector<std::string> jugando;
  AvanceBench bench;
  // Absent until the first list arrives: the list view tells a list still awaited from an empty one.
  std::optional<std::vector<JuegoPotato>> juegos;
  // The parent's input has ended: the window closes.
  bool entrada_cerrada = false;
};

// Any thread; takes the lock. Each part the message holds replaces the state's, all under one lock, so a
// frame never sees half a message.
void aplicar(EstadoPotato& estado, Mensaje mensaje);

// A frame's copies: the drawing works on them, never under the lock.
struct FotoLista {
  std::optional<std::vector<JuegoPotato>> juegos;
  std::vector<std::string> jugando;
  bool entrada_cerrada = false;
};
struct FotoBench {
  AvanceBench bench;
  bool entrada_cerrada = false;
};
FotoLista foto_lista(EstadoPotato& estado);
FotoBench foto_bench(EstadoPotato& estado);

// Asks the window for a frame now. Called from the reader thread, never under the state's lock.
using Despertar = std::function<void()>;

// Body of the reader thread; blocks until the input ends. Reads the lines of `entrada` (the child's
// standard input), applies every message that parses and wakes the window after each; lines that do not
// parse are dropped. The end of the input, a read error or a line that is not UTF-8 ends the reading for
// good: then `entrada_cerrada` is set and the window is woken one last time.
void leer_mensajes_potato(std::shared_ptr<EstadoPotato> estado, Despertar despertar,
                          int entrada = STDIN_FILENO);

// Starts leer_mensajes_potato on standard input on a detached thread that lives as long as the input.
// False when the thread could not start.
bool lanzar_lector_potato(std::shared_ptr<EstadoPotato> estado, Despertar despertar);

}  // namespace zidivur::potato_ui
