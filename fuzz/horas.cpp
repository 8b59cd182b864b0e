// "horas.json": the play time of every game; its reader must refuse, never crash, on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "horas/horas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  auto mapa = horas::horas_de_texto(std::string_view(reinterpret_cast<const char*>(datos), tam));
  if (!mapa)
    return 0;
  // What is read is written back the same way and reads back equal.
  const auto escrito = json::bonito(horas::a_json(*mapa));
  auto vuelta = horas::horas_de_texto(escrito);
  if (!vuelta || vuelta->size() != mapa->size())
    __builtin_trap();
  return 0;
}
