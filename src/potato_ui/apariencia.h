// The native window child's switches, its two faces (the game list and the bench window) and the look
// the toolkit gets before the window opens.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ImGuiStyle;

namespace zidivur::potato_ui {

// The child's own switches, each matched exactly among all arguments; only "--idioma=" is a prefix, and
// only the first argument that has it counts.
struct OpcionesPotato {
  std::optional<std::string> idioma;  // the rest of "--idioma=", possibly empty
  bool plus = false;                  // "--plus"
  bool temporal = false;              // "--temporal"
  bool bench = false;                 // "--bench"
  bool operator==(const OpcionesPotato&) const = default;
};
OpcionesPotato leer_opciones_potato(const std::vector<std::string>& argumentos);

// The process-wide flags of the child, set once at entry before any thread reads them.
void fijar_modos(const OpcionesPotato& opciones);
bool modo_plus();
bool modo_temporal();

// The window of a face, sizes in logical pixels.
struct CaraPotato {
  std::string titulo;
  int ancho = 0, alto = 0;
  std::optional<std::pair<int, int>> minimo;
  bool redimensionable = true;
  bool operator==(const CaraPotato&) const = default;
};
CaraPotato cara_potato(const OpcionesPotato& opciones);

// The mode label of the list window's title and header.
const char* etiqueta_modo(bool plus);

// The toolkit's dark theme with the window's own fills and spacing.
void aplicar_apariencia(ImGuiStyle& estilo);

}  // namespace zidivur::potato_ui
