#include "potato/lanzador.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "medidas/lib.h"
#include "comandos/estados.h"
#include "general/general.h"
#include "horas/comandos.h"
#include "horas/horas.h"
#include "lanzar/lanzar.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "nucleo/proceso.h"
#include "nucleo/reloj.h"
#include "nucleo/tr.h"
#include "plataforma/aplicacion.h"
#include "plataforma/estado_ventanas.h"
#include "plataforma/gui.h"
#include "potato/banderas.h"
#include "potato/reinicio.h"
#include "potato_ui/lineas.h"
#include "sesiones/vigilante.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::potato {
namespace {

using namespace std::chrono_literals;

std::mutex m_entorno;
Entorno& entorno_guardado() {
  static Entorno e = entorno_real();
  return e;
}
Entorno entorno() {
  std::lock_guard l(m_entorno);
  return entorno_guardado();
}

// The running child, and the same child as the holder of its input pipe. Separate locks: a writer blocked
// on a full pipe never holds up a start or a monitor's poll. Only lanzar_potato holds both, `m_hijo` first.
std::mutex m_hijo;
std::shared_ptr<proceso::Hijo> hijo;
std::mutex m_entrada;
std::shared_ptr<proceso::Hijo> entrada;
std::atomic<std::uint32_t> generacion{0};
std::atomic<std::uint32_t> terminados{0};

// The child that is no longer the program's: out of its slot, then killed and reaped.
void terminar_hijo(const std::shared_ptr<proceso::Hijo>& h) {
  if (!h)
    return;
  h->matar();
  (void)h->esperar();
}

std::shared_ptr<proceso::Hijo> sacar_hijo() {
  std::lock_guard l(m_hijo);
  return std::exchange(hijo, nullptr);
}

void cerrar_entrada() {
  std::lock_guard l(m_entrada);
  if (entrada)
    entrada->cerrar_entrada();
  entrada.reset();
}

std::vector<tiendas::Juego> juegos_de_biblioteca() {
  auto* b = comandos::estado_registrado<tiendas::Biblioteca>();
  if (!b)
    return {};
  std::vector<tiendas::Juego> r;
  (void)b->con([&](auto& mapa) {
    r.reserve(mapa.size());
    for (const auto& [id, juego] : mapa)
      r.push_back(juego);
  });
  return r;
}

void primeros_mensajes() {
  const auto& b = banderas();
  if (b.bench_en_curso.load()) {
    AvanceNativo p;
    (void)avance_nativo().con([&](const AvanceNativo& x) { p = x; });
    if (!p.fase.empty())
      potato_enviar(json::Valor(potato_ui::Mensaje{
          .bench = potato_ui::AvanceBench{p.fase, static_cast<float>(p.porcentaje) / 100.0f}}));
    return;
  }
  // An empty library sends nothing: the snapshot thread sends the list once it has one.
  if (auto juegos = juegos_de_biblioteca(); !juegos.empty())
    potato_enviar_juegos(juegos);
  std::vector<std::string> en_marcha;
  (void)sesiones::juegos_en_marcha().con([&](const auto& v) { en_marcha = v; });
  if (!en_marcha.empty())
    potato_enviar_jugando(en_marcha);
}

void atender(const potato_ui::Peticion& p) {
  if (p.lanzar)
    entorno().lanzar_juego(*p.lanzar);
  if (p.bench_cancelar)
    medidas::cancelar_prueba = true;
  if (p.salir) {
    if (banderas().potato_temporal.load())
      salir_potato_temporal();
    else
      relanzar_en_modo(Modo::normal);
  }
}

// Body of the monitor thread of child number `numero`.
void vigilar_potato(std::shared_ptr<proceso::Hijo> h, std::uint32_t numero) {
  {
    potato_ui::LectorLineas lector([&h](char* destino, std::size_t maximo) { return h->leer_en(destino, maximo); },
                                   potato_ui::largo_maximo_linea);
    std::string linea;
    while (lector.siguiente(linea))
      atender(potato_ui::leer_peticion(linea));
  }
  // Its output has ended: wait a little for the child itself, unless a newer one has taken over.
  for (int i = 0; i < 50 && generacion.load() == numero; ++i) {
    {
      std::lock_guard l(m_hijo);
      if (!hijo)
        break;
      if (hijo->terminado()) {
        hijo.reset();
        break;
      }
    }
    reloj::dormir(100ms);
  }
  h.reset();
  if (generacion.load() == numero) {
    cerrar_entrada();
    const auto& b = banderas();
    if (b.potato_parando.load()) {
    } else if (b.bench_en_curso.load()) {
      medidas::cancelar_prueba = true;  // closing the bench window stops the lab run
    } else if (b.potato_temporal.load()) {
      salir_potato_temporal();
    } else if (!b.reinicio_en_curso.load()) {
      // Closing the plain native window ends the program, unless it lives on in the tray.
      const auto e = entorno();
      if (!e.bandeja())
        e.salir(0);
    }
  }
  terminados.fetch_add(1);
}

std::string argumento_de_modo(Modo modo) {
  switch (modo) {
    case Modo::potato:
      return "--potato";
    case Modo::potato_plus:
      return "--potato-plus";
    case Modo::normal:
      break;
  }
  return "--normal";
}

// The part of a restart that waits on files and on the child: never on the GUI thread.
void relanzar_fuera_de_gui(Modo modo) {
  const auto e = entorno();
  if (e.es_hilo_gui()) {
    e.lanzar_hilo("", [modo] { relanzar_fuera_de_gui(modo); });
    return;
  }
  std::map<std::string, std::uint64_t> inicios;
  (void)sesiones::sesiones_en_curso().con([&](const auto& m) {
    if (m)
      inicios = *m;
  });
  if (sesiones::hay_juego_en_marcha() && !inicios.empty())
    if (const auto ruta = e.ruta_reinicio()) {
      const auto ahora = std::max<std::int64_t>(0, reloj::unix_segundos());
      const Reinicio r{.inicios = std::move(inicios),
                       .volver_normal = modo != Modo::normal && banderas().volver_normal.load(),
                       .escrito = static_cast<std::uint64_t>(ahora)};
      (void)archivos::escribir_atomico(*ruta, json::compacto(json::Valor(r)));
    }
  e.reiniciar({argumento_de_modo(modo), "--reinicio", "--padre=" + std::to_string(::getpid())});
  terminar_hijo(sacar_hijo());
}

}  // namespace

Entorno entorno_real() {
  Entorno e;
  e.ejecutable = plataforma::ejecutable_propio;
  e.salir = plataforma::salir;
  e.reiniciar = [](std::vector<std::string> args) { plataforma::reiniciar(std::move(args)); };
  e.en_hilo_gui = [](std::function<void()> f) { plataforma::en_hilo_gui(std::move(f)); };
  e.es_hilo_gui = plataforma::es_hilo_gui;
  e.guardar_estado_ventanas = plataforma::guardar_estado_ventanas;
  e.volver_a_la_vista = [] {};
  e.lanzar_juego = [](const std::string& id) {
    if (auto* b = comandos::estado_registrado<tiendas::Biblioteca>())
      (void)lanzar::lanzar_juego(id, *b);
  };
  e.bandeja = [] { return general::general_leer().bandeja; };
  e.ruta_reinicio = [] { return archivos::ruta_datos("reinicio.json"); };
  e.lanzar_hilo = [](std::string nombre, std::function<void()> cuerpo) {
    return hilos::lanzar(std::move(nombre), std::move(cuerpo));
  };
  return e;
}

void fijar_entorno(Entorno e) {
  std::lock_guard l(m_entorno);
  entorno_guardado() = std::move(e);
}

void lanzar_potato() {
  std::shared_ptr<proceso::Hijo> nuevo;
  std::uint32_t numero = 0;
  const auto e = entorno();
  {
    std::lock_guard l(m_hijo);
    if (hijo && !hijo->terminado())
      return;  // the window that exists stays
    const auto programa = e.ejecutable();
    if (programa.empty())
      return;
    const auto& b = banderas();
    proceso::Orden orden;
    orden.argumentos = {programa, "--potato-ui", "--idioma=" + std::string(idioma::idioma_actual())};
    if (b.potato_plus_activo.load())
      orden.argumentos.emplace_back("--plus");
    if (b.bench_en_curso.load())
      orden.argumentos.emplace_back("--bench");
    if (b.potato_temporal.load())
      orden.argumentos.emplace_back("--temporal");
    auto h = proceso::Hijo::lanzar(orden);
    if (!h)
      return;
    nuevo = std::make_shared<proceso::Hijo>(std::move(*h));
    banderas().potato_parando = false;
    numero = generacion.fetch_add(1) + 1;
    {
      std::lock_guard le(m_entrada);
      if (entrada)
        entrada->cerrar_entrada();
      entrada = nuevo;
    }
    hijo = nuevo;
  }
  // Without its monitor the child's requests and end would go unheard: nothing sensible can follow.
  if (!e.lanzar_hilo("", [nuevo, numero]() mutable { vigilar_potato(std::move(nuevo), numero); }))
    std::abort();
  primeros_mensajes();
}

void potato_enviar(const json::Valor& valor) {
  const auto linea = json::compacto(valor) + "\n";
  std::lock_guard l(m_entrada);
  if (entrada)
    (void)entrada->escribir(linea);  // a child that has ended is not an error
}

AspectoTienda aspecto_tienda(std::string_view tienda) {
  struct Fila {
    std::string_view tienda, nombre, color;
  };
  static constexpr Fila filas[] = {
      {"steam", "Steam", "#66c0f4"},       {"epic", "Epic Games", "#e8ecf6"}, {"gog", "GOG", "#b06bff"},
      {"xbox", "Xbox", "#2ee6a0"},         {"ubisoft", "Ubisoft", "#3d7bff"}, {"ea", "EA", "#ff4d5e"},
      {"amazon", "Amazon", "#ff9000"},     {"battlenet", "Battle.net", "#1de9d0"},
      {"rockstar", "Rockstar", "#fcaf17"},
      // The other stores and launchers the library reads, with the names and colours the page gives them: a
      // header "ankama" beside "Steam" reads as a fault.
      {"riot", "Riot", "#ff5a5f"},         {"humble", "Humble", "#cc2929"},   {"itch", "itch.io", "#fa5c5c"},
      {"hoyoplay", "HoYoPlay", "#4fc3ff"}, {"wargaming", "Wargaming", "#e8542a"},
      {"ankama", "Ankama", "#9bd83a"},     {"gameforge", "Gameforge", "#ff7a1a"}, {"lutris", "Lutris", "#f5b041"},
      {"playstation", "PlayStation", "#3d8bff"}, {"nintendo", "Nintendo", "#ff3b4e"},
  };
  for (const auto& f : filas)
    if (f.tienda == tienda)
      return {std::string(f.nombre), std::string(f.color)};
  if (tienda == "sinlauncher")
    return {std::string(tr("Sin launcher")), "#ffd23f"};
  return {std::string(tienda), "#8a93b2"};
}

potato_ui::JuegoPotato juego_potato(const tiendas::Juego& j, std::optional<std::uint64_t> ultima_vez_horas) {
  const auto tienda = std::string(tiendas::nombre_tienda(j.tienda));
  auto aspecto = aspecto_tienda(tienda);
  std::optional<std::uint64_t> ultima = j.ultima_vez;
  if (ultima_vez_horas)
    ultima = ultima ? std::max(*ultima, *ultima_vez_horas) : *ultima_vez_horas;
  return {.id = j.id,
          .nombre = j.nombre,
          .tienda = tienda,
          .tienda_nombre = std::move(aspecto.nombre),
          .color = std::move(aspecto.color),
          .ultima_vez = ultima};
}

void potato_enviar_juegos(const std::vector<tiendas::Juego>& juegos) {
  std::unordered_map<std::string, std::uint64_t> ultimas;
  if (auto* h = comandos::estado_registrado<horas::Horas>())
    (void)h->con([&](const horas::DatosHoras& d) {
      for (const auto& [id, r] : d.juegos)
        ultimas.emplace(id, r.ultima_vez);
    });
  std::vector<potato_ui::JuegoPotato> lista;
  for (const auto& j : juegos) {
    if (!j.instalado)
      continue;
    const auto it = ultimas.find(j.id);
    lista.push_back(juego_potato(j, it == ultimas.end() ? std::nullopt : std::optional(it->second)));
  }
  potato_enviar(json::Valor(potato_ui::Mensaje{.juegos = std::move(lista)}));
}

void potato_enviar_jugando(const std::vector<std::string>& ids) {
  if (!banderas().potato_activo.load())
    return;
  potato_enviar(json::Valor(potato_ui::Mensaje{.jugando = ids}));
}

void relanzar_en_modo(Modo modo) {
  banderas().reinicio_en_curso = true;
  const auto e = entorno();
  // The windows' state is taken on the GUI thread; the rest follows there, and leaves it for the files.
  if (e.es_hilo_gui()) {
    e.guardar_estado_ventanas();
    relanzar_fuera_de_gui(modo);
  } else {
    e.en_hilo_gui([modo] {
      entorno().guardar_estado_ventanas();
      relanzar_fuera_de_gui(modo);
    });
  }
}

void salir_potato_temporal() {
  auto& b = banderas();
  if (!b.potato_temporal.exchange(false))
    return;
  b.potato_activo = false;
  if (b.oculta_por_temporal.exchange(false))
    b.interfaz_oculta = false;
  {
    auto h = sacar_hijo();
    b.potato_parando = true;
    terminar_hijo(h);
  }
  const auto e = entorno();
  e.en_hilo_gui(e.volver_a_la_vista);
}

void cerrar_ventana_nativa() {
  auto h = sacar_hijo();
  if (!h)
    return;
  // Before the kill: the monitor then takes the end for the program's own doing.
  banderas().potato_parando = true;
  terminar_hijo(h);
}

std::uint32_t generacion_actual() {
  return generacion.load();
}

std::uint32_t monitores_terminados() {
  return terminados.load();
}

bool hay_hijo() {
  std::lock_guard l(m_hijo);
  return hijo && !hijo->terminado();
}

void olvidar_para_pruebas() {
  banderas().potato_parando = true;
  terminar_hijo(sacar_hijo());
  cerrar_entrada();
  fijar_entorno(entorno_real());
}

}  // namespace zidivur::potato
