// The lab's side of a GPU benchmark child: the program started again in one of its two modes, its standard
// output read line by line on a thread of its own, the lines handed over through a channel and read into
// messages, the child given up when it stays silent, and always waited for before the phase goes on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/lab/mensajes_gpu.h"

namespace zidivur::bench {

struct OrdenHijoGpu {
  std::string ejecutable = "/proc/self/exe";
  std::vector<std::string> argumentos;  // after the program's own name
  std::vector<std::pair<std::string, std::string>> entorno;  // set in the child over this process's own
};
// The program's own executable; a test names a scripted child in ZIDIVUR_BENCH_HIJO_GPU instead.
std::string ejecutable_hijo_gpu();
// "--bench-gpu", the render size, the passes and a warm-up of 3 s.
OrdenHijoGpu orden_escena(std::uint32_t ancho, std::uint32_t alto, std::uint64_t pasadas);
OrdenHijoGpu orden_calculo();

struct LimitesHijoGpu {
  std::chrono::milliseconds silencio{60000};  // no line for this long: the child is killed, "sin_respuesta"
  std::chrono::milliseconds espera_fin{10000};  // after its last line, before it is killed
  std::chrono::milliseconds rebanada{250};  // the cancel flag is looked at between waits of this length
};

template <class Final>
struct SalidaHijoGpu {
  std::optional<InfoGpu> info;  // the last "info" line's
  std::optional<Final> resultado;
  // The child's own error text, "sin_respuesta", "cerrada", or the system's description of a failed start.
  std::optional<std::string> fallo;
  bool cancelada = false;  // the cancel flag, or the child's {"cancelada":…}
  bool parada = false;  // `entre` asked for the child to be stopped
};

// Blocks until the child has given its final line (or failed, or was cancelled) and has ended. `avance`
// gets each progress value, on the calling thread. `entre` runs after every wait that did not end the
// reading (told whether an "info" line came); true kills the child and ends with `parada`.
SalidaHijoGpu<FinGpu> correr_hijo_escena(const OrdenHijoGpu& orden, const std::atomic<bool>& cancelar,
                                         const std::function<void(float)>& avance, const LimitesHijoGpu& limites = {},
                                         const std::function<bool(bool)>& entre = nullptr);
SalidaHijoGpu<CalculoGpu> correr_hijo_calculo(const OrdenHijoGpu& orden, const std::atomic<bool>& cancelar,
                                              const std::function<void(float)>& avance,
                                              const LimitesHijoGpu& limites = {});

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool utf8_valido(std::string_view bytes);

}  // namespace zidivur::bench
