/*
 * Parses JSON text into values, and compares, writes and hashes them. Both parsers share one
 * helper, which first scans the raw text for excessive nesting, then runs the library parser and
 * turns its exceptions into an error Resultado; the strict one adds a callback that refuses a
 * member named twice in one object. Key hashing uses a random key drawn on first use and kept for
 * the life of the process. Floats go through their shortest decimal text before being stored as
 * doubles.
 */
#include "nucleo/json.h"

#include <sys/random.h>

#include <bit>
#include <charconv>
#include <cstring>
#include <random>
#include <unordered_set>

void nlohmann::adl_serializer<float>::to_json(zidivur::json::Valor& j, float f) {
  j = zidivur::json::flotante(f);
}

void nlohmann::adl_serializer<float>::to_json(nlohmann::json& j, float f) {
  j = zidivur::json::flotante(f);
}

namespace zidivur::json {
namespace {

struct Llave {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// Drawn once, on the first call; initialisation of a local static is thread-safe. The key must
// stay fixed afterwards, or tables already filled would no longer find their entries.
const Llave& llave() {
  static const Llave l = [] {
    Llave nueva;
    // GRND_NONBLOCK returns at once if the kernel's pool is not ready; a failure or a short read
    // falls back to random_device, whose 32-bit draws are joined in pairs.
    if (getrandom(&nueva, sizeof nueva, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof nueva)) {
      std::random_device azar;
      nueva.k0 = (std::uint64_t{azar()} << 32) | azar();
      nueva.k1 = (std::uint64_t{azar()} << 32) | azar();
    }
    return nueva;
  }();
  return l;
}

struct HashClave {
  std::size_t operator()(const std::string& s) const noexcept { return resumen_clave(s); }
};

// Thrown by the strict callback to leave the library parser midway. It is not a Valor::exception,
// so parsear_con catches it separately.
struct MiembroRepetido {
  std::string clave;
};

// Deeper than any document of ours or any sane message; the copy, comparison and writing of a value
// recurse once per level, so an unbounded depth would let a file or a page message end the program.
constexpr std::size_t profundidad_maxima = 512;

Resultado<Valor> parsear_con(std::string_view texto, const Valor::parser_callback_t& cb) {
  if (anida_mas_de(texto, profundidad_maxima))
    return std::unexpected("anidamiento de más de " + std::to_string(profundidad_maxima) + " niveles");
  try {
    return Valor::parse(texto.begin(), texto.end(), cb);
  } catch (const Valor::exception& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const MiembroRepetido& r) {
    return std::unexpected("miembro repetido: " + r.clave);
  }
}

}  // namespace

// SipHash-1-3: keyed, so the hashes of a file's keys cannot be known when the file is written.
std::uint64_t resumen_clave(std::string_view clave) noexcept {
  const Llave& k = llave();
  std::uint64_t v0 = 0x736f6d6570736575ULL ^ k.k0;
  std::uint64_t v1 = 0x646f72616e646f6dULL ^ k.k1;
  std::uint64_t v2 = 0x6c7967656e657261ULL ^ k.k0;
  std::uint64_t v3 = 0x7465646279746573ULL ^ k.k1;
  const auto ronda = [&] {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  };
  const char* p = clave.data();
  const std::size_t n = clave.size();
  for (const char* fin = p + (n & ~std::size_t{7}); p != fin; p += 8) {
    std::uint64_t m;
    std::memcpy(&m, p, 8);
    v3 ^= m;
    ronda();
    v0 ^= m;
  }
  // The last word holds the 0 to 7 leftover bytes, with the length modulo 256 on top. An 11-byte
  // key takes one round of the loop above, then puts 3 bytes in bits 0-23 and 11 in bits 56-63.
  std::uint64_t m = static_cast<std::uint64_t>(n) << 56;
  for (std::size_t i = 0; i < (n & 7); ++i)
    m |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  v3 ^= m;
  ronda();
  v0 ^= m;
  v2 ^= 0xff;
  ronda();
  ronda();
  ronda();
  return v0 ^ v1 ^ v2 ^ v3;
}

// Counts open brackets without checking that they pair up, which is left to the parser. With
// `maximo` 1, "[[1]]" gives true at the second bracket and "[1]" gives false.
bool anida_mas_de(std::string_view texto, std::size_t maximo) {
  std::size_t nivel = 0;
  bool en_texto = false;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    if (en_texto) {
      // The escaped character is skipped, so \" does not end the string and brackets inside it
      // stay uncounted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        en_texto = false;
    } else if (c == '"') {
      en_texto = true;
    } else if (c == '[' || c == '{') {
      if (++nivel > maximo)
        return true;
    } else if ((c == ']' || c == '}') && nivel > 0) {
      --nivel;
    }
  }
  return false;
}

Resultado<Valor> parsear(std::string_view texto) {
  return parsear_con(texto, nullptr);
}

Resultado<Valor> parsear_estricto(std::string_view texto) {
  // One set of keys per object being read; only the innermost object receives keys.
  std::vector<std::unordered_set<std::string, HashClave>> abiertos;
  return parsear_con(texto, [&](int, Valor::parse_event_t evento, Valor& leido) {
    switch (evento) {
      case Valor::parse_event_t::object_start:
        abiertos.emplace_back();
        break;
      case Valor::parse_event_t::object_end:
        abiertos.pop_back();
        break;
      case Valor::parse_event_t::key: {
        auto clave = leido.get<std::string>();
        // insert copies the key, so `clave` is still whole when it is moved into the exception.
        if (!abiertos.back().insert(clave).second)
          throw MiembroRepetido{std::move(clave)};
        break;
      }
      default:
        break;
    }
    return true;
  });
}

// Member order does not matter in objects, but element order does in arrays. An integer never
// equals a float: 1 and 1.0 differ.
bool iguales(const Valor& a, const Valor& b) {
  using T = Valor::value_t;
  const bool entero_a = a.is_number_integer();
  const bool entero_b = b.is_number_integer();
  if (entero_a || entero_b) {
    if (!(entero_a && entero_b))
      return false;
    // Signed and unsigned storage of the same integer are the same number.
    const bool neg_a = a.is_number_unsigned() ? false : a.get<std::int64_t>() < 0;
    const bool neg_b = b.is_number_unsigned() ? false : b.get<std::int64_t>() < 0;
    // Signs are compared before the values: read as unsigned, -1 would otherwise match
    // 18446744073709551615.
    if (neg_a != neg_b)
      return false;
    if (neg_a)
      return a.get<std::int64_t>() == b.get<std::int64_t>();
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
  }
  if (a.type() != b.type())
    return false;
  switch (a.type()) {
    case T::object: {
      if (a.size() != b.size())
        return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        const auto otro = b.find(it.key());
        if (otro == b.end() || !iguales(it.value(), *otro))
          return false;
      }
      return true;
    }
    case T::array: {
      if (a.size() != b.size())
        return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!iguales(a[i], b[i]))
          return false;
      return true;
    }
    default:
      return a == b;
  }
}

// Invalid UTF-8 is written as the replacement character; the library's default handler would throw
// instead.
std::string bonito(const Valor& v) {
  return v.dump(2, ' ', false, Valor::error_handler_t::replace);
}

std::string compacto(const Valor& v) {
  return v.dump(-1, ' ', false, Valor::error_handler_t::replace);
}

double flotante(float f) {
  char buf[64];
  const auto fin = std::to_chars(buf, buf + sizeof buf, f).ptr;
  double d = 0;
  std::from_chars(buf, fin, d);
  return d;
}

bool quitar_miembro(Valor& objeto, std::string_view clave) {
  // The type test must come first, because get_ref throws on a value that is not an object; here
  // that case just returns false.
  return objeto.is_object() && objeto.get_ref<Valor::object_t&>().quitar_llevando_el_ultimo(clave);
}

void exigir_objeto(const Valor& j) {
  if (!j.is_object())
    throw ErrorRegistro("se esperaba un objeto");
}

}  // namespace zidivur::json
