// The backend's offer document (any bytes): within the limits it parses or is refused, and every offer kept has
// an id, a title and a key of its own made of the store id, "-" and lower-case ASCII letters, digits and "-".
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "lootqor/ofertas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  const auto doc = lootqor::leer_documento_ofertas(texto);
  if (!doc)
    return 0;
  std::set<std::string> claves;
  for (const auto& o : lootqor::ofertas_de_documento(*doc)) {
    if (o.id.empty() || o.nombre.empty())
      __builtin_trap();
    const auto clave = lootqor::clave_oferta(o);
    if (!claves.insert(clave).second || clave.size() > 100)
      __builtin_trap();
    for (const char c : clave)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
        __builtin_trap();
    (void)lootqor::clave_marca_oferta(o);
    (void)lootqor::fin_oferta(o);
  }
  return 0;
}
