// "descubiertos.json", the list of games found running outside any launcher: any bytes are refused or read,
// never a crash, and what is read is written back and reads back equal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogo/descubiertos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  auto lista = catalogo::parsear_descubiertos(texto);
  if (!lista)
    return 0;
  const auto escrito = catalogo::guardar_descubiertos(*lista);
  if (!escrito)
    __builtin_trap();
  auto vuelta = catalogo::parsear_descubiertos(*escrito);
  if (!vuelta || !(*vuelta == *lista))
    __builtin_trap();
  for (const auto& d : lista->pendientes)
    if (json::compacto(catalogo::serializar_descubierto(d)).empty())
      __builtin_trap();
  return 0;
}
