/*
 * Opens the full-screen window, drives the measured run one frame per loop turn and reports how it
 * ended. Each turn first drains the SDL events, which can store a new size or ask to stop, then
 * submits a frame and passes its submission index and slot to the read-back thread. That thread
 * collects the frame records, which cerrar_corrida takes over once the time is up. EstadoBench
 * carries the run from turn to turn on the main thread, and its terminado flag is checked before a
 * final line is written.
 */
#include "bench_gpu/ventana.h"

#include <SDL.h>
#include <SDL_vulkan.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "bench_gpu/gpu.h"

namespace zidivur::bench_gpu {
namespace {

constexpr auto intervalo_vista = std::chrono::milliseconds(33);

void cerrar_corrida(EstadoBench& e, const ArgumentosGpu& a, const Sumidero& lineas, bool& salir) {
  Renderizador& r = *e.r;
  std::vector<TiempoFotograma> registros;
  if (e.lectura) {
    // The order matters: the channel closes first, the join waits for the thread, and only then
    // are the records read, because the thread fills them in with its last assignment.
    e.lectura->canal->cerrar();
    if (e.lectura->hilo.joinable())
      e.lectura->hilo.join();
    registros = std::move(*e.lectura->registros);
    e.lectura.reset();
  }
  salir = true;
  const auto errores = leer_errores(r);
  if (!errores) {
    // The GPU did not finish its last frames within the limit.
    if (!e.terminado) {
      e.terminado = true;
      lineas(linea_colgada);
    }
    return;
  }
  const auto res = calcular_resultados(registros, r.con_marcas, r.periodo_ns, a.calentar, a.pasadas);
  if (!e.terminado) {
    e.terminado = true;
    lineas(linea_fin(res, *errores, r.gemas));
  }
}

}  // namespace

void evento_ventana_bench(EstadoBench& e, const EventoVentana& ev, const Sumidero& lineas, bool& salir) {
  switch (ev.tipo) {
    case EventoVentana::Tipo::redimensionada: {
      if (!e.r || ev.ancho == 0 || ev.alto == 0 || (ev.ancho == e.r->ancho_superficie && ev.alto == e.r->alto_superficie))
        return;
      e.r->ancho_superficie = ev.ancho;
      e.r->alto_superficie = ev.alto;
      // The preview thread shares this cell. A newer size overwrites one not yet taken, so only
      // the last of a quick series counts.
      std::lock_guard l(e.r->tam_m);
      e.r->tam_pendiente = std::pair{ev.ancho, ev.alto};
      return;
    }
    case EventoVentana::Tipo::tecla:
      if (!ev.escape || !ev.pulsada)
        return;
      [[fallthrough]];
    case EventoVentana::Tipo::cerrar:
      if (!e.terminado) {
        e.terminado = true;
        lineas(linea_cancelada);
      }
      salir = true;
      return;
    case EventoVentana::Tipo::otro:
      return;
  }
}

void medir_pasadas(EstadoBench& e, const ArgumentosGpu& a, const Sumidero& lineas, bool& salir) {
  if (e.terminado || !e.r)
    return;
  Renderizador& r = *e.r;
  const auto ahora = Reloj::now();
  // The clock starts with the first frame step, so the set-up does not eat into the warm-up.
  if (!e.inicio)
    e.inicio = ahora;
  if (!e.lectura) {
    EnlaceLectura l;
    l.canal = std::make_shared<CanalAvisos>();
    l.registros = std::make_shared<std::vector<TiempoFotograma>>();
    l.completados = std::make_shared<std::atomic<std::uint64_t>>(0);
    l.colgada = std::make_shared<std::atomic<bool>>(false);
    const auto rp = e.r;
    FuenteLectura fuente{
        .esperar = [rp](std::uint64_t envio, std::chrono::nanoseconds limite) { return esperar_envio(*rp, envio, limite); },
        .marcas = [rp](std::uint32_t hueco) { return leer_marcas(*rp, hueco); },
    };
    // The thread holds its own copies of the shared pointers, the renderer's included, so it can
    // outlive EstadoBench when it is detached at the end.
    l.hilo = std::thread([canal = l.canal, registros = l.registros, completados = l.completados, colgada = l.colgada,
                          fuente = std::move(fuente), inicio = *e.inicio, limite = r.limite_fotograma] {
      *registros = hilo_lectura_gpu(*canal, fuente, inicio, *completados, *colgada, limite);
    });
    e.lectura = std::move(l);
  }
  const double total = a.calentar + 12.0 * static_cast<double>(a.pasadas);
  const double transcurrido = ahora < *e.inicio ? 0.0 : std::chrono::duration<double>(ahora - *e.inicio).count();
  if (transcurrido >= total) {
    cerrar_corrida(e, a, lineas, salir);
    return;
  }
  // Scene time runs straight through the warm-up and then restarts with each pass: with 4 s of
  // warm-up, 17 s in gives (17 - 4) mod 12 = 1 s, so the passes cover the same 12 s of scene.
  const double t = transcurrido < a.calentar ? transcurrido : std::fmod(transcurrido - a.calentar, 12.0);
  const float p = static_cast<float>(transcurrido / total);
  bool ofrecer = !e.ultima_oferta || (ahora >= *e.ultima_oferta && ahora - *e.ultima_oferta >= intervalo_vista);
  if (ofrecer)
    e.ultima_oferta = ahora;
  std::uint64_t envio;
  const std::uint32_t hueco = e.hueco;
  {
    std::lock_guard g(r.cerrojo_gpu);
    // Slots go round 0, 1, 2, 3, so the fifth frame records into slot 0 again; the first must have
    // ended by then, as a command buffer still pending may not be re-recorded.
    e.hueco = (hueco + 1) % 4;
    envio = grabar_y_enviar(r, hueco, static_cast<float>(t));
    if (ofrecer)
      r.avance.ofrecer(p);
  }
  e.lectura->canal->enviar({.envio = envio, .con_marcas = r.con_marcas, .hueco = hueco});
  e.lectura->enviados += 1;
  // False ends the loop without cerrar_corrida, so the read-back thread is still joinable and
  // ejecutar_bench_gpu detaches it; destroying a joinable std::thread would terminate the process.
  if (!esperar_en_vuelo(e.lectura->enviados, *e.lectura->completados, *e.lectura->colgada, e.terminado, lineas)) {
    salir = true;
    return;
  }
  // Steps of at least 0.01 keep this to about a hundred lines a run; the defaults last 4 + 12 * 3
  // = 40 s, so one comes roughly every 0.4 s.
  if (p - e.ultimo_avance >= 0.01f) {
    e.ultimo_avance = p;
    lineas(linea_avance(p));
  }
}

void ejecutar_bench_gpu() {
  // A lab that dies takes this full-screen window with it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const Sumidero lineas = [](std::string_view l) { emitir_linea(l); };
  const char* cpu = std::getenv("ZIDIVUR_BENCH_PERMITIR_CPU");
  const bool permitir_cpu = cpu && std::strcmp(cpu, "1") == 0;
  const auto& argumentos = leer_argumentos_gpu();
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
  // Without this SDL would catch SIGINT and SIGTERM and turn them into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    lineas(linea_error(std::string("ventana: ") + SDL_GetError()));
    return;
  }
  EstadoBench e;
  bool salir = false;
  // Full screen on the current monitor at its own mode: the size given is the desktop's, for window
  // systems that map the window before they make it full screen.
  SDL_DisplayMode modo{};
  if (SDL_GetDesktopDisplayMode(0, &modo) != 0)
    modo.w = modo.h = 0;
  SDL_Window* v = SDL_CreateWindow("Corvalen BenchQor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   std::max(modo.w, 1), std::max(modo.h, 1),
                                   SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_VULKAN |
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!v) {
    e.terminado = true;
    lineas(linea_error(std::string("ventana: ") + SDL_GetError()));
    return;
  }
  SDL_ShowCursor(SDL_DISABLE);
  auto creada = crear_escena(v, argumentos, permitir_cpu);
  if (auto* error = std::get_if<std::string>(&creada)) {
    e.terminado = true;
    lineas(linea_error(*error));
    return;
  }
  auto& c = std::get<EscenaCreada>(creada);
  // Must come before the move below, which empties c.r.
  lineas(linea_info(c.adaptador, c.driver, c.tipo, nombre_presentacion(c.r->presentacion)));
  e.r = std::move(c.r);
  while (!salir) {
    SDL_Event s;
    while (SDL_PollEvent(&s)) {
      EventoVentana ev;
      if (s.type == SDL_QUIT || (s.type == SDL_WINDOWEVENT && s.window.event == SDL_WINDOWEVENT_CLOSE)) {
        ev.tipo = EventoVentana::Tipo::cerrar;
      } else if (s.type == SDL_WINDOWEVENT && s.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        int w = 0, h = 0;
        // The event's own size is in window units, which can differ from pixels on a scaled
        // display, so the drawable size is asked for instead.
        SDL_Vulkan_GetDrawableSize(v, &w, &h);
        ev = {.tipo = EventoVentana::Tipo::redimensionada, .ancho = static_cast<std::uint32_t>(std::max(w, 0)),
              .alto = static_cast<std::uint32_t>(std::max(h, 0))};
      } else if (s.type == SDL_KEYDOWN || s.type == SDL_KEYUP) {
        ev = {.tipo = EventoVentana::Tipo::tecla, .escape = s.key.keysym.sym == SDLK_ESCAPE,
              .pulsada = s.type == SDL_KEYDOWN};
      }
      evento_ventana_bench(e, ev, lineas, salir);
    }
    // This also runs after a close handled in the same turn, but terminado is set by then and it
    // returns without drawing.
    medir_pasadas(e, argumentos, lineas, salir);
  }
  if (!e.terminado)
    lineas(linea_cancelada);
  // A run that did not finish normally lets its read-back thread go: it may be waiting on a GPU that hung,
  // and the process ends at once anyway.
  if (e.lectura && e.lectura->hilo.joinable())
    e.lectura->hilo.detach();
}

}  // namespace zidivur::bench_gpu
