// GOG's remote-configuration answer and its location texts, and the store folder texts that become save
// templates (GOG's and Epic's): what a server or a store file says must not break the template rules.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ubicaciones/reglas_nube.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  if (const auto lista = ubicaciones::ubicaciones_de_respuesta_gog(bytes))
    for (const auto& t : ubicaciones::tokens_de_ubicaciones_gog(*lista))
      if (!t.starts_with('<') || t.find("..") != std::string::npos || t.find('*') != std::string::npos)
        __builtin_trap();
  if (const auto t = ubicaciones::token_de_variable_epic(bytes))
    if (!t->starts_with('<') || t->find('{') != std::string::npos)
      __builtin_trap();
  if (ubicaciones::nombre_seguro(bytes) &&
      (bytes.find('/') != std::string_view::npos || bytes.find("..") != std::string_view::npos))
    __builtin_trap();
  return 0;
}
