/*
 * Decides whether the overlays may show by looking at the X11 windows. programa_visible judges the
 * active window if there is one, otherwise it searches the window manager's client list, and
 * es_de_juego classifies a window by its program's path first and its class second. The result
 * carries a rectangle only for an active game window.
 */
#include "hud/visible.h"

#include <unistd.h>

#include <array>

#include "nucleo/raices.h"
#include "nucleo/texto.h"

namespace zidivur::hud {
namespace {

std::optional<std::string> enlace_exe(std::uint32_t pid) {
  const auto ruta = raices::proc() / std::to_string(pid) / "exe";
  std::array<char, 4096> buf{};
  const auto n = ::readlink(ruta.c_str(), buf.data(), buf.size());
  // readlink adds no terminator and cuts silently: a full buffer may be a truncated path, so it is
  // rejected.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size())
    return std::nullopt;
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

// The sums are made in 64 bits, since a position plus a size can overflow 32.
bool cubre(const Rectangulo& v, const Rectangulo& s) {
  return v.x <= s.x && v.y <= s.y && std::int64_t{v.x} + v.ancho >= std::int64_t{s.x} + s.ancho &&
         std::int64_t{v.y} + v.alto >= std::int64_t{s.y} + s.alto;
}

}  // namespace

bool es_de_juego(const plataforma::VentanaX11& v, const std::vector<horas::Raiz>& raices) {
  if (v.pid)
    if (const auto exe = enlace_exe(*v.pid)) {
      const auto programa = horas::ruta_host_de_proceso(static_cast<std::int32_t>(*v.pid), *exe);
      if (horas::raiz_de_ruta(texto::minusculas(programa), raices))
        return true;
    }
  return v.clase && v.clase->size() >= 4 && v.clase->ends_with(".exe");
}

Visibilidad programa_visible(const plataforma::ConexionX11& x, const std::vector<horas::Raiz>& raices,
                             const std::vector<SalidaLogica>& salidas) {
  if (const auto activa = plataforma::ventana_activa(x)) {
    const Rectangulo r{activa->x, activa->y, activa->ancho, activa->alto};
    if (!es_de_juego(*activa, raices))
      return {false, std::nullopt};
    // One output fully covered is enough; a borderless game counts this way.
    bool visible = activa->pantalla_completa;
    for (const auto& s : salidas)
      visible = visible || cubre(r, s.r);
    return {visible, r};
  }
  const auto clientes = plataforma::propiedad_x11(x, x.raiz, x.net_client_list);
  if (clientes)
    for (const auto w : *clientes)
      if (const auto v = plataforma::datos_ventana_x11(x, w); v && es_de_juego(*v, raices))
        return {false, std::nullopt};
  return {true, std::nullopt};
}

}  // namespace zidivur::hud
