/*
 * Translates between path templates holding tokens such as "<home>" and real paths on this disk,
 * in both directions. Going out, the variables come from the host's environment or a game's Wine
 * prefix, the expansion puts them into a template and turns unknown parts into wildcards, and the
 * glob search lists what exists. Coming back, the token roots are gathered first, then the longest
 * root over a path is swapped for its token and account numbers and the login name are masked.
 * Everything travels by value between these steps, with no state kept here.
 */
#include "ubicaciones/plantillas.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "graficos/prefijo.h"
#include "nucleo/rutas.h"
#include "tiendas/steam.h"
#include "ubicaciones/comodin.h"

namespace zidivur::ubicaciones {

namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one both come back as "", which the expansion later treats as
// having no value.
std::string entorno(const char* nombre) {
  const char* v = std::getenv(nombre);
  return v ? std::string(v) : std::string();
}

// The search resumes behind the inserted text, so a value that contains the token itself is not
// expanded again. `de` must not be empty, or the loop would not end.
void reemplazar_todo(std::string& texto, std::string_view de, std::string_view por) {
  for (auto pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + por.size()))
    texto.replace(pos, de.size(), por);
}

// Gives at least one piece, even for an empty text, and keeps empty ones: "a//b" gives "a", "" and
// "b". The pieces are views, so the text must outlive them.
std::vector<std::string_view> partir(std::string_view texto, char separador) {
  std::vector<std::string_view> piezas;
  std::size_t desde = 0;
  for (auto pos = texto.find(separador); pos != std::string_view::npos; pos = texto.find(separador, desde)) {
    piezas.push_back(texto.substr(desde, pos - desde));
    desde = pos + 1;
  }
  piezas.push_back(texto.substr(desde));
  return piezas;
}

// Only a whole component counts: "a/../b" does, "a..b" does not. Backslashes must have become "/"
// before the call.
bool tiene_componente_padre(std::string_view ruta) {
  return std::ranges::any_of(partir(ruta, '/'), [](std::string_view p) { return p == ".."; });
}

}  // namespace

texto::Variables variables_del_host() {
  const std::string casa = entorno("HOME");
  const auto xdg = [&](const char* variable, const char* resto) {
    std::string v = entorno(variable);
    return v.empty() ? casa + "/" + resto : v;
  };
  // The Windows tokens have no value on the host. Left empty they make a template that uses them
  // fail to expand, until resolver_prefijo_juego overwrites them.
  return {
      {"<home>", casa},
      {"<xdgData>", xdg("XDG_DATA_HOME", ".local/share")},
      {"<xdgConfig>", xdg("XDG_CONFIG_HOME", ".config")},
      {"<osUserName>", entorno("USER")},
      {"<winAppData>", ""},
      {"<winLocalAppData>", ""},
      {"<winDocuments>", ""},
      {"<winProgramData>", ""},
      {"<winPublic>", ""},
      {"<winDir>", ""},
  };
}

VariablesRuta variables_de_ruta() {
  VariablesRuta r;
  r.variables = variables_del_host();
  r.raiz_steam = tiendas::ruta_steam();
  if (r.raiz_steam)
    r.usuario_steam = tiendas::usuarios_steam(*r.raiz_steam);
  return r;
}

// A lone "/" becomes an empty text, which is why raices_de_token checks for empty roots after
// calling this.
std::string normalizar_separadores(std::string_view texto) {
  std::string r(texto);
  std::ranges::replace(r, '\\', '/');
  while (!r.empty() && r.back() == '/')
    r.pop_back();
  return r;
}

std::optional<std::string> expandir_plantilla_steam(std::string_view plantilla, const tiendas::Juego& juego,
                                                    const VariablesRuta& variables) {
  std::string texto(plantilla);
  for (const auto& [token, valor] : variables.variables) {
    if (texto.find(token) == std::string::npos)
      continue;
    // Putting in an empty value would turn "<winDocuments>/Saves" into "/Saves", a real but
    // unrelated place. Empty variables the template does not mention do no harm.
    if (valor.empty())
      return std::nullopt;
    reemplazar_todo(texto, token, valor);
  }
  if (texto.find("<base>") != std::string::npos) {
    if (!juego.carpeta)
      return std::nullopt;
    reemplazar_todo(texto, "<base>", *juego.carpeta);
  }
  if (texto.find("<root>") != std::string::npos) {
    if (juego.tienda != tiendas::Tienda::steam || !variables.raiz_steam)
      return std::nullopt;
    reemplazar_todo(texto, "<root>", variables.raiz_steam->string());
  }
  // These two are not looked up: the wildcard lets the disk say which accounts or game folders
  // exist.
  reemplazar_todo(texto, "<storeUserId>", "*");
  reemplazar_todo(texto, "<game>", "*");
  if (texto.find('<') != std::string::npos)
    return std::nullopt;
  // Must come before the parent check, which splits on "/" only and would miss "..\".
  std::ranges::replace(texto, '\\', '/');
  if (tiene_componente_padre(texto))
    return std::nullopt;
  return texto;
}

namespace {

// One component of the part after the first wildcard: a plain name or a compiled pattern.
struct Componente {
  // The text as written, without folding; used when the component has no pattern.
  std::string literal;
  std::optional<PatronComodin> patron;
};

struct Busqueda {
  std::vector<Componente> componentes;
  bool solo_carpetas = false;
  std::vector<fs::path> encontradas;
};

bool existe(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool es_carpeta(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The names in a folder, sorted so that the cap keeps the same matches every time; unreadable entries
// end the listing there.
std::vector<std::string> nombres_de(const fs::path& carpeta) {
  std::vector<std::string> nombres;
  std::error_code ec;
  fs::directory_iterator it(carpeta.empty() ? fs::path(".") : carpeta, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    nombres.push_back(it->path().filename().string());
  std::ranges::sort(nombres);
  return nombres;
}

// Depth-first: `base` is the path matched so far and `i` the next component to match. Reaching the
// end of the list makes `base` a result. The cap is tested on entry and again in the loop, so a
// full result stops the remaining siblings too.
void buscar(Busqueda& b, const fs::path& base, std::size_t i) {
  if (b.encontradas.size() >= tope_glob)
    return;
  if (i == b.componentes.size()) {
    if (!b.solo_carpetas || es_carpeta(base))
      b.encontradas.push_back(base);
    return;
  }
  const auto& comp = b.componentes[i];
  if (!comp.patron) {
    const fs::path siguiente = base / comp.literal;
    // A plain name is only probed, not listed, so it has to match in the way the file system
    // compares names.
    if (existe(siguiente))
      buscar(b, siguiente, i + 1);
    return;
  }
  for (const auto& nombre : nombres_de(base)) {
    if (b.encontradas.size() >= tope_glob)
      return;
    if (nombre == "." || nombre == "..")
      continue;
    // The name is folded like the pattern was, but the path goes on with the raw name, since only
    // that one opens the file.
    if (coincide_patron(*comp.patron, a_caracteres(texto::plegar(texto::reparar_utf8(nombre)))))
      buscar(b, base / nombre, i + 1);
  }
}

}  // namespace

std::vector<fs::path> resolver_plantillas_glob(std::string_view ruta) {
  if (tiene_componente_padre(ruta))
    return {};
  // "[" alone does not start a search, so a folder called "[x]" is found by its plain name. After
  // a first "*" or "?" it does make its component a pattern.
  const auto comodin = ruta.find_first_of("*?");
  if (comodin == std::string_view::npos)
    return existe(fs::path(ruta)) ? std::vector<fs::path>{fs::path(ruta)} : std::vector<fs::path>{};
  const auto barra = ruta.substr(0, comodin).rfind('/');
  const std::string_view literal = barra == std::string_view::npos ? "" : ruta.substr(0, barra + 1);
  std::string_view resto = ruta.substr(literal.size());
  Busqueda b;
  // A trailing "/" asks for folders only; the mark is kept in the flag because the slashes are
  // removed here.
  if (resto.ends_with('/')) {
    b.solo_carpetas = true;
    while (resto.ends_with('/'))
      resto.remove_suffix(1);
  }
  for (const auto pieza : partir(resto, '/')) {
    if (pieza.empty())
      continue;
    Componente comp;
    comp.literal = std::string(pieza);
    if (pieza.find_first_of("*?[") != std::string_view::npos) {
      comp.patron = patron_glob(a_caracteres(texto::plegar(pieza)));
      if (!comp.patron)
        return {};
    }
    b.componentes.push_back(std::move(comp));
  }
  const fs::path base(literal);
  if (!literal.empty() && !es_carpeta(base))
    return {};
  buscar(b, base, 0);
  return b.encontradas;
}

// The order matters when two roots are equally long: con_token sorts stably, so the one listed
// first wins. Roots without a value are left out, as an empty one would match every absolute path.
RaicesToken raices_de_token(const VariablesRuta& variables) {
  RaicesToken r;
  for (const char* token : {"<winLocalAppData>", "<winAppData>", "<winDocuments>", "<winPublic>",
                            "<winProgramData>", "<winDir>", "<home>"}) {
    const auto valor = texto::buscar_variable(variables.variables, token);
    if (!valor)
      continue;
    auto raiz = normalizar_separadores(*valor);
    if (!raiz.empty())
      r.raices.emplace_back(token, std::move(raiz));
  }
  if (const auto steam = tiendas::ruta_steam()) {
    auto raiz = normalizar_separadores(steam->string());
    if (!raiz.empty())
      r.raices.emplace_back("<root>", std::move(raiz));
  }
  r.usuario = texto::buscar_variable(variables.variables, "<osUserName>").value_or("");
  if (variables.usuario_steam)
    r.id_tienda = std::to_string(*variables.usuario_steam);
  return r;
}

namespace {

bool todo_digitos(std::string_view s) {
  return std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool es_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool igual_sin_caso_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           const auto baja = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return baja(x) == baja(y);
         });
}

// Account numbers (Steam's ids, launchers' hexadecimal ids and GUIDs) say who the user is; they become a
// token so that a template can leave the machine.
bool es_id_de_cuenta(std::string_view pieza, const std::optional<std::string>& id_tienda) {
  // Any name of 8 to 20 digits counts, so a date such as "20240131" is masked too, while "1234567"
  // is kept.
  if (pieza.size() >= 8 && pieza.size() <= 20 && todo_digitos(pieza))
    return true;
  const auto guiones = std::ranges::count(pieza, '-');
  const bool guid = pieza.size() == 36 && guiones == 4 && pieza[8] == '-' && pieza[13] == '-' &&
                    pieza[18] == '-' && pieza[23] == '-';
  if (guiones == 0 || guid) {
    std::string sin_guiones;
    for (char c : pieza)
      if (c != '-')
        sin_guiones += c;
    // At least one digit is required, so a long name made only of the letters a to f stays
    // readable.
    if (sin_guiones.size() >= 16 && sin_guiones.size() <= 64 && std::ranges::all_of(sin_guiones, es_hex) &&
        std::ranges::any_of(sin_guiones, [](char c) { return c >= '0' && c <= '9'; }))
      return true;
  }
  // Catches the known store id when it is too short for the digit rule above.
  return id_tienda && pieza == *id_tienda;
}

// False inside a UTF-8 sequence and also past the end, so the caller's substr can neither split a
// character nor throw.
bool limite_de_caracter(std::string_view texto, std::size_t pos) {
  return pos == texto.size() || (pos < texto.size() && (static_cast<unsigned char>(texto[pos]) & 0xC0) != 0x80);
}

// The token and the rest of the path (empty or starting with "/") under the longest matching root.
std::optional<std::string> con_token(std::string_view ruta, texto::Variables candidatas) {
  // Longest first, so a root nested in another wins: "/home/u/Documents" is tried before
  // "/home/u".
  std::ranges::stable_sort(candidatas, std::greater<>{},
                           [](const auto& par) { return par.second.size(); });
  const std::string ruta_baja = texto::minusculas(ruta);
  for (const auto& [token, raiz] : candidatas) {
    const std::string raiz_baja = texto::minusculas(raiz);
    if (ruta_baja != raiz_baja && !ruta_baja.starts_with(raiz_baja + "/"))
      continue;
    if (!limite_de_caracter(ruta, raiz.size()))
      continue;
    const std::string_view resto = ruta.substr(raiz.size());
    // Lower case may change a text's length: the cut must still fall on a separator.
    if (!resto.empty() && resto.front() != '/')
      continue;
    return token + std::string(resto);
  }
  return std::nullopt;
}

}  // namespace

// With "<home>" at "/home/u", "/home/u/Saves/12345678/a.sav" becomes
// "<home>/Saves/<storeUserId>/a.sav". Nothing is returned when no root covers the path or a folder
// name contains the login name.
std::optional<std::string> ruta_a_plantilla(const RaicesToken& raices, const fs::path& ruta,
                                            const std::optional<fs::path>& carpeta_juego) {
  const std::string normal = normalizar_separadores(texto::reparar_utf8(ruta.string()));
  texto::Variables candidatas = raices.raices;
  if (carpeta_juego) {
    auto base = normalizar_separadores(texto::reparar_utf8(carpeta_juego->string()));
    // An install path under 4 bytes is ignored; an empty one would claim every absolute path.
    if (base.size() >= 4)
      candidatas.emplace_back("<base>", std::move(base));
  }
  const auto texto = con_token(normal, std::move(candidatas));
  if (!texto)
    return std::nullopt;
  // The login name never leaves the machine, not even as part of a longer folder name. Only the folder
  // names are searched: the tokens are the same on every machine, and a user called "app" or "home" would
  // otherwise lose every template under "<winAppData>" or "<home>".
  const std::string usuario_bajo = raices.usuario.size() > 2 ? texto::minusculas(raices.usuario) : "";
  const auto piezas = partir(*texto, '/');
  std::string plantilla(piezas.front());
  for (std::size_t i = 1; i < piezas.size(); ++i) {
    const auto pieza = piezas[i];
    plantilla += '/';
    // Tested before the login name, so a login made of 8 or more digits becomes "<storeUserId>".
    if (es_id_de_cuenta(pieza, raices.id_tienda)) {
      plantilla += "<storeUserId>";
    } else if (!raices.usuario.empty() && igual_sin_caso_ascii(pieza, raices.usuario)) {
      plantilla += "<osUserName>";
    } else {
      // Logins of one or two bytes skip this search, since they would turn up inside many ordinary
      // names; as a whole folder name they are still replaced above.
      if (!usuario_bajo.empty() && texto::minusculas(pieza).find(usuario_bajo) != std::string::npos)
        return std::nullopt;
      plantilla += pieza;
    }
  }
  return plantilla;
}

namespace {
// Overwrites the first entry of that token, so the prefix's value replaces the host's instead of
// standing behind it.
void poner(texto::Variables& variables, std::string_view token, std::string_view valor) {
  auto texto = texto::reparar_utf8(valor);
  for (auto& [t, v] : variables)
    if (t == token) {
      v = std::move(texto);
      return;
    }
  variables.emplace_back(std::string(token), std::move(texto));
}
}  // namespace

// Without a prefix the host's variables come back unchanged. With one, the Windows tokens,
// "<home>" and the user name point into its "drive_c", while the XDG tokens and the Steam root
// remain the host's.
VariablesRuta resolver_prefijo_juego(const tiendas::Juego& juego) {
  auto r = variables_de_ruta();
  const auto prefijo = graficos::prefijo_del_juego(juego);
  if (!prefijo)
    return r;
  const auto usuario = graficos::usuario_windows_del_prefijo(*prefijo);
  const auto c = rutas::unir_texto(prefijo->native(), {"drive_c"});
  const auto casa = rutas::unir_texto(c, {"users", usuario});
  poner(r.variables, "<home>", casa);
  poner(r.variables, "<winAppData>", rutas::unir_texto(casa, {"AppData", "Roaming"}));
  poner(r.variables, "<winLocalAppData>", rutas::unir_texto(casa, {"AppData", "Local"}));
  poner(r.variables, "<winDocuments>", rutas::unir_texto(casa, {"Documents"}));
  poner(r.variables, "<winProgramData>", rutas::unir_texto(c, {"ProgramData"}));
  poner(r.variables, "<winPublic>", rutas::unir_texto(c, {"users", "Public"}));
  poner(r.variables, "<winDir>", rutas::unir_texto(c, {"windows"}));
  poner(r.variables, "<osUserName>", usuario);
  return r;
}

}  // namespace zidivur::ubicaciones
