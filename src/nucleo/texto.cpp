/*
 * Fills templates and handles UTF-8 text by code point, with ICU supplying the decoding and the
 * character properties. Most of the walking functions step through siguiente_caracter, which turns
 * a malformed sequence into U+FFFD and still moves on, so their loops end on damaged input too.
 * The three case functions share mapear_caso, which skips ICU for pure ASCII. recortar and cortar
 * return views into their argument, so that text must outlive the result.
 */
#include "nucleo/texto.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <memory>

namespace zidivur::texto {

std::string rellenar_plantilla(std::string_view plantilla, const Variables& variables) {
  std::string actual(plantilla);
  // Each pair makes its own pass over the result of the previous ones, so a value can bring in a
  // placeholder for a later pair: "{a}" with a = "{b}" and then b = "x" gives "x", but with the
  // pairs swapped it gives "{b}".
  for (const auto& [nombre, valor] : variables) {
    const std::string marca = "{" + nombre + "}";
    std::string::size_type desde = 0;
    auto encontrado = actual.find(marca, desde);
    if (encontrado == std::string::npos)
      continue;
    std::string nuevo;
    nuevo.reserve(actual.size());
    while (encontrado != std::string::npos) {
      nuevo.append(actual, desde, encontrado - desde);
      nuevo += valor;
      // The search resumes after the placeholder in the old string, so a value that contains its
      // own placeholder is not expanded again.
      desde = encontrado + marca.size();
      encontrado = actual.find(marca, desde);
    }
    nuevo.append(actual, desde, std::string::npos);
    actual = std::move(nuevo);
  }
  return actual;
}

std::optional<std::string> buscar_variable(const Variables& variables, std::string_view nombre) {
  for (const auto& [n, v] : variables)
    if (n == nombre)
      return v;
  return std::nullopt;
}

std::string reemplazar_marcas_registradas(std::string_view texto, std::string_view reemplazo) {
  static constexpr std::string_view registrado = "\u00AE";
  static constexpr std::string_view marca = "\u2122";
  std::string salida;
  salida.reserve(texto.size());
  std::size_t i = 0;
  while (i < texto.size()) {
    if (texto.substr(i).starts_with(registrado)) {
      salida += reemplazo;
      i += registrado.size();
    } else if (texto.substr(i).starts_with(marca)) {
      salida += reemplazo;
      i += marca.size();
    } else {
      // Copying byte by byte cannot split a sign in valid UTF-8: both signs begin with a lead
      // byte, which never occurs inside another character.
      salida += texto[i++];
    }
  }
  return salida;
}

namespace {
// The length of the leading run of ASCII bytes. Names, keys and whole settings files are mostly ASCII, and
// for ASCII every Unicode rule below is the plain byte rule.
std::size_t prefijo_ascii(std::string_view texto) {
  std::size_t i = 0;
  // Without the cast, a signed char would make bytes from 0x80 up negative, and they would pass as
  // ASCII.
  while (i < texto.size() && static_cast<unsigned char>(texto[i]) < 0x80)
    ++i;
  return i;
}
}  // namespace

bool utf8_valido(std::string_view texto) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
  const auto n = static_cast<std::int32_t>(texto.size());
  // The ASCII prefix ends on a character boundary, so decoding can start there.
  auto i = static_cast<std::int32_t>(prefijo_ascii(texto));
  while (i < n) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0)
      return false;
  }
  return true;
}

namespace {
using MapeoCaso = std::int32_t (*)(const UCaseMap*, char*, std::int32_t, const char*, std::int32_t, UErrorCode*);

// One of ICU's UTF-8 case mappings over the whole text; ASCII takes the byte rule, which is the same (folding
// ASCII is lowering it).
std::string mapear_caso(std::string_view texto, MapeoCaso mapeo) {
  if (prefijo_ascii(texto) == texto.size()) {
    // Lowering and folding share the other branch. For upper case, 'q' - 'a' + 'A' gives 'Q'.
    const bool subir = mapeo == ucasemap_utf8ToUpper;
    const char desde = subir ? 'a' : 'A', hasta = subir ? 'z' : 'Z', destino = subir ? 'A' : 'a';
    std::string r(texto);
    for (auto& c : r)
      if (c >= desde && c <= hasta)
        c = static_cast<char>(c - desde + destino);
    return r;
  }
  UErrorCode err = U_ZERO_ERROR;
  // The empty locale is ICU's root locale, so the user's language does not alter the mapping.
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> mapa{ucasemap_open("", 0, &err), ucasemap_close};
  if (U_FAILURE(err))
    return std::string(texto);
  // A mapping can lengthen the text, and eight spare bytes cover small growth. Five U+0390 take 10
  // bytes but 30 in upper case: the 18-byte buffer overflows, ICU reports 30, and the second
  // attempt has exactly that room.
  std::string salida(texto.size() + 8, '\0');
  for (int intento = 0; intento < 2; ++intento) {
    // ICU functions do nothing when they are given an error code already set to a failure, so the
    // overflow must be cleared before the retry.
    err = U_ZERO_ERROR;
    const auto n = mapeo(mapa.get(), salida.data(), static_cast<std::int32_t>(salida.size()), texto.data(),
                         static_cast<std::int32_t>(texto.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      salida.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(err))
      return std::string(texto);
    salida.resize(static_cast<std::size_t>(n));
    return salida;
  }
  return std::string(texto);
}
}  // namespace

std::string minusculas(std::string_view texto) {
  return mapear_caso(texto, ucasemap_utf8ToLower);
}

std::string plegar(std::string_view texto) {
  return mapear_caso(texto, ucasemap_utf8FoldCase);
}

std::string mayusculas(std::string_view texto) {
  return mapear_caso(texto, ucasemap_utf8ToUpper);
}

// pos must be below texto.size(), because U8_NEXT reads the first byte without checking. It
// advances by at least one byte.
char32_t siguiente_caracter(std::string_view texto, std::size_t& pos) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
  auto i = static_cast<std::int32_t>(pos);
  const auto n = static_cast<std::int32_t>(texto.size());
  UChar32 c;
  U8_NEXT(s, i, n, c);
  pos = static_cast<std::size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool es_letra(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// Wider than 0 to 9: "²" and "½" pass too, so a true result does not mean that c - '0' is a
// digit's value.
bool es_digito(char32_t c) {
  const auto cat = u_charType(static_cast<UChar32>(c));
  return cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER;
}

bool es_espacio(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool es_alfanumerico(char32_t c) {
  return es_letra(c) || es_digito(c);
}

std::string espacios_simples(std::string_view texto) {
  std::string r;
  bool hueco = false;
  for (std::size_t i = 0; i < texto.size();) {
    const auto antes = i;
    if (es_espacio(siguiente_caracter(texto, i))) {
      hueco = true;
      continue;
    }
    // A gap is written only once a later character arrives, so trailing space adds nothing, and
    // the empty check drops leading space.
    if (hueco && !r.empty())
      r += ' ';
    hueco = false;
    // Copies the source bytes, not the decoded character, so malformed sequences stay as they
    // were.
    r.append(texto, antes, i - antes);
  }
  return r;
}

std::string_view recortar(std::string_view texto) {
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t siguiente = inicio;
    if (!es_espacio(siguiente_caracter(texto, siguiente)))
      break;
    inicio = siguiente;
  }
  std::size_t fin = texto.size();
  while (fin > inicio) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
    auto i = static_cast<std::int32_t>(fin);
    UChar32 c;
    // Steps back one character, never before inicio. Text that is all white space has inicio at
    // its end already, so this loop is skipped and the view is empty.
    U8_PREV(s, static_cast<std::int32_t>(inicio), i, c);
    if (c < 0 || !es_espacio(static_cast<char32_t>(c)))
      break;
    fin = static_cast<std::size_t>(i);
  }
  return texto.substr(inicio, fin - inicio);
}

std::size_t longitud(std::string_view texto) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < texto.size(); ++n)
    siguiente_caracter(texto, pos);
  return n;
}

// An n beyond the length gives the whole text. For "año" and n = 2, pos goes to 1 and then 3,
// which keeps "añ".
std::string_view cortar(std::string_view texto, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < texto.size(); ++i)
    siguiente_caracter(texto, pos);
  return texto.substr(0, pos);
}

std::string reparar_utf8(std::string_view texto) {
  if (utf8_valido(texto))
    return std::string(texto);
  std::string salida;
  salida.reserve(texto.size() + 8);
  for (std::size_t pos = 0; pos < texto.size();)
    anadir_utf8(salida, siguiente_caracter(texto, pos));
  return salida;
}

// The macro does not check c, which must be a code point up to U+10FFFF and no surrogate; four
// bytes are then enough.
void anadir_utf8(std::string& s, char32_t c) {
  char bytes[4];
  std::int32_t n = 0;
  U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(bytes), n, static_cast<UChar32>(c));
  s.append(bytes, static_cast<std::size_t>(n));
}

}  // namespace zidivur::texto
