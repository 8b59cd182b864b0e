// The cloud drives' JSON answers (token endpoint, Drive listings, sizes and members, OneDrive's children pages)
// and the quote of an error body: whatever a provider sends, the readers answer a value or a message, and the
// quote is a prefix of the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nube/proveedores/respuestas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::nube;
  if (tam == 0)
    return 0;
  const auto eleccion = datos[0];
  const std::string_view bytes(reinterpret_cast<const char*>(datos + 1), tam - 1);
  const auto proveedor = eleccion % 3 == 0 ? Proveedor::google : eleccion % 3 == 1 ? Proveedor::onedrive
                                                                                   : Proveedor::dropbox;
  // Now near the top of the range too: the expiry must saturate, never wrap.
  const std::uint64_t ahora = eleccion & 0x80 ? UINT64_MAX - 100 : 1'700'000'000;
  if (const auto t = leer_respuesta_token(proveedor, bytes, "previo", ahora); t && t->caduca < ahora)
    __builtin_trap();
  if (const auto lista = leer_archivos_drive(bytes); lista && lista->size() > bytes.size())
    __builtin_trap();
  if (const auto lista = leer_listado_drive(bytes); lista && lista->size() > bytes.size())
    __builtin_trap();
  // A size other than 0 is the text's own number: digits only after one optional "+", leading zeros aside.
  if (const auto tam = leer_tamano_drive(bytes); tam != 0) {
    auto cifras = bytes.starts_with('+') ? bytes.substr(1) : bytes;
    while (cifras.size() > 1 && cifras.front() == '0')
      cifras.remove_prefix(1);
    if (std::to_string(tam) != cifras)
      __builtin_trap();
  }
  (void)leer_texto_drive(bytes, "id");
  if (const auto hijos = leer_hijos_onedrive(bytes); hijos && hijos->size() > bytes.size())
    __builtin_trap();
  const auto cita = primeros_caracteres(bytes, eleccion);
  if (cita.data() != bytes.data() || cita.size() > bytes.size() || cita.size() > 4u * eleccion)
    __builtin_trap();
  return 0;
}
