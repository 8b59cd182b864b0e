#include "app/ventanas_juego.h"

#include <algorithm>

#include "app/estados.h"
#include "app/ventana_principal.h"
#include "chat/ajustes.h"
#include "chat/ventanas.h"
#include "nucleo/hilos.h"
#include "nucleo/reloj.h"
#include "plataforma/bandeja.h"
#include "plataforma/estado_ventanas.h"
#include "plataforma/gui.h"
#include "potato/banderas.h"
#include "potato/lanzador.h"
#include "sesiones/vigilante.h"

namespace zidivur::app {
namespace {

// Every game of the new list was already running when the program started.
bool todos_ya_en_marcha(const std::vector<std::string>& en_marcha) {
  bool todos = false;
  (void)sesiones::jugando_al_arrancar().con([&](auto& al_arrancar) {
    todos = al_arrancar && std::all_of(en_marcha.begin(), en_marcha.end(),
                                       [&](const auto& id) { return al_arrancar->contains(id); });
  });
  return todos;
}

}  // namespace

void al_empezar_a_jugar(const std::vector<std::string>& en_marcha, const EfectosVentanas& e) {
  auto& b = potato::banderas();
  b.volver_normal = b.potato_activo.load() ? b.potato_temporal.load() : true;
  const bool ya_en_marcha = todos_ya_en_marcha(en_marcha);
  if (b.potato_temporal.load()) {
    // The interface of the previous game has not come back yet: the window made ready for it goes again.
    e.marca_vuelta(false);
    e.destruir_main();
    return;
  }
  if (b.potato_activo.load())
    return;
  const auto general = e.general();
  if (!general.cerrar_ventana_al_jugar)
    return;
  bool ocultar_chats = true;
  if (!general.cerrar_chat_al_jugar) {
    const auto chats = e.chats();
    const bool solo_teamspeak =
        std::all_of(chats.begin(), chats.end(), [](const auto& c) { return c == "teamspeak"; });
    if (!solo_teamspeak) {
      if (e.acoplado())
        return;  // the docked chat lives in the main window: both stay
      ocultar_chats = false;
    }
  }
  const auto visible = e.main_visible();
  if (!visible)
    return;
  // The user opened the program while already playing: the window stays.
  if (ya_en_marcha && *visible)
    return;
  // With no tray icon on screen a closed window could not be reached until the game ends: it is minimised
  // instead, and stays the main window.
  if (*visible && e.hay_bandeja && !e.hay_bandeja()) {
    e.minimizar_main();
    return;
  }
  app::banderas().mostrar_al_volver = *visible;
  b.potato_temporal = true;
  b.potato_activo = true;
  e.apartar_main(ocultar_chats);
}

void al_dejar_de_jugar(const EfectosVentanas& e) {
  e.marca_vuelta(true);
  e.traza("juego cerrado: se prepara la interfaz");
  e.preparar_vuelta();
  const auto salir = e.salir_potato_temporal;
  e.lanzar_hilo("", [salir] {
    reloj::dormir(std::chrono::seconds(2));
    if (!sesiones::hay_juego_en_marcha() && !potato::banderas().bench_en_curso.load())
      salir();
  });
}

EfectosVentanas efectos_ventanas_reales() {
  EfectosVentanas e;
  e.general = app::general_leer;
  e.chats = chat::chats_cargados;
  e.acoplado = [] { return chat::leer_ajustes_chat().acoplado; };
  e.main_visible = [] {
    return plataforma::en_hilo_gui_y_esperar([]() -> std::optional<bool> {
      auto v = plataforma::buscar_ventana(app::etiqueta_principal);
      if (!v || !v->viva())
        return std::nullopt;
      return v->visible();
    });
  };
  e.apartar_main = [](bool ocultar_chats) {
    plataforma::en_hilo_gui([ocultar_chats] {
      plataforma::guardar_estado_ventanas();
      if (ocultar_chats)
        chat::ventanas_chat();
      if (auto v = plataforma::buscar_ventana(app::etiqueta_principal))
        v->destruir();
    });
  };
  e.hay_bandeja = [] {
    return plataforma::en_hilo_gui_y_esperar([] {
      const auto b = plataforma::buscar_bandeja("zidivur");
      return b && b->a_la_vista();
    });
  };
  e.minimizar_main = [] {
    plataforma::en_hilo_gui([] {
      if (auto v = plataforma::buscar_ventana(app::etiqueta_principal))
        v->minimizar();
    });
  };
  e.destruir_main = [] {
    plataforma::en_hilo_gui([] {
      if (auto v = plataforma::buscar_ventana(app::etiqueta_principal))
        v->destruir();
    });
  };
  e.preparar_vuelta = [] {
    plataforma::en_hilo_gui([] {
      // A new game may have started since the closure was queued.
      if (!potato::banderas().potato_temporal.load() || sesiones::hay_juego_en_marcha() ||
          plataforma::buscar_ventana(app::etiqueta_principal))
        return;
      if (!app::crear_ventana_principal())
        return;
      app::enganchar_ventana_principal();
      // The trace is a file: written off the GUI thread.
      hilos::lanzar("", [] { app::anotar_vuelta_potato("interfaz creada (escondida)"); });
    });
  };
  e.salir_potato_temporal = potato::salir_potato_temporal;
  e.lanzar_hilo = [](std::string nombre, std::function<void()> cuerpo) {
    return hilos::lanzar(std::move(nombre), std::move(cuerpo));
  };
  e.traza = [](std::string_view t) { app::anotar_vuelta_potato(t); };
  e.marca_vuelta = app::fijar_inicio_vuelta;
  return e;
}

}  // namespace zidivur::app
