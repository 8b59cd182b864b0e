#include "tiendas/vdf_binario.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <charconv>
#include <cstring>

#include "nucleo/texto.h"

namespace zidivur::tiendas {
namespace {

template <class T>
T little_endian(std::string_view b) {
  T v = 0;
  for (std::size_t k = 0; k < sizeof(T); ++k)
    v |= static_cast<T>(static_cast<std::uint8_t>(b[k])) << (8 * k);
  return v;
}

// The NUL bytes of the 64 bytes at p, as bits from the lowest.
std::uint64_t ceros_de(const char* p) {
#if defined(__SSE2__)
  const __m128i cero = _mm_setzero_si128();
  const auto de = [&](int k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cero))));
  };
  return de(0) | de(1) << 16 | de(2) << 32 | de(3) << 48;
#else
  std::uint64_t m = 0;
  for (int k = 0; k < 64; ++k)
    m |= static_cast<std::uint64_t>(p[k] == '\0') << k;
  return m;
#endif
}

}  // namespace

LectorVdfBinario::LectorVdfBinario(std::string_view bytes)
    : b_(bytes), ceros_(std::make_unique_for_overwrite<std::uint64_t[]>(bytes.size() / 64 + 2)) {
  const std::size_t enteros = bytes.size() / 64;
  for (std::size_t w = 0; w < enteros; ++w)
    ceros_[w] = ceros_de(bytes.data() + 64 * w);
  // The last bytes, never read past: a copy filled out with bytes that are not NUL. Then a word of none.
  char cola[64];
  std::memset(cola, 1, sizeof cola);
  if (const std::size_t resto = bytes.size() % 64)
    std::memcpy(cola, bytes.data() + 64 * enteros, resto);
  ceros_[enteros] = ceros_de(cola);
  ceros_[enteros + 1] = 0;
}

std::string texto_vdf_binario(const LectorVdfBinario::Evento& e) {
  switch (e.tipo_valor) {
    case 1:
      return texto::reparar_utf8(e.valor);
    case 3: {
      const auto bits = little_endian<std::uint32_t>(e.valor);
      float f;
      static_assert(sizeof f == sizeof bits);
      std::memcpy(&f, &bits, sizeof f);
      // The widest fixed form of a float (the smallest subnormal) is under 60 characters.
      char buf[128];
      const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
      return std::string(buf, r.ec == std::errc() ? r.ptr : buf);
    }
    case 7:
      return std::to_string(little_endian<std::uint64_t>(e.valor));
    case 10:
      return std::to_string(static_cast<std::int64_t>(little_endian<std::uint64_t>(e.valor)));
    default:
      return std::to_string(static_cast<std::int32_t>(little_endian<std::uint32_t>(e.valor)));
  }
}

ArbolVdf parsear_vdf_binario(std::string_view bytes) {
  ArbolVdf raiz;
  // The objects still open, innermost last. An entry is added to its object before its own entries are read
  // (so an object cut short keeps what it had); the object's list does not grow again until that child has
  // ended, so the pointers stay valid.
  std::vector<std::vector<EntradaVdf>*> abiertos{&raiz};
  LectorVdfBinario l(bytes);
  LectorVdfBinario::Evento e;
  while (l.siguiente(e)) {
    auto& actual = *abiertos.back();
    switch (e.tipo) {
      case LectorVdfBinario::Tipo::par:
        actual.emplace_back(texto::reparar_utf8(e.clave), ValorVdf{texto_vdf_binario(e)});
        break;
      case LectorVdfBinario::Tipo::abre:
        actual.emplace_back(texto::reparar_utf8(e.clave), ValorVdf{});
        abiertos.push_back(&std::get<std::vector<EntradaVdf>>(actual.back().second.v));
        break;
      case LectorVdfBinario::Tipo::cierra:
        abiertos.pop_back();
        break;
    }
  }
  return raiz;
}

const ValorVdf* hijo_vdf(const ArbolVdf& nodos, std::string_view clave) {
  for (const auto& [k, v] : nodos)
    if (igual_clave_vdf(k, clave))
      return &v;
  return nullptr;
}

}  // namespace zidivur::tiendas
