/*
 * Reads an app's cloud-save rules out of Steam's app-info and turns one rule at a time into a path
 * template. The two steps share no state: the caller passes each rule read to the second, which
 * picks a root token, fills in the account ids and tidies the slashes.
 */
#include "ubicaciones/steam_reglas.h"

#include <string_view>

#include "nucleo/texto.h"

namespace zidivur::ubicaciones {

std::vector<ReglaSteam> leer_appinfo(const std::filesystem::path& raiz_steam, std::uint32_t app) {
  std::vector<ReglaSteam> reglas;
  tiendas::consultar_appinfo(raiz_steam, [&](const tiendas::MapaAppinfo& mapa) {
    if (const auto it = mapa.find(app); it != mapa.end())
      reglas = it->second.reglas;
  });
  return reglas;
}

namespace {

void reemplazar(std::string& texto, std::string_view de, std::string_view por) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // cannot loop.
  for (std::size_t i = texto.find(de); i != std::string::npos; i = texto.find(de, i + por.size()))
    texto.replace(i, de.size(), por);
}

std::string minusculas_ascii(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return r;
}

}  // namespace

std::optional<std::string> token_de_raiz_steam(const ReglaSteam& regla, std::optional<std::uint32_t> cuenta) {
  if (!regla.windows)
    return std::nullopt;
  static constexpr std::pair<std::string_view, std::string_view> raices[] = {
      {"gameinstall", "<base>"},
      {"winmydocuments", "<winDocuments>"},
      {"winappdatalocallow", "<home>/AppData/LocalLow"},
      {"winsavedgames", "<home>/Saved Games"},
      {"winappdatalocal", "<winLocalAppData>"},
      {"winappdataroaming", "<winAppData>"},
  };
  const auto raiz = minusculas_ascii(regla.raiz);
  std::string_view token;
  for (const auto& [nombre, t] : raices)
    if (raiz == nombre)
      token = t;
  if (token.empty())
    return std::nullopt;
  std::string ruta = regla.ruta;
  // Comes before the trimming below, which knows only "/".
  reemplazar(ruta, "\\", "/");
  // Steam's 64-bit ids are the account number above this individual-account base.
  constexpr std::uint64_t base_id64 = 76561197960265728ULL;
  // Account 1 gives 76561197960265729.
  reemplazar(ruta, "{64BitSteamID}", cuenta ? std::to_string(base_id64 + *cuenta) : "*");
  reemplazar(ruta, "{Steam3AccountID}", cuenta ? std::to_string(*cuenta) : "*");
  // A brace still here belongs to a variable not replaced above.
  if (ruta.find('{') != std::string::npos)
    return std::nullopt;
  const auto inicio = ruta.find_first_not_of('/');
  // "/Saves/" has its first name character at 1 and its last at 5, so 5 characters are kept:
  // "Saves".
  ruta = inicio == std::string::npos ? std::string() : ruta.substr(inicio, ruta.find_last_not_of('/') - inicio + 1);
  // A bare "<base>" would name the whole install folder.
  if (ruta.empty())
    return token == "<base>" ? std::nullopt : std::optional<std::string>(std::string(token));
  return std::string(token) + "/" + ruta;
}

}  // namespace zidivur::ubicaciones
