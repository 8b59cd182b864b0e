/*
 * Small text tools that find keys, attributes and quoted pieces in settings files without a full
 * parser. Searches that ignore case compare byte by byte through one ASCII-only conversion, so a
 * position found is valid in the original text. Several functions return views into the text they
 * were given, which must outlive the result. Where something is not found, the optional results
 * are empty.
 */
#include "graficos/texto_ajustes.h"

#include "nucleo/ajenos.h"
#include "nucleo/texto.h"

namespace zidivur::graficos {
namespace {

// Does not depend on the locale and leaves the bytes of multi-byte UTF-8 characters alone.
char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first place from `desde` where `aguja` (already lower case) stands, ASCII case ignored.
std::size_t buscar_sin_caso(std::string_view texto, std::string_view aguja, std::size_t desde) {
  // The empty case has to leave here, because the loop reads aguja[0] at once.
  if (aguja.empty() || aguja.size() > texto.size())
    return std::string_view::npos;
  for (std::size_t i = desde; i + aguja.size() <= texto.size(); ++i) {
    if (minuscula(texto[i]) != aguja[0])
      continue;
    std::size_t k = 1;
    while (k < aguja.size() && minuscula(texto[i + k]) == aguja[k])
      ++k;
    if (k == aguja.size())
      return i;
  }
  return std::string_view::npos;
}

bool espacio_ascii(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string minusculas_ascii(std::string_view t) {
  std::string r(t);
  for (char& c : r)
    c = minuscula(c);
  return r;
}

bool igual_sin_caso(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (minuscula(a[i]) != minuscula(b[i]))
      return false;
  return true;
}

bool empieza_sin_caso(std::string_view texto, std::string_view prefijo) {
  return texto.size() >= prefijo.size() && igual_sin_caso(texto.substr(0, prefijo.size()), prefijo);
}

std::string ruta_a_texto(const std::filesystem::path& ruta) { return texto::reparar_utf8(ruta.native()); }

std::vector<std::string_view> partir_en_comillas(std::string_view texto, std::size_t maximo) {
  std::vector<std::string_view> piezas;
  // Text without quotes, even empty text, gives one piece: itself. A closing quote at the very end
  // adds an empty last piece if `maximo` allows it.
  for (std::size_t p = 0; piezas.size() < maximo;) {
    const auto comilla = texto.find('"', p);
    piezas.push_back(texto.substr(p, comilla == std::string_view::npos ? std::string_view::npos : comilla - p));
    if (comilla == std::string_view::npos)
      break;
    p = comilla + 1;
  }
  return piezas;
}

std::optional<std::string_view> atributo_xml(std::string_view texto, std::string_view elemento,
                                             std::string_view atributo) {
  // The trailing blank keeps "<item" from matching "<items". It also means that the name must be
  // followed by a space.
  const auto apertura = "<" + minusculas_ascii(elemento) + " ";
  const auto inicio = buscar_sin_caso(texto, apertura, 0);
  if (inicio == std::string_view::npos)
    return std::nullopt;
  const auto cierre = texto.find('>', inicio);
  if (cierre == std::string_view::npos)
    return std::nullopt;
  // Cut from the start of `texto` and not from the tag, so that positions in both are the same.
  const auto etiqueta = texto.substr(0, cierre);
  const auto buscado = minusculas_ascii(atributo) + "=\"";
  for (auto pos = buscar_sin_caso(etiqueta, buscado, inicio); pos != std::string_view::npos;
       pos = buscar_sin_caso(etiqueta, buscado, pos + 1)) {
    // Skips a longer name that ends like the wanted one: looking for id, the match inside grid="
    // is passed over.
    if (pos == 0 || !espacio_ascii(etiqueta[pos - 1]))
      continue;
    const auto desde = pos + buscado.size();
    // Sought in the whole text and not in the tag, because a value may itself contain the '>' that
    // ended the tag above.
    const auto hasta = texto.find('"', desde);
    if (hasta == std::string_view::npos)
      return std::nullopt;
    return texto.substr(desde, hasta - desde);
  }
  return std::nullopt;
}

std::optional<std::string_view> valor_clave_texto(std::string_view texto, std::string_view clave) {
  std::optional<std::string_view> hallado;
  cada_linea(texto, [&](std::string_view linea) {
    // cada_linea cannot be stopped, so the remaining lines are passed over once a value is found.
    if (hallado)
      return;
    // Only the first '=' separates: "a = b=c" gives "b=c" for the key "a".
    const auto igual = linea.find('=');
    if (igual == std::string_view::npos)
      return;
    if (texto::recortar(linea.substr(0, igual)) == clave)
      hallado = texto::recortar(linea.substr(igual + 1));
  });
  return hallado;
}

std::optional<NombreParentesis> partir_nombre_parentesis(std::string_view antes, std::string_view despues) {
  const auto d = texto::recortar(despues);
  const auto parentesis = d.find('(');
  if (parentesis == std::string_view::npos)
    return std::nullopt;
  auto valor = d.substr(parentesis + 1);
  // Drops every closing bracket at the end, so "Ultra (1080p)" gives the name "Ultra" and the
  // value "1080p". Brackets followed by other text stay.
  while (valor.ends_with(')'))
    valor.remove_suffix(1);
  return NombreParentesis{std::string(texto::recortar(antes)), std::string(texto::recortar(d.substr(0, parentesis))),
                          std::string(texto::recortar(valor))};
}

std::string_view quitar_marca_gpu(std::string_view texto) {
  for (const std::string_view marca : {"AMD ", "NVIDIA ", "Intel "})
    if (texto.starts_with(marca))
      return texto.substr(marca.size());
  return texto;
}

}  // namespace zidivur::graficos
