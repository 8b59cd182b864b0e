// The quick-bench results, "bench.json": one Resultado per run with its processor, memory and graphics parts,
// the machine it ran on and four flags, and the score that marks the best results. Sole owner of the file;
// every read-change-write holds bloqueo_bench.
//
// The record keeps the file's name, Resultado, inside its own namespace: in zidivur::bench it would hide
// the toolkit's Resultado<T>.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/archivo.h"
#include "bench/piezas.h"
#include "sensores/datos.h"

namespace zidivur::bench::comunidad {

// Also read from the array of its three values in key order.
struct CpuPrueba {
  std::string id;
  std::uint32_t un_nucleo = 0;
  std::uint32_t todos = 0;
  bool operator==(const CpuPrueba&) const = default;
};
void to_json(json::Valor& j, const CpuPrueba& p);
void from_json(const json::Valor& j, CpuPrueba& p);

// Read like CpuPrueba.
struct JuegoCache {
  std::uint32_t mb = 0;
  std::uint32_t un_nucleo = 0;
  std::uint32_t todos = 0;
  bool operator==(const JuegoCache&) const = default;
};
void to_json(json::Valor& j, const JuegoCache& c);
void from_json(const json::Valor& j, JuegoCache& c);

struct ResCpu {
  std::uint32_t un_nucleo = 0;
  std::uint32_t todos = 0;
  float escala = 0;
  std::vector<CpuPrueba> pruebas;
  float variacion = 0;
  std::uint64_t errores = 0;
  std::optional<std::uint32_t> mhz_un_nucleo;
  std::optional<std::uint32_t> mhz_todos;
  std::optional<float> limite;
  std::optional<float> temp_max;
  std::optional<float> vatios_max;
  std::uint32_t mitades = 0;
  bool hibrido = false;
  std::optional<float> vcore_max;
  std::optional<float> ppt_max;
  std::optional<float> tdc_max;
  std::optional<float> edc_max;
  std::optional<float> vrm_max;
  std::optional<JuegoCache> juego_cache;
  std::optional<float> ppt_limite;
  bool operator==(const ResCpu&) const = default;
};
ZIDIVUR_REGISTRO_BENCH(ResCpu, un_nucleo, todos, escala, pruebas, variacion, errores, mhz_un_nucleo, mhz_todos, limite,
                       temp_max, vatios_max, mitades, hibrido, vcore_max, ppt_max, tdc_max, edc_max, vrm_max,
                       juego_cache, ppt_limite)

struct RamReal {
  std::optional<std::uint32_t> mts;
  std::optional<std::uint32_t> cl;
  std::optional<std::uint32_t> trcd;
  std::optional<std::uint32_t> trp;
  std::optional<std::uint32_t> tras;
  std::optional<sensores::Ram> completos;  // the sensor service's whole timing record
  std::optional<float> temp_max;
  std::optional<float> fclk;
  std::optional<float> uclk;
  bool operator==(const RamReal&) const = default;
};
ZIDIVUR_REGISTRO_BENCH(RamReal, mts, cl, trcd, trp, tras, completos, temp_max, fclk, uclk)

struct ResRam {
  std::uint32_t puntos = 0;
  float lectura = 0;  // GB/s
  float escritura = 0;
  float copia = 0;
  float latencia = 0;  // ns
  std::vector<PuntoCurva> caches;  // x: KiB, y: ns
  float variacion = 0;
  std::optional<RamReal> real;
  bool operator==(const ResRam&) const = default;
};
ZIDIVUR_REGISTRO_BENCH(ResRam, puntos, lectura, escritura, copia, latencia, caches, variacion, real)

struct Enlace {
  std::uint32_t version = 0;
  std::uint32_t lineas = 0;
  std::uint32_t version_max = 0;
  std::uint32_t lineas_max = 0;
  bool operator==(const Enlace&) const = default;
};
ZIDIVUR_REGISTRO_BENCH(Enlace, version, lineas, version_max, lineas_max)

struct ResGpu {
  std::uint32_t version = 0;
  std::uint32_t puntos = 0;
  float fps = 0;
  float fps_bajos = 0;
  std::optional<float> fps_4k;
  std::optional<float> fps_4k_bajos;
  float variacion = 0;
  std::uint64_t errores = 0;
  std::string adaptador;
  std::string driver;
  std::string tipo;
  std::string medida;
  std::optional<std::uint32_t> mhz;
  std::optional<std::uint32_t> mhz_memoria;
  std::optional<float> temp_max;
  std::optional<float> vatios_max;
  std::optional<float> consumo_max;
  std::optional<float> uso;
  std::optional<float> hotspot_max;
  std::optional<float> vram_temp_max;
  std::optional<float> voltaje_max;
  std::optional<std::uint32_t> ventilador_max;
  std::optional<Enlace> pcie;
  std::vector<std::string> frenos;
  bool operator==(const ResGpu&) const = default;
};
ZIDIVUR_REGISTRO_BENCH(ResGpu, version, puntos, fps, fps_bajos, fps_4k, fps_4k_bajos, variacion, errores, adaptador,
                       driver, tipo, medida, mhz, mhz_memoria, temp_max, vatios_max, consumo_max, uso, hotspot_max,
                       vram_temp_max, voltaje_max, ventilador_max, pcie, frenos)

struct Resultado {
  std::uint64_t fecha = 0;  // Unix seconds
  std::uint32_t version = 0;
  std::string zidivur;
  std::string cpu_modelo;
  std::uint64_t hilos = 0;
  std::string ram_texto;
  std::optional<ResCpu> cpu;
  std::optional<ResRam> ram;
  std::optional<ResGpu> gpu;
  std::vector<Aviso> avisos;
  bool valida = false;
  std::optional<Piezas> piezas;
  bool enviada = false;
  bool no_mejora = false;
  bool mejor = false;  // recomputed on every read
  bool operator==(const Resultado&) const = default;
};
ZIDIVUR_REGISTRO_BENCH(Resultado, fecha, version, zidivur, cpu_modelo, hilos, ram_texto, cpu, ram, gpu, avisos, valida,
                       piezas, enviada, no_mejora, mejor)

// One score component: its value and the test version it compares within.
struct Componente {
  double valor = 0;
  std::uint64_t clave = 0;
  bool operator==(const Componente&) const = default;
};
struct Puntuacion {
  std::optional<Componente> cpu;
  std::optional<Componente> ram;
  std::optional<Componente> gpu;
  std::optional<Componente> total;
};

// Pure. cpu √(un_nucleo × todos / 9.85) when both are positive; ram and gpu their points when positive;
// total 1000 × (cpu/1000)^0.35 × (ram/1000)^0.15 × (gpu/1000)^0.5 when all three are there, keyed by
// version × 1000 + the graphics test's version.
Puntuacion calcular_puntos(const Resultado& r);

// Pure. `mejor` on every valid result that holds the best value of a (component, key) pair (an equal value
// keeps the earlier result).
void marcar_mejores_bench(std::vector<Resultado>& lista);

std::optional<std::filesystem::path> ruta_resultados_bench();
zidivur::Resultado<std::vector<Resultado>> resultados_bench_de_texto(std::string_view texto);
zidivur::Resultado<Resultado> resultado_bench_de_json(const json::Valor& j);
std::string texto_resultados_bench(const std::vector<Resultado>& lista);

// Any thread; blocks. The results with `mejor` recomputed; empty without a file; a file that cannot be
// read or parsed is moved aside, a folder in its place left there.
std::vector<Resultado> leer_resultados_bench();
Lectura<std::vector<Resultado>> leer_resultados_bench_con(SiIlegible si_ilegible);
// False when nothing was written.
bool guardar_resultados_bench(const std::vector<Resultado>& lista);
// Under bloqueo_bench: read, `cambiar`, write; fails as modificar_archivo.
zidivur::Resultado<void> modificar_resultados_bench(SiIlegible si_ilegible,
                                                    const std::function<void(std::vector<Resultado>&)>& cambiar);

}  // namespace zidivur::bench::comunidad
