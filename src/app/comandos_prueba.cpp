#include "app/comandos_prueba.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "comandos/comandos.h"
#include "plataforma/gui.h"

namespace zidivur::app {
namespace {

std::atomic<bool> activos{false};

// Holds the serial worker like a slow synchronous body would (a real sleep: the test measures the window
// while it lasts).
std::int64_t prueba_dormir(std::int64_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return ms;
}

// The same sleep on the GUI thread: what a synchronous body used to do to the window. The end-to-end test
// uses it to show that its measure of the window's frames does catch a blocked GUI thread.
std::int64_t prueba_dormir_gui(std::int64_t ms) {
  return plataforma::en_hilo_gui_y_esperar([ms] { return prueba_dormir(ms); });
}

std::int64_t prueba_eco(std::int64_t n) {
  return n;
}

}  // namespace

void registrar_comandos_de_prueba() {
  using comandos::Modo;
  using comandos::Tipo;
  comandos::declarar_extra("prueba_dormir", Modo::sincrono, {{"ms", Tipo::entero}});
  comandos::declarar_extra("prueba_dormir_gui", Modo::sincrono, {{"ms", Tipo::entero}});
  comandos::declarar_extra("prueba_eco", Modo::sincrono, {{"n", Tipo::entero}});
  comandos::registrar_extra("prueba_dormir", prueba_dormir);
  comandos::registrar_extra("prueba_dormir_gui", prueba_dormir_gui);
  comandos::registrar_extra("prueba_eco", prueba_eco);
  activos = true;
}

void lanzar_si_es_prueba_de_senal(std::string_view nombre) {
  if (activos && nombre == "prueba_lanzar_en_senal")
    throw 42;
}

}  // namespace zidivur::app
