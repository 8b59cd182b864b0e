// The cover cache file and the store search's reply: the strict reading of "portadas.json", and the
// title reductions and passes over any reply.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nucleo/json.h"
#include "portadas/busqueda.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  const std::string_view texto(reinterpret_cast<const char*>(datos), n);
  (void)zidivur::portadas::cache_de_texto(texto);
  if (auto v = zidivur::json::parsear(texto)) {
    (void)zidivur::portadas::elegir_resultado(*v, "moongarden", "Moon Garden (1998) GOTY Edition");
    (void)zidivur::portadas::elegir_resultado(*v, "", "");
  }
  // The text itself as a title.
  (void)zidivur::portadas::normalizar_titulo(zidivur::portadas::quitar_parentesis(texto));
  (void)zidivur::portadas::clave_busqueda(texto);
  return 0;
}
