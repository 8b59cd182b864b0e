// One frame's share of the window's input handed to the toolkit. The toolkit keeps keys, buttons and
// modifiers as states, one per key index, and reads the clipboard through callbacks: clipboard events are
// acted out as the shortcut the toolkit knows (Ctrl+C, Ctrl+X, Ctrl+V), whose keys go up again at the next
// frame, and the text it copies is kept for the window to hand to the system's clipboard.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "potato_ui/eventos.h"

struct ImGuiIO;

namespace zidivur::potato_ui {

// Lives as long as the toolkit's context; ImGuiIO points at it once conectar_imgui ran.
struct EntradaImgui {
  std::vector<int> soltar;                   // key indices pressed for a clipboard event, up next frame
  Modificadores modificadores;               // as the last modifiers event left them
  std::string portapapeles;                  // what the toolkit reads on Ctrl+V
  std::optional<std::string> copiado;        // what it copied this frame, for the system's clipboard
};

// The toolkit's key index of a key.
int indice_tecla(Tecla tecla);

// Sets the key map and the clipboard callbacks.
void conectar_imgui(ImGuiIO& io, EntradaImgui& estado);

// Before the toolkit's NewFrame: the keys held for last frame's clipboard event go up, then the frame's
// events are applied in order. Only modifiers events change the modifiers (keys and buttons carry a copy):
// the toolkit drops text typed while Ctrl is down in the same frame, and the frame's share never puts a
// modifiers change after text.
void aplicar_entrada(ImGuiIO& io, EntradaImgui& estado, const std::vector<EventoEntrada>& eventos);

}  // namespace zidivur::potato_ui
