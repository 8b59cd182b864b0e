// The application object: single instance over the session bus, the main loop, the exit and its events.
#pragma once

#include <functional>
#include <string>

namespace zidivur::plataforma {

struct OpcionesAplicacion {
  std::string id;              // application identifier on the session bus
  bool reemplazar = false;     // take over from an instance that is ending (a restart), never defer to it
  std::function<void()> al_iniciar;          // GUI thread, once, in the primary instance
  std::function<void()> al_activar_de_nuevo; // GUI thread: the executable was launched again
  std::function<bool()> impedir_salida;      // the last window is gone: true keeps the process running
  std::function<void()> al_salir;            // the last event before the loop ends
};

// Main thread. Runs until the application exits and returns the exit status. A launch that finds a
// primary instance activates it and returns 0 at once without calling al_iniciar.
int ejecutar_aplicacion(OpcionesAplicacion opciones);

// Any thread. Ends the application with this status (the exit events still run).
void salir(int codigo);

// Any thread. Ends the application like salir(0), then starts the same executable again with the same
// arguments once this instance has let go of its name on the bus.
void reiniciar();

// The executable's own path (for restarts and the login entry).
std::string ejecutable_propio();

// Before any webview: lets WebDriver drive the application; each session is answered with the webview
// that `vista` gives (the main window's).
void permitir_automatizacion(std::string nombre, std::string version, std::function<void*()> vista);

}  // namespace zidivur::plataforma
