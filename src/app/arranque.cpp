#include "app/arranque.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "app/actualizacion.h"
#include "app/ajustes_remotos.h"
#include "app/autoarranque.h"
#include "app/bd_publica.h"
#include "comunidad/envios/fallos.h"
#include "app/entrada.h"
#include "app/estados.h"
#include "app/general.h"
#include "app/inicio.h"
#include "app/novedades.h"
#include "app/sincronizar.h"
#include "app/ventana_principal.h"
#include "app/ventanas_juego.h"
#include "catalogo/contribucion.h"
#include "chat/ajustes.h"
#include "chat/ventanas.h"
#include "catalogo/descubrir.h"
#include "discord/discord.h"
#include "graficos_editar/editor.h"
#include "hud/atajos.h"
#include "hud/hilo.h"
#include "disco/red.h"
#include "hw/refresco.h"
#include "lootqor/refresco.h"
#include "mirilla/hilo.h"
#include "nube/traer/traer.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "nucleo/memoria.h"
#include "nucleo/reloj.h"
#include "nucleo/tareas.h"
#include "nucleo/tr.h"
#include "personajes/deteccion.h"
#include "plataforma/gui.h"
#include "plataforma/puente.h"
#include "plataforma/ventana.h"
#include "potato/banderas.h"
#include "potato/lanzador.h"
#include "potato/reinicio.h"
#include "rozovaz/carpeta_rota.h"
#include "rozovaz/respaldo.h"
#include "rozovaz/restaurar.h"
#include "sensores/conector.h"
#include "sesiones/vigilante.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"
#include "tiendas/listado.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/observar.h"

namespace zidivur::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;


// The periodic copies read the watcher's list of running games.
void copias_periodicas() {
  rozovaz::FuentesPeriodicas fuentes;
  fuentes.jugando = []() -> std::optional<std::vector<std::string>> {
    auto r = sesiones::juegos_en_marcha().con([](const std::vector<std::string>& v) { return v; });
    if (!r)
      return std::nullopt;
    return std::move(*r);
  };
  rozovaz::hilo_copias_periodicas(fuentes);
}

// The discovery thread asks the watcher, which sits above it, whether a library game runs: the save-write
// watcher then belongs to that game.
void descubrir_juegos() {
  auto entorno = catalogo::entorno_descubrir();
  entorno.hay_juego_en_marcha = [] { return sesiones::hay_juego_en_marcha(); };
  catalogo::hilo_descubrir_juegos(std::move(entorno));
}

// The characters of the library's Ankama games, seen in their windows' titles; the roots are built from the
// library under its lock alone, and the page hears of sessions that ended.
void detectar_personajes() {
  auto entorno = personajes::entorno_deteccion();
  entorno.raices = [] {
    std::vector<horas::Raiz> raices;
    if (auto* b = estado_registrado<Biblioteca>())
      (void)b->con([&](const auto& juegos) {
        for (const auto& [id, juego] : juegos)
          if (auto r = personajes::raiz_de_juego(juego))
            raices.push_back(std::move(*r));
      });
    return raices;
  };
  entorno.procesos = [] { return catalogo::procesos_cacheados(30); };
  entorno.emitir = [](std::int64_t preguntas) { plataforma::emitir("personajes", json::Valor(preguntas)); };
  personajes::escanear_ventanas_juego(std::move(entorno));
}

// The overlays ask the watcher for the running games, the library for their folders (under its lock alone)
// and the GUI thread for the main window; the hotkeys come later.
hud::EntornoOverlay entorno_overlays() {
  hud::EntornoOverlay e;
  e.juegos = [] {
    auto r = sesiones::juegos_en_marcha().con([](const std::vector<std::string>& v) { return v; });
    return r ? std::move(*r) : std::vector<std::string>{};
  };
  e.carpetas = [](const std::vector<std::string>& ids) {
    std::vector<std::pair<std::string, std::string>> carpetas;
    if (auto* b = estado_registrado<Biblioteca>())
      (void)b->con([&](const auto& juegos) {
        for (const auto& id : ids)
          if (const auto it = juegos.find(id); it != juegos.end() && it->second.carpeta)
            carpetas.emplace_back(id, *it->second.carpeta);
      });
    return carpetas;
  };
  e.ventana_visible = []() -> std::optional<bool> {
    return plataforma::en_hilo_gui_y_esperar([]() -> std::optional<bool> {
      const auto v = plataforma::buscar_ventana("main");
      return v ? std::optional(v->visible()) : std::nullopt;
    });
  };
  e.monitor_ventana = []() -> std::optional<hud::MonitorVentana> {
    return plataforma::en_hilo_gui_y_esperar([]() -> std::optional<hud::MonitorVentana> {
      const auto v = plataforma::buscar_ventana("main");
      if (!v)
        return std::nullopt;
      const auto m = v->monitor();
      if (!m)
        return std::nullopt;
      return hud::MonitorVentana{m->geometria.x, m->geometria.y, m->escala};
    });
  };
  e.iniciar_atajos = hud::iniciar_atajos;
  return e;
}

void hilo_hud() {
  hud::hilo_hud(entorno_overlays());
}

void hilo_mirilla() {
  mirilla::hilo_mirilla(entorno_overlays());
}

// The Discord presence: the first running game's library name, woken by the session watcher.
void presencia_discord() {
  discord::hilo_discord({
      .activo = [] { return general_leer().discord; },
      .juego = []() -> std::optional<std::string> {
        std::string id;
        {
          auto g = sesiones::juegos_en_marcha().bloquear();
          if (!g || (*g)->empty())
            return std::nullopt;
          id = (*g)->front();
        }
        auto* b = comandos::estado_registrado<tiendas::Biblioteca>();
        if (!b)
          return std::nullopt;
        auto g = b->bloquear();
        if (!g)
          return std::nullopt;
        const auto it = (*g)->find(id);
        if (it == (*g)->end())
          return std::nullopt;
        return it->second.nombre;
      },
      .esperar = [] { (void)sesiones::esperar_presencia(15s); },
      .ahora = [] {
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
        return s < 0 ? std::int64_t{0} : std::int64_t{s};
      },
      .nonce = discord::nuevo_nonce,
  });
}

struct HiloDeArranque {
  const char* nombre;
  void (*cuerpo)();
};
// The named threads of the full start that follow the copies folder, in their order.
constexpr HiloDeArranque hilos_completos[] = {
    {"configuracion", configuracion_al_iniciar},  // settings and play history in the cloud drive
    {"revision", conexion_medida},  // the hardware inventory 300 s after start
    {"copias_periodicas", copias_periodicas},
    {"ruido_de_fondo", ubicaciones::observar_partidas},  // folders busy while no game runs
    {"mirilla", hilo_mirilla},
    {"hud", hilo_hud},
    {"bateria-bandeja", vigilar_bateria_bandeja},
    {"conector", sensores::vigilar_conector},  // empties the HUD's connector alarm
    {"descubrir", descubrir_juegos},
    {"personajes", detectar_personajes},
    {"catalogo", hilo_catalogo},
};

void cargar_horas(const fs::path& datos) {
  static Horas h;
  const auto archivo = datos / "horas.json";
  auto mapa = horas::cargar_horas(archivo);
  (void)h.con([&](horas::DatosHoras& d) {
    d.archivo = archivo;
    d.juegos = std::move(mapa);
  });
  registrar_estado(h);
}

using potato::Reinicio;

// The native window's list while no page asks for one: the saved library at once, then a fresh scan.
void instantanea_biblioteca() {
  auto* b = estado_registrado<Biblioteca>();
  if (!b)
    return;
  if (const auto guardados = tiendas::juegos_guardados(*b))
    potato::potato_enviar_juegos(*guardados);
  {
    const auto lista = tiendas::escanear_y_guardar();
    if (tiendas::reemplazar_biblioteca(*b, lista))
      potato::potato_enviar_juegos(lista);
  }
  // The scan's passing copies of the library (files read, JSON built and sent) were freed on this thread's
  // arena, which keeps them: no page's answer gives them back here, and the native modes are about staying
  // small.
  memoria::soltar_libre_pronto();
}

// The restart record, read once and deleted; used only when younger than 120 s.
void atender_reinicio(const fs::path& ruta, const EfectosArranque& efectos) {
  auto l = archivos::leer_texto_con_reintentos(ruta);
  if (l.estado == archivos::Estado::falta)
    return;
  if (l.estado != archivos::Estado::leido) {
    archivos::apartar_danado(ruta, l.motivo);
    return;
  }
  auto valor = json::parsear_estricto(l.texto);
  auto r = json::leer_registro<Reinicio>(l.texto);
  if (!valor || !valor->is_object() || !r) {
    archivos::apartar_danado(ruta, valor ? (valor->is_object() ? r.error() : "se esperaba un objeto") : valor.error());
    return;
  }
  // Read once: the record is used by this start only. Every key is required: a record that lacks one (an
  // older version's) is dropped unused rather than kept as damaged, since nothing would ever read it.
  std::error_code ec;
  fs::remove(ruta, ec);
  if (!valor->contains("inicios") || !valor->contains("volver_normal") || !valor->contains("escrito"))
    return;
  const auto ahora = static_cast<std::uint64_t>(std::max<std::int64_t>(0, reloj::unix_segundos()));
  const auto edad = r->escrito > ahora ? 0 : ahora - r->escrito;
  if (edad >= 120)
    return;
  (void)sesiones::inicios_sesion().con([&](auto& m) {
    for (const auto& [id, inicio] : r->inicios)
      m[id] = inicio;
  });
  auto& b = potato::banderas();
  if (r->volver_normal && b.potato_activo.load() && !b.potato_plus_activo.load()) {
    b.potato_temporal = true;
    b.oculta_por_temporal = true;
    banderas().mostrar_al_volver = true;
    efectos.lanzar_hilo("", [] { volver_tras_espera(15s); });
  }
}

// The copy settings reach the noise filter and the archive writer before any thread copies or learns; the
// copies folder is made on a thread of its own, since it may lie on a slow or absent drive.
template <class Lanzar>
void preparar_carpeta_copias(Lanzar& lanzar) {
  const auto copias = ubicaciones::leer_ajustes_copias();
  ubicaciones::aplicar_ajustes_copias(copias.exclusiones, copias.compresion);
  lanzar("", [carpeta = copias.carpeta] {
    std::error_code ec;
    fs::create_directories(fs::path(carpeta), ec);
    // What a restore, a slot switch or a cloud download ended by a kill left on disk goes before anyone sees
    // it: each waits for the operations that might still be writing such files.
    rozovaz::quitar_restos_de_restauraciones();
    nube::quitar_bajadas_cortadas();
  });
  // Copies made while the folder setting was empty or relative went somewhere relative: brought back on a
  // thread, since the move may take long and waits for any running copy.
  if (auto rota = ubicaciones::tomar_carpeta_rota()) {
    std::cerr << "[saveqor] carpeta de copias rota (" << *rota << "): pasa a " << copias.carpeta << '\n';
    lanzar("rozovaz-carpeta", [rota = *rota, carpeta = copias.carpeta] {
      rozovaz::reparar_carpeta_copias(rota, carpeta);
    });
  }
}

void reparar_autoarranque_appimage() {
  if (!std::getenv("APPIMAGE"))
    return;
  auto activo = autoarranque::activo();
  if (!activo || !*activo)
    return;
  if (auto r = autoarranque::activar(); !r) {
    std::cerr << "[bandeja] inicio con el sistema: " << r.error() << '\n';
    return;
  }
  autoarranque::autoarranque_escribir();
}

}  // namespace

std::optional<std::filesystem::path> ruta_reinicio() {
  return archivos::ruta_datos("reinicio.json");
}

ModoInicio elegir_modo_inicio(const std::vector<std::string>& args, bool potato_al_iniciar, bool potato_plus) {
  if (tiene_argumento(args, "--potato-plus") ||
      (!tiene_argumento(args, "--normal") && !tiene_argumento(args, "--potato") && potato_al_iniciar && potato_plus))
    return ModoInicio::ligera_plus;
  if (tiene_argumento(args, "--potato"))
    return ModoInicio::ligera;
  if (potato_al_iniciar && !tiene_argumento(args, "--normal"))
    return ModoInicio::ligera;
  return ModoInicio::normal;
}

bool arranque_sin_ventana_web(const std::vector<std::string>& args, bool potato_al_iniciar, bool potato_plus) {
  const auto modo = elegir_modo_inicio(args, potato_al_iniciar, potato_plus);
  if (modo == ModoInicio::normal)
    return false;
  // The plus mode never goes back (atender_reinicio); a record that cannot be read sends nobody back.
  if (modo == ModoInicio::ligera_plus || !tiene_argumento(args, "--reinicio"))
    return true;
  const auto ruta = ruta_reinicio();
  if (!ruta)
    return true;
  const auto l = archivos::leer_texto_con_reintentos(*ruta);
  if (l.estado != archivos::Estado::leido)
    return true;
  const auto r = json::leer_registro<Reinicio>(l.texto);
  return !r || !r->volver_normal;
}

Resultado<void> preparar_app(const std::vector<std::string>& args, const EfectosArranque& efectos) {
  auto lanzar = [&efectos](const std::string& nombre, std::function<void()> cuerpo) {
    return efectos.lanzar_hilo(nombre, std::move(cuerpo));
  };
  // Learning save folders stands still in the lightweight window and during a lab test.
  ubicaciones::fijar_entorno_observacion(
      {[] { return ventana_ligera_activa(); }, [] { return sesiones::hay_juego_en_marcha(); }});
  // What the contribution code reads of the shell: running games, lab runs, remote settings.
  instalar_vecinos_contribucion();
  // Failure reports: exceptions that end a thread are queued, and "fallos" uploads them once.
  if (const auto datos = archivos::carpeta_datos()) {
    comunidad::instalar_gancho_fallos(*datos, ZIDIVUR_VERSION);
    lanzar("fallos", [] {
      reloj::dormir(60s);
      comunidad::registrar_fallo();
    });
  }
  // Remote settings.
  if (const auto datos = archivos::carpeta_datos()) {
    const auto archivo = *datos / "ajustes_remotos.json";
    cargar_ajustes_remotos(archivo);
    lanzar("ajustes_remotos", [archivo] { ajustes_remotos_bucle(archivo); });
  }
  // Free-game offers.
  lanzar("lootqor", temporizador_ofertas);
  // Play time.
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    return fallo(std::string(tr("No se encuentra la carpeta de datos de ZidiVur")));
  cargar_horas(*datos);
  // Language: the desktop's, unless the user chose one.
  const auto general = general_leer();
  idioma::elegir_idioma_inicial(general.idioma, idioma::entorno_del_proceso());
  // Start mode.
  const auto modo = elegir_modo_inicio(args, general.potato_al_iniciar, general.potato_plus);
  const bool plus = modo == ModoInicio::ligera_plus;
  auto& b = potato::banderas();
  if (modo != ModoInicio::normal) {
    b.potato_activo = true;
    b.potato_plus_activo = plus;
    b.interfaz_oculta = true;
  } else {
    // Main window.
    if (!efectos.crear_ventana())
      return fallo(std::string(tr("No se pudo crear la ventana principal.")));
    efectos.colocar_ventana();
  }
  // Restart record.
  if (tiene_argumento(args, "--reinicio"))
    if (const auto ruta = ruta_reinicio())
      atender_reinicio(*ruta, efectos);
  // The public database thread: keeps the file current and its rules loaded (not in plus mode).
  if (!plus)
    lanzar("bd_publica", hilo_bd_publica);
  // Start-at-login repair of an AppImage, and what an interrupted update download left beside it.
  reparar_autoarranque_appimage();
  limpiar_restos_actualizacion();
  // Tray.
  if (!efectos.crear_bandeja())
    return fallo(std::string(tr("No se pudo crear el icono de la bandeja.")));
  if (!plus) {
    // The update task.
    if (efectos.lanzar_actualizacion)
      efectos.lanzar_actualizacion();
    // The Discord presence, first of the threads that only the full start has.
    lanzar("discord", presencia_discord);
    preparar_carpeta_copias(lanzar);
    lanzar("graficos_restos", [] { graficos_editar::quitar_temporales_graficos(); });  // a killed save's temporaries
    // The background threads.
    for (const auto& h : hilos_completos)
      lanzar(h.nombre, h.cuerpo);
  }
  // Shown unless "--minimizado", or when the start follows an update.
  const bool tras_actualizar = quitar_marca_actualizando();
  if (!tiene_argumento(args, "--minimizado") || tras_actualizar)
    efectos.mostrar_ventana();
  // The main window's close rule and geometry repair.
  efectos.enganchar_ventana();
  // The native modes have no page to ask for the library: it is loaded for the window. The normal mode opens
  // the chats when their settings ask to open at start (their file is read off the GUI thread, so the unnamed
  // thread always starts and reads it first); the native window has no place for them.
  if (modo != ModoInicio::normal)
    lanzar("", instantanea_biblioteca);
  else
    lanzar("", [] {
      if (chat::leer_ajustes_chat().abrir_al_iniciar)
        (void)chat::crear_ventana_chat("", true);
    });
  if (plus)
    return {};
  // Session watcher.
  if (!lanzar("vigilante", sesiones::vigilar_sesion))
    return fallo(std::string(tr("No se pudo iniciar la vigilancia de las partidas.")));
  return {};
}

EfectosArranque efectos_reales() {
  EfectosArranque e;
  e.lanzar_hilo = [](const std::string& nombre, std::function<void()> cuerpo) {
    return hilos::lanzar(nombre, std::move(cuerpo));
  };
  e.crear_ventana = [] { return crear_ventana_principal() != nullptr; };
  e.colocar_ventana = colocar_primera_vez;
  e.crear_bandeja = [] { return crear_bandeja(); };
  e.mostrar_ventana = mostrar_ventana_principal;
  e.enganchar_ventana = enganchar_ventana_principal;
  e.lanzar_actualizacion = [] { tareas::lanzar_tarea(actualizar_en_segundo_plano(), [](std::exception_ptr) {}); };
  return e;
}

void temporizador_ofertas() {
  reloj::dormir(60s);
  while (true) {
    if (!potato::banderas().potato_plus_activo.load())
      lootqor::actualizar_ofertas();
    reloj::dormir(14400s);
  }
}

void conexion_medida() {
  reloj::dormir(300s);
  hw::refrescar_hw();
  // Then, once a month and not on a metered connection, the speed test.
  discos::revisar_red_mensual();
}

void hilo_catalogo() {
  reloj::dormir(180s);
  hilos::lanzar("", [] { enviar_catalogo_inicial(false); });
}

void enviar_catalogo_inicial(bool al_cerrar_juego) {
  std::vector<json::Valor> juegos;
  if (auto* b = estado_registrado<Biblioteca>())
    if (auto copia = tiendas::copiar_juegos_json(*b))
      juegos = std::move(*copia);
  if (juegos.empty())
    return;
  if (auto n = catalogo::contribuir_catalogo(juegos, al_cerrar_juego); n && *n > 0)
    std::cerr << "[catalogo] enviados " << *n << " juegos\n";
}

void volver_tras_espera(std::chrono::seconds espera) {
  reloj::dormir(espera);
  if (!sesiones::hay_juego_en_marcha() && !potato::banderas().bench_en_curso.load())
    potato::salir_potato_temporal();
}

}  // namespace zidivur::app
