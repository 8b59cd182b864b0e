// Ending a measuring session: which game each process belongs to, each game's statistics as a stored session,
// and the list of "fps.json" with them appended.
#include <algorithm>
#include <cmath>

#include "comandos/estados.h"
#include "fps/servicio.h"
#include "graficos/carpetas.h"
#include "hw/hw.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::fps {
namespace {

// A process with fewer counted frames gives no session; 300 are 5 seconds at 60 frames per second.
constexpr std::uint64_t min_frames = 300;
constexpr double topes_comunes[] = {30, 60, 72, 75, 90, 100, 120, 144, 165, 170, 180, 240, 280, 360, 500};

float una_decima(double x) {
  return static_cast<float>(std::round(x * 10) / 10);
}

// The frame time of the share q of counted frames, from the histogram: the middle of the bin where the
// running count reaches the rank; 250 ms when the bins run out first.
double percentil(const ProcesoFps& p, double q) {
  // The rank is rounded up and is at least 1, so that an empty first bin cannot satisfy it: 1001
  // frames with q = 0.5 give rank 501, and the bin where the running count reaches 501 decides.
  const auto rango = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(static_cast<double>(p.frames) * q)));
  std::uint64_t suma = 0;
  for (std::size_t j = 0; j < p.histograma.size(); ++j) {
    suma += p.histograma[j];
    if (suma >= rango)
      return (static_cast<double>(j) + 0.5) * ancho_cubo_ms;
  }
  return 250;
}

// The pointer leads into `resumen` and is valid only while that lives. Null means no summary, a
// summary that is no object, or an absent key; a key that is there may hold any type, so callers
// check it before reading.
const json::Valor* clave(const std::optional<json::Valor>& resumen, const char* nombre) {
  if (!resumen || !resumen->is_object())
    return nullptr;
  const auto it = resumen->find(nombre);
  return it == resumen->end() ? nullptr : &*it;
}

// Whether a frame cap held the game back: its own limit or v-sync by the summary, or, with the GPU not
// saturated, a common rate.
bool limitado(const std::optional<json::Valor>& resumen, std::optional<float> gpu, double mediana, double media,
              double hz) {
  bool r = false;
  if (resumen) {
    const auto* l = clave(resumen, "limite_fps");
    const double limite = l && l->is_number() ? l->get<double>() : 0;
    const auto* v = clave(resumen, "vsync");
    const bool vsync = v && v->is_boolean() && v->get<bool>();
    // With a limit of 60, the mean must reach 54 and the median stay within 63: well below the
    // limit something else holds the game back, and above it the limit is not in force. V-sync
    // counts by itself when the refresh rate is unknown (0), else only with the median within 5 %
    // above it.
    r = (limite > 0 && media >= 0.9 * limite && mediana <= 1.05 * limite) || (vsync && (hz <= 0 || mediana <= 1.05 * hz));
  }
  if (gpu && *gpu < 85) {
    // For a rate of 60 the median must lie between 58.2 and 61.8 and the mean must not exceed
    // 61.2. The test c > 0 keeps an unknown refresh rate from matching.
    const auto cerca = [&](double c) { return c > 0 && std::abs(mediana - c) <= 0.03 * c && media <= 1.02 * c; };
    r = r || std::any_of(std::begin(topes_comunes), std::end(topes_comunes), cerca) || cerca(hz);
  }
  return r;
}

std::optional<float> si_positivo(float x) {
  return x > 0 ? std::optional<float>(x) : std::nullopt;
}

}  // namespace

std::vector<std::pair<std::string, ProcesoFps>> asignar_procesos(std::vector<ProcesoFps> procesos,
                                                                  const std::vector<tiendas::Juego>& juegos,
                                                                  const std::vector<std::string>& medidos) {
  std::vector<std::pair<std::string, ProcesoFps>> r;
  for (auto& p : procesos) {
    // Checked before the folder search, so short-lived helper processes cost no disk access.
    if (p.frames < min_frames)
      continue;
    const tiendas::Juego* juego = nullptr;
    if (!p.ruta.empty()) {
      const auto ruta = normalizar_ruta(p.ruta);
      std::size_t mejor = 0;
      for (const auto& j : juegos) {
        if (!j.carpeta)
          continue;
        const auto c = normalizar_ruta(*j.carpeta);
        // The longest folder wins, so a game installed inside another's folder gets its own
        // processes. With >=, the later game in `juegos` wins between equal lengths. Folders of 3
        // characters or fewer are passed over, since so short a prefix would claim unrelated
        // programs.
        if (c.size() > 3 && c.size() <= ruta.size() && ruta.starts_with(c) && c.size() >= mejor) {
          juego = &j;
          mejor = c.size();
        }
      }
    }
    // The fallback for a program whose path lies in no game's folder. It searches the disk, so it
    // looks only at games measured in this session, and the first in `juegos` that holds the file
    // wins.
    if (!juego && !p.nombre.empty() && !p.nombre.starts_with('<'))
      for (const auto& j : juegos)
        if (j.carpeta && std::find(medidos.begin(), medidos.end(), j.id) != medidos.end() &&
            graficos::buscar_archivo_en_carpeta(*j.carpeta, p.nombre)) {
          juego = &j;
          break;
        }
    if (!juego)
      continue;
    // One entry for each game: a later process replaces the kept one only with strictly more
    // frames, and their counts are not added together.
    const auto it = std::find_if(r.begin(), r.end(), [&](const auto& e) { return e.first == juego->id; });
    if (it == r.end())
      r.emplace_back(juego->id, std::move(p));
    else if (p.frames > it->second.frames)
      it->second = std::move(p);
  }
  return r;
}

graficos::Sesion construir_sesion(const ProcesoFps& p, const tiendas::Juego& juego, const PicosPartida& m,
                                  const std::optional<hw::Hw>& h, const std::optional<json::Valor>& resumen,
                                  const std::function<bool()>& generacion_en_carpetas, std::uint64_t fecha) {
  graficos::Sesion s;
  s.id = juego.id;
  s.nombre = juego.nombre;
  s.fecha = fecha;
  s.frames = p.frames;
  s.segundos = static_cast<std::uint64_t>(p.total_ms / 1000);
  s.tirones = p.tirones;
  // Frames over seconds: 6000 frames in 100000 ms are 60. The unrounded mean and median go on to
  // limitado; only the stored copies are cut to one decimal.
  const double media = static_cast<double>(p.frames) / (p.total_ms / 1000);
  const double mediana = 1000 / percentil(p, 0.5);
  s.fps_media = una_decima(media);
  s.fps_mediana = una_decima(mediana);
  // The 99th percentile of frame time is the slow end, so its inverse is the low rate: 25 ms gives
  // 40 frames per second.
  s.fps_1_bajo = una_decima(1000 / percentil(p, 0.99));
  // Without any time measured with the GPU the share stays unset, and so does `cuello` below.
  // Multiplying by 1000 and dividing by 10 keeps one decimal: 0.8764 becomes 87.6.
  if (p.ms_con_gpu > 0)
    s.gpu_uso_pct = static_cast<float>(std::round(p.gpu_ocupada_ms / p.ms_con_gpu * 1000) / 10);

  if (m.ram_max_pct > 0)
    s.ram_max_pct = m.ram_max_pct;
  if (m.virtual_max_pct > 0)
    s.virtual_max_pct = m.virtual_max_pct;
  s.vram_max_gb = si_positivo(m.vram_max_gb);
  if (m.cpu_temp_max > 0)
    s.cpu_temp_max = std::round(m.cpu_temp_max);
  if (m.gpu_temp_max > 0)
    s.gpu_temp_max = std::round(m.gpu_temp_max);
  // A memory sensor that never moved is not reported.
  if (m.ram_temp_min > 0 && m.ram_temp_max - m.ram_temp_min >= 1)
    s.ram_temp_max = std::round(m.ram_temp_max);

  if (resumen)
    s.graficos = *resumen;
  const auto* tecnica = clave(resumen, "generacion_frames");
  const auto* leida = clave(resumen, "generacion_leida");
  // The first source that answers decides: generated frames above a tenth of the counted ones
  // (more than 600 of 6000), then a technique named in the summary. A summary that was read and
  // names none settles it with neither flag set; only then is the costlier folder search left.
  if (p.generados > p.frames / 10) {
    s.generacion_detectada = true;
  } else if (tecnica && tecnica->is_string() && !tecnica->get_ref<const std::string&>().empty()) {
    s.generacion_detectada = true;
  } else if (leida && leida->is_boolean() && leida->get<bool>()) {
  } else {
    s.generacion_desconocida = generacion_en_carpetas && generacion_en_carpetas();
  }

  // The refresh rate of the process's own screen comes first, then that of the main monitor in the
  // inventory; 0 stands for unknown, which limitado handles.
  double hz = 0;
  if (p.pantalla && p.pantalla->hz > 1)
    hz = p.pantalla->hz;
  else if (h)
    for (const auto& mon : h->monitores)
      if (mon.principal) {
        hz = mon.hz;
        break;
      }
  // A cap is asked about first, since it explains the load whatever its level. At 86 % the common
  // rates are no longer tried, so without a limit or v-sync in force the answer is "cpu"; from 88
  // % it is "gpu".
  if (s.gpu_uso_pct)
    s.cuello = limitado(resumen, s.gpu_uso_pct, mediana, media, hz) ? "limite" : *s.gpu_uso_pct >= 88 ? "gpu" : "cpu";

  if (p.pantalla) {
    std::string monitor = p.pantalla->etiqueta + "@" + std::to_string(p.pantalla->hz);
    if (h)
      for (const auto& mon : h->monitores)
        if (mon.codigo == p.pantalla->codigo && !mon.modelo.empty()) {
          monitor += " " + mon.modelo;
          break;
        }
    s.monitor = std::move(monitor);
  }
  if (h) {
    s.gpu = h->gpu_modelo;
    s.cpu = h->cpu_modelo;
    s.sistema = h->sistema;
  }
  return s;
}

void registrar_sesion_fps() {
  std::optional<MedicionFps> medicion;
  {
    // The same lock as in empezar_sesion. Taking the session out under it means that of two
    // simultaneous calls one gets it and the other returns, so nothing is stored twice.
    std::lock_guard cerrojo(cerrojo_medicion());
    medicion = std::exchange(*medicion_fps().tomar(), std::nullopt);
    if (!medicion)
      return;
    medicion->sigue->store(false);
  }
  const auto picos = *medicion->memoria->tomar();
  // Taken and emptied in one step, so the next session starts with no games from this one.
  const auto medidos = std::exchange(*juegos_medidos().tomar(), {});
  std::vector<ProcesoFps> procesos;
  for (auto& [pid, p] : std::exchange(*medicion->procesos->tomar(), {}))
    procesos.push_back(std::move(p));
  std::vector<tiendas::Juego> juegos;
  // The games are copied so that the library's lock is released before the disk searches below.
  if (auto* b = comandos::estado_registrado<tiendas::Biblioteca>())
    if (auto g = b->bloquear())
      for (const auto& [id, j] : **g)
        juegos.push_back(j);
  // Sorted because asignar_procesos settles ties by position in this list.
  tiendas::ordenar_por_nombre(juegos);

  const auto e = entorno_fps();
  const auto por_juego = asignar_procesos(std::move(procesos), juegos, medidos);
  if (por_juego.empty()) {
    json::Valor evento = json::Valor::object();
    evento["midiendo"] = false;
    e.emitir(evento);
    return;
  }
  const auto h = hw::hw_guardado();
  std::vector<graficos::Sesion> nuevas;
  for (const auto& [id, p] : por_juego) {
    const auto j = std::find_if(juegos.begin(), juegos.end(), [&](const tiendas::Juego& g) { return g.id == id; });
    if (j == juegos.end())
      continue;
    const auto resumen = e.resumen_graficos(*j);
    const auto fecha = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    nuevas.push_back(construir_sesion(p, *j, picos, h, resumen, [&] { return e.generacion_en_carpetas(*j, resumen); },
                                      fecha > 0 ? static_cast<std::uint64_t>(fecha) : 0));
  }
  {
    // Held over the reading, the appending and the writing: a writer taking the same lock in
    // between would otherwise have its sessions overwritten.
    std::lock_guard l(graficos::bloqueo_fps_json());
    auto lista = graficos::leer_sesiones_fps();
    for (auto& s : nuevas)
      lista.push_back(std::move(s));
    // New sessions go at the end, so the surplus leaves from the front: two over the maximum drop
    // the first two.
    if (lista.size() > graficos::max_sesiones)
      lista.erase(lista.begin(), lista.begin() + static_cast<std::ptrdiff_t>(lista.size() - graficos::max_sesiones));
    (void)graficos::guardar_sesiones_fps(lista);
  }
  // Sent after the lock is released and the list handed to the writer, so a page that reloads on
  // it does not read the earlier list.
  json::Valor evento = json::Valor::object();
  evento["midiendo"] = false;
  evento["guardado"] = true;
  e.emitir(evento);
  e.contribuir();
}

}  // namespace zidivur::fps
