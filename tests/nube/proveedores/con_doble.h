// What the drives' tests share: a connection that reaches one stand-in, files that exist nowhere (made as they
// are read, so a transfer of any size costs the test no memory) and the process's memory as the kernel counts it.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doble_nube.h"
#include "nube/conexion.h"
#include "nucleo/http.h"

namespace zidivur::nube::prueba_drive {

namespace doble = prueba::nube;

// The byte at an offset of a generated file: no period a misplaced chunk could hide in, so bytes sent from the
// wrong offset change the hash.
inline char byte_en(std::uint64_t i) {
  i ^= i >> 29;
  i *= 0x9E3779B97F4A7C15ull;
  return static_cast<char>(i >> 56);
}

// A generated file as a byte source. Its reads are counted: the largest one shows whether the code under
// test ever asked for the file whole, `leidos` whether every byte went out once.
struct Generada {
  struct Lecturas {
    std::uint64_t mayor = 0;
    std::uint64_t leidos = 0;
  };
  std::shared_ptr<Lecturas> lecturas = std::make_shared<Lecturas>();

  http::FuenteBytes fuente(std::uint64_t tamano) const {
    return {[tamano, l = lecturas](std::uint64_t offset, std::span<char> destino) -> Resultado<std::size_t> {
      l->mayor = std::max<std::uint64_t>(l->mayor, destino.size());
      const auto n = offset >= tamano ? 0 : std::min<std::uint64_t>(destino.size(), tamano - offset);
      for (std::uint64_t k = 0; k < n; ++k)
        destino[k] = byte_en(offset + k);
      l->leidos += n;
      return static_cast<std::size_t>(n);
    }};
  }
};

// The first `tamano` bytes of the generated file, whole (for small files only).
inline std::string generado(std::uint64_t tamano) {
  std::string s(tamano, '\0');
  for (std::uint64_t i = 0; i < tamano; ++i)
    s[i] = byte_en(i);
  return s;
}

// The lower-case hex SHA-256 of the first `tamano` bytes of the generated file, made a MiB at a time.
inline std::string sha256_generada(std::uint64_t tamano) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  std::string trozo;
  for (std::uint64_t o = 0; o < tamano;) {
    const auto n = std::min<std::uint64_t>(1 << 20, tamano - o);
    trozo.resize(n);
    for (std::uint64_t k = 0; k < n; ++k)
      trozo[k] = byte_en(o + k);
    EVP_DigestUpdate(ctx.get(), trozo.data(), n);
    o += n;
  }
  unsigned char r[EVP_MAX_MD_SIZE];
  unsigned int largo = 0;
  EVP_DigestFinal_ex(ctx.get(), r, &largo);
  static constexpr char hex[] = "0123456789abcdef";
  std::string s;
  for (unsigned int k = 0; k < largo; ++k)
    s += {hex[r[k] >> 4], hex[r[k] & 15]};
  return s;
}

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM").
inline std::uint64_t memoria(std::string_view campo) {
  std::ifstream f("/proc/self/status");
  std::string linea;
  while (std::getline(f, linea))
    if (linea.starts_with(campo) && linea.size() > campo.size() && linea[campo.size()] == ':')
      return std::stoull(linea.substr(campo.size() + 1)) * 1024;
  return 0;
}

// The kernel's peak of resident memory starts again from the present.
inline bool reiniciar_pico() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
  f.flush();
  return static_cast<bool>(f);
}

// A connection with a token the stand-in takes and that never expires, its requests sent to the stand-in.
template <class Base = testing::Test>
class ConDoble : public Base {
 protected:
  static void SetUpTestSuite() { autoridad = new doble::Autoridad(); }
  static void TearDownTestSuite() {
    delete autoridad;
    autoridad = nullptr;
  }

  ConDoble(Proveedor nuestro, doble::Proveedor suyo) : d(suyo, *autoridad), ganchos(*autoridad, {&d}) {
    con.proveedor = nuestro;
    con.acceso = "token-prueba";
    con.caduca = UINT64_MAX;
  }

  // The requests of a method the stand-in saw, in order.
  std::vector<doble::PeticionVista> pedidas(std::string_view metodo) const {
    std::vector<doble::PeticionVista> v;
    for (auto& p : d.registro())
      if (p.metodo == metodo)
        v.push_back(std::move(p));
    return v;
  }

  static inline doble::Autoridad* autoridad = nullptr;
  doble::DobleNube d;
  doble::Ganchos ganchos;
  ConexionNube con;
};

}  // namespace zidivur::nube::prueba_drive
