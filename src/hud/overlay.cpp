/*
 * Holds what carries over between the cycles of an overlay thread: the X11 connection, the
 * previous list of games and the time of the last settings read. An unset hook counts as no games
 * or no folders.
 */
#include "hud/overlay.h"

#include <algorithm>

#include "nucleo/tr.h"

namespace zidivur::hud {

using namespace std::chrono_literals;

BaseOverlay::BaseOverlay(EntornoOverlay entorno, std::unique_ptr<ConexionOverlay> c)
    : e_(std::move(entorno)), c_(std::move(c)), x11_(plataforma::conectar_x11()), ultima_x11_(reloj::monotono()) {}

void BaseOverlay::revisar_x11(reloj::Monotono ahora) {
  if (ahora - ultima_x11_ < 5s)
    return;
  ultima_x11_ = ahora;
  if (!x11_ || !plataforma::conexion_x11_viva(*x11_))
    x11_ = plataforma::conectar_x11();
}

// The previous list is replaced whole, so a game that ends and later starts again counts as new
// and clears `oculto` once more.
std::vector<std::string> BaseOverlay::juegos(std::atomic<bool>& oculto) {
  auto ahora = e_.juegos ? e_.juegos() : std::vector<std::string>{};
  for (const auto& id : ahora)
    if (std::find(juegos_antes_.begin(), juegos_antes_.end(), id) == juegos_antes_.end())
      oculto.store(false);
  juegos_antes_ = ahora;
  return ahora;
}

bool BaseOverlay::releer(std::atomic<bool>& pedido, bool hay_copia) {
  const bool pedida = pedido.exchange(false);
  const auto segundos = std::max<std::int64_t>(reloj::unix_segundos(), 0);
  // `leido_` is capped at the present: a read at 1000 seen from 900 gives 0 s elapsed and no
  // reread, seen from 1061 it gives 61 and a reread.
  if (!pedida && hay_copia && segundos - std::min(leido_, segundos) < 61)
    return false;
  leido_ = segundos;
  return true;
}

std::vector<std::pair<std::string, std::string>> BaseOverlay::carpetas(const std::vector<std::string>& juegos) const {
  return e_.carpetas ? e_.carpetas(juegos) : std::vector<std::pair<std::string, std::string>>{};
}

std::atomic<Capa>& capa_de_la_sesion() {
  static std::atomic<Capa> c{Capa::desconocida};
  return c;
}

// Only a known absence fails; while the state is still unknown the answer is success.
Resultado<void> se_puede_probar() {
  if (capa_de_la_sesion().load() == Capa::ausente)
    return fallo(std::string(tr("Aquí no se puede ver: el HUD y la mirilla solo se dibujan en escritorios Wayland con "
                                "la capa wlr (sway, Hyprland…), no en X11, GNOME ni KDE sin ella.")));
  return {};
}

}  // namespace zidivur::hud
