/*
 * Learns from file writes which folders hold a game's saves and which are noise. While a game
 * runs, observar_juego keeps a session watcher whose handler gathers written paths;
 * analizar_sesion_guardado then takes the session, maps the paths to game folders and records them
 * under the game's id. With no game running, paso_observar_partidas runs a background watcher and
 * notes the folders written as noise of that day. The session and the background each sit behind
 * their own lock; they are taken out under it and their watchers stopped after it is released.
 */
#include "ubicaciones/observar.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>
#include <utility>

#include "nucleo/texto.h"
#include "ubicaciones/plantillas.h"
#include "ubicaciones/ubicaciones.h"

namespace zidivur::ubicaciones {
namespace {

namespace fs = std::filesystem;

// The watcher's handler holds its own share of escritas, so the set outlives whichever side goes
// first. ids gathers every game started during the session; with more than one, its writes cannot
// be attributed.
struct ObservacionSesion {
  std::unique_ptr<Vigia> vigia;
  std::vector<RaizObservada> raices;
  std::set<std::string> ids;
  std::shared_ptr<RutasEscritas> escritas;
};

struct ObservacionFondo {
  std::unique_ptr<Vigia> vigia;
  std::vector<RaizObservada> raices;
  reloj::Monotono ultimo_resumen;
  std::shared_ptr<CarpetasPendientes> pendientes;
};

// Allocated and not destroyed, like the two below, so a thread still running at program exit finds
// a live object.
Protegido<std::optional<ObservacionSesion>>& sesion() {
  static auto* s = new Protegido<std::optional<ObservacionSesion>>;
  return *s;
}
Protegido<std::optional<ObservacionFondo>>& fondo() {
  static auto* f = new Protegido<std::optional<ObservacionFondo>>;
  return *f;
}
Protegido<std::optional<reloj::Monotono>>& marca_analisis() {
  static auto* m = new Protegido<std::optional<reloj::Monotono>>;
  return *m;
}

// Guards entorno_actual. The two readers below copy the function under it and call the copy after
// release, so a slow callback, or one that replaces the environment, cannot block on this mutex.
std::mutex m_entorno;
EntornoObservacion entorno_actual;

bool ventana_ligera() {
  std::function<bool()> f;
  {
    std::lock_guard l(m_entorno);
    f = entorno_actual.ventana_ligera;
  }
  // An unset function counts as false.
  return f && f();
}
bool hay_juego() {
  std::function<bool()> f;
  {
    std::lock_guard l(m_entorno);
    f = entorno_actual.hay_juego;
  }
  return f && f();
}

// An empty value counts as missing: joined with "Saved Games" it would give a path relative to the
// working directory.
std::optional<std::string> valor(const VariablesRuta& v, std::string_view token) {
  const auto r = texto::buscar_variable(v.variables, token);
  if (!r || r->empty())
    return std::nullopt;
  return r;
}

// Builds the keys of duenos and ruido, so spellings of a folder that differ in case share one
// entry.
std::string en_minusculas(std::string_view t) {
  return texto::minusculas(texto::reparar_utf8(t));
}

void anadir_unico(std::vector<std::string>& lista, const std::string& t) {
  if (std::ranges::find(lista, t) == lista.end())
    lista.push_back(t);
}

// The local calendar day of the (replaceable) wall clock.
std::string hoy_local() {
  const std::time_t t = std::chrono::system_clock::to_time_t(reloj::ahora());
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buf[16];
  // Ten characters and the terminator for a four-digit year, within the 16 bytes.
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

bool empieza(std::string_view t, std::string_view p) {
  return t.starts_with(p);
}

}  // namespace

// --- Roots --------------------------------------------------------------------------------------------

std::vector<RaizObservada> raices_observadas(const VariablesRuta& variables) {
  std::vector<RaizObservada> lista;
  for (const auto* token : {"<winDocuments>", "<winAppData>", "<winLocalAppData>"})
    if (const auto v = valor(variables, token))
      lista.push_back({fs::path(*v), RaizObservada::Tipo::usuario});
  if (const auto casa = valor(variables, "<home>")) {
    lista.push_back({fs::path(*casa) / "Saved Games", RaizObservada::Tipo::usuario});
    lista.push_back({fs::path(*casa) / "AppData" / "LocalLow", RaizObservada::Tipo::locallow});
  }
  // Folders that do not exist, or cannot be queried, are dropped before anyone tries to watch
  // them.
  std::erase_if(lista, [](const RaizObservada& r) {
    std::error_code ec;
    return !fs::is_directory(r.ruta, ec);
  });
  return lista;
}

std::vector<RaizObservada> raices_observadas() {
  return raices_observadas(variables_de_ruta());
}

// Linux leaves the host's Windows folders unset: a game in a Wine prefix writes its saves inside the
// prefix, so the same folders are taken there.
std::vector<RaizObservada> raices_del_juego(const tiendas::Juego& juego) {
  return raices_observadas(resolver_prefijo_juego(juego));
}

Protegido<Observacion>& bloqueo_observacion() {
  static Protegido<Observacion> o;
  return o;
}

void fijar_entorno_observacion(EntornoObservacion entorno) {
  std::lock_guard l(m_entorno);
  entorno_actual = std::move(entorno);
}

// --- Session observation ------------------------------------------------------------------------------

void observar_juego(const tiendas::Juego& juego) {
  // Comes before any early return: a background watcher left running would count this game's
  // writes as noise.
  detener_observacion_fondo();
  if (ventana_ligera())
    return;
  auto g = sesion().bloquear();
  if (!g)
    return;
  auto& obs = **g;
  // Only the first game of a session creates the watcher and its roots; later ones add their id
  // and, if suitable, their install folder.
  if (!obs) {
    auto escritas = std::make_shared<RutasEscritas>();
    // The handler captures the shared set and not the session, which does not exist yet at this
    // point.
    auto vigia = Vigia::crear([escritas](const EventoArchivos& ev) { recibir_evento_juego(ev, *escritas); });
    if (!vigia)
      return;
    std::vector<RaizObservada> raices;
    // Keeps the roots that are really being watched, as these are later used to classify the
    // paths.
    for (auto& r : raices_del_juego(juego))
      if (vigia->vigilar(r.ruta))
        raices.push_back(std::move(r));
    obs = ObservacionSesion{std::move(vigia), std::move(raices), {}, std::move(escritas)};
  }
  // Recorded before the folder tests, so a game without a usable install folder still counts as
  // part of the session.
  obs->ids.insert(juego.id);
  if (!juego.carpeta || juego.carpeta->empty() || !tiendas::carpeta_propia_de_un_juego(*juego.carpeta))
    return;
  const fs::path carpeta(*juego.carpeta);
  std::error_code ec;
  if (!fs::is_directory(carpeta, ec))
    return;
  // A second start of the same game finds its folder here and does not watch it twice.
  for (const auto& r : obs->raices)
    if (misma_ruta(r.ruta, carpeta))
      return;
  if (obs->vigia->vigilar(carpeta))
    obs->raices.push_back({carpeta, RaizObservada::Tipo::juego});
}

// Works on the lower-case file name, from strict to loose tests, and the first hit decides.
// "SGTA50000" passes by its digits, "cubo.sav" by its extension, and "autosave_3.dat" because it
// contains "save_"; "autosave3.dat" passes none.
bool es_extension_partida(const fs::path& ruta) {
  const std::string nombre = en_minusculas(ruta.filename().string());
  if (nombre.empty())
    return false;
  // The prefix must be followed by digits up to the end, so "sgta" alone or "sgta50000.bak" does
  // not match here.
  for (std::string_view p : {"sgta", "srdr"})
    if (empieza(nombre, p) && nombre.size() > p.size() &&
        std::all_of(nombre.begin() + static_cast<std::ptrdiff_t>(p.size()), nombre.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
      return true;
  for (std::string_view p : {"gta3sf", "gtavcsf", "gtasasf"})
    if (empieza(nombre, p))
      return true;
  if (const auto punto = nombre.rfind('.'); punto != std::string::npos) {
    static constexpr std::array<std::string_view, 12> extensiones = {
        "sav", "save", "savegame", "sl2", "ess", "fos", "rvdata2", "rpgsave", "rmmzsave", "slot", "profile", "progress"};
    // Just the text after the last dot: "cubo.sav.tmp" is judged as "tmp".
    const std::string_view ext = std::string_view(nombre).substr(punto + 1);
    if (std::ranges::find(extensiones, ext) != extensiones.end())
      return true;
  }
  for (std::string_view p : {"savegame", "savedata", "save_", "save-", "slot"})
    if (nombre.find(p) != std::string::npos)
      return true;
  return false;
}

// The session count rises even when nothing was written, so a folder's count can be read against
// it: 3 of 4 means one session without writes there. Folders come as a set, so many files in one
// folder add one. Both counters stop at their maximum instead of wrapping to zero.
void aprender_sesion(Aprendido& a, const std::string& id, const std::set<std::string>& escritas,
                     const std::set<std::string>& con_partida) {
  auto& datos = a.juegos[id];
  if (datos.sesiones < std::numeric_limits<std::uint32_t>::max())
    ++datos.sesiones;
  for (const auto& carpeta : escritas) {
    auto& veces = datos.carpetas[carpeta];
    if (veces < std::numeric_limits<std::uint32_t>::max())
      ++veces;
    if (con_partida.contains(carpeta))
      anadir_unico(datos.con_partida, carpeta);
    anadir_unico(a.duenos[en_minusculas(carpeta)], id);
  }
}

void analizar_sesion_guardado(const std::optional<tiendas::Juego>& juego) {
  (void)marca_analisis().con([](auto& m) { m = reloj::monotono(); });
  // The session is moved out under the lock, leaving the slot free for a new one while this one is
  // stopped and analysed.
  std::optional<ObservacionSesion> obs;
  {
    auto g = sesion().bloquear();
    if (g)
      obs = std::exchange(**g, std::nullopt);
  }
  if (!obs)
    return;
  obs->vigia->detener();
  // Nothing is learnt unless the session saw exactly one game and it is the one given; otherwise a
  // write could be credited to the wrong game.
  if (!juego || obs->ids.size() != 1 || *obs->ids.begin() != juego->id)
    return;
  ConjuntoRutas rutas;
  if (auto g = obs->escritas->bloquear())
    rutas = std::exchange(**g, {});
  const auto propias = carpetas_propias();
  std::set<std::string> escritas, con_partida;
  for (const auto& ruta : rutas) {
    const auto carpeta = aceptar_ruta_observada(ruta, obs->raices, propias);
    if (!carpeta)
      continue;
    // Several files can lead to the same folder, and the sets keep it once. One save-like file is
    // enough to put the folder in con_partida as well.
    escritas.insert(carpeta->string());
    if (es_extension_partida(ruta))
      con_partida.insert(carpeta->string());
  }
  auto a = bloquear_aprendido();
  aprender_sesion(*a, juego->id, escritas, con_partida);
  // A failed write keeps the record in memory; the next write puts it all on disk.
  (void)guardar_aprendido(*a);
}

// --- Background observation ---------------------------------------------------------------------------

void detener_observacion_fondo() {
  std::optional<ObservacionFondo> f;
  {
    auto g = fondo().bloquear();
    if (g)
      f = std::exchange(**g, std::nullopt);
  }
  if (f)
    f->vigia->detener();
}

// Keeps up to three distinct days per folder, newest last: with A, B and C stored, D leaves B, C
// and D. A day already present changes nothing, and the result tells the caller whether a write to
// disk is needed.
bool anotar_ruido(Aprendido& a, const ConjuntoRutas& carpetas, const std::string& hoy) {
  bool cambio = false;
  for (const auto& c : carpetas) {
    auto& dias = a.ruido[en_minusculas(c.string())];
    if (std::ranges::find(dias, hoy) != dias.end())
      continue;
    dias.push_back(hoy);
    while (dias.size() > 3)
      dias.erase(dias.begin());
    cambio = true;
  }
  return cambio;
}

// One step does one thing: stops the background watcher, starts it, or, once intervalo_ruido has
// passed, turns what it gathered into noise.
void paso_observar_partidas() {
  bool analisis_reciente = false;
  if (auto g = marca_analisis().bloquear(); g && **g)
    analisis_reciente = reloj::monotono() - ***g < pausa_tras_analisis;
  bool hay_sesion = true;  // a poisoned session lock counts as a session
  if (auto g = sesion().bloquear())
    hay_sesion = (*g)->has_value();
  if (hay_sesion || hay_juego() || ventana_ligera() || analisis_reciente) {
    // Stopping also discards the folders gathered since the last summary, so writes made around a
    // game's start are not noted as noise.
    detener_observacion_fondo();
    return;
  }
  ConjuntoRutas tomadas;
  {
    auto g = fondo().bloquear();
    if (!g)
      return;
    auto& f = **g;
    if (!f) {
      auto raices = raices_observadas();
      auto pendientes = std::make_shared<CarpetasPendientes>();
      // The handler owns copies of the roots and of this application's folders, so it does not
      // depend on this function's locals.
      auto vigia = Vigia::crear([raices, propias = carpetas_propias(), pendientes](const EventoArchivos& ev) {
        recibir_evento_fondo(ev, raices, propias, *pendientes);
      });
      if (!vigia)
        return;
      std::vector<RaizObservada> vigiladas;
      for (auto& r : raices)
        if (vigia->vigilar(r.ruta))
          vigiladas.push_back(r);
      // The interval counts from creation, so the first summary comes a full intervalo_ruido
      // later.
      f = ObservacionFondo{std::move(vigia), std::move(vigiladas), reloj::monotono(), std::move(pendientes)};
      return;
    }
    if (reloj::monotono() - f->ultimo_resumen < intervalo_ruido)
      return;
    // Emptied here while the background lock is held; the learnt record is locked and saved
    // further down, after both locks are released.
    if (auto p = f->pendientes->bloquear())
      tomadas = std::exchange(**p, {});
    f->ultimo_resumen = reloj::monotono();
  }
  if (tomadas.empty())
    return;
  const std::string hoy = hoy_local();
  auto a = bloquear_aprendido();
  if (anotar_ruido(*a, tomadas, hoy))
    (void)guardar_aprendido(*a);
}

// Does not return, so it needs a thread of its own. It sleeps first, which delays the first step
// by espera_fondo.
void observar_partidas() {
  for (;;) {
    reloj::dormir(espera_fondo);
    paso_observar_partidas();
  }
}

// The session and background locks are taken one after the other, not together, so the two halves
// may describe slightly different moments.
EstadoObservacion estado_observacion() {
  EstadoObservacion e;
  if (auto g = sesion().bloquear(); g && **g) {
    const auto& s = ***g;
    e.sesion = true;
    e.ids = s.ids;
    e.raices = s.raices;
    if (auto w = s.escritas->bloquear())
      e.escritas = (*w)->size();
  }
  if (auto g = fondo().bloquear(); g && **g) {
    const auto& f = ***g;
    e.fondo = true;
    e.carpetas_fondo = f.vigia->carpetas();
    if (auto p = f.pendientes->bloquear())
      e.pendientes = (*p)->size();
  }
  return e;
}

// Ends both observations without learning from them. Clearing the analysis mark also lifts the
// pause, so the next background step is not held back by it.
void olvidar_observacion() {
  detener_observacion_fondo();
  std::optional<ObservacionSesion> s;
  if (auto g = sesion().bloquear())
    s = std::exchange(**g, std::nullopt);
  if (s)
    s->vigia->detener();
  (void)marca_analisis().con([](auto& m) { m.reset(); });
}

}  // namespace zidivur::ubicaciones
