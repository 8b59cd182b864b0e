/*
 * Turns the providers' JSON bodies into tokens, file lists and single text members, and cuts text
 * at character boundaries. Each JSON reader goes through leer, which checks the nesting and then
 * parses, and hands its error on unchanged. Past that point missing or mistyped members are
 * tolerated and become empty text, zero, a default or an empty list; only the token reader insists
 * on one, the access token. Nothing is kept between calls.
 */
#include "nube/proveedores/respuestas.h"

#include <limits>

#include "nucleo/json.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::nube {
namespace {

// A Drive file is {"files":[{...}]}: three levels. A little room for what the provider may add.
constexpr std::size_t profundidad_maxima = 16;

// Nesting is measured on the raw text first, so a body that is too deep is refused before the
// parser builds anything from it.
Resultado<json::Valor> leer(std::string_view cuerpo) {
  if (json::anida_mas_de(cuerpo, profundidad_maxima))
    return fallo("JSON anidado a más de " + std::to_string(profundidad_maxima) + " niveles");
  return json::parsear(cuerpo);
}

// Callers may pass any array element: one that is not an object, such as null, reads as empty
// text, just like a missing or non-text member.
std::string texto_de(const json::Valor& objeto, std::string_view clave) {
  if (!objeto.is_object())
    return {};
  const auto it = objeto.find(std::string(clave));
  return it != objeto.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Length of the UTF-8 character that starts at `i`, or 0 when the bytes there are not a whole valid one.
std::size_t largo_caracter(std::string_view t, std::size_t i) {
  const auto b = static_cast<unsigned char>(t[i]);
  // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
  // byte such as 0xA9 matches no case and gives 0.
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  // Must come before the loop, which would otherwise read past the end of text cut in
  // mid-character.
  if (n == 0 || i + n > t.size())
    return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80)
      return 0;
  return n;
}

}  // namespace

// The result is a view into `texto`, so it lives no longer than the caller's bytes. Two characters
// of "año" are three bytes, because "ñ" takes two.
std::string_view primeros_caracteres(std::string_view texto, std::size_t caracteres) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < caracteres && i < texto.size(); ++n) {
    const auto largo = largo_caracter(texto, i);
    // The step is at least one byte, so invalid input cannot stall the loop.
    i += largo == 0 ? 1 : largo;
  }
  return texto.substr(0, i);
}

Resultado<Token> leer_respuesta_token(Proveedor p, std::string_view cuerpo, std::string_view renovar_en_uso,
                                      std::uint64_t ahora) {
  auto j = leer(cuerpo);
  if (!j)
    return std::unexpected(std::move(j.error()));
  // For a body that is not an object, end() stands for "not found", so one test covers both cases.
  // Past it `j` is known to be an object, which the later lookups rely on.
  const auto acceso = j->is_object() ? j->find("access_token") : j->end();
  if (acceso == j->end() || !acceso->is_string())
    return fallo(texto::rellenar_plantilla(tr("{nombre} no devolvió un token."),
                                           {{"nombre", std::string(nombre_visible(p))}}));
  Token t;
  t.proveedor = p;
  t.acceso = acceso->get<std::string>();
  const auto renovar = j->find("refresh_token");
  t.renovar = renovar != j->end() && renovar->is_string() ? renovar->get<std::string>() : std::string(renovar_en_uso);
  std::uint64_t vida = vida_por_defecto;
  // A negative or fractional lifetime leaves the default in place. Unsigned values are read as
  // such, since a large one would not fit the signed type.
  if (const auto expira = j->find("expires_in"); expira != j->end() && expira->is_number_integer()) {
    if (expira->is_number_unsigned())
      vida = expira->get<std::uint64_t>();
    else if (expira->get<std::int64_t>() >= 0)
      vida = static_cast<std::uint64_t>(expira->get<std::int64_t>());
  }
  // A lifetime past the end of the range is "never expires", not a wrap into the past.
  const auto maximo = std::numeric_limits<std::uint64_t>::max();
  // With ahora = 1000 and vida = 3600 the token expires at 4600. Comparing against maximo - ahora
  // avoids computing a sum that could overflow.
  t.caduca = vida > maximo - ahora ? maximo : ahora + vida;
  return t;
}

Resultado<std::vector<EntradaDrive>> leer_archivos_drive(std::string_view cuerpo) {
  auto j = leer(cuerpo);
  if (!j)
    return std::unexpected(std::move(j.error()));
  std::vector<EntradaDrive> v;
  const auto archivos = j->is_object() ? j->find("files") : j->end();
  if (archivos == j->end() || !archivos->is_array())
    return v;
  // Malformed entries are kept with empty fields, not dropped, so the caller must expect an empty
  // id.
  for (const auto& a : *archivos)
    v.push_back({texto_de(a, "id"), texto_de(a, "name"),
                 texto_de(a, "mimeType") == "application/vnd.google-apps.folder"});
  return v;
}

std::uint64_t leer_tamano_drive(std::string_view texto) {
  if (texto.starts_with('+'))
    texto.remove_prefix(1);
  // Also catches a lone "+", which is empty once its sign is removed.
  if (texto.empty())
    return 0;
  constexpr auto maximo = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t v = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9')
      return 0;
    const auto cifra = static_cast<std::uint64_t>(c - '0');
    // Tests whether v * 10 + cifra still fits, before computing it. At v = 1844674407370955161 a 5
    // is accepted and gives exactly the maximum; a 6 lowers the bound to 1844674407370955160 and
    // the result is 0.
    if (v > (maximo - cifra) / 10)
      return 0;
    v = v * 10 + cifra;
  }
  return v;
}

Resultado<std::vector<ArchivoRemoto>> leer_listado_drive(std::string_view cuerpo) {
  auto j = leer(cuerpo);
  if (!j)
    return std::unexpected(std::move(j.error()));
  std::vector<ArchivoRemoto> v;
  const auto archivos = j->is_object() ? j->find("files") : j->end();
  if (archivos == j->end() || !archivos->is_array())
    return v;
  for (const auto& a : *archivos)
    v.push_back({texto_de(a, "name"), leer_tamano_drive(texto_de(a, "size"))});
  return v;
}

Resultado<std::optional<std::string>> leer_texto_drive(std::string_view cuerpo, std::string_view clave) {
  auto j = leer(cuerpo);
  if (!j)
    return std::unexpected(std::move(j.error()));
  // A missing member is a success holding an empty optional; an error means only that the body
  // itself could not be read.
  const auto it = j->is_object() ? j->find(std::string(clave)) : j->end();
  if (it == j->end() || !it->is_string())
    return std::optional<std::string>();
  return it->get<std::string>();
}

Resultado<std::vector<ArchivoRemoto>> leer_hijos_onedrive(std::string_view cuerpo) {
  auto j = leer(cuerpo);
  if (!j)
    return std::unexpected(std::move(j.error()));
  std::vector<ArchivoRemoto> v;
  const auto valor = j->is_object() ? j->find("value") : j->end();
  if (valor == j->end() || !valor->is_array())
    return v;
  for (const auto& item : *valor) {
    // The object test must come first, as the lookups below need an object.
    if (!item.is_object() || !item.contains("file"))
      continue;
    std::uint64_t tamano = 0;
    if (const auto t = item.find("size"); t != item.end() && t->is_number_integer()) {
      if (t->is_number_unsigned())
        tamano = t->get<std::uint64_t>();
      else if (t->get<std::int64_t>() >= 0)
        tamano = static_cast<std::uint64_t>(t->get<std::int64_t>());
    }
    v.push_back({texto_de(item, "name"), tamano});
  }
  return v;
}

}  // namespace zidivur::nube
