// Window state across runs; sole owner of ".window-state.json" in the configuration folder:
// {etiqueta: {ancho, alto, x, y, maximizada}} in logical pixels; "opciones-chat" is never stored.
#pragma once

#include <filesystem>
#include <optional>

namespace zidivur::plataforma {

class Ventana;

std::optional<std::filesystem::path> ruta_estado_ventanas();

// GUI thread. Gives the window the size, position and maximised state stored under its label.
void restaurar_estado(Ventana& v);

// GUI thread; blocks on the write. Saves the state of the open windows, keeping the size a maximised
// window had before. A damaged file is moved aside first, never replaced by what is open now.
void guardar_estado_ventanas();

}  // namespace zidivur::plataforma
