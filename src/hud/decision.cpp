/*
 * Works out what one HUD cycle should do, without drawing or reading files. que_mostrar picks a
 * look from a Situacion, elegir_salida its output and anclaje_hud its place, while
 * hay_que_redibujar compares look and output with the last draw. No state is kept between calls,
 * so the time and the last draw come in as arguments.
 */
#include "hud/decision.h"

#include <algorithm>

#include "nucleo/texto.h"

namespace zidivur::hud {

using namespace std::chrono_literals;

Anclaje anclaje_hud(const Hud& h) {
  // Negative margins count as zero. Margins are set only on anchored edges: with margen_x 12 and
  // margen_y 20, "abajo_der" gives bits 2 | 8 = 10, right 12 and bottom 20. The centred positions
  // anchor one edge and ignore margen_x.
  const auto mx = std::max(h.margen_x, 0), my = std::max(h.margen_y, 0);
  const auto& p = h.posicion;
  if (p == "arriba_der")
    return {ancla_arriba | ancla_derecha, my, mx, 0, 0};
  if (p == "arriba_centro")
    return {ancla_arriba, my, 0, 0, 0};
  if (p == "abajo_izq")
    return {ancla_abajo | ancla_izquierda, 0, 0, my, mx};
  if (p == "abajo_centro")
    return {ancla_abajo, 0, 0, my, 0};
  if (p == "abajo_der")
    return {ancla_abajo | ancla_derecha, 0, mx, my, 0};
  // "arriba_izq" and any unknown text end here.
  return {ancla_arriba | ancla_izquierda, my, 0, 0, mx};
}

std::chrono::milliseconds periodo_redibujo(const Hud& h) {
  return std::chrono::milliseconds(std::clamp<std::uint32_t>(h.intervalo_ms, 250, 5000));
}

std::optional<std::string> clip_reciente(const UltimoClip& clip, reloj::Monotono ahora) {
  // A clip exactly 5 s old is already gone, and one dated after `ahora` is not shown either.
  if (!clip || ahora - clip->second >= 5s || ahora < clip->second)
    return std::nullopt;
  return clip->first;
}

namespace {
bool tiene(const std::vector<std::string>& v, std::string_view x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}
}  // namespace

std::optional<Hud> aspecto_insignia(const Elemento& grabacion, const std::optional<std::string>& clip, bool alarma) {
  const bool hay_clip = clip && tiene(grabacion.datos, "clip");
  if (!hay_clip && !alarma)
    return std::nullopt;
  auto h = aspecto_por_defecto();
  h.elementos.clear();
  if (hay_clip) {
    auto r = grabacion;
    // The row's own switch does not matter for a notice; having "clip" in its data does. With an
    // alarm alone the look keeps no rows.
    r.activo = true;
    h.elementos.push_back(std::move(r));
  }
  h.posicion = "arriba_centro";
  if (alarma) {
    h.color_fondo = "#2a0006";
    h.tam = 22;
    h.fondo = 85;
  } else {
    h.tam = 18;
  }
  return h;
}

std::optional<Mostrar> que_mostrar(const Situacion& s) {
  // A look under test wins over everything, the hide switch included. Without one, documento must
  // not be null, as it is dereferenced next.
  if (s.prueba)
    return Mostrar{*s.prueba, true};
  const Ajustes& d = *s.documento;
  const auto r = insignia_grabacion(d.hud.elementos);
  auto insignia = [&](bool forzado) -> std::optional<Mostrar> {
    if (auto h = aspecto_insignia(r, s.clip, s.alarma))
      return Mostrar{std::move(*h), forzado};
    return std::nullopt;
  };
  const bool lista = !d.juegos || std::any_of(s.juegos.begin(), s.juegos.end(),
                                              [&](const std::string& id) { return tiene(*d.juegos, id); });
  // With no game running, "escritorio" in the REC row's data makes the result forced and lets the
  // badge through even when siempre is off. Without it, siempre off shows nothing, clip or alarm
  // included.
  if (s.juegos.empty()) {
    if (tiene(r.datos, "escritorio")) {
      if (d.siempre && !s.oculto)
        return Mostrar{d.hud, true};
      return insignia(true);
    }
    if (d.siempre && !s.oculto)
      return Mostrar{d.hud, false};
    if (d.siempre)
      return insignia(false);
    return std::nullopt;
  }
  // Hiding removes the full look only; a clip notice or alarm still comes through.
  if (s.oculto)
    return insignia(false);
  // siempre overrides both activo and the game list. With it off, activo on and a list of just
  // "a", running "b" leaves the badge alone.
  if (d.siempre || (d.activo && lista))
    return Mostrar{d.hud, false};
  return insignia(false);
}

std::optional<SalidaLogica> elegir_salida(const std::vector<SalidaLogica>& salidas, std::string_view pantalla,
                                          bool forzado, const std::optional<Rectangulo>& ventana) {
  if (!pantalla.empty())
    for (const auto& s : salidas)
      if (s.nombre == pantalla)
        return s;
  // Also reached when the named output is not among those present.
  if (!forzado && ventana)
    if (const auto i = salida_del_centro(salidas, *ventana))
      return salidas[*i];
  return std::nullopt;
}

bool hay_que_redibujar(const UltimoDibujo& u, const Hud& aspecto, const std::optional<std::string>& salida,
                       reloj::Monotono ahora) {
  // A changed look or output is drawn at once; an unchanged one waits for its period, 1000 ms by
  // default.
  if (!u.aspecto || !(*u.aspecto == aspecto) || u.salida != salida)
    return true;
  return ahora - u.momento >= periodo_redibujo(aspecto);
}

std::vector<std::pair<std::string, std::string>> etiquetas_pantallas(const std::vector<Salida>& salidas) {
  std::vector<std::pair<std::string, std::string>> r;
  std::size_t n = 0;
  for (const auto& s : salidas) {
    const auto l = s.logica();
    if (!l)
      continue;
    // Counts only outputs with a logical geometry, so the numbers have no gaps: if the second of
    // three lacks one, the third is labelled 2.
    ++n;
    const auto marca = std::string(texto::recortar(s.fabricante + " " + s.modelo));
    const auto base = marca.empty() ? s.nombre : marca + " · " + s.nombre;
    r.emplace_back(s.nombre, std::to_string(n) + " · " + base + " (" + std::to_string(l->ancho) + "×" +
                                 std::to_string(l->alto) + ")");
  }
  return r;
}

std::vector<horas::Raiz> raices_de_juegos(const std::vector<std::pair<std::string, std::string>>& carpetas) {
  std::vector<horas::Raiz> r;
  for (const auto& [id, carpeta] : carpetas) {
    auto prefijo = horas::normalizar_ruta(carpeta);
    // The closing slash keeps a root "/juegos/a/" from being a prefix of "/juegos/ab". The empty
    // test must come first, since back() needs at least one character.
    if (prefijo.empty() || prefijo.back() != '/')
      prefijo += '/';
    r.push_back({std::move(prefijo), id});
  }
  return r;
}

}  // namespace zidivur::hud
