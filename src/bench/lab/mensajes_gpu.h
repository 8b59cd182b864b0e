// The GPU benchmark child's lines as the lab reads them: one strict JSON object a line, each member checked
// for its type, a member named twice refusing the whole line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zidivur::bench {

struct InfoGpu {
  std::string adaptador, driver, tipo;
  std::uint32_t version = 0;
};

struct FinGpu {
  std::vector<double> fps;
  double p99_ms = 0, p999_ms = 0;
  std::string medida;
  std::uint64_t errores = 0;
};

struct CalculoGpu {
  double lectura = 0, escritura = 0, copia = 0, tflops = 0;
  std::optional<std::uint64_t> errores_vram, visible_mb, vram_mb;
  std::optional<double> subida, bajada;
  std::vector<std::pair<std::uint32_t, float>> curva;  // KiB of the working set, ns
};

// A window-mode line.
struct MensajeGpu {
  std::optional<InfoGpu> info;
  std::optional<float> avance;
  std::optional<FinGpu> fin;
  std::optional<std::string> error;
  std::optional<bool> cancelada;
};

// A compute-mode line.
struct MensajeCalculo {
  std::optional<InfoGpu> info;
  std::optional<float> avance;
  std::optional<CalculoGpu> calculo;
  std::optional<std::string> error;
};

// Lines longer than this are no message (the child's longest is a few hundred bytes).
inline constexpr std::size_t largo_maximo_linea = 64 * 1024;

// The record of a line, or nothing when the line is not a message of that mode.
std::optional<MensajeGpu> leer_mensaje_gpu(std::string_view linea);
std::optional<MensajeCalculo> leer_mensaje_calculo(std::string_view linea);

}  // namespace zidivur::bench
