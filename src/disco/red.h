// The network speed test: the ping over TCP, then eight transfers per direction for a fixed time, the
// "red_progreso" events, and the figures stored in the hardware record; and the monthly automatic run.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hw/hw.h"
#include "nucleo/resultado.h"

namespace zidivur::discos {

// The test's times and sizes in one place, so tests can run a phase in a fraction of a second.
struct AjustesRed {
  std::chrono::milliseconds fase{10'000};          // each direction's length
  std::chrono::milliseconds calentamiento{2'500};  // the samples before it do not count
  std::chrono::milliseconds muestreo{250};         // between samples, and the stop's latency
  std::chrono::milliseconds ventana{1'000};        // the "last second" of the shown rate
  std::chrono::milliseconds gracia{1'000};         // how long the workers are waited for at the end
  std::chrono::milliseconds conexion{5'000};       // a transfer's connection time-out
  std::chrono::seconds sin_datos{10};              // a transfer that moves nothing for this long fails
  std::chrono::milliseconds limite_ping{2'000};
  std::chrono::milliseconds reintento{200};        // after a failed request
  std::uint16_t puerto = 443;                      // for the resolution and the ping
  unsigned trabajadores = 8;                       // per direction
  std::uint64_t bytes_bajada = 50'000'000;         // per download request
  std::uint64_t bytes_subida = 20'000'000;         // per upload body
};
AjustesRed ajustes_red();
void fijar_ajustes_red(AjustesRed a);

// One sample of a phase: seconds since it began and the bytes moved by then.
struct Muestra {
  double t = 0;
  std::uint64_t bytes = 0;
};

// Pure. round(x × 10) / 10, halves away from zero.
double redondear_decima(double x);
// Pure. The element at index ⌊n / 2⌋ of the sorted samples, to one decimal; nothing without samples.
std::optional<double> mediana_ping(std::vector<float> muestras);
// Pure. The rate over the newest sample and the newest one at least `ventana` seconds older (or the start).
double tasa_reciente(const std::vector<Muestra>& muestras, double ventana);
// Pure. The phase's Mbps from the first sample at or past the warm-up to the last one; nothing when no data
// moved after the warm-up.
std::optional<double> resultado_fase(const std::vector<Muestra>& muestras, double calentamiento);

// Any thread; blocks up to the ping's limit. The time to open a TCP connection, in milliseconds.
std::optional<float> medir_ping(const sockaddr_storage& direccion, socklen_t largo);

// Any thread but the GUI thread; blocks for the whole test (about 25 s). The updated record, or one of the
// translated refusals; when "hw.json" cannot be written, the write's error, and the record keeps its old
// figures.
Resultado<hw::Hw> medir_red();
// Any thread: the test in progress ends at its next check with "Prueba parada".
void parar_red();
bool midiendo_red();

// Any thread; blocks (60 s sleeps through `reloj` while a game or a lab run goes on, "busctl"). The monthly
// check after the start-up refresh: a test when the last one is older than 30 days and the connection is
// not metered. `medir` runs the test (medir_red when empty). True when it ran it.
bool revisar_red_mensual(const std::function<void()>& medir = {});

}  // namespace zidivur::discos
