// "aprendido.json": what was learned from watching games write; its reader must refuse, never crash, on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ubicaciones/aprendido.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  auto a = ubicaciones::aprendido_de_texto(std::string_view(reinterpret_cast<const char*>(datos), tam));
  if (!a)
    return 0;
  // What is read is written back and reads back equal.
  auto vuelta = ubicaciones::aprendido_de_texto(ubicaciones::aprendido_a_texto(*a));
  if (!vuelta || *vuelta != *a)
    __builtin_trap();
  return 0;
}
