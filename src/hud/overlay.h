// What the two overlay threads do alike each cycle: their connections, the X11 check every 5 s, the copy of
// the running games that clears the hotkey's switch when a game starts, the look under test kept only while
// the main window shows, and the settings file read again when asked or after 61 s.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hud/hilo.h"
#include "hud/superficie.h"
#include "nucleo/protegido.h"
#include "nucleo/reloj.h"
#include "nucleo/resultado.h"
#include "plataforma/primer_plano.h"

namespace zidivur::hud {

class BaseOverlay {
 public:
  BaseOverlay(EntornoOverlay entorno, std::unique_ptr<ConexionOverlay> c);

  // Every 5 s: a new X11 connection when there is none or it no longer answers.
  void revisar_x11(reloj::Monotono ahora);
  // The running games; a game not in the previous copy clears `oculto`.
  std::vector<std::string> juegos(std::atomic<bool>& oculto);
  // The look under test, unless the main window answers that it is hidden.
  template <class T>
  std::optional<T> en_prueba(Protegido<std::optional<T>>& slot) {
    std::optional<T> p = *slot.tomar();
    if (p && e_.ventana_visible)
      if (const auto v = e_.ventana_visible(); v && !*v)
        p.reset();
    return p;
  }
  // Whether the settings file is to be read again: asked for, never read, or read 61 s or more ago (a clock
  // that went back counts as no time). Notes the time when it answers yes.
  bool releer(std::atomic<bool>& pedido, bool hay_copia);
  // The folders of the running games, for the window test.
  std::vector<std::pair<std::string, std::string>> carpetas(const std::vector<std::string>& juegos) const;

 protected:
  EntornoOverlay e_;
  std::unique_ptr<ConexionOverlay> c_;
  std::optional<plataforma::ConexionX11> x11_;

 private:
  reloj::Monotono ultima_x11_{};
  std::vector<std::string> juegos_antes_;
  std::int64_t leido_ = 0;
};

// Whether this session can draw the overlays, as the first overlay thread found it: a compositor with the
// layer shell, or none (X11, GNOME, KDE without it). Unknown until a thread has tried.
enum class Capa { desconocida, disponible, ausente };
std::atomic<Capa>& capa_de_la_sesion();

// The answer to a look tried on screen: a failure saying why when the session cannot draw it.
Resultado<void> se_puede_probar();

// The body of an overlay thread: connects (ending at once, silently, without a compositor with the layer
// shell), starts the hotkeys, and runs `Ciclo`'s cycle until the connection is lost.
template <class Ciclo>
void correr_overlay(EntornoOverlay entorno) {
  auto c = ConexionOverlay::conectar();
  capa_de_la_sesion().store(c ? Capa::disponible : Capa::ausente);
  if (!c)
    return;
  if (entorno.iniciar_atajos)
    entorno.iniciar_atajos();
  Ciclo h(std::move(entorno), std::move(c));
  while (h.ciclo()) {
  }
}

}  // namespace zidivur::hud
