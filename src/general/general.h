// The interface and shell switches ("general.json"): their record, its cached read and its writes.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::general {

struct General {
  bool bandeja = true;  // closing the main window hides it to the tray
  bool bienvenida = false;
  bool potato_al_iniciar = false;
  bool potato_plus = false;
  bool discord = true;
  bool potato_al_jugar = false;
  bool cerrar_ventana_al_jugar = true;
  bool cerrar_chat_al_jugar = true;
  std::optional<std::string> idioma{};  // null: follow the desktop
};
ZIDIVUR_REGISTRO(General, bandeja, bienvenida, potato_al_iniciar, potato_plus, discord, potato_al_jugar,
                 cerrar_ventana_al_jugar, cerrar_chat_al_jugar, idioma)

std::optional<std::filesystem::path> ruta_general();

// Any thread. The cached record; the first call reads the file (defaults when missing or damaged).
General general_leer();

// Any thread; blocks on the write. Writes the file and then replaces the cache; a failed write fails and
// leaves the cache as the file is, so nothing the user sees is lost at the next start.
Resultado<void> general_guardar(General g);

// Any thread; blocks. Read, change and write under one lock, so that two callers changing different
// switches never undo each other. Returns the record as written; a failed write changes nothing.
Resultado<General> general_modificar(const std::function<void(General&)>& cambio);

// The message of a settings change that could not be written.
std::string texto_no_guardado();

// Tests: forget the cached copy.
void general_olvidar_cache();

}  // namespace zidivur::general
