// minisign keys and signatures made by the tests with libsodium, in the files' own text forms.
#pragma once

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zidivur::prueba {

// Makes minisign key pairs and signature files in memory, so that tests can try a verifier with
// valid and deliberately wrong input. Building a ClaveMinisign draws a fresh pair and a random id;
// archivo_publico then gives the text a verifier takes and firmar the matching signature file,
// both turning their binary records into text through a_base64. The same id goes into both
// records, which is what ties a signature to its key.
inline std::string a_base64(std::string_view bytes) {
  // The macro's length counts the terminating NUL: 42 bytes give 57, of which 56 characters stay
  // after the resize.
  std::string r(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(r.data(), r.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  r.resize(r.size() - 1);  // the terminating NUL
  return r;
}

// prehash signs the message's 64-byte BLAKE2b hash and tags the record "ED"; antigua signs the
// message itself and tags it "Ed".
enum class Forma { prehash, antigua };

struct ClaveMinisign {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publica{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secreta{};
  std::array<unsigned char, 8> id{};

  ClaveMinisign() {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and several keys can be built in one process.
    if (sodium_init() < 0)
      throw std::runtime_error("libsodium no arranca");
    crypto_sign_keypair(publica.data(), secreta.data());
    randombytes_buf(id.data(), id.size());
  }

  // The two lines of a public-key file, as minisign writes them (113 bytes).
  std::string archivo_publico() const {
    // 2 bytes of tag, 8 of id and 32 of key make 42, which is 56 characters of base64.
    std::string bin = "Ed";
    bin.append(reinterpret_cast<const char*>(id.data()), id.size());
    bin.append(reinterpret_cast<const char*>(publica.data()), publica.size());
    return "untrusted comment: minisign public key 0123456789ABCDEF\n" + a_base64(bin) + "\n";
  }
  std::string base64_publico() const { return a_base64(archivo_publico()); }

  // A whole signature file over `mensaje`; `comentario_firmado` is what the global signature covers and
  // `comentario_escrito` what the file shows (they differ to forge an edited comment).
  std::string firmar(std::string_view mensaje, Forma forma = Forma::prehash,
                     std::string comentario_firmado = "timestamp:1700000000\tfile:CorvalenZidiVur.db",
                     std::string comentario_escrito = "") const {
    if (comentario_escrito.empty())
      comentario_escrito = comentario_firmado;
    std::array<unsigned char, crypto_generichash_BYTES_MAX> resumen{};
    crypto_generichash(resumen.data(), resumen.size(), reinterpret_cast<const unsigned char*>(mensaje.data()),
                       mensaje.size(), nullptr, 0);
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    if (forma == Forma::prehash)
      crypto_sign_detached(sig.data(), nullptr, resumen.data(), resumen.size(), secreta.data());
    else
      crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(mensaje.data()),
                           mensaje.size(), secreta.data());
    std::string linea = forma == Forma::prehash ? "ED" : "Ed";
    linea.append(reinterpret_cast<const char*>(id.data()), id.size());
    linea.append(reinterpret_cast<const char*>(sig.data()), sig.size());
    // The global signature covers the 64 raw signature bytes followed by the comment, so a change
    // to either one breaks it.
    std::string global_msg(reinterpret_cast<const char*>(sig.data()), sig.size());
    global_msg += comentario_firmado;
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()),
                         global_msg.size(), secreta.data());
    return "untrusted comment: signature from minisign secret key\n" + a_base64(linea) + "\ntrusted comment: " +
           comentario_escrito + "\n" +
           a_base64(std::string_view(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
  }
};

}  // namespace zidivur::prueba
