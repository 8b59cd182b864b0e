// The main window "main" and its tray icon: creation, first placement, the close rule, showing it again,
// the trace of returns from the lightweight window, and the battery tooltip.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hud/ajustes/ajustes.h"
#include "plataforma/bandeja.h"
#include "plataforma/ventana.h"
#include "sensores/baterias.h"

namespace zidivur::app {

inline constexpr std::string_view etiqueta_principal = "main";

// The page the main window shows (the development server in development builds).
std::string url_pagina();

// GUI thread. Creates "main" hidden, with its size, minimum and colour, and its saved state restored.
std::shared_ptr<plataforma::Ventana> crear_ventana_principal();

struct Colocacion {
  int ancho = 0, alto = 0;  // logical
  int x = 0, y = 0;         // physical
};
// First-run placement: 92 % of the monitor's work area (no narrower than the window's minimum), centred.
Colocacion colocacion_inicial(const plataforma::Monitor& m);

// GUI thread. On a first run (no saved window state), places "main" on the monitor under the pointer.
void colocar_primera_vez();

// The main window's minimum width on this monitor: 1124, or its work area less 20 when that is smaller
// (logical pixels); 1124 when no monitor is known.
int ancho_minimo(const std::optional<plataforma::Monitor>& m);

// GUI thread. Lowers the minimum width to fit the monitor (see ancho_minimo), as soon as the window is
// realised and so knows its monitor, and again whenever a resize finds it on a monitor that asks for another
// width. Every creation of "main" calls it.
void ajustar_minimo_ventana();

// Whether a window's outer frame covers the whole monitor (physical pixels).
bool cubre_monitor(const plataforma::Rect& marco, const plataforma::Monitor& m);

// GUI thread. Repairs a restored geometry that hides the panels and attaches the close rule.
void enganchar_ventana_principal();

// Any thread. Shows and focuses "main" (or the lightweight window while it stands in).
void mostrar_ventana_principal();

// GUI thread. Back from the temporary lightweight window.
void volver_a_ventana_principal();

// Appends a line to "vuelta_potato.txt" (started anew above 32000 bytes). Never fails.
void anotar_vuelta_potato(std::string_view texto);
void fijar_inicio_vuelta(bool ahora);

// --- Tray ---
std::vector<plataforma::ElementoMenu> menu_bandeja();
// GUI thread. The tray icon "zidivur" with its menu; false when it cannot be built.
bool crear_bandeja();
void al_menu_bandeja(std::string_view id);
// A left click, on release, shows the main window; anything else on the icon does nothing.
void al_icono_bandeja(const plataforma::EventoBandeja& e);

// The tooltip for these batteries: "Corvalen ZidiVur" and one line per battery, below 128 characters; each
// device is named as the HUD names it, with the user's names in `pilas`.
std::string texto_bateria(const std::vector<sensores::Bateria>& baterias, const std::vector<hud::Pila>& pilas);
// Body of the thread "bateria-bandeja"; never returns.
void vigilar_bateria_bandeja();

}  // namespace zidivur::app
