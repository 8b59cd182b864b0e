// The environment check before and at the start of a lab run (`bench_entorno`, `comprobar_entorno`): a
// running game, a busy processor and the programs that load it, a laptop on battery, a power-saving
// profile, little free memory, which sensor sources answer and how many processor threads the run may use.
// Every source that cannot be read gives its neutral value: the check never fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/reloj.h"

namespace zidivur::bench {

struct EntornoBench {
  bool juego_abierto = false;
  float carga_pct = 0;
  std::vector<std::pair<std::string, float>> procesos;  // at most 3, busiest first
  bool sin_enchufe = false;
  bool ahorro = false;
  float ram_libre_gb = 0;
  std::vector<std::string> sensores;
  std::uint32_t hilos = 1;
  std::uint32_t hilos_quitados = 0;
  bool operator==(const EntornoBench&) const = default;
};
// The members in order; numbers in a float's shortest form, null when not finite; procesos as [name, %].
void to_json(json::Valor& j, const EntornoBench& e);

// Where the check looks beyond the kernel's files; the program's own by default, tests put theirs.
struct FuentesEntorno {
  std::function<bool()> hay_juego = [] { return false; };     // a library game runs
  std::function<void(reloj::Duracion)> esperar = reloj::dormir;  // the 1.5 s sampling window
  std::string direccion_monitor = "http://127.0.0.1:8085/data.json";  // the local sensor web service
};
// Any thread. Replaces the check's sources (the shell at start installs the session watcher's test).
void fijar_fuentes_entorno(FuentesEntorno f);

// Blocking; at least 1.5 s (the sampling window), at most 0.4 s more for the local sensor web service.
EntornoBench comprobar_entorno();

// --- The pieces, for the run and for tests ------------------------------------------------------------

// The active power profile: "busctl" asked of the two power-profiles services in turn, then the firmware's
// platform_profile mapped to "power-saver", "balanced" or "performance"; nothing when neither knows.
std::optional<std::string> perfil_energia();
// Pure. The value of busctl's answer to a text property: the second piece when split at every quotation mark.
std::optional<std::string> valor_de_busctl(std::string_view salida);
// Pure. The firmware's profile in the services' words.
std::optional<std::string> perfil_de_firmware(std::string_view texto);

// A battery is present and no external supply is online, by "<sys>/class/power_supply".
bool sin_enchufe();

// The processors this process may use, for a 1024-processor mask; 0 when the query fails.
std::uint32_t cpus_afinidad();
// The runtime's available parallelism: the affinity count capped by the control group's processor quota
// (cgroup v2 "cpu.max", v1 "cpu.cfs_quota_us"), at least 1.
std::uint32_t paralelismo_disponible();
// Pure. `hilos` and `hilos_quitados` from P (affinity), O (online) and A (available parallelism).
std::pair<std::uint32_t, std::uint32_t> hilos_de(std::uint32_t p, std::uint32_t o, std::uint32_t a);

// One reading of the process table: per-process ticks and the machine's busy and total ticks.
struct MuestraProcesos {
  std::uint64_t ocupado = 0, total = 0;  // /proc/stat's first line
  std::uint32_t procesadores = 0;        // its "cpuN" lines
  struct Proceso {
    std::int32_t pid = 0;
    std::string nombre;
    std::uint64_t ticks = 0;  // user and system time
    std::uint64_t inicio = 0;  // its start time after boot, in ticks: a reused id is another process
  };
  std::vector<Proceso> procesos;
};
MuestraProcesos leer_procesos();
// Pure. The window's load in percent and the busiest programs between two readings (the process with id 0
// and `propio` left out, ".exe" endings dropped, at least 1 % of the whole processor, 3 at most).
std::pair<float, std::vector<std::pair<std::string, float>>> carga_entre(const MuestraProcesos& antes,
                                                                        const MuestraProcesos& despues,
                                                                        std::int32_t propio);
// Pure. A process's name as listed: every trailing ".exe" removed.
std::string sin_exe(std::string_view nombre);
// Pure. To one decimal, halves away from zero.
float una_decimal(float x);

// The local sensor web service answered with at least one sensor. After a failed query it is not asked
// again for 15 s (monotonic clock).
bool monitor_local_responde();
// Pure. Whether a reply's JSON text holds a sensor (a node with text "SensorId" and "Type" and a value
// whose text begins with a number), walking its "Children" lists depth first, at most 64 levels deep.
bool hay_sensor_en(const json::Valor& raiz);
// Pure. A reply's body: nothing when it is not JSON, is larger than 1 MiB or nests deeper than the walk
// goes; else whether it holds a sensor.
std::optional<bool> respuesta_con_sensor(std::string_view cuerpo);
// Pure. The leading digits, "-", "," and "." of a text, with "," read as ".", as a float.
std::optional<float> numero_sensor(std::string_view texto);
// Tests: forgets the last failed query.
void olvidar_fallo_monitor();

inline constexpr std::size_t limite_respuesta_monitor = std::size_t{1} << 20;
inline constexpr std::size_t profundidad_monitor = 64;

}  // namespace zidivur::bench
