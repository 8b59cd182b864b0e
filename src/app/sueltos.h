// The commands that add a game without a launcher or a folder of them, chosen in the desktop's picker.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::app {

// What the commands ask the user through (tests answer in its place).
struct Selectores {
  using Eleccion = Resultado<std::optional<std::filesystem::path>>;
  std::function<Eleccion()> ejecutable;
  std::function<Eleccion()> carpeta;
};
// The desktop's pickers, with their translated titles.
Selectores selectores_del_escritorio();
// Tests: the pickers the commands use from now on (the desktop's when called with nothing).
void fijar_selectores(std::optional<Selectores> s);

// Bodies of sueltos_anadir_juego and sueltos_anadir_carpeta: true when the game or folder is on the list
// afterwards, false when the user cancelled, or the reason it could not be added or written.
Resultado<json::Valor> sueltos_anadir_juego();
Resultado<json::Valor> sueltos_anadir_carpeta();

}  // namespace zidivur::app
