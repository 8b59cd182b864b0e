// The GPU benchmark's compute mode: no window; the card's memory bandwidth, its memory errors, its
// arithmetic rate, the bus both ways and the latency of dependent loads, one "calculo" line at the end.
#pragma once

#include <volk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::bench_gpu {

// The test block: the smaller device limit and 256 MiB, down to a multiple of 16 bytes.
std::uint64_t bytes_bloque(std::uint64_t max_enlace, std::uint64_t max_bufer);
// Workgroups of 256 invocations over the block's 16-byte elements, 16 elements each, 1 … 65,535.
std::uint32_t grupos_bloque(std::uint64_t bytes);
// A single-cycle random order of 0 … L−1, the same for the same L.
std::vector<std::uint32_t> permutacion_ciclo(std::uint32_t lineas);
// A batch's operation count from one operation's time: about 80 ms, 1 … 200.
std::uint32_t operaciones_lote(double segundos);
// The latency run's hop count from a 4096-hop time: about 20 ms, 4096 … 2,000,000.
std::uint32_t saltos_medida(double segundos);

struct Montones {
  std::optional<std::uint64_t> vram_mb, visible_mb;
};
// The largest device-local heap and the largest one the processor also sees, in MiB.
Montones leer_montones(const VkPhysicalDeviceMemoryProperties& m);
// The memory type for the host side of the bus test: host-visible and not device-local, host-cached when
// there is one. A Resizable BAR heap is host-visible too, and copying into it would measure the card's
// memory against itself. Only when no such type exists, any host-visible one.
std::optional<std::uint32_t> tipo_anfitrion(const VkPhysicalDeviceMemoryProperties& m, std::uint32_t bits);

struct ResultadoCalculo {
  double lectura = 0, escritura = 0, copia = 0, tflops = 0;
  std::uint64_t errores_vram = 0;
  std::optional<double> subida, bajada;
  std::optional<std::uint64_t> visible_mb, vram_mb;
  std::uint64_t bloque_mb = 0;
  std::vector<std::pair<std::uint32_t, double>> curva;
};
std::string linea_info_calculo(std::string_view adaptador, std::string_view driver, std::string_view tipo);
std::string linea_calculo(const ResultadoCalculo& r);

// The device and the tests' pipelines and blocks. Tests drive single steps of it.
struct BancoCalculo;
struct BorrarBanco {
  void operator()(BancoCalculo* b) const;
};
using Banco = std::unique_ptr<BancoCalculo, BorrarBanco>;
struct BancoAbierto {
  Banco banco;
  std::string adaptador, driver, tipo;
};
// "sin_vulkan" without a usable adapter (a processor-based one only when allowed); a "dispositivo: " text
// when the device or its resources cannot be made (after `tras_info` has been called).
std::variant<BancoAbierto, std::string> abrir_banco(bool permitir_cpu,
                                                    const std::function<void(const BancoAbierto&)>& tras_info);
std::uint64_t bytes_de(const BancoCalculo& b);
// One error round: the seed's pattern into block B, then four checks of it. `plantar` changes the first word
// of that element of the pattern before the checks. The counters' sum.
std::uint64_t ronda_errores(BancoCalculo& b, std::uint32_t semilla, std::uint32_t n,
                            std::optional<std::uint32_t> plantar = std::nullopt);
// The latency shader alone on a chain of `palabras` words, each state slot starting at `inicio`: the
// state afterwards.
std::vector<std::uint32_t> saltar(BancoCalculo& b, const std::vector<std::uint32_t>& cadena, std::uint32_t vueltas,
                                  std::uint32_t inicio);

// For the benchmark of the measurement itself: the block filled as the run fills it; the read rate (GB/s) as
// the run measures it; one submission of `veces` read dispatches, waited for and not timed.
void llenar_bloques(BancoCalculo& b);
double medir_lectura(BancoCalculo& b);
void despachar_lecturas(BancoCalculo& b, std::uint32_t veces);

// The whole compute mode: its lines on standard output; an error text for the entry point's "error" line.
Resultado<void> ejecutar_bench_calculo();

}  // namespace zidivur::bench_gpu
