/*
 * Follows submitted frames from their announcement to the final result line. Notices queue in the
 * channel; the read-back loop takes them in order, waits for each submission, records its end and
 * then raises the completed count. esperar_en_vuelo polls that count and the hang flag to limit
 * the frames in flight. Once the channel is closed and drained, the loop returns its records, and
 * calcular_resultados turns them into frame times, rates per 12-second pass and percentiles.
 */
#include "bench_gpu/corrida.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "bench_gpu/protocolo.h"

namespace zidivur::bench_gpu {

void CanalAvisos::enviar(const AvisoFotograma& a) {
  {
    std::lock_guard l(m_);
    if (cerrado_)
      return;
    cola_.push_back(a);
  }
  // Notified after the lock is released, so the woken receiver need not block on m_ again.
  cv_.notify_one();
}

void CanalAvisos::cerrar() {
  {
    std::lock_guard l(m_);
    cerrado_ = true;
  }
  cv_.notify_one();
}

std::optional<AvisoFotograma> CanalAvisos::recibir() {
  std::unique_lock l(m_);
  cv_.wait(l, [&] { return !cola_.empty() || cerrado_; });
  // An empty queue here means closed, since the wait ends on one or the other.
  if (cola_.empty())
    return std::nullopt;
  const auto a = cola_.front();
  cola_.pop_front();
  return a;
}

std::vector<TiempoFotograma> hilo_lectura_gpu(CanalAvisos& canal, const FuenteLectura& fuente, Reloj::time_point inicio,
                                              std::atomic<std::uint64_t>& completados, std::atomic<bool>& colgada,
                                              std::chrono::nanoseconds limite) {
  std::vector<TiempoFotograma> registros;
  while (const auto aviso = canal.recibir()) {
    if (!fuente.esperar(aviso->envio, limite)) {
      // This frame is not counted as completed, so without the flag esperar_en_vuelo could spin
      // forever.
      colgada.store(true);
      break;
    }
    const auto ahora = Reloj::now();
    TiempoFotograma r;
    r.segundos = ahora < inicio ? 0.0 : std::chrono::duration<double>(ahora - inicio).count();
    if (aviso->con_marcas) {
      if (const auto m = fuente.marcas(aviso->hueco)) {
        r.con_marcas = true;
        r.marca_inicio = m->first;
        r.marca_fin = m->second;
      }
    }
    registros.push_back(r);
    completados.fetch_add(1);
  }
  return registros;
}

bool esperar_en_vuelo(std::uint64_t enviados, const std::atomic<std::uint64_t>& completados,
                      const std::atomic<bool>& colgada, bool& terminado, const Sumidero& lineas) {
  // The subtraction is unsigned, so completados must not pass enviados. With 5 sent, 2 finished
  // waits and 3 finished goes on.
  while (enviados - completados.load() >= 3) {
    if (colgada.load()) {
      if (!terminado) {
        terminado = true;
        lineas(linea_colgada);
      }
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

ResultadoCorrida calcular_resultados(const std::vector<TiempoFotograma>& registros, bool hay_marcas, double periodo_ns,
                                     double calentar, std::uint64_t pasadas) {
  ResultadoCorrida r;
  // One frame without timestamps moves the whole run to the clock, so the two kinds of time never
  // mix.
  r.por_gpu = hay_marcas && std::all_of(registros.begin(), registros.end(), [](auto& x) { return x.con_marcas; });
  std::vector<double> tiempos(registros.size(), std::nan(""));
  if (r.por_gpu) {
    std::uint64_t ultimo = 0;
    for (std::size_t i = 0; i < registros.size(); ++i) {
      const auto& x = registros[i];
      // Time shared with an earlier frame is not counted twice: previous end 1,000,000, start
      // 900,000 and end 1,500,000 give 500,000 ticks, 5 ms at 10 ns each.
      const std::uint64_t desde = std::max(x.marca_inicio, ultimo);
      if (x.marca_fin > desde && ultimo != 0)
        tiempos[i] = static_cast<double>(x.marca_fin - desde) * periodo_ns / 1e6;
      ultimo = std::max(ultimo, x.marca_fin);
    }
  } else {
    for (std::size_t i = 1; i < registros.size(); ++i)
      tiempos[i] = (registros[i].segundos - registros[i - 1].segundos) * 1000.0;
  }
  std::vector<double> todos;
  for (std::uint64_t k = 0; k < pasadas; ++k) {
    const double desde = calentar + 12.0 * static_cast<double>(k), hasta = calentar + 12.0 * static_cast<double>(k + 1);
    double suma = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < registros.size(); ++i) {
      if (registros[i].segundos < desde || registros[i].segundos >= hasta || !std::isfinite(tiempos[i]))
        continue;
      suma += tiempos[i];
      ++n;
      todos.push_back(tiempos[i]);
    }
    // Divides by the summed frame times, not by 12 s: frames of 5, 10 and 15 ms give 100.
    r.fps.push_back(suma > 0 ? static_cast<double>(n) / (suma / 1000.0) : 0.0);
  }
  std::sort(todos.begin(), todos.end());
  r.fotogramas = todos.size();
  if (!todos.empty()) {
    const auto n = todos.size();
    // The rank is truncated: 250 times give indices 247 and 249.
    r.p99_ms = todos[std::min(static_cast<std::size_t>(0.99 * static_cast<double>(n)), n - 1)];
    r.p999_ms = todos[std::min(static_cast<std::size_t>(0.999 * static_cast<double>(n)), n - 1)];
  }
  return r;
}

std::string linea_fin(const ResultadoCorrida& r, std::uint64_t errores, std::uint64_t gemas) {
  std::string fps;
  for (const double f : r.fps)
    fps += (fps.empty() ? "" : ",") + con_decimales(f, 2);
  return R"({"fin":{"fps":[)" + fps + R"(],"p99_ms":)" + con_decimales(r.p99_ms, 3) + R"(,"p999_ms":)" +
         con_decimales(r.p999_ms, 3) + R"(,"fotogramas":)" + std::to_string(r.fotogramas) + R"(,"medida":")" +
         (r.por_gpu ? "gpu" : "reloj") + R"(","errores":)" + std::to_string(errores) + R"(,"gemas":)" +
         std::to_string(gemas) + "}}";
}

}  // namespace zidivur::bench_gpu
