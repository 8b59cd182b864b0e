// The entry of the lightweight window's child process ("--potato-ui").
#pragma once

#include <string>
#include <vector>

namespace zidivur::potato_ui {

// Reads the child's switches, sets the language, starts the reader of the parent's lines and runs the window
// until it closes. Returns 0 always: without a display the child ends at once, silently, and the parent sees
// it end as after a normal close.
int ejecutar_potato_ui(const std::vector<std::string>& argumentos);

}  // namespace zidivur::potato_ui
