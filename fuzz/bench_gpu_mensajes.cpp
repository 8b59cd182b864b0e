// The GPU benchmark child's lines as the lab reads them: any bytes give a record or nothing, never a crash
// or a walk without end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bench/lab/mensajes_gpu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::bench;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  const auto m = leer_mensaje_gpu(texto);
  if (m && m->fin && m->fin->fps.size() > tam)
    __builtin_trap();
  const auto c = leer_mensaje_calculo(texto);
  if (c && c->calculo && c->calculo->curva.size() > tam)
    __builtin_trap();
  return 0;
}
