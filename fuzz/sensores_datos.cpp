// The sensor service's reply: a root program's document read by every sampler. The strict reader must
// refuse, never crash, on any bytes; what it accepts is written back and reads back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sensores/datos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  const auto d = sensores::leer_datos(texto);
  if (!d)
    return 0;
  json::Valor j = *d;
  const auto escrito = json::compacto(j);
  if (escrito.size() > sensores::tamano_maximo_datos)
    return 0;
  const auto vuelta = sensores::leer_datos(escrito);
  if (!vuelta || *vuelta != *d)
    __builtin_trap();
  return 0;
}
