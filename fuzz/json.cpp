// The JSON reader: every data file and every page message goes through it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nucleo/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  auto laxo = json::parsear(texto);
  auto estricto = json::parsear_estricto(texto);
  // A strict read accepts a subset of what the lenient one does.
  if (estricto && !laxo)
    __builtin_trap();
  if (laxo) {
    // What the program does with a parsed value: copy, compare, write and read back.
    json::Valor copia = *laxo;
    if (!json::iguales(copia, *laxo))
      __builtin_trap();
    const auto escrito = json::compacto(copia);
    (void)json::bonito(copia);
    auto vuelta = json::parsear(escrito);
    if (!vuelta)
      __builtin_trap();
    json::quitar_miembro(copia, "c");
  }
  return 0;
}
