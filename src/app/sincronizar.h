// Settings and play history in the cloud drive: the two halves of the bundle ("configuracion.json",
// "configuracion-linux.json") merged three-way against what this computer last agreed with the cloud,
// "historial.json" joined both ways, and the "configuracion" thread that runs both every two minutes.
// Every cloud file is read with its version tag and written on condition that no other computer wrote
// it meanwhile; a lost race is merged again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/configuracion.h"
#include "general/configuracion_nube.h"
#include "nube/proveedores/archivos.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::app {

using general::EstadoNube;

// Any thread; blocks. The state file strictly read: missing, unreadable, not JSON, a missing "pendiente",
// a member of the wrong kind or given twice give the default state (an unusable file is moved aside first).
// Default: both bases null, pendiente = welcome finished and a drive connected. Never written back here.
EstadoNube estado_nube_leer();

// --- Transfers on the connection, each with one retry after a rejected token.

// The file's bytes; nothing when the drive has no such file; or the failure's translated text.
Resultado<std::optional<std::string>> nube_bajar_archivo(std::string_view nombre);
// Replaces any file of that name.
Resultado<void> nube_subir_archivo(std::string_view nombre, std::string_view bytes);
// With the provider's version tag (etiqueta nullopt: no such file).
Resultado<nube::Etiquetado> nube_bajar_etiquetado(std::string_view nombre);
// True: written. False: another computer wrote the file since `etiqueta` was read.
Resultado<bool> nube_subir_condicional(std::string_view nombre, std::string_view bytes,
                                       const std::optional<std::string>& etiqueta);

// {"version": 1, "zidivur", "equipo", "sistema": "linux", "fecha"} followed by the content's members (a
// member of the same name replaces in place); a content that is not an object adds nothing.
json::Valor envolver_configuracion(const json::Valor& contenido);

// Pure. The three-way merge of one half: `local`'s members that differ from `base` are set into `nube`
// along the mergeable paths ("", "archivos", "interfaz", "archivos/<file>", "archivos/clasificados.json/marcas");
// anything deeper is replaced whole. `base` null: every local member is new.
json::Valor fusionar_mitad(json::Valor nube, const json::Valor& base, const json::Valor& local);

// The caller holds bloqueo_configuracion. Sends this computer's changes of each half; failures go to
// standard error as "[configuracion] ..." lines and leave that half's base for the next cycle.
void configuracion_sincronizar(const PaqueteReunido& reunido);

// {"archivos": file -> document} of the local play-history files; nothing without a data folder.
std::optional<json::Valor> historial_reunir();

// Takes the history lock. Joins "historial.json" with the local play-history files both ways.
Resultado<void> historial_sincronizar(bool forzado);

// The thread's clock and sleep, replaceable by tests (an empty function restores the real one).
struct RelojConfiguracion {
  std::function<void(std::chrono::seconds)> dormir;
  std::function<std::int64_t()> ahora;  // Unix seconds
};
void fijar_reloj_configuracion(RelojConfiguracion reloj);
// Unix seconds of that clock (0 before 1970).
std::int64_t ahora_configuracion();

// Tests: runs between a settings half's or the history's download and its conditional upload, with no lock
// of the connection held, so another computer's upload can land there. Empty: none.
void fijar_antes_de_subir(std::function<void(std::string_view nombre)> gancho);
// Tests: forget the last local snapshot's text, as a new process would.
void olvidar_instantanea_configuracion();

// One cycle of the "configuracion" thread (takes the configuration lock): the local snapshot, then, with a
// drive connected and no pending choice, the settings and the play history.
void ciclo_configuracion();
// Body of the thread "configuracion": 20 s, then a cycle every 120 s, for the life of the process.
void configuracion_al_iniciar();

}  // namespace zidivur::app
