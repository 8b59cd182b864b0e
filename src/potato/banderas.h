// The process-wide switches of the native window's modes, and the lab run's progress copy that the window
// is sent (the run's cancel flag is the measurement library's `cancelar_prueba`).
// The shell, the session watcher and the lab set them; the launcher reads them when it starts a child and
// when one ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "nucleo/protegido.h"

namespace zidivur::potato {

struct Banderas {
  std::atomic<bool> potato_activo{false};        // the lightweight native window replaces the webview
  std::atomic<bool> potato_plus_activo{false};   // ... in its reduced mode
  std::atomic<bool> potato_temporal{false};      // ... only while a game runs
  std::atomic<bool> interfaz_oculta{false};      // background work pauses: the program runs without the webview
  std::atomic<bool> oculta_por_temporal{false};  // a restart's record began a temporary spell at start-up
  std::atomic<bool> volver_normal{false};        // play began: a restart in the native window comes back
  std::atomic<bool> bench_en_curso{false};       // a lab test runs with the main window closed
  std::atomic<bool> potato_parando{false};       // the program itself is ending the child
  std::atomic<bool> reinicio_en_curso{false};    // a restart into another mode is under way
};
Banderas& banderas();

// The last lab progress forwarded to the window: its phase and its percentage (0 to 100 in steps of 2).
// Reset to an empty phase and a percentage no update has, so that a run's first update is always sent.
struct AvanceNativo {
  std::string fase;
  std::uint32_t porcentaje = 4'294'967'295u;
};
Protegido<AvanceNativo>& avance_nativo();

}  // namespace zidivur::potato
