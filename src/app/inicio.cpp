#include "app/inicio.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "app/actualizacion.h"
#include "app/arranque.h"
#include "app/bd_publica.h"
#include "app/novedades.h"
#include "app/comandos_prueba.h"
#include "app/comandos_shell.h"
#include "app/entrada.h"
#include "app/esquemas.h"
#include "app/estados.h"
#include "app/general.h"
#include "app/prueba_lab.h"
#include "app/ventana_principal.h"
#include "app/ventanas_juego.h"
#include "bench/comandos.h"
#include "bench/comunidad_bench/comunidad_bench.h"
#include "bench/prueba/control.h"
#include "bench/estado.h"
#include "chat/comandos.h"
#include "chat/ventanas.h"
#include "catalogo/comandos_descubiertos.h"
#include "comandos/comandos.h"
#include "contexto/contexto.h"
#include "contribuir/comandos.h"
#include "contribuir/comandos_metricas.h"
#include "herramientas/herramientas.h"
#include "comunidad/envios/comandos.h"
#include "comunidad/fps/estimados.h"
#include "comunidad/envios/fallos.h"
#include "hud/comandos.h"
#include "hw/comandos.h"
#include "iconos/comandos/comandos.h"
#include "lanzar/comandos.h"
#include "mirilla/comandos.h"
#include "replay/comandos.h"
#include "replay/ajustes/estado.h"
#include "nube/acceso/comandos.h"
#include "nube/sincronizacion/sincronizacion.h"
#include "personajes/comandos.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "nucleo/protegido.h"
#include "nucleo/reloj.h"
#include "nucleo/tr.h"
#include "plataforma/abridor.h"
#include "plataforma/aplicacion.h"
#include "plataforma/bandeja.h"
#include "plataforma/esquemas.h"
#include "plataforma/estado_ventanas.h"
#include "plataforma/gui.h"
#include "plataforma/puente.h"
#include "portadas/busqueda.h"
#include "portadas/comandos.h"
#include "catalogo/comandos.h"
#include "disco/comandos.h"
#include "disco/medida/medir.h"
#include "graficos_busqueda/comandos.h"
#include "graficos_editar/comandos.h"
#include "potato/banderas.h"
#include "potato/comandos.h"
#include "potato/lanzador.h"
#include "aimqor/resultados.h"
#include "lootqor/comandos.h"
#include "lootqor/refresco.h"
#include "requisitos/comandos/comandos.h"
#include "requisitos/tiendas.h"
#include "rozovaz/comandos.h"
#include "rozovaz/respaldo.h"
#include "rozovaz/restaurar.h"
#include "sensores/comandos.h"
#include "sensores/comandos_baterias.h"
#include "sesiones/cierre_anomalo.h"
#include "sesiones/vigilante.h"
#include "sesiones/vigilante_sesion.h"
#include "tiendas/biblioteca.h"
#include "tiendas/juego.h"
#include "ubicaciones/carpeta_elegida.h"
#include "ubicaciones/comandos.h"
#include "fps/comandos.h"
#include "fps/servicio.h"
#include "contribuir/ciclo.h"

namespace zidivur::app {
namespace {

const contexto::Contexto* contexto_app = nullptr;
std::shared_ptr<plataforma::Bandeja> bandeja;

// Answers held back for good: the process is restarting and the page goes with it. Never freed, so no
// answer is sent on the way out either.
void retener_sin_respuesta(plataforma::Respuesta r) {
  static auto* retenidas = new Protegido<std::vector<plataforma::Respuesta>>;
  (void)retenidas->con([&](auto& v) { v.push_back(std::move(r)); });
}

}  // namespace

void registrar_pagina(const contexto::Contexto* c) {
  contexto_app = c;
  plataforma::registrar_esquema(
      "zidivur",
      [](const plataforma::SolicitudEsquema& s, plataforma::Respondedor r) {
        if (!contexto_app) {  // built right after the schemes; no page is asked for before that
          r.responder({.estado = 503});
          return;
        }
        auto p = contexto::servir(*contexto_app, s.ruta);
        r.responder({.estado = p.cuerpo.data() ? 200 : 404,
                     .tipo = std::move(p.tipo),
                     .cabeceras = std::move(p.cabeceras),
                     .cuerpo = {},
                     .estatico = p.cuerpo});
      },
      true);
}

void conectar_puente() {
  if (!contexto_app)
    return;
  plataforma::fijar_permisos([] {
    std::vector<plataforma::Permiso> r;
    for (const auto& p : contexto_app->permisos)
      r.push_back({p.ventanas, p.operaciones});
    return r;
  }());
  plataforma::fijar_datos_app({std::string(contexto_app->identidad.nombre),
                               std::string(contexto_app->identidad.version),
                               std::string(contexto_app->identidad.identificador)});
  plataforma::fijar_manejador_llamadas([](plataforma::Llamada& l) {
    lanzar_si_es_prueba_de_senal(l.nombre);
    return comandos::atender_invocacion(l.nombre, std::move(l.args), comandos::Llamante{l.ventana},
                                        [respuesta = l.respuesta](Resultado<json::Valor> r) {
                                          // The restart command never settles its promise, and nothing
                                          // answered after it would reach a page that outlives it.
                                          if (plataforma::reiniciando()) {
                                            retener_sin_respuesta(respuesta);
                                            return;
                                          }
                                          if (r)
                                            respuesta.valor(*r);
                                          else
                                            respuesta.error(r.error());
                                        });
  });
#ifdef ZIDIVUR_PAGINA_DESARROLLO
  plataforma::fijar_origen_propio("http://localhost:1420");
#endif
}

bool crear_bandeja() {
  bandeja = plataforma::crear_bandeja("zidivur", "Corvalen ZidiVur", contexto_app ? contexto_app->icono_grande : "",
                                      al_menu_bandeja, al_icono_bandeja);
  if (!bandeja)
    return false;
  bandeja->fijar_menu(menu_bandeja());
  return true;
}

bool al_evento_app(plataforma::EventoApp e) {
  switch (e) {
    case plataforma::EventoApp::salida_pedida:
      // The lightweight window or a lab test stands in for the main window: no window is no reason to end.
      return potato::banderas().potato_temporal.load() || potato::banderas().bench_en_curso.load();
    case plataforma::EventoApp::saliendo:
      fps::registrar_sesion_fps();
      replay::detener_replay();
      // Every way out (tray, power command, restart, SIGTERM) keeps the windows' places. The loop has
      // ended: waiting for the write is allowed now.
      plataforma::guardar_estado_ventanas();
      plataforma::terminar_guardado_ventanas();
      return false;
  }
  return false;
}

bool quitar_marca_actualizando() {
  const auto ruta = archivos::ruta_datos("actualizando");
  std::error_code ec;
  return ruta && std::filesystem::remove(*ruta, ec);
}

void registrar_comandos_shell() {
  registrar_comandos_de_la_shell();
  lanzar::registrar_comandos();
  registrar_comandos_bd_publica();
  registrar_comandos_novedades();
  registrar_comandos_actualizacion();
  tiendas::registrar_comandos();
  horas::registrar_comandos();
  chat::registrar_comandos();
  chat::fijar_url_pagina(url_pagina());
  personajes::registrar_comandos();
  portadas::registrar_comandos();
  catalogo::registrar_comandos();
  graficos::registrar_comandos();
  graficos_editar::registrar_comandos();
  ubicaciones::registrar_comandos();
  catalogo::registrar_comandos_descubiertos();
  rozovaz::registrar_comandos();
  nube::registrar_comandos();
  contribuir::registrar_comandos_metricas();
  sensores::registrar_comandos_baterias();
  sensores::registrar_comandos();
  hw::registrar_comandos();
  hud::registrar_comandos();
  mirilla::registrar_comandos();
  replay::registrar_comandos();
  bench::registrar_comandos();
  bench::registrar_comandos_prueba();
  bench::registrar_comandos_comunidad();
  fps::registrar_comandos();
  requisitos::registrar_comandos();
  lootqor::registrar_comandos();
  aimqor::registrar_comandos();
  lootqor::fijar_ventana_nativa([] { return ventana_ligera_activa(); });
  herramientas::registrar_comandos();
  // A prefix is not deleted, and a folder is not measured, while a game or a lab test runs.
  herramientas::fijar_entorno_herramientas({.juego_en_marcha = [] { return sesiones::hay_juego_en_marcha(); },
                                            .prueba_lab_en_curso = [] { return bench::prueba_en_curso.load(); },
                                            .abrir_carpeta = {},
                                            .avisar_descarga = {}});
  discos::registrar_comandos();
  // DiskQor's walk waits while a game or a lab run goes on: the disk is theirs then.
  discos::fijar_entorno_disco({.juego_en_curso = [] { return sesiones::hay_juego_en_marcha(); },
                               .prueba_lab_en_curso = [] { return bench::prueba_en_curso.load(); },
                               .emitir = plataforma::emitir});
  // The counter starts no session in the lightweight window's reduced mode, and switching it on measures at
  // once the games the watcher sees.
  fps::fijar_entorno_fps({.plus = [] { return potato::banderas().potato_plus_activo.load(); },
                          .juegos_en_marcha =
                              [] {
                                auto r = sesiones::juegos_en_marcha().con([](const std::vector<std::string>& v) { return v; });
                                return r ? std::move(*r) : std::vector<std::string>{};
                              }});
  // The requirements prefetch stops in the reduced window, finds other stores' games on Steam through the
  // covers' title search and tells the page when the cache changed.
  requisitos::fijar_entorno_precarga(
      {.plus = [] { return potato::banderas().potato_plus_activo.load(); },
       .appid_steam = [](std::string_view nombre) -> std::optional<std::uint64_t> {
         const auto datos = archivos::carpeta_datos();
         if (!datos)
           return std::nullopt;
         auto cache = portadas::leer_cache_portadas(*datos);
         return portadas::buscar_appid_steam(cache, nombre);
       },
       .normalizar_titulo = [](std::string_view t) { return portadas::normalizar_titulo(t); },
       .avisar = [] { plataforma::emitir("requisitos", json::Valor(nullptr)); }});
  // A folder the user adds to a game is news for the community at once, not at the next cycle.
  ubicaciones::fijar_aviso_carpeta_anadida([](const tiendas::Juego& juego) {
    contribuir::bucle_contribuir({tiendas::a_json(juego)}, true);
  });
  iconos::registrar_comandos();
  potato::registrar_comandos();
  contribuir::registrar_comandos();
  comunidad::registrar_comandos();
  comunidad::registrar_comandos_estimacion();
  // Switching contributions on from Options sends at once, over the library as it is at that moment.
  contribuir::fijar_entorno_comandos(
      {.enviar_en_segundo_plano =
           [] {
             auto* biblioteca = comandos::estado_registrado<Biblioteca>();
             if (!biblioteca)
               return;
             auto juegos = tiendas::copiar_juegos_json(*biblioteca);
             if (!juegos) {
               std::cerr << "[contribuir] " << juegos.error() << '\n';
               return;
             }
             contribuir::bucle_contribuir(std::move(*juegos), false);
           },
       .subir_fallos = [] { hilos::lanzar("fallos", [] { comunidad::registrar_fallo(); }); },
       .abrir_archivo = [](const std::filesystem::path& ruta) {
         return plataforma::en_hilo_gui_y_esperar([&] { return plataforma::abrir_archivo(ruta); });
       }});
  if (const char* v = std::getenv("ZIDIVUR_COMANDOS_PRUEBA"); v && std::string_view(v) == "1")
    registrar_comandos_de_prueba();
}

int iniciar_aplicacion(const std::vector<std::string>& argumentos) {
  // Before GTK and WebKit: WebKit would create the data folder itself, readable by everyone.
  archivos::preparar_carpeta_datos();
  const bool reinicio = tiene_argumento(argumentos, "--reinicio");
  if (reinicio)
    reloj::dormir(std::chrono::milliseconds(1500));
  plataforma::esperar_al_anterior();

  // The native window's modes show no web window: GDK's GL probe would map the GL driver (with a software
  // one, tens of MiB) for nothing. The web window keeps GDK's GL wherever it may show in this process.
  const auto general = general_leer();
  if (!plataforma::iniciar_gtk(!arranque_sin_ventana_web(argumentos, general.potato_al_iniciar, general.potato_plus))) {
    std::cerr << "no se pudo arrancar Corvalen ZidiVur: no hay pantalla\n";
    return 101;
  }
  // The webviews keep their data (the page's local storage) inside the application's own folders.
  if (const auto datos = archivos::carpeta_datos()) {
    const auto cache = std::getenv("XDG_CACHE_HOME") && *std::getenv("XDG_CACHE_HOME") == '/'
                           ? std::filesystem::path(std::getenv("XDG_CACHE_HOME"))
                           : archivos::carpeta_personal().value_or("/tmp") / ".cache";
    plataforma::fijar_carpetas_web((*datos / "webkit").string(), (cache / archivos::identificador / "webkit").string());
  }
  registrar_esquemas();
  registrar_pagina(nullptr);
  if (const auto escritorio = idioma::idioma_del_escritorio(idioma::entorno_del_proceso()); !escritorio.empty())
    plataforma::fijar_idiomas_preferidos({escritorio});

  static Biblioteca biblioteca;
  static TeamSpeak teamspeak;
  registrar_estado(biblioteca);
  registrar_estado(teamspeak);
  registrar_comandos_shell();
  // The copies' hand-offs reach the drive; an upload a closed program left unfinished goes now.
  nube::instalar_sincronizacion();
  nube::reanudar_subidas_nube();
  // The main window steps aside while games run and comes back after them, as the general settings ask.
  sesiones::fijar_efectos_partida(
      {.al_empezar_a_jugar = [v = efectos_ventanas_reales()](
                                 const std::vector<std::string>& en_marcha) { al_empezar_a_jugar(en_marcha, v); },
       .al_dejar_de_jugar =
           [v = efectos_ventanas_reales()] {
             if (potato::banderas().potato_temporal.load())
               al_dejar_de_jugar(v);
           },
       .prueba_en_curso = [] { return bench::prueba_en_curso.load(); },
       .anunciar_jugando = potato::potato_enviar_jugando});
  // The native window's way back to the webview is the main window's.
  auto potato_entorno = potato::entorno_real();
  potato_entorno.volver_a_la_vista = volver_a_ventana_principal;
  potato::fijar_entorno(std::move(potato_entorno));
  instalar_prueba_lab();
  // A restore or a slot switch refuses while the game, or another over a shared folder, is running.
  rozovaz::fijar_juegos_en_marcha({.esta_jugando = [](std::string_view id) { return sesiones::esta_jugando(id); },
                                   .alguno = [] { return sesiones::hay_juego_en_marcha(); }});

  static Resultado<contexto::Contexto> contexto_construido = fallo("sin construir");
  const bool hilo = hilos::ejecutar_y_esperar(
      "contexto", [] { contexto_construido = contexto::construir(); }, 8 * 1024 * 1024);
  if (!hilo) {
    std::cerr << "unable to create thread with 8MiB stack\n";
    return 101;
  }
  if (!contexto_construido) {
    std::cerr << "no se pudo construir el contexto de la aplicación: " << contexto_construido.error() << '\n';
    return 101;
  }
  contexto_app = &*contexto_construido;
  conectar_puente();

  if (const char* a = std::getenv("ZIDIVUR_AUTOMATIZACION"); a && std::string_view(a) == "1")
    plataforma::permitir_automatizacion(std::string(contexto_app->identidad.nombre),
                                        std::string(contexto_app->identidad.version), []() -> void* {
                                          auto v = plataforma::buscar_ventana(etiqueta_principal);
                                          return v ? v->webview() : nullptr;
                                        });

  plataforma::OpcionesAplicacion o;
  o.id = std::string(contexto_app->identidad.identificador);
  o.reemplazar = reinicio;
  o.al_iniciar = [argumentos] {
    if (!contexto_app->icono_png.empty())
      plataforma::fijar_icono_por_defecto(contexto_app->icono_png);
    Resultado<void> r = fallo("");
    try {
      r = preparar_app(argumentos, efectos_reales());
    } catch (const std::exception& e) {
      r = fallo(e.what());
    }
    if (!r) {
      std::cerr << "no se pudo arrancar Corvalen ZidiVur: " << r.error() << '\n';
      plataforma::salir(101);
    }
  };
  o.al_activar_de_nuevo = [] { mostrar_ventana_principal(); };
  o.al_evento = al_evento_app;
  return plataforma::ejecutar_aplicacion(std::move(o));
}

}  // namespace zidivur::app
