// The small text readers of the Wargaming and Riot files and the Base64 decoder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nucleo/base64.h"
#include "tiendas/riot.h"
#include "tiendas/wargaming.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  // The first line names the tag, the rest is the document.
  const auto salto = bytes.find('\n');
  const auto etiqueta = bytes.substr(0, salto);
  const auto xml = salto == std::string_view::npos ? std::string_view() : bytes.substr(salto + 1);
  if (const auto v = tiendas::valor_etiqueta_xml(xml, etiqueta); v && v->size() > xml.size())
    __builtin_trap();
  if (const auto r = tiendas::ruta_instalacion_riot(bytes); r && (r->empty() || r->size() > bytes.size()))
    __builtin_trap();
  (void)tiendas::titulo_wargaming(bytes);
  (void)tiendas::nombre_producto_riot(bytes);
  if (const auto d = base64::decodificar(bytes); d && d->size() > bytes.size())
    __builtin_trap();
  return 0;
}
