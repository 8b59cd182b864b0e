/*
 * Reduces game names to a form that can be compared, and keeps the process's list of Game Pass
 * ids. A duplicate key pairs the store's tag with the reduced name; Xbox names first lose their
 * platform and edition endings, since reducing drops the punctuation those endings are recognised
 * by. The id list sits behind its own lock and is copied out before it is turned into JSON.
 */
#include "tiendas/xbox_biblioteca.h"

#include "nucleo/texto.h"

namespace zidivur::tiendas {
namespace {

// Entries must be lower case, as they are compared with a lower-cased name. The bare ":" and " -"
// clear what an earlier removal leaves at the end.
constexpr std::string_view sufijos_xbox[] = {
    " (pc)",         " - pc",           " for pc",           " para pc",
    " (windows)",    " - windows",      " for windows",      " standard edition",
    " edición estándar", " edicion estandar", " - edición estándar", ": edición estándar",
    ":",             " -",              "\u2122",            "\u00AE",
};

std::string_view recortar_final(std::string_view s) {
  const auto r = texto::recortar(s);
  // recortar trims both ends; only the end may move here, so keep the original start.
  return s.substr(0, static_cast<std::size_t>(r.data() - s.data()) + r.size());
}

}  // namespace

// Spaces and punctuation vanish, so "Halo: Reach" gives "haloreach"; a name without letters or
// digits gives an empty string.
std::string nombre_reducido(std::string_view nombre) {
  std::string r;
  r.reserve(nombre.size());
  for (std::size_t pos = 0; pos < nombre.size();) {
    // ASCII, the common case: letters and digits are the Unicode ones there, lower case is the byte rule.
    if (const auto b = static_cast<unsigned char>(nombre[pos]); b < 0x80) {
      if (b >= 'A' && b <= 'Z')
        r += static_cast<char>(b - 'A' + 'a');
      else if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'))
        r += static_cast<char>(b);
      ++pos;
      continue;
    }
    // siguiente_caracter moves pos past the character, so its start is kept to cut out the same
    // bytes afterwards.
    const auto inicio = pos;
    const char32_t c = texto::siguiente_caracter(nombre, pos);
    if (texto::es_alfanumerico(c))
      r += texto::minusculas(nombre.substr(inicio, pos - inicio));
  }
  return r;
}

std::string limpiar_nombre_xbox(std::string_view nombre) {
  std::string actual(texto::recortar(nombre));
  // "Halo: Standard Edition" has 22 characters; removing the 17 of " standard edition" leaves
  // "Halo:", and the next pass removes ":" to give "Halo". Each pass shortens the text, so the
  // loop ends.
  while (true) {
    const auto minus = texto::minusculas(actual);
    const std::string_view* hallado = nullptr;
    for (const auto& s : sufijos_xbox)
      if (std::string_view(minus).ends_with(s)) {
        hallado = &s;
        break;
      }
    if (!hallado)
      return actual;
    // Lengths are measured with texto::longitud because lower-casing can change byte counts; the
    // min keeps the unsigned subtraction from wrapping.
    const auto quitar = texto::longitud(*hallado);
    actual = std::string(texto::cortar(actual, texto::longitud(actual) - std::min(quitar, texto::longitud(actual))));
    actual = std::string(recortar_final(actual));
  }
}

// With the tag in the key, equal names in two stores stay distinct. "Halo (PC)" reduces to "halo"
// for Xbox but "halopc" elsewhere.
std::pair<std::string, std::string> clave_duplicado(const Juego& j) {
  const auto tag = std::string(nombre_tienda(j.tienda));
  if (j.tienda == Tienda::xbox)
    return {tag, nombre_reducido(limpiar_nombre_xbox(j.nombre))};
  return {tag, nombre_reducido(j.nombre)};
}

Protegido<std::vector<std::string>>& juegos_game_pass() {
  static Protegido<std::vector<std::string>> lista;
  return lista;
}

json::Valor xbox_game_pass() {
  auto ids = juegos_game_pass().con([](const std::vector<std::string>& l) { return l; });
  json::Valor r = json::Valor::array();
  for (auto& id : ids.value_or(std::vector<std::string>{}))
    r.push_back(std::move(id));
  return r;
}

}  // namespace zidivur::tiendas
