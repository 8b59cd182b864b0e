// Dropbox's texts: the header form of a JSON argument and the readers of its answers. Whatever the input,
// the header form is printable ASCII only, and for a JSON value it reads back as the same value; the
// readers answer a value or a message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nube/proveedores/dropbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);

  for (const char c : nube::texto_para_cabecera(bytes))
    if (c < 0x20 || c > 0x7E)
      __builtin_trap();
  if (!json::anida_mas_de(bytes, 64))
    if (const auto valor = json::parsear(bytes)) {
      const auto cabecera = nube::json_para_cabecera(*valor);
      const auto vuelta = json::parsear(cabecera);
      if (!vuelta || json::compacto(*vuelta) != json::compacto(*valor))
        __builtin_trap();
    }

  (void)nube::rev_de_resultado(bytes);
  (void)nube::leer_sesion_dropbox(bytes);
  if (const auto pagina = nube::leer_pagina_dropbox(bytes); pagina && pagina->archivos.size() > bytes.size())
    __builtin_trap();
  return 0;
}
