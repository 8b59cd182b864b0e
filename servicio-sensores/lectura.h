// The sensor service's readings: processor and memory detection, the ryzen_smu driver's registers and
// power-metrics table, and the reply document built from them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "procesador.h"
#include "sensores/datos.h"

namespace zidivur::servicio_sensores {

// What the readings ask of the machine. On a real one everything comes from the ryzen_smu driver's files;
// tests play the driver, since its "smn" file answers the register whose address was written to it, which no
// plain file can do.
class Fuente {
 public:
  virtual ~Fuente() = default;
  virtual Procesador procesador() = 0;
  // The driver's "smn" file exists.
  virtual bool driver_presente() = 0;
  // One SMN register; nothing when a step fails or the driver answers 0xFFFFFFFF.
  virtual std::optional<std::uint32_t> leer_smn(std::uint32_t direccion) = 0;
  // A driver file's whole content ("pm_table", "pm_table_version", "version", …), or nothing.
  virtual std::optional<std::string> leer_archivo(std::string_view nombre) = 0;
};

// A driver file is never this large ("pm_table" is a few KiB); what lies beyond is not read.
inline constexpr std::size_t tamano_maximo_archivo_driver = std::size_t{1} << 20;

// The driver's folder ("/sys/kernel/ryzen_smu_drv") and the processor's identification.
class FuenteDriver final : public Fuente {
 public:
  FuenteDriver(std::filesystem::path carpeta, std::function<Procesador()> procesador);
  Procesador procesador() override;
  bool driver_presente() override;
  // Opens "smn" anew for each register: write the address, seek back, read the value.
  std::optional<std::uint32_t> leer_smn(std::uint32_t direccion) override;
  std::optional<std::string> leer_archivo(std::string_view nombre) override;

 private:
  std::filesystem::path carpeta_;
  std::function<Procesador()> procesador_;
};

// Byte offsets of the values in the power-metrics table; nothing where a layout has no such value.
struct DisposicionPm {
  std::optional<std::uint32_t> ppt_limite, ppt_valor, tdc_limite, tdc_valor, edc_limite, edc_valor, fclk, uclk,
      mclk, soc_v, vddp, vddg_iod, vddg_ccd, misc_v, bloque_nucleo;
  bool operator==(const DisposicionPm&) const = default;
};
// The layout of a table version (its upper 16 bits, and for some the whole version); nothing when unknown.
std::optional<DisposicionPm> disposicion_pm(std::uint32_t version);

// What one process finds once: the table's layout, the processor and the memory timings.
struct Deteccion {
  enum class Estado { sin_detectar, conocida, desconocida };
  Estado estado = Estado::sin_detectar;
  DisposicionPm disposicion;
  std::uint32_t version_tabla = 0;
  std::uint32_t familia = 0, modelo = 0;
  std::optional<sensores::Ram> ram;
};

// DDR5 or DDR4, from the processor alone.
bool memoria_ddr5(std::uint32_t familia, std::uint32_t modelo);
// The timings of the first memory channel whose seven words answer; nothing when none does.
std::optional<sensores::Ram> leer_memoria(Fuente& fuente, bool ddr5);

// The compact reply text for "leer" or "diagnostico" (the latter with the diagnostic object). Detects first
// while `deteccion` is undetected, so a driver loaded after the start is found at the next request.
std::string responder(std::string_view palabra, Deteccion& deteccion, Fuente& fuente);

// The service's replies, one at a time under one lock. A "leer" reply younger than `reuso` is served again
// instead of reading the hardware: the service answers every local user, and the power telemetry it hands
// out is the side channel for which the kernel keeps its own energy counters to root, so nobody samples it
// faster than twice a second (the application asks at most every 0.9 s).
class Respondedor {
 public:
  using Reloj = std::chrono::steady_clock;
  Respondedor(Fuente& fuente, std::chrono::milliseconds reuso, std::function<Reloj::time_point()> ahora = Reloj::now);
  std::string responder(std::string_view palabra);

 private:
  std::mutex m_;
  Fuente& fuente_;
  std::chrono::milliseconds reuso_;
  std::function<Reloj::time_point()> ahora_;
  Deteccion deteccion_;
  std::optional<Reloj::time_point> momento_;
  std::string ultima_;
};

}  // namespace zidivur::servicio_sensores
