// Hands the gathered input to the GUI one frame at a time. The GUI keeps keys, buttons and modifiers as a state
// it samples once per frame, not as a list of changes: a press and its release in the same frame would cancel
// out, and a click would be lost. So each frame takes the longest run of pending events that the GUI can
// still tell apart, and the rest waits for the next frame (asked for at once, programar_cuadro with 0).
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <vector>

#include "potato_ui/eventos.h"

namespace zidivur::potato_ui {

// How many events from the front of `pendientes` one frame takes; at least one when there are any.
// A frame stops before an event that would
// - be a second event of the same key or button (a key the system repeats too: one repeat per frame);
// - change the modifiers after the frame holds a change that reads them (key, button, text, wheel) or
//   another modifiers change;
// - move the pointer, or take it away, after a button changed (the click would land where the pointer ends);
// - bring text after a key press that is not the one that produced it (the GUI handles a frame's text before
//   its key presses, so "a", Backspace, "b" would become "b" deleted before "a" is typed);
// - be a focus change or a clipboard event (copy, cut, paste), which take a frame of their own, or follow one.
std::size_t eventos_de_un_cuadro(std::span<const EventoEntrada> pendientes);

struct EntradaCuadro {
  std::vector<EventoEntrada> eventos;
  std::vector<std::filesystem::path> encima;
  std::vector<std::filesystem::path> soltados;
};

// Takes one frame's events (eventos_de_un_cuadro) and both path lists out of the input state; events left
// in entrada.eventos wait for the next frame.
EntradaCuadro tomar_entrada_cuadro(Entrada& entrada);

}  // namespace zidivur::potato_ui
