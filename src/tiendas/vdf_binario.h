// Steam's binary key-value format (the statistics cache under appcache/stats): a reader that never fails,
// as a stream of entries or as a tree. The tree is the one of the text format (vdf.h): every node a key with
// a text or its children.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tiendas/vdf.h"

namespace zidivur::tiendas {

using ArbolVdf = std::vector<EntradaVdf>;

// Objects nest at most this deep below the top level; a deeper object ends the one that holds it.
inline constexpr int profundidad_vdf_binario = 64;

// Statistics files of the largest games, with every language, are a few MiB: more than this is not Steam's
// file, and its readers leave it unread.
inline constexpr std::size_t limite_vdf_binario = std::size_t{64} << 20;

// The tree of parsear_vdf_binario as a stream: each entry as it is met, its key and value as the bytes hold
// them, so a reader that wants a few keys of a large file passes over the rest without building it (the one
// allocation is a bit for each byte, see ceros_). The tree is built from this stream, so both always agree.
// One thread; the views point into the bytes given, which must outlive the reader.
class LectorVdfBinario {
 public:
  enum class Tipo : std::uint8_t { par, abre, cierra };
  struct Evento {
    Tipo tipo = Tipo::cierra;
    std::uint8_t tipo_valor = 0;  // par: the format's type byte (1 text, 2/4/6 int32, 3 float, 7 uint64, 10 int64)
    std::string_view clave;       // par and abre: the key's bytes as written (invalid UTF-8 not yet replaced)
    std::string_view valor;       // par: the text without its NUL, or the number's little-endian bytes
  };

  explicit LectorVdfBinario(std::string_view bytes);

  // The next entry: a key with its value, a key opening an object (the level grows by one), or the end of
  // the current object (the level shrinks by one), whether by its end byte, an unknown type, a value cut
  // short or the end of the data (which ends every open object in turn). False once the top level ends.
  bool siguiente(Evento& e);

  // Right after an `abre`: reads the rest of that object, its end included.
  void saltar();

  // 0 at the top level; the objects opened and not yet ended.
  int nivel() const { return nivel_; }

 private:
  std::uint64_t ventana(std::size_t i) const;
  std::size_t hasta_cero(std::size_t i) const;
  bool cerrar(Evento& e);

  std::string_view b_;
  std::size_t i_ = 0;
  int nivel_ = 0;
  bool fin_ = false;
  // The NUL bytes, one bit each (bit k of word w for byte 64w + k), and a last word of none, so that the 64
  // bytes from any position are two words.
  std::unique_ptr<std::uint64_t[]> ceros_;
};

// The reader's steps are defined here, inline: a schema holds tens of thousands of keys and texts, most of
// them walked past, and a call per step and per string cost more than the walk itself.

// The NULs of the 64 bytes from `i` (at most the end), as bits from the lowest. The NULs are all found before
// the walk, 64 bytes at a time; a key or a text then costs two words, a shift and a count, and no branch that
// guesses wrong where a string crosses from one 64 bytes into the next.
[[gnu::always_inline]] inline std::uint64_t LectorVdfBinario::ventana(std::size_t i) const {
  const std::size_t w = i >> 6;
  const unsigned s = static_cast<unsigned>(i & 63);
  return (ceros_[w] >> s) | ((ceros_[w + 1] << 1) << (63 - s));
}

// The position of the first NUL at or after `i`, or the end.
[[gnu::always_inline]] inline std::size_t LectorVdfBinario::hasta_cero(std::size_t i) const {
  for (; i < b_.size(); i += 64)
    if (const std::uint64_t m = ventana(i))
      return i + static_cast<std::size_t>(std::countr_zero(m));
  return b_.size();
}

// Ends the object being read; at the top level, the whole parse.
[[gnu::always_inline]] inline bool LectorVdfBinario::cerrar(Evento& e) {
  if (nivel_ == 0) {
    fin_ = true;
    return false;
  }
  --nivel_;
  e.tipo = Tipo::cierra;
  e.clave = {};
  e.valor = {};
  return true;
}

[[gnu::always_inline]] inline bool LectorVdfBinario::siguiente(Evento& e) {
  if (fin_)
    return false;
  if (i_ >= b_.size())
    return cerrar(e);
  const auto tipo = static_cast<std::uint8_t>(b_[i_++]);
  if (tipo == 8 || tipo == 11)
    return cerrar(e);
  // The key's end, and a text's after it: most often both in the same 64 bytes.
  const std::size_t clave = i_;
  std::uint64_t m = ventana(clave);
  const std::size_t fin_clave = m ? clave + static_cast<std::size_t>(std::countr_zero(m)) : hasta_cero(clave + 64);
  if (fin_clave >= b_.size()) {
    i_ = b_.size();
    return cerrar(e);
  }
  e.clave = std::string_view(b_.data() + clave, fin_clave - clave);
  i_ = fin_clave + 1;
  e.tipo_valor = tipo;
  std::size_t ancho = 0;
  switch (tipo) {
    case 0:
      if (nivel_ >= profundidad_vdf_binario)
        return cerrar(e);
      ++nivel_;
      e.tipo = Tipo::abre;
      e.valor = {};
      return true;
    case 1: {
      m &= m - 1;
      const std::size_t fin_texto = m ? clave + static_cast<std::size_t>(std::countr_zero(m)) : hasta_cero(i_);
      if (fin_texto >= b_.size()) {
        i_ = b_.size();
        return cerrar(e);
      }
      e.valor = std::string_view(b_.data() + i_, fin_texto - i_);
      i_ = fin_texto + 1;
      e.tipo = Tipo::par;
      return true;
    }
    case 2:
    case 3:
    case 4:
    case 6:
      ancho = 4;
      break;
    case 7:
    case 10:
      ancho = 8;
      break;
    default:
      return cerrar(e);
  }
  if (b_.size() - i_ < ancho) {
    i_ = b_.size();
    return cerrar(e);
  }
  e.valor = std::string_view(b_.data() + i_, ancho);
  i_ += ancho;
  e.tipo = Tipo::par;
  return true;
}

[[gnu::always_inline]] inline void LectorVdfBinario::saltar() {
  const int dentro = nivel_;
  Evento e;
  while (nivel_ >= dentro && siguiente(e)) {
  }
}

// The value of a `par` as the tree holds it: a text with invalid sequences replaced, an integer as its
// decimal text, a float as its shortest decimal form that reads back to the same float, without exponent.
std::string texto_vdf_binario(const LectorVdfBinario::Evento& e);

// Any thread. The top-level nodes of the bytes, in file order, keys with invalid sequences replaced. An
// unknown type, a value cut short or the end of the data ends the object being read; what was read so far
// stays, and reading goes on in the object that held it. Linear in the input; no recursion.
ArbolVdf parsear_vdf_binario(std::string_view bytes);

// The first child whose key equals `clave` with ASCII letters folded; nullptr when `nodo` is a text or has
// no such child.
inline const ValorVdf* hijo_vdf(const ValorVdf& nodo, std::string_view clave) {
  return buscar_vdf(nodo, clave);
}

// The same among top-level nodes.
const ValorVdf* hijo_vdf(const ArbolVdf& nodos, std::string_view clave);

}  // namespace zidivur::tiendas
