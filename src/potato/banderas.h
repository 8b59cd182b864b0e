// The process-wide switches of the native window's modes, and the lab's two slots that the window reads.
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
  std::atomic<bool> prueba_cancelada{false};     // the lab run's stop flag
};
Banderas& banderas();

// The last lab progress forwarded to the window: its phase (empty before the first) and whole percent.
struct ProgresoBench {
  std::string fase;
  std::int32_t avance = -1;
};
Protegido<ProgresoBench>& ultimo_progreso_bench();

}  // namespace zidivur::potato
