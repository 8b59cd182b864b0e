// The frame-time counter's shared state: the measuring session with its per-process frame-time table, the
// folders of the games being played, the games seen during the session and the lock that starts and ends
// sessions. Toolkit only, so that the live sample (sensores) reads the table from below and the receiver,
// the recorder and the commands above fill and take it.
//
// Lock order: cerrojo_medicion, then medicion_fps, then juegos_medidos; medicion_fps is released before a
// session's process map is locked, and the map before carpetas_en_juego. Every lock here is taken even after
// a holder failed inside (Protegido::tomar): the counters stay usable and measuring must not stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/protegido.h"
#include "nucleo/reloj.h"

namespace zidivur::fps {

// The histogram: 5000 bins of 0.05 ms, 0 to 250 ms.
inline constexpr std::size_t cubos_histograma = 5000;
inline constexpr double ancho_cubo_ms = 0.05;

// The display a process showed its frames on, when something recorded it (the layer does not).
struct PantallaProceso {
  std::string etiqueta;
  std::string codigo;  // the connector's code
  std::uint32_t hz = 0;
};

// One sending process of the session.
struct ProcesoFps {
  std::uint32_t pid = 0;
  std::string nombre;                      // the real executable's file name, "?" without one; empty until identified
  std::string ruta;                        // its full path (invalid UTF-8 replaced), empty when unknown
  std::vector<std::uint32_t> histograma;   // empty until the first counted frame, then cubos_histograma bins
  std::deque<double> ventana;              // the latest in-range intervals (ms) whose sum is at most 1000
  std::vector<double> topes;               // frame times (ms) of the game's menu caps; empty for unknown games
  std::vector<double> pendientes;          // the current one-second batch waiting for the menu test
  std::optional<reloj::Monotono> ultima;   // when the latest in-range interval arrived
  double tiempo_total = 0;                 // every interval received, in range or not (ms)
  std::uint64_t frames = 0;                // counted intervals
  double total_ms = 0;                     // their sum
  std::uint64_t tirones = 0;               // counted intervals above 50 ms
  double suma_ventana = 0;
  double suma_pendiente = 0;
  // What other frame sources give and the layer cannot: generated frames, the GPU's busy time, the display.
  std::uint64_t generados = 0;
  double gpu_ocupada_ms = 0;
  double ms_con_gpu = 0;
  std::optional<PantallaProceso> pantalla;
};
using ProcesosFps = std::map<std::uint32_t, ProcesoFps>;  // by process id

// The peaks of a game session, which the thread "memoria" keeps while the session lasts; 0 where nothing was
// sampled.
struct PicosPartida {
  std::uint32_t ram_max_pct = 0;
  std::uint32_t virtual_max_pct = 0;  // committed memory against its limit, with strict accounting only
  float vram_max_gb = 0;
  float cpu_temp_max = 0;
  float gpu_temp_max = 0;
  float ram_temp_max = 0;
  float ram_temp_min = 0;  // 0 until a first value
};

// Where the session's frames come from; this system has only the frame-time layer, so ending a session
// has no outside program to stop.
enum class OrigenMedicion { capa_vulkan };

struct MedicionFps {
  std::shared_ptr<Protegido<ProcesosFps>> procesos = std::make_shared<Protegido<ProcesosFps>>();
  std::shared_ptr<Protegido<PicosPartida>> memoria = std::make_shared<Protegido<PicosPartida>>();
  std::shared_ptr<std::atomic<bool>> sigue = std::make_shared<std::atomic<bool>>(true);  // false: "memoria" stops
  std::uint64_t inicio = 0;  // Unix seconds
  OrigenMedicion origen = OrigenMedicion::capa_vulkan;
};

// Any thread. The session being measured; empty while nothing is.
Protegido<std::optional<MedicionFps>>& medicion_fps();
// Any thread. The normalised install folders of the library games running now.
Protegido<std::vector<std::string>>& carpetas_en_juego();
// Any thread. The ids of the library games seen running during the session, in order of first sight.
Protegido<std::vector<std::string>>& juegos_medidos();
// Held while a session is started or ended, so that the two never interleave.
std::mutex& cerrojo_medicion();

// A handle to the session's process map, or nothing when no session runs; medicion_fps is held only to look.
std::shared_ptr<Protegido<ProcesosFps>> procesos_medidos();

// A folder or a path as the game folders are compared: "/" for "\", full Unicode lower case, a trailing "/".
std::string normalizar_ruta(std::string_view ruta);

}  // namespace zidivur::fps
