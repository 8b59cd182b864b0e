// A pasted HUD share code: refused with one of its two messages or read, never a crash, on any bytes; what is
// read is bounded, complete, and its own code reads back as the same look.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hud/ajustes/codigo.h"
#include "nucleo/codigos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  const auto h = hud::hud_de_codigo(texto);
  if (!h)
    return 0;
  if (h->elementos.size() > 12 + hud::aspecto_por_defecto().elementos.size() || h->baterias.size() > 20 ||
      h->tam < 8 || h->tam > 48 || h->intervalo_ms < 250 || h->intervalo_ms > 5000)
    __builtin_trap();
  // Every key is written back: a short code of a large look may give a code past the bound, which is refused.
  const auto codigo = hud::codigo_hud(*h);
  if (codigo.size() > codigos::largo_maximo)
    return 0;
  const auto vuelta = hud::hud_de_codigo(codigo);
  if (!vuelta || !(*vuelta == *h))
    __builtin_trap();
  return 0;
}
