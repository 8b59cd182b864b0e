// The GPU benchmark child's side of its lines to the lab: its options, the quoting of texts, the number forms
// and the one writer of standard output. No GTK or WebKit here: the child starts before either would.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zidivur::bench_gpu {

// The window mode's options; parsed once per process and then fixed.
struct ArgumentosGpu {
  double calentar = 4.0;  // seconds of warm-up, 1 … 10
  std::uint64_t pasadas = 3;  // measured passes of 12 s, 1 … 5
  std::uint32_t ancho = 1920;  // render size, 640 … 7680 × 360 … 4320
  std::uint32_t alto = 1080;
  bool operator==(const ArgumentosGpu&) const = default;
};

// Every argument in order, the program's path included; later options win, a value that does not parse or
// lies out of range leaves the earlier one.
ArgumentosGpu analizar_argumentos_gpu(const std::vector<std::string>& argumentos);
// Any thread. The options of this process's own command line, read on the first call.
const ArgumentosGpu& leer_argumentos_gpu();

// The JSON string literal of a text, quotes included; control characters become blanks, so it stays on
// one line.
std::string escapar_json(std::string_view texto);
// A number in plain decimal notation with exactly this many decimals, whatever the locale ("16.667").
// A value that is not finite is written as 0: the lab reads numbers only.
std::string con_decimales(double valor, int decimales);

// Any thread. The text and a line end on standard output, in one write under one lock. When standard
// output cannot take it (the lab has gone), the process ends at once with status 1.
void emitir_linea(std::string_view texto);

// The line forms of the window mode.
std::string linea_info(std::string_view adaptador, std::string_view driver, std::string_view tipo,
                       std::string_view presentacion);
std::string linea_avance(double avance);
std::string linea_error(std::string_view texto);
inline constexpr std::string_view linea_cancelada = R"({"cancelada":true})";
inline constexpr std::string_view linea_colgada = R"({"error":"gpu_colgada"})";

}  // namespace zidivur::bench_gpu
