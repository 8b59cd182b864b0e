/*
 * Connects a lab run to the shell's windows by taking the real control environment and replacing
 * the members that concern the main window, the pending view and the version. The window steps hop
 * to the GUI thread; the checks and the removal wait for it, the reopening does not.
 */
#include "app/prueba_lab.h"

#include "app/estados.h"
#include "app/ventana_principal.h"
#include "chat/ventanas.h"
#include "bench/entorno/entorno.h"
#include "bench/prueba/control.h"
#include "contexto/contexto.h"
#include "plataforma/estado_ventanas.h"
#include "plataforma/gui.h"
#include "plataforma/ventana.h"
#include "sesiones/vigilante.h"

namespace zidivur::app {

void instalar_prueba_lab() {
  auto e = bench::entorno_control_real();
  e.existe_main = [] {
    return plataforma::en_hilo_gui_y_esperar([] {
      const auto v = plataforma::buscar_ventana(etiqueta_principal);
      return v && v->viva();
    });
  };
  // Waited for: the measurement starts once the webview and its processes are gone.
  e.apartar_main = [] {
    plataforma::en_hilo_gui_y_esperar([] {
      // The window state is saved first, while the main window still exists to be recorded.
      plataforma::guardar_estado_ventanas();
      chat::ventanas_chat();
      if (auto v = plataforma::buscar_ventana(etiqueta_principal))
        v->destruir();
    });
  };
  e.reabrir_main = [] {
    plataforma::en_hilo_gui([] {
      // A window that could not be created is neither hooked nor shown.
      if (!crear_ventana_principal())
        return;
      enganchar_ventana_principal();
      mostrar_ventana_principal();
    });
  };
  e.vaciar_vista = [] { (void)tomar_vista_pendiente(); };
  e.fijar_vista = [](std::optional<std::string> error) { fijar_vista_pendiente("bench", std::move(error)); };
  e.version = [] { return std::string(contexto::Identidad{}.version); };
  bench::fijar_entorno_control(std::move(e));
  bench::fijar_fuentes_entorno({.hay_juego = sesiones::hay_juego_en_marcha});
}

}  // namespace zidivur::app
