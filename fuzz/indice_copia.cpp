// The copy index reader, on archives that come back from the cloud drive or another machine: the first
// byte chooses whether the rest is a whole zip archive or the index text alone.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "rozovaz/copias.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  using namespace zidivur::rozovaz;
  if (n == 0)
    return 0;
  const std::span<const std::uint8_t> resto(datos + 1, n - 1);
  if (datos[0] & 1) {
    (void)leer_indice_texto(std::string_view(reinterpret_cast<const char*>(resto.data()), resto.size()));
    return 0;
  }
  auto zip = ZipLeido::desde_memoria(resto);
  if (!zip)
    return 0;
  (void)leer_indice_copia(*zip);
  const auto entradas = zip->entradas();
  // Every entry read to its end, as abrir_zip does, but bounded: a tiny archive may claim huge entries.
  for (std::size_t i = 0; i < entradas.size() && i < 64; ++i) {
    std::size_t leidos = 0;
    (void)zip->leer(i, [&](std::span<const char> t) { return (leidos += t.size()) < (1u << 20); });
  }
  return 0;
}
