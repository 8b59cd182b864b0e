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

// GUI thread. Takes the state of the visible windows now (a hidden window's was taken when it was hidden),
// keeping the size a maximised window had before, and writes it on the blocking pool: the GUI thread does
// not wait on the file. A damaged file is moved aside first, never replaced by what is open now.
void guardar_estado_ventanas();

// Any thread but the GUI's while its loop runs; blocks. Writes what guardar_estado_ventanas took and no
// write has stored yet (the exit event, before the process ends; the power command).
void terminar_guardado_ventanas();

}  // namespace zidivur::plataforma
