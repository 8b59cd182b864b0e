/*
 * Reads version numbers and update documents, and decides whether a version on offer is newer than
 * the current one. Version text becomes four numbers that compare in order, the last being the
 * beta number. Malformed text or a missing field gives an empty result, which the comparison
 * treats as not newer, so a bad document offers no update. The JSON readers share texto_de, which
 * checks types before a value is used.
 */
#include <charconv>
#include <limits>

#include "app/version_nueva.h"

namespace zidivur::app {
namespace {

// One or more decimal digits, optionally after one "+", nothing else, no overflow.
std::optional<std::uint64_t> leer_numero(std::string_view s) {
  // Only one sign is removed: "+5" reads as 5, while "++5" leaves a "+" that the digit check
  // refuses.
  if (!s.empty() && s.front() == '+')
    s.remove_prefix(1);
  if (s.empty())
    return std::nullopt;
  for (const char c : s)
    if (c < '0' || c > '9')
      return std::nullopt;
  std::uint64_t n = 0;
  // The digits are already checked, so what can still fail here is size: 18446744073709551616 does
  // not fit in 64 bits and is refused.
  const auto [fin, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (error != std::errc{} || fin != s.data() + s.size())
    return std::nullopt;
  return n;
}

}  // namespace

// Every leading "v" goes: "vv26.12.0" is 26.12.0.
std::string sin_uves(std::string v) {
  // Text made only of "v", or empty, finds no other character, and erasing up to npos leaves it
  // empty.
  v.erase(0, v.find_first_not_of('v'));
  return v;
}

// A document that is not an object, a missing key and a value that is not a string all give
// nothing, so callers need no type checks of their own.
std::optional<std::string> texto_de(const json::Valor& doc, const char* clave) {
  if (!doc.is_object())
    return std::nullopt;
  const auto it = doc.find(clave);
  if (it == doc.end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

json::Valor a_json(const InfoActualizacion& info) {
  json::Valor v = json::Valor::object();
  v["version"] = info.version;
  v["actual"] = info.actual;
  v["notas"] = info.notas;
  // Without a download the key is left out, not written as null.
  if (info.descarga)
    v["descarga"] = *info.descarga;
  return v;
}

// "26.12.0-beta.3" gives 26, 12, 0, 3. Three numeric pieces are required: "26.12" is refused, and
// so is "26.12.0-rc", because "0-rc" is not a number.
std::optional<VersionLeida> leer_version(std::string_view texto) {
  constexpr std::string_view marca = "-beta.";
  std::string_view base = texto;
  std::optional<std::string_view> beta;
  if (const auto p = texto.find(marca); p != std::string_view::npos) {
    base = texto.substr(0, p);
    beta = texto.substr(p + marca.size());
  }
  VersionLeida v{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto punto = base.find('.');
    const auto pieza = base.substr(0, punto);
    const auto n = leer_numero(pieza);
    if (!n)
      return std::nullopt;
    v[i] = *n;
    if (punto == std::string_view::npos) {
      if (i < 2)
        return std::nullopt;
      base = {};
    } else {
      base.remove_prefix(punto + 1);
    }
  }
  if (beta) {
    const auto n = leer_numero(*beta);
    if (!n)
      return std::nullopt;
    v[3] = *n;
  } else {
    // A stable version takes the largest value, so 26.12.0 ranks above 26.12.0-beta.4 and below
    // 26.12.1-beta.1.
    v[3] = std::numeric_limits<std::uint64_t>::max();
  }
  return v;
}

// Equal versions are not newer, and if either text cannot be read the answer is false.
bool version_mas_nueva(std::string_view candidata, std::string_view referencia) {
  const auto a = leer_version(candidata);
  const auto b = leer_version(referencia);
  return a && b && *a > *b;
}

std::optional<std::pair<std::string, std::string>> leer_documento_version(const json::Valor& doc,
                                                                          std::string_view actual,
                                                                          bool solo_estables) {
  const auto version = texto_de(doc, "version");
  const auto url = texto_de(doc, "url");
  if (!version || !url || url->size() < 8 || !url->starts_with("https://"))
    return std::nullopt;
  // Only the offered version loses its leading "v"; the current one must come without it, or it
  // cannot be read and nothing counts as newer.
  auto v = sin_uves(*version);
  if (!version_mas_nueva(v, actual))
    return std::nullopt;
  if (solo_estables && v.find("-beta") != std::string::npos)
    return std::nullopt;
  return std::pair{std::move(v), *url};
}

std::optional<std::string> descarga_de_release(const json::Valor& release) {
  if (!release.is_object())
    return std::nullopt;
  const auto activos = release.find("assets");
  if (activos == release.end() || !activos->is_array())
    return std::nullopt;
  for (const auto& activo : *activos) {
    // The name must end in ".AppImage", case included, so a companion such as "x.AppImage.zsync"
    // is passed over.
    const auto nombre = texto_de(activo, "name");
    if (!nombre || !nombre->ends_with(".AppImage"))
      continue;
    // Only the first AppImage counts. The page hands its address to the desktop's opener: only https, as
    // in the maker's document, so a feed cannot have a "file:" address or another handler opened.
    auto url = texto_de(activo, "browser_download_url");
    if (!url || !url->starts_with("https://"))
      return std::nullopt;
    return url;
  }
  return std::nullopt;
}

}  // namespace zidivur::app
