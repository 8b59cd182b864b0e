// Steam's binary statistics files (the achievement schema and the user's unlock times) are written by
// others. Beyond surviving any input: objects never nest deeper than the limit, every key and text is valid
// UTF-8 (the card goes to the page as JSON), and the achievement summary never counts more unlocked
// achievements than the schema defines, whichever file the input stands for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogo/logros.h"
#include "nucleo/texto.h"
#include "tiendas/vdf_binario.h"

namespace {
using namespace zidivur;

void revisar(const tiendas::ArbolVdf& nodos, int profundidad) {
  if (profundidad > tiendas::profundidad_vdf_binario)
    __builtin_trap();
  for (const auto& [clave, valor] : nodos) {
    if (!texto::utf8_valido(clave))
      __builtin_trap();
    if (const auto* t = valor.texto()) {
      if (!texto::utf8_valido(*t))
        __builtin_trap();
    } else {
      revisar(*valor.objeto(), profundidad + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  revisar(tiendas::parsear_vdf_binario(bytes), 0);
  // The first half of the input as the schema, the rest as the user's file.
  const auto mitad = bytes.substr(0, tam / 2);
  const std::optional<std::string> usuario(std::string(bytes.substr(tam / 2)));
  for (const bool no_espanol : {false, true}) {
    const auto r = catalogo::resumen_logros(mitad, usuario, "10", no_espanol);
    if (r && (r->total == 0 || r->conseguidos > r->total))
      __builtin_trap();
    if (r && r->ultimo && !texto::utf8_valido(*r->ultimo))
      __builtin_trap();
  }
  return 0;
}
