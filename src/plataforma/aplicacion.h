// The application object: single instance over the session bus, the main loop, the exit and its events.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zidivur::plataforma {

// The run events of the main loop that the application hears about.
enum class EventoApp {
  salida_pedida,  // the last window is gone (an exit without an exit code): the handler may keep the process
  saliendo,       // the last event: the loop has ended and the process is about to exit or restart
};

struct OpcionesAplicacion {
  std::string id;              // application identifier on the session bus
  bool reemplazar = false;     // take over from an instance that is ending (a restart), never defer to it
  std::function<void()> al_iniciar;          // GUI thread, once, in the primary instance
  std::function<void()> al_activar_de_nuevo; // GUI thread: the executable was launched again
  // GUI thread, in the primary instance. For salida_pedida, true keeps the process running without
  // windows; the answer to saliendo is not read.
  std::function<bool(EventoApp)> al_evento;
};

// Main thread. Runs until the application exits and returns the exit status. A launch that finds a
// primary instance activates it and returns 0 at once without calling al_iniciar. SIGTERM and SIGINT
// end the loop like salir(0), so the exit event still runs.
int ejecutar_aplicacion(OpcionesAplicacion opciones);

// Any thread. Ends the application with this status (the exit events still run).
void salir(int codigo);

// Any thread. Ends the application like salir(0), then starts the same executable again with the same
// arguments once this instance has let go of its name on the bus. Under an AppImage the new instance is
// the AppImage itself ($APPIMAGE): the mounted executable goes away with this process.
void reiniciar();
// The same with these arguments after the program's name in place of this instance's.
void reiniciar(std::vector<std::string> argumentos);

// Any thread. Whether reiniciar has been asked for: the process is on its way to a new instance.
bool reiniciando();

// Before GTK starts. In an instance started by reiniciar: waits, 15 s at most, until the instance that
// started it has ended, since until then it holds the display, the bus name and its ports.
void esperar_al_anterior();

// The executable's own path (for restarts and the login entry).
std::string ejecutable_propio();

// Before any webview: lets WebDriver drive the application; each session is answered with the webview
// that `vista` gives (the main window's).
void permitir_automatizacion(std::string nombre, std::string version, std::function<void*()> vista);

}  // namespace zidivur::plataforma
