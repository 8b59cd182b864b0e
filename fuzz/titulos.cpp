// Window titles of other programs: the character grammar must refuse or read any bytes, never crash, and
// what it reads is a non-empty name and class with no surrounding white space.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nucleo/texto.h"
#include "personajes/ventanas_x.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view titulo(reinterpret_cast<const char*>(datos), tam);
  const auto p = personajes::personaje_de_titulo(titulo);
  if (!p)
    return 0;
  for (const std::string_view pieza : {std::string_view(p->nombre), std::string_view(p->clase)})
    if (pieza.empty() || texto::recortar(pieza) != pieza || pieza.find(" - ") != std::string_view::npos)
      __builtin_trap();
  return 0;
}
