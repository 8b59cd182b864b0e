#include "tiendas/vdf.h"

#include <cstdint>

#include "nucleo/texto.h"

namespace zidivur::tiendas {
namespace {

constexpr int nivel_maximo = 64;

enum class Tipo : std::uint8_t { cadena, abre, cierra };
struct Ficha {
  Tipo tipo;
  std::string texto;
};

bool es_blanco(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool es_blanco_ascii(unsigned char b) {
  return (b >= 9 && b <= 13) || b == ' ';
}

// The text of a quoted string from just after its opening quote; `i` ends after the closing quote. Runs
// without escapes are appended whole: a settings file of megabytes is mostly such runs.
std::string cadena_entre_comillas(std::string_view t, std::size_t& i) {
  std::string s;
  const std::size_t n = t.size();
  while (i < n) {
    std::size_t j = i;
    while (j < n && t[j] != '"' && t[j] != '\\')
      ++j;
    s.append(t.data() + i, j - i);
    if (j >= n) {  // no closing quote: the string ends with the text
      i = n;
      break;
    }
    if (t[j] == '"') {
      i = j + 1;
      break;
    }
    if (j + 1 >= n) {  // a backslash ending the text is dropped
      i = n;
      break;
    }
    const char e = t[j + 1];
    s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
    i = j + 2;
  }
  return s;
}

// The end of a bare word that starts at `i`: whitespace, a quote, a brace or the end of the text.
std::size_t fin_de_palabra(std::string_view t, std::size_t i) {
  while (i < t.size()) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b < 0x80) {
      if (es_blanco_ascii(b) || b == '"' || b == '{' || b == '}')
        break;
      ++i;
      continue;
    }
    std::size_t sig = i;
    if (es_blanco(texto::siguiente_caracter(t, sig)))
      break;
    i = sig;
  }
  return i;
}

std::vector<Ficha> fichas(std::string_view t) {
  std::vector<Ficha> r;
  // Steam's files hold a token every dozen bytes or so; one guess saves most regrowth.
  r.reserve(t.size() / 12 + 1);
  std::size_t i = 0;
  while (i < t.size()) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b >= 0x80) {
      // Only the rare non-ASCII character is decoded: Unicode white space separates too.
      std::size_t sig = i;
      if (es_blanco(texto::siguiente_caracter(t, sig))) {
        i = sig;
        continue;
      }
    } else if (es_blanco_ascii(b)) {
      ++i;
      continue;
    } else if (b == '"') {
      ++i;
      r.push_back({Tipo::cadena, cadena_entre_comillas(t, i)});
      continue;
    } else if (b == '/') {
      const auto fin = t.find('\n', i);
      i = fin == std::string_view::npos ? t.size() : fin + 1;
      continue;
    } else if (b == '{' || b == '}') {
      r.push_back({b == '{' ? Tipo::abre : Tipo::cierra, {}});
      ++i;
      continue;
    }
    const std::size_t inicio = i;
    i = fin_de_palabra(t, i);
    r.push_back({Tipo::cadena, std::string(t.substr(inicio, i - inicio))});
  }
  return r;
}

struct Lector {
  std::vector<Ficha>& f;
  std::size_t pos = 0;

  std::vector<EntradaVdf> nivel(int n) {
    std::vector<EntradaVdf> entradas;
    while (pos < f.size()) {
      auto& ficha = f[pos];
      if (ficha.tipo == Tipo::cierra) {
        ++pos;
        return entradas;
      }
      if (ficha.tipo == Tipo::abre) {
        ++pos;
        continue;
      }
      if (pos + 1 >= f.size()) {
        pos = f.size();
        return entradas;
      }
      auto& despues = f[pos + 1];
      if (despues.tipo == Tipo::cadena) {
        entradas.emplace_back(std::move(ficha.texto), ValorVdf{std::move(despues.texto)});
        pos += 2;
      } else if (despues.tipo == Tipo::abre) {
        if (n >= nivel_maximo) {
          ++pos;  // the key is dropped; the enclosing level skips the brace
          return entradas;
        }
        std::string clave = std::move(ficha.texto);
        pos += 2;
        auto hijo = nivel(n + 1);
        entradas.emplace_back(std::move(clave), ValorVdf{std::move(hijo)});
      } else {
        ++pos;  // the key is dropped; the brace ends this level and the enclosing one
        return entradas;
      }
    }
    return entradas;
  }
};

bool igual_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z')
      x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z')
      y = static_cast<unsigned char>(y + 32);
    if (x != y)
      return false;
  }
  return true;
}

}  // namespace

ValorVdf parsear_vdf(std::string_view texto) {
  auto f = fichas(texto);
  Lector l{f};
  return ValorVdf{l.nivel(0)};
}

const ValorVdf* buscar_vdf(const ValorVdf& v, std::string_view clave) {
  const auto* o = v.objeto();
  if (!o)
    return nullptr;
  for (const auto& [k, valor] : *o)
    if (igual_ascii(k, clave))
      return &valor;
  return nullptr;
}

const ValorVdf* buscar_vdf(const ValorVdf& v, std::initializer_list<std::string_view> ruta) {
  const ValorVdf* actual = &v;
  for (const auto clave : ruta)
    if (!(actual = buscar_vdf(*actual, clave)))
      return nullptr;
  return actual;
}

const std::string* texto_vdf(const ValorVdf& v, std::initializer_list<std::string_view> ruta) {
  const auto* x = buscar_vdf(v, ruta);
  return x ? x->texto() : nullptr;
}

}  // namespace zidivur::tiendas
