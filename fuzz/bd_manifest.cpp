// The public database's manifest and the minisign texts it carries: a manifest comes from the network,
// and its signature and the key text are parsed before anything is trusted.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bd_publica/descarga.h"
#include "bd_publica/firma.h"

namespace {

// A well-formed key file, so that the signature's own parsing is reached.
constexpr std::string_view clave =
    "untrusted comment: minisign public key 0123456789ABCDEF\n"
    "RWQBAgMEBQYHCAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::bd_publica;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  if (auto m = leer_manifest(texto)) {
    (void)mensaje_firmado(*m, "corvalen-bd-v1");
    (void)nombre_aceptado(m->nombre);
    (void)verificar_minisign(clave, m->firma, "x");
  }
  (void)verificar_minisign(clave, texto, "mensaje");
  (void)verificar_minisign(texto, texto, "mensaje");
  (void)desde_base64(texto);
  (void)nombre_aceptado(texto);
  return 0;
}
