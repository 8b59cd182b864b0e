/*
 * Finds the mouse sensitivity the user has set in several games by reading the games' own settings
 * files. importar_sensibilidades first gathers candidates, each a path with its game and the
 * reader for that format, from the Steam folder, the local application data and the user profile.
 * It then decodes each file, runs its reader, discards implausible values and keeps the most
 * recently modified result per game. A missing file or an unknown format just yields nothing, so
 * one game cannot stop the others.
 */
#include "aimqor/sensibilidad.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <system_error>

#include <sys/stat.h>

#include "nucleo/ajenos.h"
#include "nucleo/texto.h"
#include "tiendas/steam.h"

namespace zidivur::aimqor {
namespace fs = std::filesystem;

namespace {

// The pieces are views into `t`, which must outlive them. One trailing '\r' is dropped per line,
// so Windows line ends work, and an empty text gives one empty line.
std::vector<std::string_view> lineas(std::string_view t) {
  std::vector<std::string_view> r;
  while (true) {
    const auto p = t.find('\n');
    auto l = t.substr(0, p);
    if (l.ends_with('\r'))
      l.remove_suffix(1);
    r.push_back(l);
    if (p == std::string_view::npos)
      return r;
    t.remove_prefix(p + 1);
  }
}

// Keeps empty pieces, so n separators give n + 1 pieces and the readers can rely on fixed
// positions between quotes.
std::vector<std::string_view> partir(std::string_view t, char c) {
  std::vector<std::string_view> r;
  while (true) {
    const auto p = t.find(c);
    r.push_back(t.substr(0, p));
    if (p == std::string_view::npos)
      return r;
    t.remove_prefix(p + 1);
  }
}

// The casts matter: std::tolower is undefined for negative values, which a plain char holds for
// non-ASCII bytes.
bool iguales_sin_caja(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A decimal number: optional sign, digits with an optional fraction, an optional exponent; nothing else.
std::optional<double> numero(std::string_view t) {
  // std::from_chars does not accept a leading plus sign.
  if (t.starts_with('+'))
    t.remove_prefix(1);
  if (t.empty() || !(std::isdigit(static_cast<unsigned char>(t[t[0] == '-' ? 1 : 0])) ||
                     (t[t[0] == '-' ? 1 : 0] == '.')))
    return std::nullopt;
  double v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // The whole text must be consumed, so "1.5abc" is no number.
  if (ec != std::errc() || p != t.data() + t.size())
    return std::nullopt;
  return v;
}

// `escala` sets the decimals kept: with 1000, 1.23456 becomes 1234.56, then 1235, then 1.235.
double redondear(double x, double escala) {
  return std::round(x * escala) / escala;
}

// Modification time in whole seconds since 1970; 0 when it cannot be read or is earlier, which
// places the file last when sorted by recency.
std::uint64_t fecha_de(const fs::path& ruta) {
  struct stat st{};
  if (::stat(ruta.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0)
    return 0;
  return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
}

// One file to try. The same game may appear several times with different paths.
struct Candidato {
  fs::path ruta;
  std::string juego;
  std::function<std::optional<double>(std::string_view)> lector;
};

std::optional<std::string> variable(const char* nombre) {
  const char* v = std::getenv(nombre);
  if (!v)
    return std::nullopt;
  return std::string(v);
}

}  // namespace

json::Valor a_json(const Sensibilidad& s) {
  json::Valor j = json::Valor::object();
  j["juego"] = s.juego;
  j["sens"] = s.sens;
  if (s.sens_v)
    j["sens_v"] = *s.sens_v;
  j["fecha"] = s.fecha;
  return j;
}

// The direct subfolders of any folder, not just Steam's. A folder that is missing or unreadable
// gives an empty list. Each entry is tested with its own error code, so that one bad entry does
// not end the walk.
std::vector<fs::path> listar_usuarios_steam(const fs::path& carpeta) {
  std::vector<fs::path> r;
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
    std::error_code e2;
    if (fs::is_directory(it->path(), e2))
      r.push_back(it->path());
  }
  return r;
}

// Text starting with the bytes FF FE is taken as little-endian UTF-16 and converted to UTF-8;
// anything else is treated as UTF-8 and repaired.
std::string decodificar_texto(std::string_view b) {
  if (b.size() < 2 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xFE)
    return texto::reparar_utf8(b);
  b.remove_prefix(2);
  std::string r;
  r.reserve(b.size());
  const auto unidad = [&](std::size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8));
  };
  // Counts whole units, so an odd last byte is ignored.
  const std::size_t n = b.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t u = unidad(2 * i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      const char16_t v = unidad(2 * (i + 1));
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // extra increment skips the second half.
        texto::anadir_utf8(r, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00));
        ++i;
        continue;
      }
    }
    // Half of a pair on its own becomes the replacement character; the unit after it is then read
    // by itself.
    texto::anadir_utf8(r, (u >= 0xD800 && u <= 0xDFFF) ? U'\uFFFD' : char32_t(u));
  }
  return r;
}

std::optional<std::string> leer_texto_utf16(const fs::path& ruta) {
  const auto b = ajenos::leer_bytes(ruta, tamano_maximo_ajustes);
  if (!b)
    return std::nullopt;
  return decodificar_texto(*b);
}

// A line such as "sensitivity" "1.25", with both in quotes, splits at the quotes into an empty
// piece, the key, the gap, the value and an empty piece, hence positions 1 and 3. The first line
// with the key decides, even if its value is no number.
std::optional<double> leer_sens_cs2(std::string_view t) {
  for (const auto l : lineas(t)) {
    const auto p = partir(l, '"');
    if (p.size() >= 4 && iguales_sin_caja(texto::recortar(p[1]), "sensitivity"))
      return numero(texto::recortar(p[3]));
  }
  return std::nullopt;
}

// Reads lines of the form key, then a blank or quote, then the value, as in mouse_sensitivity
// "2.5". The key is case-sensitive, and a matching line without a valid number is passed over in
// favour of a later one.
std::optional<double> valor_tras_prefijo(std::string_view t, std::string_view clave) {
  for (const auto l0 : lineas(t)) {
    const auto l = texto::recortar(l0);
    if (l.size() < clave.size() || !l.starts_with(clave) || l.size() == clave.size())
      continue;
    const char c = l[clave.size()];
    // Requires the key to end here, so that a longer name beginning with it is not mistaken for
    // it.
    if (c != ' ' && c != '\t' && c != '"')
      continue;
    auto v = texto::recortar(l.substr(clave.size()));
    while (v.starts_with('"'))
      v.remove_prefix(1);
    while (v.ends_with('"'))
      v.remove_suffix(1);
    if (const auto n = numero(texto::recortar(v)))
      return n;
  }
  return std::nullopt;
}

// The first line whose key matches, ignoring case and surrounding blanks, and whose value is a
// number. The split is at the first '=', and section headers play no part.
std::optional<double> valor_ini(std::string_view t, std::string_view clave) {
  for (const auto l : lineas(t)) {
    const auto igual = l.find('=');
    if (igual == std::string_view::npos || !iguales_sin_caja(texto::recortar(l.substr(0, igual)), clave))
      continue;
    if (const auto n = numero(texto::recortar(l.substr(igual + 1))))
      return n;
  }
  return std::nullopt;
}

// Tries the keys in this order and stops at the first with a value. Values up to 1 are taken as
// fractions and turned into percentages with three decimals: 0.0751 becomes 7510 and then 7.51.
// Larger values are returned unchanged.
std::optional<double> leer_sens_fortnite(std::string_view t) {
  for (const auto* clave : {"MouseXSensitivity", "MouseX", "MouseSensitivity"})
    if (const auto v = valor_ini(t, clave))
      return *v <= 1.0 ? std::round(*v * 100000.0) / 1000.0 : *v;
  return std::nullopt;
}

// The setting sits in JSON nested inside JSON strings: the object "RemoteUserSetting" holds
// "UserControl" as a string, which parses to an object whose "0" is again a string, and that one
// parses to the object with `clave`. A wrong type at any level gives nothing.
std::optional<double> valor_json_marvel(std::string_view t, std::string_view clave) {
  const auto cadena = [](const json::Valor& o, const char* k) -> std::optional<json::Valor> {
    if (!o.is_object())
      return std::nullopt;
    const auto it = o.find(k);
    if (it == o.end() || !it->is_string())
      return std::nullopt;
    auto v = json::parsear(it->get_ref<const std::string&>());
    return v ? std::optional<json::Valor>(std::move(*v)) : std::nullopt;
  };
  // Checked before parsing, so that deeply nested input never reaches the parser.
  if (json::anida_mas_de(t, 64))
    return std::nullopt;
  const auto raiz = json::parsear(t);
  if (!raiz || !raiz->is_object())
    return std::nullopt;
  const auto remoto = raiz->find("RemoteUserSetting");
  if (remoto == raiz->end())
    return std::nullopt;
  const auto control = cadena(*remoto, "UserControl");
  if (!control)
    return std::nullopt;
  const auto cero = cadena(*control, "0");
  if (!cero || !cero->is_object())
    return std::nullopt;
  const auto v = cero->find(std::string(clave));
  if (v == cero->end() || !v->is_number())
    return std::nullopt;
  return redondear(v->get<double>(), 1000.0);
}

std::optional<double> leer_sens_thefinals(std::string_view t) {
  // The length is given explicitly, 40 characters plus the terminating zero byte, because a view
  // built from the literal alone would stop before that byte. Including it keeps longer names from
  // matching.
  static constexpr std::string_view clave{"GameplayOption.Controls.MouseSensitivity\0", 41};
  const auto p = t.find(clave);
  if (p == std::string_view::npos)
    return std::nullopt;
  const auto resto = t.substr(p + clave.size());
  const auto d = resto.find_first_of("0123456789");
  // The first digit must lie at most 8 bytes after the key; further away it would likely belong to
  // something else.
  if (d == std::string_view::npos || d > 8)
    return std::nullopt;
  const auto fin = resto.find_first_not_of("0123456789.", d);
  return numero(resto.substr(d, fin == std::string_view::npos ? std::string_view::npos : fin - d));
}

// Takes the text between the first two quotes after the key, with or without a leading "seta ".
// For MouseSensitivity:0.0 "5.5" the pieces are :0.0 and 5.5, and the second one is the value.
std::optional<double> leer_sens_cod(std::string_view t) {
  static constexpr std::string_view clave = "MouseSensitivity";
  for (const auto l0 : lineas(t)) {
    auto l = texto::recortar(l0);
    if (l.starts_with("seta "))
      l.remove_prefix(5);
    l = texto::recortar(l);
    if (!l.starts_with(clave) || l.size() == clave.size())
      continue;
    // One of these must follow the key, so names that merely begin with it are skipped. The size
    // check above makes this index valid.
    const char c = l[clave.size()];
    if (c != ':' && c != '@' && c != '=' && c != ' ' && c != '\t')
      continue;
    const auto p = partir(l.substr(clave.size()), '"');
    if (p.size() < 2)
      continue;
    if (const auto n = numero(texto::recortar(p[1])))
      return n;
  }
  return std::nullopt;
}

// Collects the settings files of a folder and its subfolders. `profundidad` is how many levels of
// subfolders are still entered: 0 reads this folder alone. The limit also ends the walk when
// linked folders form a loop.
std::vector<fs::path> archivos_cod(const fs::path& carpeta, int profundidad) {
  std::vector<fs::path> r;
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
    std::error_code e2;
    if (fs::is_directory(it->path(), e2)) {
      if (profundidad != 0) {
        auto dentro = archivos_cod(it->path(), profundidad - 1);
        r.insert(r.end(), dentro.begin(), dentro.end());
      }
      continue;
    }
    const auto nombre = texto::minusculas(texto::reparar_utf8(it->path().filename().string()));
    if (!nombre.ends_with(".cst") && !nombre.ends_with(".cfg") && !nombre.ends_with(".txt"))
      continue;
    const auto tam = fs::file_size(it->path(), e2);
    // Accepts files up to 1,048,575 bytes, one less than 1 MiB; a file whose size cannot be read
    // is left out.
    if (!e2 && tam <= 0xFFFFF)
      r.push_back(it->path());
  }
  return r;
}

std::vector<Sensibilidad> importar_sensibilidades() {
  const auto local = variable("LOCALAPPDATA");
  const auto perfil = variable("USERPROFILE");
  std::vector<Candidato> c;
  const auto anadir = [&c](fs::path ruta, const char* juego, std::function<std::optional<double>(std::string_view)> l) {
    c.push_back({std::move(ruta), juego, std::move(l)});
  };
  if (const auto steam = tiendas::ruta_steam()) {
    for (const auto& u : listar_usuarios_steam(*steam / "userdata"))
      anadir(u / "730" / "local" / "cfg" / "cs2_user_convars_0_slot0.vcfg", "cs2", leer_sens_cs2);
    for (const auto& j : tiendas::leer_appmanifests_steam())
      if (j.id_tienda == "252490") {
        if (j.carpeta)
          anadir(fs::path(*j.carpeta) / "cfg" / "client.cfg", "rust",
                 [](std::string_view t) { return valor_tras_prefijo(t, "input.sensitivity"); });
        // One installation is enough, so the search ends at the first manifest with this id, even
        // when it has no folder.
        break;
      }
  }
  if (local) {
    const fs::path l(*local);
    for (const auto& a : listar_usuarios_steam(l / "VALORANT" / "Saved" / "Config"))
      for (const auto& b : listar_usuarios_steam(a))
        anadir(b / "RiotUserSettings.ini", "valorant",
               [](std::string_view t) { return valor_ini(t, "EAresFloatSettingName::MouseSensitivity"); });
    anadir(l / "Discovery" / "Saved" / "SaveGames" / "EmbarkOptionSaveGame.sav", "thefinals", leer_sens_thefinals);
    for (const auto& a : listar_usuarios_steam(l / "Marvel" / "Saved" / "Saved" / "Config"))
      anadir(a / "MarvelUserSetting.json", "marvelrivals",
             [](std::string_view t) { return valor_json_marvel(t, "MouseHorizontalSensitivity"); });
    anadir(l / "FortniteGame" / "Saved" / "Config" / "WindowsClient" / "GameUserSettings.ini", "fortnite",
           leer_sens_fortnite);
  }
  if (perfil) {
    const fs::path u(*perfil);
    const auto apex = [](std::string_view t) { return valor_tras_prefijo(t, "mouse_sensitivity"); };
    anadir(u / "Saved Games" / "Respawn" / "Apex" / "local" / "settings.cfg", "apex", apex);
    anadir(u / "Saved Games" / "Respawn" / "Apex" / "profile" / "profile.cfg", "apex", apex);
    // The documents folder may be in either place, so both are searched; one that does not exist
    // adds no candidates.
    for (const auto& raiz : {u / "Documents", u / "OneDrive" / "Documents"})
      for (const auto& sub : listar_usuarios_steam(raiz)) {
        if (!texto::minusculas(texto::reparar_utf8(sub.filename().string())).starts_with("call of duty"))
          continue;
        for (const auto& f : archivos_cod(sub / "players", 3))
          anadir(f, "cod", leer_sens_cod);
      }
  }
  std::vector<Sensibilidad> r;
  for (const auto& cand : c) {
    const auto t = leer_texto_utf16(cand.ruta);
    if (!t)
      continue;
    const auto v = cand.lector(*t);
    // Both bounds are exclusive, and writing the test as a negated range also rejects a NaN, for
    // which each comparison is false.
    if (!v || !(*v > 0 && *v < 1000))
      continue;
    Sensibilidad s{cand.juego, *v, std::nullopt, fecha_de(cand.ruta)};
    // The vertical value is reported only when it is positive and differs from the horizontal one.
    if (cand.juego == "marvelrivals")
      if (const auto vv = valor_json_marvel(*t, "MouseVerticalSensitivity"); vv && *vv > 0 && *vv != *v)
        s.sens_v = *vv;
    r.push_back(std::move(s));
  }
  // Newest first. The sort is stable, so files with the same date keep the order in which they
  // were added above.
  std::ranges::stable_sort(r, [](const Sensibilidad& a, const Sensibilidad& b) { return a.fecha > b.fecha; });
  std::vector<Sensibilidad> unicos;
  // Keeps the first result of each game, now its newest: if two files of one game are dated 200
  // and 100, the one from 200 stays.
  for (auto& s : r)
    if (std::ranges::none_of(unicos, [&](const Sensibilidad& k) { return k.juego == s.juego; }))
      unicos.push_back(std::move(s));
  return unicos;
}

}  // namespace zidivur::aimqor
