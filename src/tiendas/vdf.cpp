#include "tiendas/vdf.h"

#include <utility>

#include "nucleo/texto.h"

namespace zidivur::tiendas {
namespace {

constexpr int nivel_maximo = 64;

bool es_blanco(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool es_blanco_ascii(unsigned char b) {
  return (b >= 9 && b <= 13) || b == ' ';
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

}  // namespace

// The text of a quoted string from just after its opening quote; the position ends after the closing quote.
// A string without escapes, nearly every one, is a view of the text itself.
std::string_view LectorVdf::entre_comillas() {
  const auto t = t_;
  const std::size_t n = t.size();
  std::size_t j = i_;
  while (j < n && t[j] != '"' && t[j] != '\\')
    ++j;
  if (j >= n || t[j] == '"') {  // no closing quote: the string ends with the text
    const auto r = t.substr(i_, j - i_);
    i_ = j < n ? j + 1 : n;
    return r;
  }
  auto& s = buf_[turno_];
  turno_ ^= 1;
  s.clear();
  while (i_ < n) {
    j = i_;
    while (j < n && t[j] != '"' && t[j] != '\\')
      ++j;
    s.append(t.data() + i_, j - i_);
    if (j >= n) {
      i_ = n;
      break;
    }
    if (t[j] == '"') {
      i_ = j + 1;
      break;
    }
    if (j + 1 >= n) {  // a backslash ending the text is dropped
      i_ = n;
      break;
    }
    const char e = t[j + 1];
    s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
    i_ = j + 2;
  }
  return s;
}

LectorVdf::Ficha LectorVdf::leer_ficha(std::string_view& texto) {
  const auto t = t_;
  while (i_ < t.size()) {
    const auto b = static_cast<unsigned char>(t[i_]);
    if (b >= 0x80) {
      // Only the rare non-ASCII character is decoded: Unicode white space separates too.
      std::size_t sig = i_;
      if (es_blanco(texto::siguiente_caracter(t, sig))) {
        i_ = sig;
        continue;
      }
    } else if (es_blanco_ascii(b)) {
      ++i_;
      continue;
    } else if (b == '"') {
      ++i_;
      texto = entre_comillas();
      return Ficha::cadena;
    } else if (b == '/') {
      const auto fin = t.find('\n', i_);
      i_ = fin == std::string_view::npos ? t.size() : fin + 1;
      continue;
    } else if (b == '{' || b == '}') {
      ++i_;
      return b == '{' ? Ficha::abre : Ficha::cierra;
    }
    const std::size_t inicio = i_;
    i_ = fin_de_palabra(t, i_);
    texto = t.substr(inicio, i_ - inicio);
    return Ficha::cadena;
  }
  return Ficha::nada;
}

bool LectorVdf::siguiente(Evento& e) {
  // The current level ends; the root's end is the end of the stream.
  const auto terminar = [&] {
    if (nivel_ == 0) {
      fin_ = true;
      return false;
    }
    --nivel_;
    e = {Tipo::cierra, {}, {}};
    return true;
  };
  while (!fin_) {
    std::string_view clave;
    const auto f = pendiente_ != Ficha::nada ? std::exchange(pendiente_, Ficha::nada) : leer_ficha(clave);
    if (f == Ficha::nada)
      break;
    if (f == Ficha::abre)  // a brace where a key is expected is skipped
      continue;
    if (f == Ficha::cierra)
      return terminar();
    std::string_view valor;
    switch (leer_ficha(valor)) {
      case Ficha::nada:  // a key without a value is dropped, and the text is over
        break;
      case Ficha::cadena:
        e = {Tipo::par, clave, valor};
        return true;
      case Ficha::abre:
        if (nivel_ < nivel_maximo) {
          ++nivel_;
          e = {Tipo::abre, clave, {}};
          return true;
        }
        // Too deep: the key is dropped and this level ends; the level above skips the brace.
        pendiente_ = Ficha::abre;
        return terminar();
      case Ficha::cierra:
        // The key is dropped; the brace ends this level and the enclosing one.
        pendiente_ = Ficha::cierra;
        return terminar();
    }
    break;
  }
  fin_ = true;
  return false;
}

void LectorVdf::saltar() {
  const int dentro = nivel_;
  Evento e;
  while (nivel_ >= dentro && siguiente(e)) {
  }
}

bool entrar_vdf(LectorVdf& l, std::initializer_list<std::string_view> ruta) {
  LectorVdf::Evento e;
  for (const auto clave : ruta) {
    const int nivel = l.nivel();
    for (;;) {
      if (!l.siguiente(e) || l.nivel() < nivel)
        return false;
      if (igual_clave_vdf(e.clave, clave))
        break;
      if (e.tipo == LectorVdf::Tipo::abre)
        l.saltar();
    }
    // The first entry of that key decides, as in the tree: text there means no object.
    if (e.tipo != LectorVdf::Tipo::abre)
      return false;
  }
  return true;
}

ValorVdf parsear_vdf(std::string_view texto) {
  ValorVdf raiz;
  // The objects still open, innermost last. An entry is added to its object before its own entries are read;
  // the object's list does not grow again until that child has ended, so the pointers stay valid.
  std::vector<std::vector<EntradaVdf>*> abiertos{&std::get<1>(raiz.v)};
  LectorVdf l(texto);
  LectorVdf::Evento e;
  while (l.siguiente(e)) {
    auto& actual = *abiertos.back();
    switch (e.tipo) {
      case LectorVdf::Tipo::par:
        actual.emplace_back(std::string(e.clave), ValorVdf{std::string(e.valor)});
        break;
      case LectorVdf::Tipo::abre:
        actual.emplace_back(std::string(e.clave), ValorVdf{});
        abiertos.push_back(&std::get<1>(actual.back().second.v));
        break;
      case LectorVdf::Tipo::cierra:
        abiertos.pop_back();
        break;
    }
  }
  return raiz;
}

bool igual_clave_vdf(std::string_view a, std::string_view b) {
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

const ValorVdf* buscar_vdf(const ValorVdf& v, std::string_view clave) {
  const auto* o = v.objeto();
  if (!o)
    return nullptr;
  for (const auto& [k, valor] : *o)
    if (igual_clave_vdf(k, clave))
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
