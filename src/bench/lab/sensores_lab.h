// The sensor thread of a lab run (`hilo_sensores_lab`): every 500 ms it reads the live sensors and the
// sensor service into one sample tagged with the load that runs, counts how the service answered, and
// stops the run when the processor reaches 95 °C.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "nucleo/protegido.h"
#include "nucleo/reloj.h"
#include "sensores/datos.h"

namespace zidivur::bench {

// The load running when a sample was taken.
enum class Carga : std::uint8_t { ninguna = 0, todos = 1, uno = 2, memoria = 3 };

struct MuestraLab {
  std::uint8_t etiqueta = 0;
  std::optional<float> mhz_max, mhz_media;  // over the CPUs that reported a clock; both or neither
  std::optional<float> temp, vatios, vcore;
  std::optional<float> ppt, tdc, edc;  // percent of their limits
  std::optional<float> vrm, ram_temp, fclk, uclk;
};

// What the live sensors gave one round.
struct LecturaViva {
  std::optional<float> temp, vatios, vcore, vrm, ram_temp;
};

struct CuentasServicio {
  std::uint32_t ok = 0, sin_respuesta = 0, bloqueado = 0, sin_temperatura = 0;
  bool operator==(const CuentasServicio&) const = default;
};
// Process-wide: reset by each run's preparation, counted by its sensor thread.
Protegido<CuentasServicio>& cuentas_servicio_lab();

// Shared between the run and its sensor thread for one run.
struct Compartido {
  std::atomic<bool> detener_muestreo{false};
  std::atomic<bool> parada_por_calor{false};
  std::atomic<std::uint8_t> etiqueta_fase{0};
  Protegido<std::vector<MuestraLab>> muestras_lab;
  void etiquetar(Carga c) { etiqueta_fase = static_cast<std::uint8_t>(c); }
  std::vector<MuestraLab> copia_muestras();
  // Sets `detener_muestreo` and wakes the thread from its wait: the run does not wait out a period to end.
  void detener();
  // The thread's wait between samples: the period, or less once `detener` is called.
  void esperar(reloj::Duracion periodo);

 private:
  std::mutex m_espera;
  std::condition_variable despertar;
};

// Where the thread reads. The program's sources by default; tests script the readings and the period.
struct FuentesSensores {
  // Looks the live sources up once; false when the machine has none (the thread then takes no sample).
  std::function<bool()> detectar;
  std::function<LecturaViva()> leer;
  std::function<std::optional<sensores::Datos>()> servicio;
  std::function<std::vector<float>()> mhz;  // the current clocks that read above 0, MHz
  // The wait between samples; empty: the run's own, which its end cuts short.
  std::function<void(reloj::Duracion)> dormir;
  reloj::Duracion periodo = std::chrono::milliseconds(500);
};
FuentesSensores fuentes_sensores_reales();

inline constexpr float temperatura_parada = 95.0f;

// The thread's body: until `detener_muestreo` (tested after each sample).
void hilo_sensores_lab(std::shared_ptr<Compartido> c, FuentesSensores f);

// Pure. One round's sample: the clocks, the live reading and what the service adds where it lacks, with
// the counter the reply falls in (0 ok, 1 no reply, 2 blocked, 3 no processor temperature).
std::pair<MuestraLab, int> muestra_de(const std::vector<float>& mhz, const LecturaViva& viva,
                                      const std::optional<sensores::Datos>& servicio);

// The current-clock files of the online CPUs that exist, and their reading.
std::vector<std::filesystem::path> rutas_frecuencia();
std::vector<float> leer_mhz_actuales(const std::vector<std::filesystem::path>& rutas);

}  // namespace zidivur::bench
