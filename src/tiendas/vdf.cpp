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

std::vector<Ficha> fichas(std::string_view t) {
  std::vector<Ficha> r;
  std::size_t i = 0;
  while (i < t.size()) {
    std::size_t siguiente = i;
    const char32_t c = texto::siguiente_caracter(t, siguiente);
    if (es_blanco(c)) {
      i = siguiente;
    } else if (c == '"') {
      std::string s;
      i = siguiente;
      while (i < t.size() && t[i] != '"') {
        if (t[i] == '\\') {
          if (i + 1 >= t.size()) {  // a backslash ending the text is dropped
            ++i;
            break;
          }
          const char e = t[i + 1];
          s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
          i += 2;
        } else {
          s += t[i++];
        }
      }
      if (i < t.size())
        ++i;  // the closing quote
      r.push_back({Tipo::cadena, std::move(s)});
    } else if (c == '/') {
      const auto fin = t.find('\n', i);
      i = fin == std::string_view::npos ? t.size() : fin + 1;
    } else if (c == '{' || c == '}') {
      r.push_back({c == '{' ? Tipo::abre : Tipo::cierra, {}});
      i = siguiente;
    } else {
      const std::size_t inicio = i;
      while (i < t.size()) {
        std::size_t sig = i;
        const char32_t d = texto::siguiente_caracter(t, sig);
        if (es_blanco(d) || d == '"' || d == '{' || d == '}')
          break;
        i = sig;
      }
      r.push_back({Tipo::cadena, std::string(t.substr(inicio, i - inicio))});
    }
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
