// The setup step: the one-time start of the shell, in a fixed order, on the GUI thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::app {

enum class ModoInicio { normal, ligera, ligera_plus };

// Everything the setup step does to the world outside its files, so that tests can watch the order.
struct EfectosArranque {
  // Starts a detached thread ("" for an unnamed one); false when it could not be started.
  std::function<bool(const std::string& nombre, std::function<void()> cuerpo)> lanzar_hilo;
  std::function<bool()> crear_ventana;      // creates "main", hidden; false when it could not
  std::function<void()> colocar_ventana;    // minimum size and first-run placement
  std::function<bool()> crear_bandeja;      // false when the tray could not be built
  std::function<void()> mostrar_ventana;
  std::function<void()> enganchar_ventana;
  // Starts the background update task (not awaited). Unset: not started.
  std::function<void()> lanzar_actualizacion;
};

// The real effects (windows, tray, named threads).
EfectosArranque efectos_reales();

// The path of the restart record "reinicio.json", or nullopt when the data folder cannot be resolved.
std::optional<std::filesystem::path> ruta_reinicio();

// The start mode for these arguments and settings.
ModoInicio elegir_modo_inicio(const std::vector<std::string>& argumentos, bool potato_al_iniciar, bool potato_plus);

// Whether this start shows no web window now and, as far as can be known before GTK starts, none later in
// this process: the native modes, except a restart whose record asks for the web window back once play ends
// (that one comes in the same process). Such a start needs no OpenGL. Reads the record, never removes it.
bool arranque_sin_ventana_web(const std::vector<std::string>& argumentos, bool potato_al_iniciar, bool potato_plus);

// Runs the setup step. Fails when the data folder cannot be resolved, the main window or the tray cannot
// be built, or the thread "vigilante" cannot be started.
Resultado<void> preparar_app(const std::vector<std::string>& argumentos, const EfectosArranque& efectos);

// --- Start-up threads ---
void temporizador_ofertas();                        // "lootqor": 60 s, then every 4 hours
void hilo_catalogo();                               // "catalogo": 180 s, then one contribution
void conexion_medida();                             // "revision": 300 s, then a hardware refresh
void enviar_catalogo_inicial(bool al_cerrar_juego); // the library's games to the shared catalogue, once
void volver_tras_espera(std::chrono::seconds espera);  // leaves the temporary native window

}  // namespace zidivur::app
