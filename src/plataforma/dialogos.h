// The desktop's own dialogs for choosing a file or a folder, or where to save a file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::plataforma {

struct FiltroArchivos {
  std::string nombre;                    // as the user reads it, already translated
  std::vector<std::string> extensiones;  // without the dot; matched in any letter case
};

struct PeticionDialogo {
  std::string titulo;
  std::vector<FiltroArchivos> filtros{};
  bool carpeta = false;  // choose a folder instead of a file
  bool guardar = false;  // choose where to save a new file; an existing one is replaced after the user confirms
  std::string nombre_propuesto{};  // with guardar: the file name the dialog offers
  std::optional<std::filesystem::path> inicio{};  // the folder the dialog opens in; the desktop's choice when absent
};

// Any thread but the GUI thread: shows the dialog there and waits for the user. Nothing when the dialog
// was closed without a choice; a failure when the choice is not a local path or there is no window.
Resultado<std::optional<std::filesystem::path>> elegir_ruta(const PeticionDialogo& peticion);

// For tests: answers every dialog in place of the user, without showing one. An empty function restores
// the real dialog.
using RespuestaDialogo = std::function<Resultado<std::optional<std::filesystem::path>>(const PeticionDialogo&)>;
void fijar_respuesta_dialogos(RespuestaDialogo respuesta);

}  // namespace zidivur::plataforma
