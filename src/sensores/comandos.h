// The live sample's page command, and whether the main window is seen, which the advanced sensors ask too.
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

// A thread that may block, never the GUI thread (it asks there and waits): whether the user sees the main
// window now. The live sample and the advanced-sensor status skip their readings while it is not seen.
bool estado_ventana_principal();

// Tests: asks this instead of the shell's window "main" (nothing puts the shell's back).
void fijar_consulta_ventana(std::function<EstadoVentana()> consulta);

void registrar_comandos();

}  // namespace zidivur::sensores
