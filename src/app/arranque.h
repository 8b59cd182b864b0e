// The setup step: the one-time start of the shell, in a fixed order, on the GUI thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::app {

enum class ModoInicio { normal, ligera, ligera_plus };

// Everything the setup step does to the world outside its files, so that tests can watch the order.
struct EfectosArranque {
  std::function<bool(const std::string& nombre, std::function<void()> cuerpo)> lanzar_hilo;
  std::function<bool()> crear_ventana;      // creates "main", hidden; false when it could not
  std::function<void()> colocar_ventana;    // minimum size and first-run placement
  std::function<bool()> crear_bandeja;      // false when the tray could not be built
  std::function<void()> mostrar_ventana;
  std::function<void()> enganchar_ventana;
};

// The real effects (windows, tray, named threads).
EfectosArranque efectos_reales();

// The start mode for these arguments and settings.
ModoInicio elegir_modo_inicio(const std::vector<std::string>& argumentos, bool potato_al_iniciar, bool potato_plus);

// Runs the setup step. Fails when the data folder cannot be resolved, the main window or the tray cannot
// be built, or the thread "vigilante" cannot be started.
Resultado<void> preparar_app(const std::vector<std::string>& argumentos, const EfectosArranque& efectos);

// --- Start-up threads ---
void temporizador_ofertas();                        // "lootqor": 60 s, then every 4 hours
void hilo_catalogo();                               // "catalogo": 180 s, then one contribution
void volver_tras_espera(std::chrono::seconds espera);  // leaves the temporary native window

}  // namespace zidivur::app
