// A graphics name and a processor name (the processor's comes from /proc/cpuinfo, the graphics name from the
// name lists), split at the input's first line feed: the naming rules give a name for any bytes, and one they
// make themselves is an AMD or Intel name.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "igpu/igpu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  if (tam > (std::size_t{1} << 16))
    return 0;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  const auto salto = texto.find('\n');
  const auto gpu = texto.substr(0, salto);
  const auto cpu = salto == std::string_view::npos ? std::string_view() : texto.substr(salto + 1);
  (void)igpu::normalizar_nombre_hw(texto);
  (void)igpu::marca_grafica(texto);
  const auto nombre = igpu::grafica_integrada_de_cpu(gpu, cpu);
  if (nombre != gpu && !nombre.starts_with("AMD Radeon ") && !nombre.starts_with("Intel "))
    __builtin_trap();
  for (std::uint32_t nivel : {3u, 5u, 7u, 9u})
    (void)igpu::identificar_igpu(nivel, cpu.substr(0, 5), gpu.substr(0, 4));
  (void)igpu::igpu_amd(tam, gpu.substr(0, 4));
  return 0;
}
