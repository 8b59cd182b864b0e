/*
 * Answers the page's request for one library game: fps_estimados finds it, gets an estimate from
 * estimar_fps, adds the options this PC could use and returns it all as JSON. opciones_estimacion
 * joins the folder's library flags with what the sessions recorded, chooses by card brand and
 * series, and prefers cost and gain factors measured in the player's own sessions to the
 * community's. The small readers at the top treat an absent or mistyped graphics value as missing,
 * so odd session data drops out instead of failing.
 */
#include "comunidad/fps/estimados.h"

#include <cmath>

#include "comandos/comandos.h"
#include "comunidad/estadisticas/estadisticas.h"
#include "hw/graficas.h"
#include "igpu/igpu.h"
#include "nucleo/tareas.h"
#include "nucleo/texto.h"
#include "requisitos/comandos/comandos.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::comunidad {
namespace {

using graficos::Sesion;

// The pointer leads into the session's own JSON and is good only while that session stays alive
// and unchanged.
const json::Valor* valor_grafico(const Sesion& s, const char* clave) {
  if (!s.graficos || !s.graficos->is_object())
    return nullptr;
  const auto it = s.graficos->find(clave);
  return it == s.graficos->end() ? nullptr : &*it;
}

std::string texto_o_vacio(const Sesion& s, const char* clave) {
  const auto* v = valor_grafico(s, clave);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Keeps an absent setting apart from an empty one, which texto_o_vacio cannot do; comparing
// upscalers between sessions depends on that difference.
std::optional<std::string> texto_grafico(const Sesion& s, const char* clave) {
  const auto* v = valor_grafico(s, clave);
  return v && v->is_string() ? std::optional(v->get<std::string>()) : std::nullopt;
}

bool rayos(const Sesion& s) {
  const auto* v = valor_grafico(s, "trazado_rayos");
  return v && v->is_boolean() && v->get<bool>();
}

bool contiene(const std::string& t, std::string_view parte) {
  return t.find(parte) != std::string::npos;
}

// The same JSON text under a key on both sides, or the key absent on both.
bool mismo_valor(const Sesion& a, const Sesion& b, const char* clave) {
  const auto *x = valor_grafico(a, clave), *y = valor_grafico(b, clave);
  if (!x || !y)
    return !x && !y;
  return json::compacto(*x) == json::compacto(*y);
}

// Needs at least one value, since it divides by the count; callers check for empty lists first.
float media(const std::vector<float>& v) {
  float s = 0;
  for (const float x : v)
    s += x;
  return s / static_cast<float>(v.size());
}

// What the own sessions say ray tracing costs: the same resolution and upscaler with it on and off.
std::optional<float> rayos_medidos(const hw::Hw& hw, const std::vector<Sesion>& sesiones) {
  // A session counts only if something other than ray tracing did not decide its rate: same card
  // and processor, a minute or more, no frame generation, not held by the processor or a frame
  // limit, and a card at least 15% busy when its use is known.
  std::vector<const Sesion*> l;
  for (const auto& s : sesiones)
    if (igpu::coincide_equipo(s, hw.gpu_modelo, hw.cpu_modelo) && s.fps_media > 0 && s.segundos >= 60 &&
        !es_generacion_frames(s) && !(s.cuello && (*s.cuello == "cpu" || *s.cuello == "limite")) &&
        (!s.gpu_uso_pct || *s.gpu_uso_pct >= 15))
      l.push_back(&s);
  if (l.empty())
    return std::nullopt;
  // The first valid session, the newest, sets the resolution and upscaler that the rest must
  // share. Sessions with no recorded resolution are left out below.
  const auto resolucion = texto_o_vacio(*l.front(), "resolucion");
  const auto escalado = texto_grafico(*l.front(), "escalado");
  std::vector<float> con, sin;
  for (const auto* s : l) {
    const auto res = texto_grafico(*s, "resolucion");
    if (!res || *res != resolucion || texto_grafico(*s, "escalado") != escalado)
      continue;
    // Dividing by the quality factor brings each rate to "alto", so sessions at different
    // qualities can be averaged together: 78 fps at "medio" counts as 78 / 1.3 = 60.
    const auto cal = texto_grafico(*s, "calidad");
    (rayos(*s) ? con : sin).push_back(s->fps_media / factor_calidad(cal ? *cal : "alto"));
  }
  if (con.empty() || sin.empty())
    return std::nullopt;
  // An average of 42 with ray tracing against 60 without gives 0.7. The upper bound of 1 keeps
  // noise from making ray tracing look like a gain.
  return std::clamp(media(con) / media(sin), 0.15f, 1.0f);
}

// What the own sessions say frame generation gains: the same settings with it and without it.
std::optional<float> generacion_medida(const hw::Hw& hw, const std::vector<Sesion>& sesiones) {
  // Processor-bound sessions stay in here, unlike in rayos_medidos; only a frame limit rules a
  // session out.
  std::vector<const Sesion*> l;
  for (const auto& s : sesiones)
    if (igpu::coincide_equipo(s, hw.gpu_modelo, hw.cpu_modelo) && s.fps_media > 0 && s.segundos >= 60 &&
        !(s.cuello && *s.cuello == "limite") && (!s.gpu_uso_pct || *s.gpu_uso_pct >= 15))
      l.push_back(&s);
  // The newest session with frame generation fixes the settings to compare. Quality has to match
  // exactly, so the rates need no quality factor.
  const Sesion* ref = nullptr;
  for (const auto* s : l)
    if (es_generacion_frames(*s)) {
      ref = s;
      break;
    }
  if (!ref)
    return std::nullopt;
  std::vector<float> con, sin;
  for (const auto* s : l)
    if (mismo_valor(*s, *ref, "resolucion") && mismo_valor(*s, *ref, "calidad") && mismo_valor(*s, *ref, "escalado") &&
        mismo_valor(*s, *ref, "trazado_rayos"))
      (es_generacion_frames(*s) ? con : sin).push_back(s->fps_media);
  if (con.empty() || sin.empty())
    return std::nullopt;
  // 100 fps with generation against 62.5 without gives 1.6; a ratio below 1 is raised to 1.
  return std::clamp(media(con) / media(sin), 1.0f, 4.0f);
}

}  // namespace

json::Valor fps_estimados(tiendas::Biblioteca& biblioteca, std::string id) {
  const auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    return nullptr;
  std::optional<ParRequisitos> par;
  // Without a comparison the pair stays empty, and the estimate rests on sessions and community
  // rows alone.
  if (const auto d = requisitos::comparar_requisitos(requisitos::puntos_guardados(), juego->id))
    par = ParRequisitos{d->minimo, d->recomendado};
  auto e = estimar_fps(juego->id, juego->nombre, par);
  if (!e)
    return nullptr;
  // The options depend on the card's model, so without saved hardware the estimate goes out with
  // its default ones.
  const auto hw = hw::hw_guardado();
  if (!hw)
    return a_json(*e);
  const auto sesiones = sesiones_guardadas(juego->id);
  // A game with no install folder starts with all flags false; its sessions can still raise them.
  const auto carpeta = juego->carpeta ? cache_escaladores(*juego->carpeta) : Escaladores{};
  e->opciones = opciones_estimacion(*e, *hw, sesiones, carpeta);
  return a_json(*e);
}

namespace {

// The read blocks, so it runs through en_bloqueante while this coroutine waits for it.
tareas::Tarea<Resultado<json::Valor>> estadisticas_hw() {
  auto r = co_await tareas::en_bloqueante([] { return leer_estadisticas_comunidad(); });
  co_return r;
}

}  // namespace

// "RTX 4070" gives '4' and '0', so 40; "RTX A2000" gives 0 because 'A' is not a digit.
unsigned serie_rtx(std::string_view gpu_modelo) {
  const auto m = texto::mayusculas(gpu_modelo);
  auto i = m.find("RTX");
  if (i == std::string::npos)
    return 0;
  i += 3;
  while (i < m.size() && (m[i] == ' ' || (m[i] >= '\t' && m[i] <= '\r')))
    ++i;
  const auto dos = std::string_view(m).substr(i, 2);
  unsigned serie = 0;
  if (dos.empty())
    return 0;
  for (const char c : dos) {
    if (c < '0' || c > '9')
      return 0;
    serie = serie * 10 + static_cast<unsigned>(c - '0');
  }
  return serie;
}

Opciones opciones_estimacion(const Estimacion& e, const hw::Hw& hw, const std::vector<Sesion>& sesiones,
                             const Escaladores& carpeta) {
  // Starts from the folder's flags, and sessions only ever raise them, so their order does not
  // matter.
  auto f = carpeta;
  for (const auto& s : sesiones) {
    const auto esc = texto::minusculas(texto_o_vacio(s, "escalado"));
    const auto gen = texto::minusculas(texto_o_vacio(s, "generacion_frames"));
    f.dlss = f.dlss || contiene(esc, "dlss");
    f.fsr = f.fsr || contiene(esc, "fsr");
    f.xess = f.xess || contiene(esc, "xess");
    f.dlss_generacion = f.dlss_generacion || contiene(gen, "dlss");
    f.fsr_generacion = f.fsr_generacion || contiene(gen, "fsr");
    f.xess_generacion = f.xess_generacion || contiene(gen, "xess");
    if (const auto* g = valor_grafico(s, "generaciones"); g && g->is_array())
      for (const auto& x : *g) {
        if (!x.is_string())
          continue;
        // These names are matched whole and with their exact case, unlike the two lower-cased
        // texts above, where a part is enough.
        const auto& t = x.get_ref<const std::string&>();
        f.dlss_generacion = f.dlss_generacion || t == "DLSS";
        f.fsr_generacion = f.fsr_generacion || t == "FSR";
        f.xess_generacion = f.xess_generacion || t == "XeSS";
      }
  }
  const auto marca = hw::marca_gpu(hw.gpu_modelo);
  const unsigned serie = marca == "NVIDIA" ? serie_rtx(hw.gpu_modelo) : 0;

  // DLSS needs an NVIDIA card of series 20 or later, otherwise FSR is taken before XeSS, neither
  // of them tied to a brand here.
  Opciones o;
  if (f.dlss && serie >= 20)
    o.escalado = "DLSS";
  else if (f.fsr)
    o.escalado = "FSR";
  else if (f.xess)
    o.escalado = "XeSS";
  // The first branch that fits wins: with DLSS generation present, series 50 gets 2, 3 and 4
  // times, and series 40 only 2 times. Older cards fall through to FSR, and XeSS generation is
  // offered on Intel alone.
  if (f.dlss_generacion && serie >= 50)
    o.generacion = {{"DLSS", 2, 1.8f}, {"DLSS", 3, 2.6f}, {"DLSS", 4, 3.4f}};
  else if (f.dlss_generacion && serie >= 40 && serie <= 49)
    o.generacion = {{"DLSS", 2, 1.8f}};
  else if (f.fsr_generacion)
    o.generacion = {{"FSR", 2, 1.72f}};
  else if (f.xess_generacion && marca == "Intel")
    o.generacion = {{"XeSS", 2, 1.8f}};

  o.tiene_rayos = e.comunidad_con_rayos || e.trazado_rayos ||
                  std::any_of(sesiones.begin(), sesiones.end(), [](const Sesion& s) { return rayos(s); });
  // The player's own measurement replaces the community's factor whenever both sides of the
  // comparison exist.
  const auto propio = rayos_medidos(hw, sesiones);
  o.rayos = propio ? propio : e.factor_rayos;

  const auto ganancia = generacion_medida(hw, sesiones);
  const auto factor = ganancia ? ganancia : e.factor_generacion;
  if (factor && !o.generacion.empty()) {
    const auto dos = std::find_if(o.generacion.begin(), o.generacion.end(), [](const OpcionGeneracion& g) { return g.veces == 2; });
    if (dos != o.generacion.end()) {
      // Copied before the loop, which overwrites the entry it comes from. The 2x option takes the
      // known factor and the others keep their proportion to it: with 1.6, the factors 1.8, 2.6
      // and 3.4 become 1.6, 2.31 and 3.02.
      const float f2 = dos->factor;
      for (auto& g : o.generacion)
        g.factor = std::round(g.factor * *factor / f2 * 100.0f) / 100.0f;
    }
  }
  return o;
}

void registrar_comandos_estimacion() {
  comandos::registrar<"fps_estimados">(fps_estimados);
  comandos::registrar<"estadisticas_hw">(estadisticas_hw);
}

}  // namespace zidivur::comunidad
