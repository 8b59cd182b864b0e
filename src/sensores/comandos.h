// The live sample's page command.
#pragma once

#include <functional>
#include <optional>

namespace zidivur::sensores {

// What the main window answered; a question that failed is nothing.
struct EstadoVentana {
  bool existe = false;
  std::optional<bool> visible;
  std::optional<bool> minimizada;
};
// Whether the user sees the main window: no window counts as seen, a failed question is ignored.
bool ventana_principal_vista(const EstadoVentana& e);

// Tests: asks this instead of the shell's window "main" (nothing puts the shell's back).
void fijar_consulta_ventana(std::function<EstadoVentana()> consulta);

void registrar_comandos();

}  // namespace zidivur::sensores
