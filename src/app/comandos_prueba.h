// Commands that exist only in the program started for end-to-end tests (ZIDIVUR_COMANDOS_PRUEBA=1): they
// let a test hold the serial worker, check the order of answers and throw inside a GLib signal handler.
#pragma once

#include <string_view>

namespace zidivur::app {

// Declares and registers the test commands.
void registrar_comandos_de_prueba();

// GUI thread, inside the bridge's signal handler. Throws something that is not a std::exception when the
// test commands are on and the call is "prueba_lanzar_en_senal"; otherwise does nothing.
void lanzar_si_es_prueba_de_senal(std::string_view nombre);

}  // namespace zidivur::app
