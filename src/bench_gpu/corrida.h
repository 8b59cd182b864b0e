// The measured run's parts that need no GPU: the read-back thread's loop over what it is told to wait for,
// the wait for frames in flight with its hang report, and the results with their "fin" line.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zidivur::bench_gpu {

using Reloj = std::chrono::steady_clock;
// Where the run's lines go: emitir_linea in the child, a recorder in tests.
using Sumidero = std::function<void(std::string_view)>;

// One submitted frame, announced to the read-back thread.
struct AvisoFotograma {
  std::uint64_t envio = 0;  // the queue submission's index (the timeline value it signals)
  bool con_marcas = false;
  std::uint32_t hueco = 0;  // frame slot, 0 … 3
};

// One frame as the read-back thread saw it end.
struct TiempoFotograma {
  bool con_marcas = false;
  std::uint64_t marca_inicio = 0, marca_fin = 0;  // GPU ticks
  double segundos = 0;  // since the run's start, when its end was seen
};

// Unbounded, one receiver; closing lets the receiver take what is left first.
class CanalAvisos {
 public:
  void enviar(const AvisoFotograma& a);
  void cerrar();
  std::optional<AvisoFotograma> recibir();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<AvisoFotograma> cola_;
  bool cerrado_ = false;
};

// What the read-back thread asks of the GPU, so that tests can stand in for it.
struct FuenteLectura {
  // Whether the submission ended within the limit.
  std::function<bool(std::uint64_t envio, std::chrono::nanoseconds limite)> esperar;
  // The two timestamps of a slot's read-back buffer, when they can be read.
  std::function<std::optional<std::pair<std::uint64_t, std::uint64_t>>(std::uint32_t hueco)> marcas;
};

inline constexpr std::chrono::seconds limite_fotograma_gpu{10};
inline constexpr std::chrono::seconds limite_fotograma_procesador{120};

// Follows the frames in submission order until the channel is closed and empty, or until one has not ended
// within `limite` (then `colgada` is set and it stops).
std::vector<TiempoFotograma> hilo_lectura_gpu(CanalAvisos& canal, const FuenteLectura& fuente, Reloj::time_point inicio,
                                              std::atomic<std::uint64_t>& completados, std::atomic<bool>& colgada,
                                              std::chrono::nanoseconds limite = limite_fotograma_gpu);

// Waits while 3 or more submitted frames are unfinished. False when the run must end: the GPU hung, and then
// {"error":"gpu_colgada"} has been written unless a final line already was.
bool esperar_en_vuelo(std::uint64_t enviados, const std::atomic<std::uint64_t>& completados,
                      const std::atomic<bool>& colgada, bool& terminado, const Sumidero& lineas);

struct ResultadoCorrida {
  std::vector<double> fps;  // one per pass
  double p99_ms = 0, p999_ms = 0;
  std::uint64_t fotogramas = 0;
  bool por_gpu = false;  // "gpu" when from timestamps, "reloj" from the clock
};
ResultadoCorrida calcular_resultados(const std::vector<TiempoFotograma>& registros, bool hay_marcas, double periodo_ns,
                                     double calentar, std::uint64_t pasadas);
std::string linea_fin(const ResultadoCorrida& r, std::uint64_t errores, std::uint64_t gemas);

}  // namespace zidivur::bench_gpu
