// Keeping the application current: the update check on the chosen channel (our AppImage updater when the
// program runs as an AppImage and the feed has its package, the own version check otherwise), the two
// pending updates, the background task, and the commands the page reads and drives them with.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/actualizador.h"
#include "app/version_nueva.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "nucleo/tareas.h"

namespace zidivur::app {

// The feed addresses of a channel (true: stable releases only), in order of preference: the download site,
// the release repository's latest release, then the remote settings' download address when they give one.
std::vector<std::string> urls_actualizacion(bool solo_estables);

// Any thread. Whether the channel is stable releases only: the marker "solo_estables" exists in the data
// folder (its content is not read). Without a data folder, all releases.
bool canal_solo_estables();

// The updater's settings for a channel: its feeds, the public key (the environment variable
// ZIDIVUR_CLAVE_ACTUALIZACIONES replaces the built-in one when set and not empty), the running version, 30 s
// to connect and 60 s without a byte.
actualizador::Configuracion configuracion_actualizador(bool solo_estables);

// Every check goes through here: the AppImage updater under $APPIMAGE (falling back to the own check when the
// feed names no package for this platform), the own check otherwise. Fills the pending slot of the path it
// took and tells the page ("actualizacion") when it succeeded. Nothing: no newer version.
tareas::Tarea<Resultado<std::optional<InfoActualizacion>>> comprobar_actualizacion();

// The background task, started once by the setup step: 3 s, then a check whenever the page is in view and
// neither a game nor a lab test runs (else 30 s more), 300 s after a failed check, 1800 s after a good one.
// Never ends, never installs. Its waits go through reloj::dormir on the blocking pool.
tareas::Tarea<void> actualizar_en_segundo_plano();

// At start, under an AppImage: what interrupted downloads left beside it.
void limpiar_restos_actualizacion();

void registrar_comandos_actualizacion();

// What the update commands do to the world beyond files and the network; an empty member is the real one.
struct EntornoActualizacion {
  std::function<void(std::string_view evento, const json::Valor& datos)> emitir;  // to every page
  std::function<Resultado<void>(const std::string& url)> abrir;  // the desktop's default handler (the browser)
  std::function<void()> guardar_ventanas;  // the window state (size, position, maximised), before the restart
  std::function<void()> reiniciar;         // ends this instance and starts $APPIMAGE
};
void fijar_entorno_actualizacion(EntornoActualizacion e);

// Tests: both pending slots emptied, as at process start.
void olvidar_actualizaciones_pendientes();

}  // namespace zidivur::app
