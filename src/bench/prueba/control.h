// One lab run from the page: the command `benchlab_pasar` and its blocking task (one run at a time, the
// main window taken away while the machine is measured and brought back afterwards, the run stored at the
// front of the history), the progress event "bench_progreso" with its copy for the native window, and the
// cancel command `bench_cancelar`. What the task does to windows, the native window and the rest of the
// program goes through EntornoControl, so tests watch it without a display.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bench/historial.h"
#include "bench/lab/opciones.h"
#include "hw/hw.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "nucleo/tareas.h"

namespace zidivur::bench {

struct EntornoControl {
  std::function<void()> refrescar_hw;             // a fresh inventory now; blocks
  std::function<std::optional<hw::Hw>()> hw_guardado;
  std::function<bool()> hay_juego;                 // a library game runs
  std::function<bool()> existe_main;               // the window "main" exists (hidden in the tray too); blocks
  // On the GUI thread, waited for: the windows' state saved, the chat windows put away, "main" destroyed
  // (not closed: its close-to-tray rule does not run). Failures are dropped.
  std::function<void()> apartar_main;
  std::function<void()> lanzar_potato;             // the native window (with "--bench" while the flag is set)
  std::function<void(const json::Valor&)> potato_enviar;
  // The native window child taken out of its slot and, when there was one, marked as ended on purpose,
  // killed and reaped.
  std::function<void()> cerrar_potato;
  std::function<void()> reabrir_main;              // posted to the GUI thread; returns at once
  std::function<void()> vaciar_vista;              // vista_pendiente emptied
  std::function<void(std::optional<std::string>)> fijar_vista;  // ("bench", failure or none)
  std::function<void(std::string_view, const json::Valor&)> emitir;  // an event to every webview
  std::function<std::string()> version;            // the application's version
  std::function<void()> contribuir;                // one forced contribution cycle on a thread of its own
  std::function<Resultado<Lab>(const hw::Hw&, const Opciones&)> pasar;  // pasar_prueba_lab
};

// The program's own: the inventory, the session watcher, the native window, the events, the contribution
// seam and the run. The window steps, the pending view and the version are the shell's, which fills them.
EntornoControl entorno_control_real();
// Any thread. Replaces the environment of every later run (the shell at start; tests).
void fijar_entorno_control(EntornoControl e);

// Blocking pool; the whole run (minutes). The finished, stored run or the failure text.
Resultado<Lab> tarea_prueba_lab(const Opciones& opciones);

// Any thread. The event "bench_progreso" {fase, avance} to every webview and, while the run has the main
// window away, a copy to the native window when the phase or its 2 % step changed.
void emitir_progreso_bench(std::string_view fase, float avance);
// Pure. The native window's percentage of a progress: 2 × round(clamp(avance, 0, 1) × 50), halves away
// from zero; 0 for NaN.
std::uint32_t porcentaje_nativo(float avance);

// The bodies. benchlab_pasar reads `opciones` (the shell's invalid-argument message on a bad one, before
// any work) and waits for the task on the blocking pool.
tareas::Tarea<Resultado<json::Valor>> benchlab_pasar(json::Valor opciones);
json::Valor bench_cancelar();

// Gives benchlab_pasar and bench_cancelar their bodies.
void registrar_comandos_prueba();

}  // namespace zidivur::bench
