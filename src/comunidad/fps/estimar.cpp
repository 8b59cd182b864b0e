/*
 * Estimates a game's frame rate on this PC from the player's own sessions, community rows and the
 * game's requirements. estimar_fps gathers the saved data and estimar_con combines it: the best
 * source present sets the base, the others fill its gaps, and a_json shapes the result. Two
 * ceilings run through it all: the card's, held as if at "alto" quality, and the processor's,
 * which does not change with quality. The card's is multiplied by factor_calidad and the lower of
 * the two is the expected rate. Name scores and the parsed sessions are kept for the whole
 * process, each behind its own lock.
 */
#include "comunidad/fps/estimar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "igpu/igpu.h"
#include "nucleo/archivos.h"
#include "nucleo/identidad_archivo.h"
#include "nucleo/texto.h"
#include "requisitos/analisis.h"
#include "requisitos/niveles.h"

namespace zidivur::comunidad {
namespace {

using bd_publica::GrupoFps;
using bd_publica::JuegoComunidad;
using graficos::Sesion;

// Community rows name the same few hundred cards and processors over and over, and scoring a name runs the
// requirement expressions: each distinct name is normalised and scored once per process.
struct NombrePuntuado {
  std::string normal;
  // Empty when the name gets no score; such a row can then count only through an exact name match.
  std::optional<std::uint32_t> gpu, cpu;
};
class MemoNombres {
 public:
  const NombrePuntuado& de(const std::string& nombre) {
    {
      std::shared_lock l(m_);
      if (const auto it = mapa_.find(nombre); it != mapa_.end())
        return it->second;
    }
    // Scored with no lock held, so slow expressions do not hold up other threads. Two threads may
    // score the same new name; try_emplace keeps the first entry and both results are equal.
    NombrePuntuado p{normalizar_alfanumerico(nombre), requisitos::puntuar_gpu_requisito(nombre),
                     requisitos::puntuar_cpu_requisito(nombre)};
    std::unique_lock l(m_);
    // Entries are never removed, so a reference stays valid; a runaway table stops growing and rescoring
    // names past the limit only costs time.
    if (mapa_.size() >= max_nombres) {
      // One slot per thread, overwritten by that thread's next name past the limit, so a returned
      // reference must be used before asking for another name.
      thread_local NombrePuntuado suelto;
      suelto = std::move(p);
      return suelto;
    }
    return mapa_.try_emplace(nombre, std::move(p)).first->second;
  }

 private:
  static constexpr std::size_t max_nombres = 1u << 16;
  std::shared_mutex m_;
  std::unordered_map<std::string, NombrePuntuado> mapa_;
};
MemoNombres& memo() {
  static MemoNombres m;
  return m;
}

std::optional<std::string> texto_grafico(const Sesion& s, const char* clave) {
  if (!s.graficos || !s.graficos->is_object())
    return std::nullopt;
  const auto it = s.graficos->find(clave);
  if (it == s.graficos->end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

bool rayos_sesion(const Sesion& s) {
  if (!s.graficos || !s.graficos->is_object())
    return false;
  const auto it = s.graficos->find("trazado_rayos");
  return it != s.graficos->end() && it->is_boolean() && it->get<bool>();
}

float factor_de(const std::optional<std::string>& calidad) {
  // A session with no recorded quality counts as "alto", whose factor is 1.
  return factor_calidad(calidad ? std::string_view(*calidad) : std::string_view("alto"));
}

float potencia(float base, float exponente) {
  return std::pow(base, exponente);
}

// (a / b)^0.7 when both pixel counts exist, else 1.
float escala_pixeles(std::optional<float> a, std::optional<float> b) {
  // `a` is the resolution measured and `b` the one wanted: from 3840x2160 to 1920x1080 there are 4
  // times the pixels, and 4^0.7 raises the rate about 2.64 times.
  return a && b ? potencia(*a / *b, 0.7f) : 1.0f;
}

bool limitada(const Sesion& s) {
  return s.cuello && *s.cuello == "limite";
}

// One on/off comparison: the rate with the feature divided by the rate without it, how much it
// weighs, and how close it is to this PC.
struct Par {
  float ratio, peso;
  bool misma_gpu, misma_resolucion;
};

// Borrows its name and resolution from the caller, so it must not outlive them.
struct Propio {
  const std::string& gpu_normal;
  std::optional<std::uint32_t> g;
  std::string_view resolucion;
};

// Rows with a feature on against their first counterpart with it off.
template <class Encendido>
std::optional<float> factor_pares(const std::vector<const GrupoFps*>& filas, Encendido encendido, bool mismo_rt,
                                  const Propio& p, float desde, float hasta) {
  // Rows must have a rate above 0, because each ratio divides by the counterpart's;
  // fuente_comunidad filters them before calling.
  std::vector<Par> pares;
  for (const auto* x : filas) {
    if (!encendido(*x))
      continue;
    const GrupoFps* y = nullptr;
    // Upscalers need only be present or absent on both sides, not the same one. With `mismo_rt`
    // the ray tracing setting must agree as well, so the ratio does not mix two features.
    for (const auto* c : filas)
      if (!encendido(*c) && c->gpu == x->gpu && c->resolution == x->resolution && c->quality == x->quality &&
          c->upscaler.has_value() == x->upscaler.has_value() && (!mismo_rt || c->ray_tracing == x->ray_tracing)) {
        y = c;
        break;
      }
    if (!y)
      continue;
    const auto& n = memo().de(x->gpu);
    float peso_tarjeta = 1;
    bool misma = false;
    if (n.normal == p.gpu_normal) {
      misma = true;
    } else {
      if (!p.g || !n.gpu)
        continue;
      // The weight falls with the distance between scores in either direction: a card with double
      // or half the score weighs 1 / (1 + 2 × 0.693), about 0.42.
      peso_tarjeta = 1.0f / (1.0f + 2.0f * std::fabs(std::log(static_cast<float>(*p.g) / static_cast<float>(*n.gpu))));
    }
    // A pair is only as solid as its smaller side, and the floor of 1 keeps rows with no
    // installations from weighing nothing.
    const float peso = std::max(1.0f, static_cast<float>(std::min(x->installations, y->installations))) * peso_tarjeta;
    pares.push_back({x->fps_avg / y->fps_avg, peso, misma, x->resolution == p.resolucion});
  }
  // Narrows the pairs only when at least one passes, so it never empties the list. This card is
  // tried before this resolution, which gives it priority.
  const auto filtrar = [&](bool Par::*campo) {
    if (std::any_of(pares.begin(), pares.end(), [&](const Par& q) { return q.*campo; }))
      std::erase_if(pares, [&](const Par& q) { return !(q.*campo); });
  };
  filtrar(&Par::misma_gpu);
  filtrar(&Par::misma_resolucion);
  float suma = 0, pesos = 0;
  for (const auto& q : pares) {
    suma += q.ratio * q.peso;
    pesos += q.peso;
  }
  // With no pairs left the weights add up to 0; returning here avoids dividing by it.
  if (!(pesos > 0))
    return std::nullopt;
  return std::clamp(suma / pesos, desde, hasta);
}

// A level's reference: the geometric mean of the scores its text names, else its stored score.
std::optional<std::uint32_t> referencia(const std::optional<std::string>& texto, std::optional<std::uint32_t> puntos,
                                        bool gpu) {
  // Models named in the text win over the stored score, which serves only when the text is absent
  // or names none.
  if (texto) {
    const auto v = gpu ? requisitos::modelos_hw_texto(*texto) : requisitos::clases_cpu_texto(*texto);
    if (!v.empty())
      return requisitos::media_geometrica_puntos(v);
  }
  return puntos;
}

float cociente(std::uint32_t a, std::uint32_t b) {
  // The floor of 1 keeps a reference score of 0 from dividing by zero.
  return static_cast<float>(a) / std::max(1.0f, static_cast<float>(b));
}

// NaN and infinity become null, since JSON has no number for them.
json::Valor numero(std::optional<float> f) {
  if (!f || !std::isfinite(*f))
    return nullptr;
  return json::flotante(*f);
}
template <class T>
json::Valor opcional(const std::optional<T>& v) {
  return v ? json::Valor(*v) : json::Valor(nullptr);
}

}  // namespace

// Factors are relative to "alto": 60 fps there means 96 at "bajo", 78 at "medio" and 48 at
// "ultra". Any other text counts as "alto".
float factor_calidad(std::string_view calidad) {
  if (calidad == "bajo")
    return 1.6f;
  if (calidad == "medio")
    return 1.3f;
  if (calidad == "ultra")
    return 0.8f;
  return 1.0f;
}

// "1920x1080" gives 2073600. Spaces around each side are allowed, but the separator must be a
// lower-case x.
std::optional<float> pixeles_resolucion(std::string_view resolucion) {
  const auto x = resolucion.find('x');
  if (x == std::string_view::npos)
    return std::nullopt;
  const auto lado = [](std::string_view t) -> std::optional<float> {
    t = texto::recortar(t);
    // from_chars refuses a leading plus sign, so one is removed first.
    if (!t.empty() && t.front() == '+')
      t.remove_prefix(1);
    float v = 0;
    const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The number has to fill its whole side, so "1920x1080p" yields nothing instead of a guess.
    if (t.empty() || ec != std::errc() || fin != t.data() + t.size())
      return std::nullopt;
    return v;
  };
  const auto a = lado(resolucion.substr(0, x)), b = lado(resolucion.substr(x + 1));
  if (!a || !b)
    return std::nullopt;
  return *a * *b;
}

// A text outside the known levels is dropped, which lets estimar_con turn to another source for
// the quality.
std::optional<std::string> calidad_conocida(const std::optional<std::string>& calidad) {
  if (calidad && std::find(std::begin(calidades), std::end(calidades), *calidad) != std::end(calidades))
    return calidad;
  return std::nullopt;
}

// Any text under "generacion_frames" counts, whatever it says, even if nothing was detected.
bool es_generacion_frames(const Sesion& s) {
  return s.generacion_detectada || texto_grafico(s, "generacion_frames").has_value();
}

std::string normalizar_alfanumerico(std::string_view texto) {
  return bd_publica::clave_de_nombre(texto);
}

// With std::max a NaN could win or lose depending on its position; here the real number wins, and
// NaN comes out only if both are NaN.
float mayor_f(float a, float b) {
  if (std::isnan(a))
    return b;
  if (std::isnan(b))
    return a;
  return std::max(a, b);
}

float menor_f(float a, float b) {
  if (std::isnan(a))
    return b;
  if (std::isnan(b))
    return a;
  return std::min(a, b);
}

std::uint32_t r(float x) {
  // Converting NaN or an out-of-range value to an unsigned integer is undefined, so NaN and
  // negatives become 0 and large values stop at the maximum. The work is done in double because
  // float cannot hold 4294967295 exactly.
  if (std::isnan(x))
    return 0;
  const double v = std::round(static_cast<double>(x));
  if (v <= 0)
    return 0;
  if (v >= 4294967295.0)
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::vector<Sesion> sesiones_guardadas(std::string_view id) {
  struct Guardadas {
    std::mutex m;
    std::optional<IdentidadArchivo> identidad;
    std::string ruta;
    std::vector<Sesion> sesiones;
  };
  static Guardadas g;
  const auto ruta = archivos::ruta_datos("fps.json");
  if (!ruta)
    return {};
  // Taken before the read, so that a write during the read shows up as a different identity
  // afterwards.
  const auto antes = identidad_archivo(ruta->c_str());
  std::lock_guard l(g.m);
  // The lock is held through the read, so callers that arrive together parse the file once if its
  // identity can be kept.
  if (!(antes && g.identidad == antes && g.ruta == ruta->string())) {
    g.sesiones = graficos::leer_sesiones_fps();
    // Kept only when the file stood still across the read and long enough before it for its identity to tell
    // the next change.
    const auto despues = identidad_archivo(ruta->c_str());
    // Cleared first: if the file does not pass the check below, this call still uses the sessions
    // just read and the next one reads again.
    g.identidad.reset();
    if (antes && despues == antes && asentado_a(*antes, std::chrono::system_clock::now())) {
      g.identidad = antes;
      g.ruta = ruta->string();
    }
  }
  std::vector<Sesion> r;
  // Walked backwards to give the newest sessions first, the order that fuente_tuyas and
  // suelo_limitado count on.
  for (auto it = g.sesiones.rbegin(); it != g.sesiones.rend(); ++it)
    if (it->id == id)
      r.push_back(*it);
  return r;
}

std::optional<EstimacionParcial> fuente_tuyas(const hw::Hw& hw, const std::vector<Sesion>& sesiones) {
  std::vector<const Sesion*> validas;
  // Takes the ten newest sessions that show what the hardware can do. A frame limit or generated
  // frames would hide that, and a card less than 15% busy suggests the game was hardly drawing.
  for (const auto& s : sesiones) {
    if (validas.size() == 10)
      break;
    if (igpu::coincide_equipo(s, hw.gpu_modelo, hw.cpu_modelo) && s.fps_media > 0 && !limitada(s) &&
        !es_generacion_frames(s) && s.segundos >= 60 && (!s.gpu_uso_pct || *s.gpu_uso_pct >= 15))
      validas.push_back(&s);
  }
  if (validas.empty())
    return std::nullopt;
  // The newest valid session sets the settings; those of the ten that differ in quality,
  // resolution, upscaler or ray tracing are dropped, so fewer may remain.
  const auto& ref = *validas.front();
  const auto calidad = texto_grafico(ref, "calidad"), resolucion = texto_grafico(ref, "resolucion"),
             escalado = texto_grafico(ref, "escalado");
  const bool rayos = rayos_sesion(ref);
  std::erase_if(validas, [&](const Sesion* s) {
    return texto_grafico(*s, "calidad") != calidad || texto_grafico(*s, "resolucion") != resolucion ||
           texto_grafico(*s, "escalado") != escalado || rayos_sesion(*s) != rayos;
  });
  std::vector<float> medias;
  for (const auto* s : validas)
    medias.push_back(s->fps_media);
  std::sort(medias.begin(), medias.end());
  // With an even count this is the upper of the two middle values: 50 and 60 give 60.
  const float mediana = medias[medias.size() / 2];
  // With a median of 60, sessions under 36 fps are dropped as unrepresentative. The median session
  // passes its own test, so at least one remains and the divisions below have a total above 0.
  std::erase_if(validas, [&](const Sesion* s) { return !(s->fps_media >= 0.6f * mediana); });
  const auto n = static_cast<std::uint32_t>(validas.size());
  float total = 0, fps = 0, proporcion = 0, uso = 0;
  std::uint32_t con_uso = 0, cpu = 0;
  bool cuello = false;
  for (const auto* s : validas)
    total += static_cast<float>(s->segundos);
  for (const auto* s : validas) {
    const auto seg = static_cast<float>(s->segundos);
    // Longer sessions weigh more: 600 s at 60 fps and 1200 s at 90 give 144000 / 1800 = 80.
    fps += seg * s->fps_media;
    proporcion += seg * s->fps_1_bajo / s->fps_media;
    if (s->gpu_uso_pct) {
      uso += *s->gpu_uso_pct;
      ++con_uso;
    }
    if (s->cuello) {
      cuello = true;
      cpu += *s->cuello == "cpu";
    }
  }
  fps /= total;
  proporcion /= total;
  EstimacionParcial p;
  if (con_uso > 0)
    p.gpu_uso = uso / static_cast<float>(con_uso);
  const float q = factor_de(calidad);
  // When more than half the sessions were held by the processor, their average is its ceiling, and
  // the card's is worked out from its use: 80 fps at 50% use and "medio" gives 80 / 0.5 / 1.3,
  // about 123 at "alto". From 95% use the card has no clear headroom to project, so its figure is
  // left empty.
  if (2 * cpu > n) {
    p.cpu = fps;
    if (p.gpu_uso && *p.gpu_uso >= 15 && *p.gpu_uso < 95)
      p.gpu = fps / (*p.gpu_uso / 100.0f) / q;
  } else {
    // Otherwise the average is the card's ceiling, brought to "alto". One of the two ceilings is
    // thus set in each result, and estimar_con relies on it.
    p.gpu = fps / q;
  }
  p.calidad = calidad;
  p.resolucion = resolucion;
  p.escalado = escalado;
  p.trazado_rayos = rayos;
  p.proporcion_1_bajo = proporcion;
  p.margen = n >= 3 ? 0.08f : 0.12f;
  p.misma_gpu = true;
  p.partidas = n;
  // True as soon as one session recorded a bottleneck, whichever it was.
  p.cuello_medido = cuello;
  return p;
}

std::optional<float> suelo_limitado(const hw::Hw& hw, const std::vector<Sesion>& sesiones,
                                    std::string_view resolucion) {
  // A session held by a frame limit still proves that the PC reaches that rate, so the best one
  // serves as a floor for the estimate.
  const Sesion* mejor = nullptr;
  int vistas = 0;
  for (const auto& s : sesiones) {
    const bool equipo = igpu::coincide_equipo(s, hw.gpu_modelo, hw.cpu_modelo);
    const bool sin_gen = !es_generacion_frames(s) && s.segundos >= 60;
    // Sessions come newest first, so the scan ends at the first usable one without a limit; older
    // limited sessions say less than it does.
    if (equipo && s.fps_media > 0 && !limitada(s) && sin_gen)
      break;
    if (!(equipo && !s.gpu.empty() && limitada(s) && sin_gen))
      continue;
    if (!mejor || s.fps_media >= mejor->fps_media)
      mejor = &s;
    if (++vistas == 10)
      break;
  }
  if (!mejor)
    return std::nullopt;
  const auto res = texto_grafico(*mejor, "resolucion");
  // Expressed at "alto" and at the wanted resolution: a 60 fps limit held at "ultra" and 3840x2160
  // means 60 / 0.8 × 2.64, about 198, at 1920x1080.
  return mejor->fps_media / factor_de(texto_grafico(*mejor, "calidad")) *
         escala_pixeles(res ? pixeles_resolucion(*res) : std::nullopt, pixeles_resolucion(resolucion));
}

const JuegoComunidad* entrada_comunidad(const std::vector<JuegoComunidad>& cache, std::string_view id,
                                        std::string_view nombre) {
  // Entries may be listed by store id or by normalised name, and the first entry that matches
  // either wins. The pointer returned leads into `cache`, so it is good only while that list is.
  const std::string clave = "nombre:" + normalizar_alfanumerico(nombre);
  for (const auto& j : cache)
    for (const auto& k : j.ids)
      if (k == id || k == clave)
        return &j;
  return nullptr;
}

Comunidad fuente_comunidad(const hw::Hw& hw, const JuegoComunidad& juego, std::string_view resolucion) {
  Comunidad c;
  auto& p = c.parcial;
  const auto gpu_normal = normalizar_alfanumerico(hw.gpu_modelo);
  const auto cpu_normal = normalizar_alfanumerico(hw.cpu_modelo);
  const auto g = requisitos::puntuar_gpu_requisito(hw.gpu_modelo);
  const auto cp = requisitos::puntuar_cpu_requisito(hw.cpu_modelo);
  const auto px_ref = pixeles_resolucion(resolucion);

  // The processor: an exact model first, else every scored row brought to this one.
  for (const auto& t : juego.cpus)
    if (memo().de(t.cpu).normal == cpu_normal) {
      p.cpu = t.fps_avg;
      break;
    }
  if (!p.cpu && cp) {
    float suma = 0, pesos = 0;
    for (const auto& t : juego.cpus)
      if (const auto rr = memo().de(t.cpu).cpu) {
        const float peso = std::max(1.0f, static_cast<float>(t.installations));
        // Processor rates grow more slowly than scores: against a row whose processor scores half
        // as much, 100 fps become 100 × 2^0.6, about 152. Each row weighs by its installations, at
        // least 1.
        suma += t.fps_avg * potencia(static_cast<float>(*cp) / static_cast<float>(*rr), 0.6f) * peso;
        pesos += peso;
      }
    if (pesos > 0)
      p.cpu = suma / pesos;
  }

  // The graphics card: plain rows first (no frame generation, no upscaler, no ray tracing, this resolution).
  std::vector<const GrupoFps*> filas;
  for (const auto& f : juego.grupos_fps)
    if (!f.frame_generation && f.fps_avg > 0)
      filas.push_back(&f);
  // Rows with frame generation are used only when there are no others.
  if (filas.empty())
    for (const auto& f : juego.grupos_fps)
      if (f.fps_avg > 0)
        filas.push_back(&f);
  // Drops the rows that fail the test, but only if some pass, so the list never becomes empty. The
  // order of the calls is the order of importance: upscaler, then ray tracing, then resolution.
  const auto preferir = [&](auto pred) {
    if (std::any_of(filas.begin(), filas.end(), pred))
      std::erase_if(filas, [&](const GrupoFps* f) { return !pred(f); });
  };
  preferir([](const GrupoFps* f) { return !f->upscaler; });
  preferir([](const GrupoFps* f) { return !f->ray_tracing; });
  if (!filas.empty()) {
    preferir([&](const GrupoFps* f) { return f->resolution == resolucion; });
    struct Item {
      const GrupoFps* fila;
      float fps, ratio, peso;
    };
    std::vector<Item> items;
    const bool misma =
        std::any_of(filas.begin(), filas.end(), [&](const GrupoFps* f) { return memo().de(f->gpu).normal == gpu_normal; });
    if (misma) {
      // Rows from this very card need no scaling by score, only the quality factor. Their
      // resolution is left as it is, even when it is not the one asked for.
      for (const auto* f : filas)
        if (memo().de(f->gpu).normal == gpu_normal)
          items.push_back({f, f->fps_avg / factor_calidad(f->quality), f->fps_1low / f->fps_avg,
                           std::max(1.0f, static_cast<float>(f->installations))});
    } else if (g) {
      for (const auto* f : filas) {
        const auto rr = memo().de(f->gpu).gpu;
        if (!rr)
          continue;
        // Other cards are scaled by score, then by pixels: from a card with half the score, 60 fps
        // at "medio" and the same resolution become 60 × 2^1.15 / 1.3, about 102. The further `k`
        // is from 1, the less the row weighs.
        const float k = static_cast<float>(*g) / static_cast<float>(*rr);
        const auto px = pixeles_resolucion(f->resolution);
        const float s = px && px_ref && *px != *px_ref ? potencia(*px / *px_ref, 0.7f) : 1.0f;
        items.push_back({f, f->fps_avg * potencia(k, 1.15f) * s / factor_calidad(f->quality), f->fps_1low / f->fps_avg,
                         std::max(1.0f, static_cast<float>(f->installations)) / (1.0f + 2.0f * std::fabs(std::log(k)))});
      }
    }
    if (!items.empty()) {
      float w = 0, fps = 0, ratio = 0;
      std::uint32_t equipos = 0;
      const GrupoFps* arriba = items.front().fila;
      for (const auto& it : items) {
        w += it.peso;
        fps += it.fps * it.peso;
        ratio += it.ratio * it.peso;
        equipos += it.fila->installations;
        // The row with the most installations describes the result's quality, upscaler and ray
        // tracing; on a tie the later row wins.
        if (it.fila->installations >= arriba->installations)
          arriba = it.fila;
      }
      p.gpu = fps / w;
      p.proporcion_1_bajo = ratio / w;
      p.equipos = equipos;
      p.calidad = arriba->quality;
      p.escalado = arriba->upscaler;
      p.trazado_rayos = arriba->ray_tracing;
      const auto px_arriba = pixeles_resolucion(arriba->resolution);
      // Rows of this card were not scaled, so they keep their own resolution as the label. Scaled
      // rows now speak for the requested one, unless both already agree or neither can be read.
      if (misma || (px_arriba && px_ref && *px_arriba == *px_ref) || (!px_arriba && !px_ref))
        p.resolucion = arriba->resolution;
      else
        p.resolucion = std::string(resolucion);
      // The margin widens as the evidence weakens: 10% with three or more installations on this
      // card, 15% with fewer, 25% when scaled from other cards.
      p.margen = misma ? (equipos >= 3 ? 0.10f : 0.15f) : 0.25f;
      p.misma_gpu = misma;
    }
  }

  const Propio propio{gpu_normal, g, resolucion};
  // Ray tracing is compared among rows without frame generation, so generated frames cannot hide
  // its cost. Frame generation is compared across all rows with a rate, with ray tracing equal on
  // both sides.
  std::vector<const GrupoFps*> sin_gen, todas;
  for (const auto& f : juego.grupos_fps) {
    c.con_rayos = c.con_rayos || f.ray_tracing;
    if (f.fps_avg > 0) {
      todas.push_back(&f);
      if (!f.frame_generation)
        sin_gen.push_back(&f);
    }
  }
  c.factor_rayos = factor_pares(sin_gen, [](const GrupoFps& f) { return f.ray_tracing; }, false, propio, 0.15f, 1.0f);
  c.factor_generacion =
      factor_pares(todas, [](const GrupoFps& f) { return f.frame_generation; }, true, propio, 1.0f, 4.0f);
  return c;
}

EstimacionParcial fuente_requisitos(const hw::Hw& hw, const ParRequisitos& par, std::string_view resolucion) {
  EstimacionParcial p;
  p.margen = 0.35f;
  const auto g = requisitos::puntuar_gpu_requisito(hw.gpu_modelo);
  const auto c = requisitos::puntuar_cpu_requisito(hw.cpu_modelo);
  const auto& [minimo, recomendado] = par;
  const auto ref_gpu = [](const requisitos::Req& q) { return referencia(q.gpu_texto, q.gpu, true); };
  const auto ref_cpu = [](const requisitos::Req& q) { return referencia(q.cpu_texto, q.cpu, false); };
  std::optional<std::uint32_t> ref;
  float base = 0;
  // The recommended card is taken to give 90 fps at "alto". Failing that, the minimum one is taken
  // to give 45 at "bajo", which is 45 / 1.6, about 28, at "alto".
  if (recomendado && (ref = ref_gpu(*recomendado)))
    base = 90.0f;
  else if (minimo && (ref = ref_gpu(*minimo)))
    base = 45.0f / factor_calidad("bajo");
  if (ref && g) {
    const auto px = pixeles_resolucion(resolucion);
    // The bases hold for 1920x1080, which is 2073600 pixels. At 2560x1440 a card equal to the
    // recommended one gets 90 × 0.5625^0.7, about 60 fps.
    const float s = px ? potencia(2073600.0f / *px, 0.7f) : 1.0f;
    p.gpu = std::clamp(base * potencia(cociente(*g, *ref), 1.15f) * s, 5.0f, 500.0f);
  }
  ref.reset();
  if (recomendado && (ref = ref_cpu(*recomendado)))
    base = 125.0f;
  else if (minimo && (ref = ref_cpu(*minimo)))
    base = 70.0f;
  // Neither quality nor resolution enters the processor's ceiling, only the score ratio, with its
  // gentler exponent.
  if (ref && c)
    p.cpu = std::clamp(base * potencia(cociente(*c, *ref), 0.6f), 10.0f, 600.0f);
  if (recomendado && g && c) {
    const auto rg = ref_gpu(*recomendado), rc = ref_cpu(*recomendado);
    // Both parts must reach one and a half times the recommended score; one without a reference
    // makes it false.
    p.sobrado = rg && rc && cociente(*g, *rg) >= 1.5f && cociente(*c, *rc) >= 1.5f;
  }
  return p;
}

std::optional<Estimacion> estimar_con(const hw::Hw& hw, const std::vector<Sesion>& sesiones,
                                      const std::vector<JuegoComunidad>* cache, std::string_view id,
                                      std::string_view nombre, const std::optional<ParRequisitos>& par) {
  const auto tuyas = fuente_tuyas(hw, sesiones);
  // The newest own session's resolution wins over the screen's, and the other sources are asked
  // for figures at that one.
  const std::string resolucion = tuyas && tuyas->resolucion ? *tuyas->resolucion : hw.pantalla;
  const auto suelo = suelo_limitado(hw, sesiones, resolucion);
  const JuegoComunidad* juego = cache ? entrada_comunidad(*cache, id, nombre) : nullptr;
  std::optional<Comunidad> comunidad;
  if (juego)
    comunidad = fuente_comunidad(hw, *juego, resolucion);
  std::optional<EstimacionParcial> req;
  if (par)
    req = fuente_requisitos(hw, *par, resolucion);
  const EstimacionParcial* com = comunidad ? &comunidad->parcial : nullptr;

  Estimacion e;
  const EstimacionParcial* base = nullptr;
  // Own sessions are preferred, then the community, then the requirements. The last two qualify
  // only with a figure for the card; without any of the three there is no estimate.
  if (tuyas) {
    base = &*tuyas;
    e.fuente = "tuyas";
  } else if (com && com->gpu) {
    base = com;
    e.fuente = "comunidad";
  } else if (req && req->gpu) {
    base = &*req;
    e.fuente = "requisitos";
  } else {
    return std::nullopt;
  }
  auto calidad = calidad_conocida(base->calidad);
  // An own or requirements base without a known quality borrows the community's, and "alto" is the
  // last resort.
  if (!calidad && com)
    calidad = calidad_conocida(com->calidad);
  e.calidad = calidad ? *calidad : "alto";
  const float q = factor_calidad(e.calidad);

  // Looks up one ceiling at a time, so the card's may come from the community and the processor's
  // from the requirements.
  const auto de_otras = [&](std::optional<float> EstimacionParcial::*campo) -> std::optional<float> {
    if (com && com->*campo)
      return com->*campo;
    if (req && (*req).*campo)
      return (*req).*campo;
    return std::nullopt;
  };
  const auto gpu3 = de_otras(&EstimacionParcial::gpu), cpu3 = de_otras(&EstimacionParcial::cpu);
  constexpr float nada = std::numeric_limits<float>::quiet_NaN();
  std::optional<float> gpu, cpu;
  if (tuyas) {
    // The measured rate bounds the other part too: a PC seen at 80 fps at "alto" has a card able
    // to give 80, even if the community suggests 70.
    if (tuyas->cpu) {
      cpu = tuyas->cpu;
      if (tuyas->gpu || gpu3)
        gpu = mayor_f(tuyas->gpu ? *tuyas->gpu : *gpu3, *tuyas->cpu / q);
    } else {
      // fuente_tuyas leaves the card's figure set whenever the processor's is empty, so it can be
      // read here without a check. The processor's borrowed figure is raised to the rate already
      // seen.
      gpu = tuyas->gpu;
      if (cpu3)
        cpu = mayor_f(*cpu3, *tuyas->gpu * q);
    }
    e.limita_seguro = tuyas->cuello_medido;
  } else {
    gpu = gpu3;
    cpu = cpu3;
    e.limita_seguro = com && com->gpu && com->cpu;
  }
  if (suelo) {
    // The floor raises ceilings that exist but never creates one. It is held at "alto", so the
    // processor's side needs it multiplied by the quality in use.
    if (gpu)
      gpu = mayor_f(*gpu, *suelo);
    if (cpu)
      cpu = mayor_f(*cpu, *suelo * q);
  }
  float esperado = nada;
  if (gpu) {
    const float g = *gpu * q;
    if (cpu) {
      // With 75 at "alto" the card gives 120 at "bajo"; a processor ceiling of 100 then decides,
      // and `limita` is "cpu". A tie is put down to the card.
      esperado = menor_f(g, *cpu);
      e.limita = g > *cpu ? "cpu" : "gpu";
    } else {
      esperado = g;
      // With no figure for the processor, the card is named only when a session measured a
      // bottleneck.
      e.limita = e.limita_seguro ? "gpu" : "";
    }
  } else if (cpu && *cpu > 0) {
    esperado = *cpu;
    e.limita = "cpu";
  }
  // Written as a negation so that the NaN left when no ceiling was usable is refused along with 0.
  if (!(esperado > 0))
    return std::nullopt;
  // The low-rate share comes from the base, then the community, then a fixed 0.65: 60 fps expected
  // gives 39.
  const float proporcion = base->proporcion_1_bajo ? *base->proporcion_1_bajo
                           : com && com->proporcion_1_bajo ? *com->proporcion_1_bajo
                                                           : 0.65f;
  const float m = base->margen;
  e.fps = r(esperado);
  e.fps_1_bajo = r(proporcion * esperado);
  // A 25% margin around 60 fps gives 45 to 75.
  e.fps_min = r((1 - m) * esperado);
  e.fps_max = r((1 + m) * esperado);
  e.resolucion = base->resolucion ? *base->resolucion : com && com->resolucion ? *com->resolucion : resolucion;
  for (const auto nivel : calidades) {
    const float f = factor_calidad(nivel);
    EstimacionCalidad c;
    c.calidad = nivel;
    if (gpu)
      c.gpu = r(f * *gpu);
    if (cpu)
      c.cpu = r(*cpu);
    // Only the card's side moves with quality: with 100 at "alto" and a processor ceiling of 120,
    // "bajo" stops at 120 while "ultra" falls to 80.
    c.fps = gpu && cpu ? r(menor_f(f * *gpu, *cpu)) : gpu ? r(f * *gpu) : r(cpu ? *cpu : 0);
    e.por_calidad.push_back(std::move(c));
  }
  if (gpu)
    e.fps_gpu = r(*gpu * q);
  if (cpu)
    e.fps_cpu = r(*cpu);
  // Filled in even when own sessions are the base, so the page can tell what community data exists
  // alongside.
  if (com) {
    e.equipos = com->equipos;
    e.misma_gpu = com->misma_gpu;
  }
  if (tuyas) {
    e.partidas = tuyas->partidas;
    e.gpu_uso_pct = tuyas->gpu_uso;
  }
  e.sobrado = req && req->sobrado;
  if (tuyas) {
    e.escalado = tuyas->escalado;
    e.trazado_rayos = tuyas->trazado_rayos;
  } else if (com) {
    // Also applies when the requirements are the base and the community entry had no figure for
    // the card.
    e.escalado = com->escalado;
    e.trazado_rayos = com->trazado_rayos;
  }
  e.pantalla_hz = hw.pantalla_hz;
  const auto puntos_cpu = requisitos::puntuar_cpu_requisito(hw.cpu_modelo);
  e.cpu_puntera = puntos_cpu && *puntos_cpu >= 30000;
  if (juego) {
    e.ram_usada_gb = juego->ram_used_gb;
    e.vram_usada_gb = juego->vram_used_gb;
    // Flags a game whose use passes 90% of the memory: 14.4 GB on a 16 GB PC. The card's line
    // allows 95%, so 7.6 GB of 8. A total of 0 raises no warning.
    e.ram_corta = e.ram_usada_gb && hw.ram_gb != 0 && *e.ram_usada_gb > 0.9f * static_cast<float>(hw.ram_gb);
    e.vram_corta = e.vram_usada_gb && hw.gpu_vram_gb > 0 && *e.vram_usada_gb > 0.95f * hw.gpu_vram_gb;
    // `comunidad` was filled above whenever `juego` was found, so it needs no check of its own.
    e.factor_generacion = comunidad->factor_generacion;
    e.factor_rayos = comunidad->factor_rayos;
    e.comunidad_con_rayos = comunidad->con_rayos;
  }
  return e;
}

std::optional<Estimacion> estimar_fps(std::string_view id, std::string_view nombre,
                                      const std::optional<ParRequisitos>& par) {
  const auto hw = hw::hw_guardado();
  if (!hw)
    return std::nullopt;
  // Read before the cache is locked, so a slow file does not lengthen the time the lock is held.
  const auto sesiones = sesiones_guardadas(id);
  // One version of the cache for the whole estimate: a new download swaps it only after this lock is let go.
  // The slot's writer only swaps a value in, so the lock is never left by a failed holder.
  return bd_publica::comunidad_bd().leer([&](const std::optional<std::vector<JuegoComunidad>>& cache) {
    // The entry found in the list is used only inside this call, while the lock keeps the list in
    // place. With no cache yet, a null pointer leaves the community out.
    return estimar_con(*hw, sesiones, cache ? &*cache : nullptr, id, nombre, par);
  });
}

// Every key is written each time: a missing figure becomes null instead of being left out, so the
// page can read the same shape for all sources.
json::Valor a_json(const Estimacion& e) {
  json::Valor j = json::Valor::object();
  j["fps"] = e.fps;
  j["fps_1_bajo"] = e.fps_1_bajo;
  j["fps_min"] = e.fps_min;
  j["fps_max"] = e.fps_max;
  j["resolucion"] = e.resolucion;
  j["calidad"] = e.calidad;
  j["fuente"] = e.fuente;
  j["equipos"] = e.equipos;
  j["partidas"] = e.partidas;
  j["misma_gpu"] = e.misma_gpu;
  auto lista = json::Valor::array();
  for (const auto& c : e.por_calidad)
    lista.push_back(json::Valor{{"calidad", c.calidad}, {"fps", c.fps}, {"gpu", opcional(c.gpu)}, {"cpu", opcional(c.cpu)}});
  j["por_calidad"] = std::move(lista);
  j["fps_gpu"] = opcional(e.fps_gpu);
  j["fps_cpu"] = opcional(e.fps_cpu);
  j["limita"] = e.limita;
  j["limita_seguro"] = e.limita_seguro;
  j["gpu_uso_pct"] = numero(e.gpu_uso_pct);
  j["sobrado"] = e.sobrado;
  j["pantalla_hz"] = e.pantalla_hz;
  j["cpu_puntera"] = e.cpu_puntera;
  j["ram_usada_gb"] = numero(e.ram_usada_gb);
  j["vram_usada_gb"] = numero(e.vram_usada_gb);
  j["ram_corta"] = e.ram_corta;
  j["vram_corta"] = e.vram_corta;
  j["escalado"] = opcional(e.escalado);
  j["trazado_rayos"] = e.trazado_rayos;
  // Empty when no generation mode applies, or when the caller never filled in the options.
  auto gen = json::Valor::array();
  for (const auto& g : e.opciones.generacion)
    gen.push_back(json::Valor{{"nombre", g.nombre}, {"veces", g.veces}, {"factor", numero(g.factor)}});
  j["opciones"] = json::Valor{{"escalado", opcional(e.opciones.escalado)},
                              {"generacion", std::move(gen)},
                              {"tiene_rayos", e.opciones.tiene_rayos},
                              {"rayos", numero(e.opciones.rayos)}};
  return j;
}

}  // namespace zidivur::comunidad
