/*
 * Turns the text of a minisign key and signature into fixed-size byte arrays and has libsodium
 * check them. A plain message enters through verificar_minisign, which hashes it and passes the
 * digest to verificar_minisign_resumen; a caller that already holds a digest starts there. Parsing
 * comes first, then the key id, the signature over the digest and lastly the one over the comment,
 * so the comment is returned after both have passed. No state is kept between calls.
 */
#include "bd_publica/firma.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace zidivur::bd_publica {
namespace {

constexpr std::string_view comentario_no_fiable = "untrusted comment: ";
constexpr std::string_view comentario_fiable = "trusted comment: ";

// The file's lines without their line ends ("\n" or "\r\n"); a final line end gives no empty last line.
std::vector<std::string_view> lineas(std::string_view texto) {
  // The views point into the buffer behind `texto`, which must outlive them.
  std::vector<std::string_view> r;
  while (!texto.empty()) {
    const auto p = texto.find('\n');
    auto linea = texto.substr(0, p);
    if (linea.ends_with('\r'))
      linea.remove_suffix(1);
    r.push_back(linea);
    if (p == std::string_view::npos)
      break;
    texto.remove_prefix(p + 1);
  }
  return r;
}

// Demands exactly N decoded bytes, which keeps the callers' fixed offsets in range.
template <std::size_t N>
std::optional<std::array<unsigned char, N>> binario(std::string_view b64) {
  const auto bytes = desde_base64(b64);
  if (!bytes || bytes->size() != N)
    return std::nullopt;
  std::array<unsigned char, N> r{};
  std::copy(bytes->begin(), bytes->end(), r.begin());
  return r;
}

struct Clave {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publica{};
};

std::optional<Clave> leer_clave(std::string_view texto) {
  const auto l = lineas(texto);
  if (l.size() != 2 || !l[0].starts_with(comentario_no_fiable))
    return std::nullopt;
  // 42 bytes: two of algorithm, the key id from offset 2 and the 32-byte key from offset 10.
  const auto b = binario<2 + 8 + crypto_sign_PUBLICKEYBYTES>(l[1]);
  if (!b || (*b)[0] != 'E' || (*b)[1] != 'd')
    return std::nullopt;
  Clave c;
  std::copy_n(b->begin() + 2, 8, c.id.begin());
  std::copy_n(b->begin() + 10, crypto_sign_PUBLICKEYBYTES, c.publica.begin());
  return c;
}

}  // namespace

std::optional<std::string> desde_base64(std::string_view texto) {
  if (sodium_init() < 0)
    return std::nullopt;
  // Four characters carry three bytes, and the extra 3 covers the rounding down: 56 characters
  // reserve 45 bytes for 42 decoded ones, and the resize below trims the rest.
  std::string r(texto.size() / 4 * 3 + 3, '\0');
  std::size_t n = 0;
  const char* fin = nullptr;
  // Given an end pointer, the decoder can succeed after stopping at a foreign character, so `fin`
  // must also have reached the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(r.data()), r.size(), texto.data(), texto.size(), nullptr,
                        &n, &fin, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      fin != texto.data() + texto.size())
    return std::nullopt;
  r.resize(n);
  return r;
}

Resultado<std::string> verificar_minisign_resumen(std::string_view clave_texto, std::string_view firma_texto,
                                                  const ResumenMinisign& resumen) {
  static_assert(std::tuple_size_v<ResumenMinisign> == crypto_generichash_BYTES_MAX);
  if (sodium_init() < 0)
    return fallo("libsodium no arranca");
  const auto clave = leer_clave(clave_texto);
  if (!clave)
    return fallo("clave pública no válida");
  const auto l = lineas(firma_texto);
  if (l.size() != 4 || !l[0].starts_with(comentario_no_fiable) || !l[2].starts_with(comentario_fiable))
    return fallo("firma mal formada");
  const auto firma = binario<2 + 8 + crypto_sign_BYTES>(l[1]);
  const auto global = binario<crypto_sign_BYTES>(l[3]);
  if (!firma || !global)
    return fallo("firma mal formada");
  // Only prehashed signatures: the legacy form ("Ed") signs the whole message and is refused.
  if ((*firma)[0] != 'E' || (*firma)[1] != 'D')
    return fallo("algoritmo de firma no admitido");
  // A differing id gets its own error here, before any signature is checked.
  if (!std::equal(clave->id.begin(), clave->id.end(), firma->begin() + 2))
    return fallo("la firma es de otra clave");
  const unsigned char* sig = firma->data() + 10;
  if (crypto_sign_verify_detached(sig, resumen.data(), resumen.size(), clave->publica.data()) != 0)
    return fallo("la firma no coincide");
  // The trusted comment is bound to the signature by the global signature.
  const auto comentario = l[2].substr(comentario_fiable.size());
  // The signed bytes are the 64 raw signature bytes, then the comment without its prefix or line
  // end: a 20-character comment makes 84.
  std::string unido(reinterpret_cast<const char*>(sig), crypto_sign_BYTES);
  unido += comentario;
  if (crypto_sign_verify_detached(global->data(), reinterpret_cast<const unsigned char*>(unido.data()), unido.size(),
                                  clave->publica.data()) != 0)
    return fallo("el comentario de confianza no coincide");
  return std::string(comentario);
}

Resultado<void> verificar_minisign(std::string_view clave, std::string_view firma, std::string_view mensaje) {
  if (sodium_init() < 0)
    return fallo("libsodium no arranca");
  ResumenMinisign resumen{};
  // Hashed without a key, at the full 64 bytes; BLAKE2b mixes the output length in, so another
  // length would give an unrelated digest.
  crypto_generichash(resumen.data(), resumen.size(), reinterpret_cast<const unsigned char*>(mensaje.data()),
                     mensaje.size(), nullptr, 0);
  auto r = verificar_minisign_resumen(clave, firma, resumen);
  if (!r)
    return std::unexpected(std::move(r.error()));
  return {};
}

}  // namespace zidivur::bd_publica
