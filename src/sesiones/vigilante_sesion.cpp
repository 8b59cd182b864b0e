#include "sesiones/vigilante_sesion.h"

#include <algorithm>
#include <iostream>

#include "catalogo/contribucion.h"
#include "horas/comandos.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "nucleo/reloj.h"
#include "plataforma/puente.h"
#include "sesiones/cierre_anomalo.h"
#include "sesiones/vigilante.h"
#include "tiendas/comandos.h"
#include "tiendas/ejecutable.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/observar.h"
#include "fps/servicio.h"
#include "contribuir/ciclo.h"
#include "replay/ajustes/estado.h"

namespace zidivur::sesiones {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t sesion_minima = 60;  // seconds; shorter sessions are not play time
constexpr std::uint64_t ticks_sin_biblioteca = 13;  // about a minute: inherited sessions wait no longer

std::uint64_t ahora_unix() {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, reloj::unix_segundos()));
}

// The folder key of a game: "\" as "/", lower case, ending in "/".
std::string raiz_de_carpeta(const std::string& carpeta) {
  auto r = horas::normalizar_ruta(carpeta);
  if (r.empty() || r.back() != '/')
    r += '/';
  return r;
}

std::optional<tiendas::Juego> juego_de_biblioteca(tiendas::Biblioteca* b, const std::string& id) {
  if (!b)
    return std::nullopt;
  auto j = tiendas::buscar_juego(*b, id);
  if (!j)
    return std::nullopt;
  return std::move(*j);
}

Protegido<EfectosPartida>& efectos_instalados() {
  static Protegido<EfectosPartida> e;
  return e;
}

}  // namespace

void fijar_efectos_partida(EfectosPartida efectos) {
  (void)efectos_instalados().con([&](EfectosPartida& p) { p = std::move(efectos); });
}

Vigilante::Vigilante(Entorno entorno) : e_(std::move(entorno)) {}

void Vigilante::empezar() {
  if (!e_.en_curso)
    return;
  auto l = archivos::leer_texto_con_reintentos(*e_.en_curso);
  if (l.estado == archivos::Estado::falta)
    return;
  if (l.estado != archivos::Estado::leido) {
    archivos::apartar_danado(*e_.en_curso, l.motivo);
    return;
  }
  auto en_curso = en_curso_de_texto(l.texto);
  if (!en_curso) {
    archivos::apartar_danado(*e_.en_curso, en_curso.error());
    return;
  }
  if (en_curso->juegos.empty())
    return;
  // A start that the setup step took from a restart's record is newer: it stays.
  (void)inicios_sesion().con([&](auto& inicios) {
    for (const auto& [id, inicio] : en_curso->juegos)
      inicios.try_emplace(id, inicio);
  });
  pendientes_ = std::move(*en_curso);
}

void Vigilante::actualizar_raices() {
  std::size_t firma = 0;
  std::vector<std::pair<std::string, std::string>> carpetas;
  bool cambio = false;
  if (e_.biblioteca) {
    const auto leida = e_.biblioteca->con([&](const auto& juegos) {
      // A hash of the folders decides whether the keys must be built again: cheaper than building them.
      for (const auto& [id, j] : juegos)
        if (j.carpeta)
          firma = firma * 1000003 ^ (std::hash<std::string>{}(id) * 31 + std::hash<std::string>{}(*j.carpeta));
      cambio = firma != firma_;
      if (cambio)
        for (const auto& [id, j] : juegos)
          if (j.carpeta && tiendas::carpeta_propia_de_un_juego(*j.carpeta))
            carpetas.emplace_back(id, *j.carpeta);
    });
    // A library left broken by a failure inside its lock is taken as empty.
    if (!leida) {
      firma = 0;
      cambio = firma_ != 0;
    }
  }
  if (!cambio)
    return;
  firma_ = firma;
  std::vector<horas::Raiz> raices;
  raices.reserve(carpetas.size());
  for (auto& [id, carpeta] : carpetas)
    raices.push_back({raiz_de_carpeta(carpeta), std::move(id)});
  raices_ = std::move(raices);
  indice_ = horas::IndiceRaices(raices_);
}

void Vigilante::publicar(const std::vector<procesos::Proceso>& procesos) {
  // The same list as last time is handed over again as it was: most ticks see no process come or go.
  const bool igual = instantanea_ && instantanea_->size() == procesos.size() &&
                     std::equal(procesos.begin(), procesos.end(), instantanea_->begin(),
                                [](const auto& p, const auto& q) { return p.pid == q.first && p.ruta == q.second; });
  if (!igual) {
    auto nueva = std::make_shared<std::vector<std::pair<std::int32_t, std::string>>>();
    nueva->reserve(procesos.size());
    for (const auto& p : procesos)
      nueva->emplace_back(p.pid, p.ruta);
    instantanea_ = std::move(nueva);
  }
  (void)ubicaciones::bloqueo_observacion().con([&](ubicaciones::Observacion& o) {
    o.instante = reloj::monotono();
    o.procesos = instantanea_;
  });
}

const std::optional<std::pair<std::string, std::string>>& Vigilante::de_juego(const procesos::Proceso& p) {
  auto& c = coincidencias_[p.pid];
  c.tick = ticks_ + 1;  // this tick's number, counted just after the matching
  if (c.firma == firma_ && c.ruta == p.ruta && c.firma != 0)
    return c.juego;
  c.ruta = p.ruta;
  c.firma = firma_;
  c.juego.reset();
  // Launchers and anti-cheat services in a game's folder are not the game (asked only of the processes
  // that are in one, which are few).
  auto m = indice_.buscar_normalizada(horas::normalizar_ruta(p.ruta));
  if (m && !tiendas::es_proceso_auxiliar(p.ruta))
    c.juego.emplace(std::string(m->etiqueta), std::move(m->resto));
  return c.juego;
}

void Vigilante::anotar_programa(const std::string& id, const std::string& relativo) {
  // Once per program and game in a run: the play-time file changes at most that often.
  if (!ofrecidos_.emplace(id, relativo).second || !e_.horas)
    return;
  horas::anotar_exe(*e_.horas, id, relativo);
}

void Vigilante::reconciliar(const std::set<std::string>& vistos) {
  const auto pendientes = std::move(*pendientes_);
  pendientes_.reset();
  for (const auto& [id, inicio] : pendientes.juegos) {
    if (vistos.contains(id))
      continue;  // still running: its session goes on from its old start
    (void)inicios_sesion().con([&](auto& inicios) { inicios.erase(id); });
    const auto duracion = pendientes.latido > inicio ? pendientes.latido - inicio : 0;
    if (duracion >= sesion_minima && e_.horas)
      horas::registrar_sesion_horas(*e_.horas, id, duracion, pendientes.latido);
  }
}

std::set<std::string> Vigilante::buscar_juegos(const std::vector<procesos::Proceso>& procesos) {
  std::erase_if(terminados_, [&](pid_t pid) {
    return std::none_of(procesos.begin(), procesos.end(), [pid](const auto& p) { return p.pid == pid; });
  });
  actualizar_raices();
  std::set<std::string> vistos;
  pids_juego_.clear();
  if (indice_.vacio())
    return vistos;
  for (const auto& p : procesos) {
    if (terminados_.contains(p.pid))
      continue;
    const auto& juego = de_juego(p);
    if (!juego)
      continue;
    const auto& [id, relativo] = *juego;
    anotar_programa(id, relativo);
    programas_[id].insert(relativo);
    vistos.insert(id);
    pids_juego_.push_back(p.pid);
  }
  std::erase_if(coincidencias_, [this](const auto& par) { return par.second.tick != ticks_ + 1; });
  return vistos;
}

bool Vigilante::empezar_sesiones(const std::set<std::string>& vistos, std::uint64_t ahora) {
  bool alguna = false;
  for (const auto& id : vistos) {
    if (sesiones_.contains(id))
      continue;
    // A session inherited across a restart or a crash goes on from its first start.
    auto inicio = ahora;
    (void)inicios_sesion().con([&](auto& inicios) {
      if (const auto it = inicios.find(id); it != inicios.end()) {
        inicio = std::min(inicio, it->second);
        inicios.erase(it);
      }
    });
    sesiones_.emplace(id, inicio);
    alguna = true;
  }
  return alguna;
}

std::optional<Vigilante::Terminada> Vigilante::terminar_sesion(const std::string& id, std::uint64_t inicio,
                                                               std::uint64_t ahora) {
  (void)jugando_al_arrancar().con([&](auto& al_arrancar) {
    if (al_arrancar)
      al_arrancar->erase(id);
  });
  const auto programas = std::move(programas_[id]);
  programas_.erase(id);
  (void)exes_cerrados().con([&](auto& cerrados) {
    if (!cerrados)
      cerrados.emplace();
    (*cerrados)[id] = std::vector<std::string>(programas.begin(), programas.end());
  });
  const auto duracion = ahora > inicio ? ahora - inicio : 0;
  if (duracion < sesion_minima)
    return std::nullopt;
  if (e_.horas)
    horas::registrar_sesion_horas(*e_.horas, id, duracion, ahora);
  return Terminada{id, duracion};
}

void Vigilante::tick() {
  const auto procesos = e_.listar();
  publicar(procesos);
  const auto vistos = buscar_juegos(procesos);
  if (!raices_.empty())
    (void)jugando_al_arrancar().con([&](auto& al_arrancar) {
      if (!al_arrancar)
        al_arrancar = vistos;
    });

  ++ticks_;
  const bool reconciliado = pendientes_ && (!raices_.empty() || ticks_ >= ticks_sin_biblioteca);
  if (reconciliado)
    reconciliar(vistos);

  const auto ahora = ahora_unix();
  bool cambio = empezar_sesiones(vistos, ahora);
  // Of two sessions counted in one tick, the one processed last is the tick's.
  std::optional<Terminada> terminada;
  for (auto it = sesiones_.begin(); it != sesiones_.end();) {
    if (vistos.contains(it->first)) {
      ++it;
      continue;
    }
    const auto [id, inicio] = *it;
    it = sesiones_.erase(it);
    cambio = true;
    if (auto t = terminar_sesion(id, inicio, ahora))
      terminada = std::move(t);
  }
  // The crash record is written before anyone hears of the change: whoever reacts to "jugando" finds the
  // file already saying so.
  escribir_en_curso(cambio, reconciliado, ahora);
  if (cambio)
    al_cambiar(terminada);
}

void Vigilante::al_cambiar(const std::optional<Terminada>& terminada) {
  (void)sesiones_en_curso().con([&](auto& copia) { copia = sesiones_; });
  std::vector<std::string> nueva;
  for (const auto& [id, _] : sesiones_)
    nueva.push_back(id);
  std::vector<std::string> vieja;
  (void)juegos_en_marcha().con([&](auto& lista) { vieja = std::exchange(lista, nueva); });
  if (vieja != nueva)
    despertar_presencia();

  if (vieja.empty() && !nueva.empty()) {
    if (e_.partida.al_empezar_a_jugar)
      e_.partida.al_empezar_a_jugar(nueva);
  } else if (nueva.empty() && e_.partida.al_dejar_de_jugar) {
    e_.partida.al_dejar_de_jugar();
  }

  for (const auto& id : nueva)
    if (std::find(vieja.begin(), vieja.end(), id) == vieja.end())
      if (const auto juego = juego_de_biblioteca(e_.biblioteca, id))
        if (e_.observar)
          e_.observar(*juego);

  tras_la_partida(terminada, nueva);

  if (e_.partida.anunciar_jugando)
    e_.partida.anunciar_jugando(nueva);
  json::Valor evento = json::Valor::object();
  evento["en_marcha"] = nueva;
  evento["terminada"] = terminada ? json::Valor::array({terminada->id, terminada->segundos}) : json::Valor();
  e_.emitir(evento);
}

void Vigilante::tras_la_partida(const std::optional<Terminada>& terminada, const std::vector<std::string>& nueva) {
  const auto juego = terminada ? juego_de_biblioteca(e_.biblioteca, terminada->id) : std::nullopt;
  // What a game wrote is learned once no game writes any more.
  if (nueva.empty() && e_.analizar)
    e_.analizar(juego);
  if (juego) {
    const auto copias = ubicaciones::leer_ajustes_copias();
    if (copias.al_cerrar && std::find(copias.sin_auto.begin(), copias.sin_auto.end(), juego->id) == copias.sin_auto.end())
      e_.lanzar_hilo("", [juego = *juego, segundos = terminada->segundos] { detectar_cierre_anomalo(juego, segundos); });
  }
  fps::iniciar_servicio_fps(nueva);
  replay::orden_replay_juegos(nueva);
  if (!nueva.empty() || !terminada)
    return;
  auto* biblioteca = e_.biblioteca;
  e_.lanzar_hilo("", [biblioteca, prueba_en_curso = e_.partida.prueba_en_curso] {
    // Contributions wait until the machine has been free of games for a while.
    reloj::dormir(30s);
    if (hay_juego_en_marcha() || (prueba_en_curso && prueba_en_curso()))
      return;
    std::vector<json::Valor> juegos;
    if (biblioteca)
      if (auto copia = tiendas::copiar_juegos_json(*biblioteca))
        juegos = std::move(*copia);
    const auto resultado = contribuir::enviar_contribuciones(juegos, true);
    std::cerr << "[contribuir] al cerrar el juego: " << resultado << '\n';
    (void)catalogo::contribuir_catalogo(juegos, true);
  });
}

void Vigilante::escribir_en_curso(bool cambio, bool reconciliado, std::uint64_t ahora) {
  if (!e_.en_curso || pendientes_)
    return;
  const bool vencido = !sesiones_.empty() && ahora >= ultima_escritura_ && ahora - ultima_escritura_ > 59;
  if (!cambio && !reconciliado && !vencido)
    return;
  // A failed write or delete is tried again at the next occasion; the sessions live on in memory.
  if (!sesiones_.empty()) {
    (void)archivos::escribir_atomico(*e_.en_curso, en_curso_a_texto({ahora, sesiones_}));
  } else {
    std::error_code ec;
    fs::remove(*e_.en_curso, ec);
  }
  ultima_escritura_ = ahora;
}

void Vigilante::esperar() {
  const auto espera = procesos::esperar_fin(pids_juego_, 5000ms);
  if (!espera.vigilados) {
    reloj::dormir(5s);
    return;
  }
  terminados_.insert(espera.terminados.begin(), espera.terminados.end());
}

Entorno entorno_real() {
  Entorno e;
  e.listar = [lector = std::make_shared<procesos::Lector>()] { return lector->leer(); };
  e.emitir = [](const json::Valor& v) { plataforma::emitir("jugando", v); };
  e.observar = ubicaciones::observar_juego;
  e.analizar = ubicaciones::analizar_sesion_guardado;
  e.lanzar_hilo = [](std::string nombre, std::function<void()> cuerpo) {
    return hilos::lanzar(std::move(nombre), std::move(cuerpo));
  };
  (void)efectos_instalados().con([&](const EfectosPartida& p) { e.partida = p; });
  e.en_curso = archivos::ruta_datos("en_curso.json");
  e.biblioteca = comandos::estado_registrado<tiendas::Biblioteca>();
  e.horas = comandos::estado_registrado<horas::Horas>();
  return e;
}

}  // namespace zidivur::sesiones
