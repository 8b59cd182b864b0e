#include "bench/prueba/control.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "bench/archivo.h"
#include "medidas/correr.h"
#include "bench/estado.h"
#include "bench/lab/prueba.h"
#include "medidas/lib.h"
#include "comandos/comandos.h"
#include "contribuir/ajustes.h"
#include "hw/refresco.h"
#include "nucleo/hilos.h"
#include "nucleo/tr.h"
#include "plataforma/puente.h"
#include "potato/banderas.h"
#include "potato/lanzador.h"
#include "potato_ui/protocolo.h"
#include "sesiones/vigilante.h"
#include "contribuir/ciclo.h"

namespace zidivur::bench {
namespace {

std::mutex m_entorno;
EntornoControl& entorno_guardado() {
  static EntornoControl e = entorno_control_real();
  return e;
}
EntornoControl entorno() {
  std::lock_guard l(m_entorno);
  return entorno_guardado();
}

// Step 5: the main window goes so that nothing it draws or runs disturbs the measurement; the native
// window shows the progress instead. Returns the pause flag's value before the run.
bool apartar_ventana(const EntornoControl& e) {
  auto& b = potato::banderas();
  b.bench_en_curso = true;
  b.potato_activo = true;
  (void)potato::avance_nativo().con([](potato::AvanceNativo& a) { a = {}; });
  e.vaciar_vista();
  const bool pausa = b.interfaz_oculta.exchange(true);
  e.apartar_main();
  e.lanzar_potato();
  return pausa;
}

// Step 8: the native window ends and the main window comes back, with the view the page opens.
void devolver_ventana(const EntornoControl& e, bool pausa, const std::optional<std::string>& error) {
  auto& b = potato::banderas();
  b.potato_activo = false;
  b.interfaz_oculta = pausa;
  e.fijar_vista(error);
  e.cerrar_potato();
  e.reabrir_main();
}

void tal_vez_contribuir(const EntornoControl& e, const Lab& run) {
  if (!run.valida || !run.puntos.total)
    return;
  if (!contribuir::activado() || !contribuir::metricas_leer().bench)
    return;
  e.contribuir();
}

}  // namespace

EntornoControl entorno_control_real() {
  EntornoControl e;
  e.refrescar_hw = hw::refrescar_hw;
  e.hw_guardado = hw::hw_guardado;
  e.hay_juego = sesiones::hay_juego_en_marcha;
  e.existe_main = [] { return false; };
  e.apartar_main = [] {};
  e.lanzar_potato = potato::lanzar_potato;
  e.potato_enviar = potato::potato_enviar;
  e.cerrar_potato = potato::cerrar_ventana_nativa;
  e.reabrir_main = [] {};
  e.vaciar_vista = [] {};
  e.fijar_vista = [](std::optional<std::string>) {};
  e.emitir = plataforma::emitir;
  e.version = [] { return std::string(); };
  // On a thread of its own: the run's answer does not wait for the network.
  e.contribuir = [] { contribuir::bucle_contribuir({}, true); };
  e.pasar = [](const hw::Hw& hw, const Opciones& o) {
    auto m = mundo_real();
    m.hay_juego = sesiones::hay_juego_en_marcha;
    m.progreso = emitir_progreso_bench;
    return pasar_prueba_lab(hw, o, m);
  };
  return e;
}

void fijar_entorno_control(EntornoControl e) {
  std::lock_guard l(m_entorno);
  entorno_guardado() = std::move(e);
}

Resultado<Lab> tarea_prueba_lab(const Opciones& opciones) {
  const auto e = entorno();
  // Before the one-run check: a refused second call refreshes the inventory too.
  e.refrescar_hw();
  const hw::Hw hw = e.hw_guardado().value_or(hw::Hw{});
  if (prueba_en_curso.exchange(true))
    return fallo(std::string(tr("Ya se está pasando una prueba")));
  medidas::cancelar_prueba = false;

  auto& b = potato::banderas();
  const bool apartar = !e.hay_juego() && !b.potato_activo.load() && e.existe_main();
  bool pausa = false;
  if (apartar)
    pausa = apartar_ventana(e);

  // A run that throws still gives the window and the flags back: left set, no run could start again and the
  // main window would never return.
  Resultado<Lab> r = fallo(std::string());
  try {
    r = e.pasar(hw, opciones);
  } catch (...) {
    r = fallo(medidas::motivo_de_fallo(std::current_exception()));
  }
  prueba_en_curso = false;

  // Stored before the window comes back: the page that loads then finds the run at the front, and a
  // history that could not be written is a failure the page is told of, not a success with no run.
  if (r) {
    r->zidivur = e.version();
    if (auto g = guardar_lab_nuevo(*r); !g)
      r = std::unexpected(g.error());
  }
  if (b.bench_en_curso.exchange(false))
    devolver_ventana(e, pausa, r ? std::nullopt : std::optional<std::string>(r.error()));
  if (!r)
    return r;
  tal_vez_contribuir(e, *r);
  return r;
}

std::uint32_t porcentaje_nativo(float avance) {
  if (std::isnan(avance))
    return 0;
  return 2 * static_cast<std::uint32_t>(std::round(std::clamp(avance, 0.0f, 1.0f) * 50.0f));
}

void emitir_progreso_bench(std::string_view fase, float avance) {
  const auto e = entorno();
  json::Valor datos = json::Valor::object();
  datos["fase"] = fase;
  datos["avance"] = std::isfinite(avance) ? json::Valor(avance) : json::Valor(nullptr);
  e.emitir("bench_progreso", datos);
  if (!potato::banderas().bench_en_curso.load())
    return;
  const auto p = porcentaje_nativo(avance);
  bool enviar = false;
  (void)potato::avance_nativo().con([&](potato::AvanceNativo& a) {
    if (a.fase == fase && a.porcentaje == p)
      return;
    a = {std::string(fase), p};
    enviar = true;
  });
  if (!enviar)
    return;
  potato_ui::Mensaje m;
  m.bench = potato_ui::AvanceBench{std::string(fase), static_cast<float>(p) / 100.0f};
  e.potato_enviar(json::Valor(m));
}

tareas::Tarea<Resultado<json::Valor>> benchlab_pasar(json::Valor opciones) {
  auto o = opciones_de_json(opciones);
  if (!o)
    co_return fallo(comandos::detalle::prefijo_args("opciones", "benchlab_pasar") + o.error());
  // Captured by reference to the coroutine's own copy: a lambda that owns a string inside the awaited
  // temporary is destroyed twice by this compiler.
  const Opciones pedidas = *o;
  auto r = co_await tareas::en_bloqueante([&pedidas] { return tarea_prueba_lab(pedidas); });
  if (!r)
    co_return fallo(std::move(r.error()));
  co_return json::Valor(*r);
}

json::Valor bench_cancelar() {
  medidas::cancelar_prueba = true;
  return nullptr;
}

void registrar_comandos_prueba() {
  comandos::registrar<"benchlab_pasar">(benchlab_pasar);
  comandos::registrar<"bench_cancelar">(bench_cancelar);
}

}  // namespace zidivur::bench
