// What a lab run does to the shell's windows: the main window taken away on the GUI thread before the
// measurement and made again after it, the view the page opens then, and the version the run is stored with.
#pragma once

namespace zidivur::app {

// At start: the lab run's window steps, the environment check's game test.
void instalar_prueba_lab();

}  // namespace zidivur::app
