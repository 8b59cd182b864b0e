/*
 * Turns window titles into play time per character. Detector::tick finds the processes and windows
 * of the running games and hands the characters seen to aplicar_tick, which counts time into the
 * open sessions and ends those whose game has stopped. cerrar_sesion then files the time under a
 * server or leaves a question for the user. The character state is touched only inside con_estado,
 * and the event goes out after it. The detector keeps the previous tick's keys, since time counts
 * only for a character seen in both.
 */
#include "personajes/deteccion.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iterator>
#include <map>

#include "nucleo/texto.h"

namespace zidivur::personajes {
namespace {

constexpr auto intervalo = std::chrono::seconds{10};
constexpr std::uint64_t delta_maximo = 30;     // seconds; a paused machine adds no more than this
constexpr std::uint64_t guardado_periodico = 60;  // seconds between saves of ongoing play

Personaje& personaje_de_sesion(Sesion& s, const std::string& nombre, const std::string& clase) {
  for (auto& p : s.personajes)
    if (p.nombre == nombre && p.clase == clase)
      return p;
  Personaje nuevo;
  nuevo.nombre = nombre;
  nuevo.clase = clase;
  return s.personajes.emplace_back(std::move(nuevo));
}

// A new session starts only when the game has none open; closed ones that wait for an answer are
// passed over. The reference holds until the vector changes.
Sesion& sesion_abierta(std::vector<Sesion>& sesiones, const std::string& juego, std::uint64_t ahora) {
  for (auto& s : sesiones)
    if (s.juego == juego && !s.cerrada)
      return s;
  Sesion nueva;
  nueva.id = ahora;
  nueva.juego = juego;
  return sesiones.emplace_back(std::move(nueva));
}

// Files an ended session with time: under the one common server, or as a question. True for a question.
bool cerrar_sesion(Sesion& s, std::vector<Personaje>& lista, bool& quitar) {
  std::map<std::string, std::uint64_t> por_servidor;
  for (const auto& p : lista)
    if (!p.servidor.empty())
      por_servidor[p.servidor] += p.segundos;
  std::vector<std::string> ranking;
  for (const auto& [servidor, _] : por_servidor)
    ranking.push_back(servidor);
  // Most seconds first; the map's byte order breaks ties.
  std::stable_sort(ranking.begin(), ranking.end(),
                   [&](const auto& a, const auto& b) { return por_servidor[a] > por_servidor[b]; });

  bool todos_con_candidatos = true;
  // Unset means that no character with a known server has been met yet; an empty set means that
  // the known ones share no server.
  std::optional<std::set<std::string>> comunes;
  std::set<std::string> conocidos;
  for (const auto& p : s.personajes) {
    std::set<std::string> candidatos;
    for (const auto& g : lista)
      if (g.nombre == p.nombre && g.clase == p.clase && !g.servidor.empty())
        candidatos.insert(g.servidor);
    // A character without a known server rules out filing without asking, but the others still
    // narrow `comunes`, so a server can be proposed.
    if (candidatos.empty()) {
      todos_con_candidatos = false;
      continue;
    }
    conocidos.insert(candidatos.begin(), candidatos.end());
    if (!comunes) {
      comunes = std::move(candidatos);
    } else {
      std::set<std::string> interseccion;
      std::set_intersection(comunes->begin(), comunes->end(), candidatos.begin(), candidatos.end(),
                            std::inserter(interseccion, interseccion.end()));
      comunes = std::move(interseccion);
    }
  }
  const std::set<std::string> vacio;
  const auto& comun = comunes ? *comunes : vacio;

  // If the list has A on X and Y, and B on Y, the sets {X, Y} and {Y} leave Y, and a session of A
  // and B is filed there without asking. With a third character the list does not know, Y becomes
  // `propuesto` instead.
  if (todos_con_candidatos && comun.size() == 1) {
    for (const auto& p : s.personajes)
      asignar_personaje(lista, p, *comun.begin());
    quitar = true;
    return false;
  }
  std::vector<std::string> opciones;
  for (int grupo = 0; grupo < 3; ++grupo)
    for (const auto& servidor : ranking) {
      // One pass per group keeps the order of `ranking` inside each: first the servers common to
      // the known characters, then those of only some of them, then the rest.
      const int suyo = comun.contains(servidor) ? 0 : conocidos.contains(servidor) ? 1 : 2;
      if (suyo == grupo)
        opciones.push_back(servidor);
    }
  s.opciones = std::move(opciones);
  s.propuesto = comun.size() == 1 ? std::optional<std::string>(*comun.begin()) : std::nullopt;
  s.cerrada = true;
  quitar = false;
  return true;
}

}  // namespace

std::string dia_local(std::uint64_t unix) {
  const auto t = static_cast<time_t>(unix);
  struct tm local {};
  if (!localtime_r(&t, &local))
    return {};
  char texto[32];
  const auto n = std::strftime(texto, sizeof texto, "%Y-%m-%d", &local);
  return std::string(texto, n);
}

std::optional<horas::Raiz> raiz_de_juego(const tiendas::Juego& juego) {
  if (juego.tienda != tiendas::Tienda::ankama || !juego.carpeta)
    return std::nullopt;
  // The closing slash keeps a prefix such as "/juegos/uno/" from matching a path under
  // "/juegos/uno2/".
  auto prefijo = horas::normalizar_ruta(*juego.carpeta);
  if (prefijo.empty() || prefijo.back() != '/')
    prefijo += '/';
  return horas::Raiz{std::move(prefijo), juego.id};
}

Claves claves_de_ventanas(const std::vector<Avistamiento>& ventanas,
                          const std::unordered_map<std::uint32_t, std::string>& juego_de_pid) {
  Claves claves;
  for (const auto& v : ventanas) {
    const auto juego = juego_de_pid.find(v.pid);
    if (juego == juego_de_pid.end())
      continue;
    // Two windows that show the same character give one key in the set, so its time is not counted
    // twice.
    if (auto p = personaje_de_titulo(v.titulo))
      claves.emplace(juego->second, std::move(p->nombre), std::move(p->clase));
  }
  return claves;
}

Cambios aplicar_tick(std::vector<Sesion>& sesiones, Listas& listas, const Claves& vistas, const Claves& anteriores,
                     std::uint64_t ahora, std::uint64_t delta,
                     const std::optional<std::unordered_set<std::string>>& en_marcha) {
  Cambios c;
  for (const auto& clave : vistas) {
    const auto& [juego, nombre, clase] = clave;
    // A key's first tick adds a session but no seconds: three ticks in a row, 10 s apart, give 20
    // s and one session. Missing a tick and coming back starts another session.
    const bool visto = anteriores.contains(clave);
    auto& p = personaje_de_sesion(sesion_abierta(sesiones, juego, ahora), nombre, clase);
    const std::uint64_t suma = visto ? delta : 0;
    p.segundos += suma;
    p.ultima_vez = ahora;
    // The whole of `suma` goes to the day of `ahora`, even when the interval began before
    // midnight.
    if (suma > 0)
      p.dias[dia_local(ahora)] += suma;
    if (!visto)
      p.sesiones += 1;
    c.registrado = true;
  }
  // Unknown differs from empty: without a process list no session is ended, while an empty set
  // ends every open one.
  if (!en_marcha)
    return c;
  for (std::size_t i = 0; i < sesiones.size();) {
    auto& s = sesiones[i];
    if (s.cerrada || en_marcha->contains(s.juego)) {
      ++i;
      continue;
    }
    ++c.terminadas;
    const bool con_tiempo =
        std::any_of(s.personajes.begin(), s.personajes.end(), [](const auto& p) { return p.segundos > 0; });
    bool quitar = true;
    if (con_tiempo && cerrar_sesion(s, listas[s.juego], quitar))
      ++c.preguntas;
    // After an erase the next session sits at the same index, so `i` moves on only when this one
    // stays.
    if (quitar)
      sesiones.erase(sesiones.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
  return c;
}

EntornoDeteccion entorno_deteccion() {
  EntornoDeteccion e;
  e.monotono = [] { return reloj::monotono(); };
  // A clock set before 1970 would otherwise become a huge number in the unsigned type.
  e.ahora_unix = [] { return static_cast<std::uint64_t>(std::max<std::int64_t>(0, reloj::unix_segundos())); };
  e.raices = [] { return std::vector<horas::Raiz>{}; };
  e.procesos = [] { return std::shared_ptr<const ListaProcesos>{}; };
  e.ventanas = [](const std::unordered_set<std::uint32_t>& pids) { return ventanas_de_procesos(pids); };
  e.con_estado = [](const std::function<void(EstadoPersonajes&)>& f) {
    auto b = bloqueo_personajes();
    refrescar_personajes(*b);
    f(*b);
  };
  e.guardar = [](EstadoPersonajes& estado) { guardar_personajes(estado); };
  e.emitir = [](std::int64_t) {};
  return e;
}

Detector::Detector(EntornoDeteccion e) : e_(std::move(e)) {
  marca_tick_ = e_.monotono();
  marca_guardado_ = marca_tick_;
}

Cambios Detector::tick() {
  using std::chrono::duration_cast;
  using std::chrono::seconds;
  // Play time is measured on the monotonic clock, so setting the system clock does not alter it;
  // `ahora` only supplies the dates.
  const auto ahora_mono = e_.monotono();
  const auto transcurrido = duration_cast<seconds>(ahora_mono - marca_tick_).count();
  const std::uint64_t delta = std::min<std::uint64_t>(transcurrido > 0 ? transcurrido : 0, delta_maximo);
  marca_tick_ = ahora_mono;
  const std::uint64_t ahora = e_.ahora_unix();

  // Which running processes belong to which Ankama game.
  std::unordered_map<std::uint32_t, std::string> juego_de_pid;
  std::optional<std::unordered_set<std::string>> en_marcha;
  if (const auto raices = e_.raices(); !raices.empty())
    if (const auto procesos = e_.procesos()) {
      // Set even if no process matches below, which tells aplicar_tick that the games have
      // stopped.
      en_marcha.emplace();
      for (const auto& [pid, exe] : *procesos)
        if (const auto en = horas::raiz_de_ruta(texto::reparar_utf8(exe), raices)) {
          juego_de_pid[static_cast<std::uint32_t>(pid)] = std::string(en->etiqueta);
          en_marcha->insert(std::string(en->etiqueta));
        }
    }

  // The X server is asked only while such a process runs.
  Claves vistas;
  if (!juego_de_pid.empty()) {
    std::unordered_set<std::uint32_t> pids;
    for (const auto& [pid, _] : juego_de_pid)
      pids.insert(pid);
    vistas = claves_de_ventanas(e_.ventanas(pids), juego_de_pid);
  }
  // False when a character of the last tick is missing now, which brings on a save below.
  // std::includes needs sorted ranges, and both sets are.
  const bool siguen_todos = std::includes(vistas.begin(), vistas.end(), anteriores_.begin(), anteriores_.end());

  Cambios c;
  bool avisar = false;
  e_.con_estado([&](EstadoPersonajes& estado) {
    if (!estado.sesiones)
      estado.sesiones.emplace();
    c = aplicar_tick(*estado.sesiones, estado.listas, vistas, anteriores_, ahora, delta, en_marcha);
    if (c.registrado)
      cambiado_ = true;
    const auto desde_guardado = duration_cast<seconds>(ahora_mono - marca_guardado_).count();
    // Play that simply goes on is written at most once in 60 s; a character that leaves or a game
    // that closes is written in the same tick.
    if (c.terminadas > 0 ||
        (cambiado_ && (!siguen_todos || desde_guardado >= static_cast<std::int64_t>(guardado_periodico)))) {
      e_.guardar(estado);
      marca_guardado_ = ahora_mono;
      cambiado_ = false;
      avisar = c.terminadas > 0;
    }
  });
  // After the lock is released: the page reads the state as soon as it hears.
  if (avisar)
    e_.emitir(static_cast<std::int64_t>(c.preguntas));
  // Replaced last, because aplicar_tick and the comparison above need the old set.
  anteriores_ = std::move(vistas);
  return c;
}

void escanear_ventanas_juego(EntornoDeteccion e) {
  Detector d(std::move(e));
  for (;;) {
    reloj::dormir(intervalo);
    d.tick();
  }
}

}  // namespace zidivur::personajes
