// Tests: the SHA-512 of some bytes in lower-case hex, by OpenSSL, so that a checksum the test serves does not
// come from the code it checks.
#pragma once

#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace zidivur::prueba {

inline std::string sha512(std::string_view datos) {
  unsigned char d[64];
  unsigned n = 0;
  EVP_Digest(datos.data(), datos.size(), d, &n, EVP_sha512(), nullptr);
  std::string r;
  static const char* c = "0123456789abcdef";
  for (unsigned i = 0; i < n; ++i)
    r += std::string{c[d[i] >> 4], c[d[i] & 15]};
  return r;
}

}  // namespace zidivur::prueba
