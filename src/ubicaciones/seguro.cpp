#include "ubicaciones/seguro.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <span>

#include "graficos/prefijo.h"
#include "nucleo/archivos.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/comodin.h"
#include "ubicaciones/filtro.h"
#include "ubicaciones/plantillas.h"
#include "ubicaciones/reglas.h"
#include "ubicaciones/ubicaciones.h"

namespace zidivur::ubicaciones {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 34> extensiones_de_programa = {
    "exe", "dll", "sys", "drv", "ocx", "cpl", "scr", "com", "pif", "bat", "cmd", "ps1",
    "psm1", "psd1", "vbs", "vbe", "js", "jse", "wsf", "wsh", "hta", "msi", "msp", "lnk",
    "url", "reg", "jar", "scf", "inf", "msc", "appref-ms", "application", "settingcontent-ms", "library-ms"};

std::string variable_normalizada(const char* nombre) {
  const char* v = std::getenv(nombre);
  if (!v)
    return {};
  const std::string_view texto(v);
  if (texto::reparar_utf8(texto) != texto)
    return {};
  return normalizar_ruta(fs::path(texto));
}

// The Windows folders whose ancestors (themselves included) a copy may never be: on Linux these variables
// are normally unset and the list is short.
std::vector<std::string> carpetas_protegidas() {
  std::vector<std::string> r;
  for (const char* v : {"USERPROFILE", "PUBLIC", "APPDATA", "LOCALAPPDATA", "ProgramData", "ProgramFiles",
                        "ProgramFiles(x86)", "ProgramW6432", "SystemRoot", "ALLUSERSPROFILE"})
    r.push_back(variable_normalizada(v));
  r.push_back(r[0] + "\\appdata\\locallow");
  r.push_back(r[0] + "\\saved games");
  std::erase_if(r, [](const std::string& s) { return s.empty() || s == "\\"; });
  return r;
}

// The value of a path variable as written, or nothing when it is unset, not UTF-8 or names the root.
std::optional<fs::path> variable_ruta(const char* nombre) {
  const char* v = std::getenv(nombre);
  if (!v)
    return std::nullopt;
  const std::string_view texto(v);
  if (texto::reparar_utf8(texto) != texto)
    return std::nullopt;
  const auto n = normalizar_ruta(fs::path(texto));
  if (n.empty() || n == "\\")
    return std::nullopt;
  return fs::path(texto);
}

// The home's secrets, browser profiles, start-up files and the folder of the user's own programs: each below
// HOME, and the XDG ones also below the folder the variable names, which may lie elsewhere.
constexpr std::array<std::string_view, 19> vedadas_de_casa = {
    ".ssh",     ".gnupg",        ".pki",        ".password-store", ".mozilla", ".bashrc",  ".bash_profile",
    ".bash_login", ".bash_logout", ".bash_aliases", ".profile",     ".zshrc",   ".zshenv",  ".zprofile",
    ".zlogin",  ".xprofile",     ".xinitrc",    ".xsessionrc",     ".local/bin"};
constexpr std::array<std::string_view, 7> vedadas_de_config = {
    "autostart", "systemd", "environment.d", "fish", "google-chrome", "chromium", "bravesoftware"};
constexpr std::array<std::string_view, 1> vedadas_de_datos = {"keyrings"};

void anadir_bajo(std::vector<fs::path>& r, const std::optional<fs::path>& base,
                 std::span<const std::string_view> subs) {
  if (!base)
    return;
  for (const auto sub : subs)
    r.push_back(*base / sub);
}

std::vector<std::string> vedadas_de(const std::vector<fs::path>& propias, const std::optional<fs::path>& config) {
  std::vector<fs::path> rutas;
  if (auto raiz = variable_ruta("SystemRoot"))
    rutas.push_back(*raiz);
  for (const char* v : {"APPDATA", "LOCALAPPDATA"})
    if (auto base = variable_ruta(v)) {
      rutas.push_back(*base / "microsoft");
      rutas.push_back(*base / "com.corvalen.zidivur");
    }
  if (auto base = variable_ruta("ProgramData"))
    rutas.push_back(*base / "microsoft");
  // The host's variables alone: where Steam is changes none of them.
  const auto variables = variables_del_host();
  if (auto documentos = texto::buscar_variable(variables, "<winDocuments>")) {
    if (!normalizar_ruta(fs::path(*documentos)).empty()) {
      rutas.push_back(fs::path(*documentos) / "windowspowershell");
      rutas.push_back(fs::path(*documentos) / "powershell");
    }
  }
  const auto casa = variable_ruta("HOME");
  anadir_bajo(rutas, casa, vedadas_de_casa);
  if (casa) {
    anadir_bajo(rutas, *casa / ".config", vedadas_de_config);
    anadir_bajo(rutas, *casa / ".local/share", vedadas_de_datos);
  }
  anadir_bajo(rutas, variable_ruta("XDG_CONFIG_HOME"), vedadas_de_config);
  anadir_bajo(rutas, variable_ruta("XDG_DATA_HOME"), vedadas_de_datos);
  for (const auto& propia : propias)
    rutas.push_back(propia);
  if (config)
    rutas.push_back(*config);
  rutas.push_back("/etc");
  rutas.push_back("/usr");
  // Each as written and where it leads: with ~/.config a link into a dotfiles folder, its autostart folder
  // is reached by either name.
  std::vector<std::string> r;
  for (const auto& ruta : rutas)
    for (auto n : {normalizar_ruta(ruta), normalizar_ruta(resuelta(ruta))})
      if (!n.empty() && n != "\\" && std::ranges::find(r, n) == r.end())
        r.push_back(std::move(n));
  return r;
}

}  // namespace

std::vector<std::string> carpetas_vedadas() { return carpetas_vedadas(carpetas_propias()); }

std::vector<std::string> carpetas_vedadas(const std::vector<fs::path>& propias) {
  // Made only of the environment and the application's own folders, and asked for every game's locations:
  // made again only when one of those is not what it was at the last call.
  static constexpr const char* variables[] = {"SystemRoot", "APPDATA", "LOCALAPPDATA", "ProgramData", "HOME",
                                              "XDG_CONFIG_HOME", "XDG_DATA_HOME", "USER"};
  const auto config = archivos::carpeta_configuracion();
  std::string clave;
  for (const char* v : variables) {
    const char* valor = std::getenv(v);
    clave += valor ? '=' : '-';
    clave += valor ? valor : "";
    clave += '\0';
  }
  for (const auto& p : propias)
    clave.append(p.native()).push_back('\0');
  clave += config ? '=' + config->native() : "-";
  static std::mutex m;
  static std::optional<std::pair<std::string, std::vector<std::string>>> ultimas;
  {
    std::lock_guard l(m);
    if (ultimas && ultimas->first == clave)
      return ultimas->second;
  }
  auto r = vedadas_de(propias, config);
  std::lock_guard l(m);
  ultimas.emplace(std::move(clave), r);
  return r;
}

namespace {

std::string rechazo(std::string_view destino) {
  return texto::rellenar_plantilla(
      tr("Esta copia quiere tocar {ruta}, que no es una carpeta de partidas: no se restaura por seguridad."),
      {{"ruta", texto::reparar_utf8(destino)}});
}

}  // namespace

DestinosDelJuego destinos_del_juego(const tiendas::Juego& juego, const std::vector<std::string>& rutas_diario) {
  DestinosDelJuego d;
  for (auto& u : ubicaciones_del_juego(juego))
    if (!es_clave_hkcu(u.ruta))
      d.raices.push_back(std::move(u.ruta));
  for (const auto& r : rutas_diario)
    if (!es_clave_hkcu(r))
      d.raices.push_back(r);
  if (auto prefijo = graficos::prefijo_del_juego(juego))
    d.raices.push_back((*prefijo / "drive_c" / "users").string());
  return d;
}

bool es_clave_hkcu(std::string_view destino) {
  return texto::reparar_utf8(destino).starts_with("HKCU\\");
}

std::optional<std::string> comprobar_destino_restauracion(std::string_view destino, const DestinosDelJuego& juego) {
  if (es_clave_hkcu(destino))
    return comprobar_clave_registro(destino);
  if (!destino.starts_with('/'))
    return rechazo(destino);
  fs::path limpia = "/";
  bool alguno = false;
  for (std::size_t i = 0; i <= destino.size();) {
    const auto fin = std::min(destino.find('/', i), destino.size());
    const auto parte = destino.substr(i, fin - i);
    i = fin + 1;
    if (parte.empty() || parte == ".")
      continue;
    if (parte == ".." || parte.find(':') != std::string_view::npos)
      return rechazo(destino);
    limpia /= std::string(parte);
    alguno = true;
  }
  if (!alguno)
    return rechazo(destino);
  const std::string n = normalizar_ruta(limpia);
  // Where the destination leads, too: a game folder that is a link into the user's keys is the keys.
  const std::string n_resuelta = normalizar_ruta(resuelta(limpia));
  // Where HOME or one of the protected folders lies inside the destination, the destination holds far
  // more than a game's saves.
  std::vector<std::string> contenidas = carpetas_protegidas();
  if (auto casa = variable_ruta("HOME")) {
    contenidas.push_back(normalizar_ruta(*casa));
    contenidas.push_back(normalizar_ruta(resuelta(*casa)));
  }
  const auto vedadas = carpetas_vedadas();
  for (const auto& d : {n, n_resuelta}) {
    if (std::ranges::any_of(contenidas, [&](const std::string& p) { return ruta_dentro_de(p, d); }))
      return rechazo(destino);
    if (std::ranges::any_of(vedadas, [&](const std::string& v) { return ruta_dentro_de(d, v); }))
      return rechazo(destino);
  }
  const bool del_juego = std::ranges::any_of(juego.raices, [&](const std::string& r) {
    return r.starts_with('/') && ruta_dentro_de(n, normalizar_ruta(por_componentes(fs::path(r))));
  });
  if (!del_juego)
    return rechazo(destino);
  return std::nullopt;
}

namespace {

// The tokens a template may start with: each names a folder of the user, of a Windows prefix, of the game's
// install or of Steam.
constexpr std::array<std::string_view, 11> raices_de_plantilla = {
    "<home>",         "<xdgData>",   "<xdgConfig>", "<winAppData>", "<winLocalAppData>", "<winDocuments>",
    "<winProgramData>", "<winPublic>", "<winDir>",   "<base>",      "<root>"};

void reemplazar_todo(std::string& texto, std::string_view de, std::string_view por) {
  for (auto pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, pos + por.size()))
    texto.replace(pos, de.size(), por);
}

// The non-empty pieces of a text between separators, "." pieces left out.
std::vector<std::string> piezas(std::string_view texto, char separador) {
  std::vector<std::string> r;
  for (std::size_t desde = 0; desde <= texto.size();) {
    const auto fin = std::min(texto.find(separador, desde), texto.size());
    const auto pieza = texto.substr(desde, fin - desde);
    if (!pieza.empty() && pieza != ".")
      r.emplace_back(pieza);
    desde = fin + 1;
  }
  return r;
}

// Whether a name holds a character of its own outside "*", "?" and "[...]" sets: one that does not names
// whatever its folder holds.
bool tiene_fijo(std::string_view nombre) {
  for (std::size_t i = 0; i < nombre.size(); ++i) {
    if (nombre[i] == '*' || nombre[i] == '?')
      continue;
    if (nombre[i] == '[') {
      const auto cierre = nombre.find(']', i + 2);
      if (cierre == std::string_view::npos)
        return true;
      i = cierre;
      continue;
    }
    return true;
  }
  return false;
}

// One folder name of an expanded template: itself (lower case) or, with a wildcard, its pattern.
struct Nombre {
  std::string literal;
  std::optional<PatronComodin> patron;

  bool coincide(const std::string& vedado) const {
    if (!patron)
      return literal == vedado;
    return coincide_patron(*patron, a_caracteres(texto::plegar(vedado)));
  }
};

// Whether a folder the names may stand for is `carpeta` or lies inside it (dentro), or holds it.
bool alcanza(const std::vector<Nombre>& ruta, const std::vector<std::string>& carpeta, bool dentro) {
  if (carpeta.empty() || (!dentro && ruta.size() > carpeta.size()))
    return false;
  for (std::size_t i = 0; i < std::min(ruta.size(), carpeta.size()); ++i)
    if (!ruta[i].coincide(carpeta[i]))
      return false;
  return true;
}

// The host's value of a root token, or nothing where the root is only known per game or per prefix.
std::optional<std::string> valor_de_raiz(std::string_view raiz, const VariablesRuta& variables) {
  if (raiz == "<root>")
    return variables.raiz_steam ? std::optional(variables.raiz_steam->string()) : std::nullopt;
  auto valor = texto::buscar_variable(variables.variables, raiz);
  if (!valor || valor->empty())
    return std::nullopt;
  return valor;
}

}  // namespace

LimitesPlantillas limites_de_plantillas() {
  LimitesPlantillas l;
  l.variables = variables_de_ruta();
  for (const auto& v : carpetas_vedadas())
    l.vedadas.push_back(piezas(v, '\\'));
  auto contenidas = carpetas_protegidas();
  if (auto casa = variable_normalizada("HOME"); !casa.empty())
    contenidas.push_back(std::move(casa));
  for (const auto& c : contenidas)
    l.contenidas.push_back(piezas(c, '\\'));
  return l;
}

bool plantilla_aceptable(std::string_view plantilla, const LimitesPlantillas& limites) {
  if (plantilla.size() > tope_plantilla)
    return false;
  std::string texto = texto::reparar_utf8(plantilla);
  std::ranges::replace(texto, '\\', '/');
  const auto raiz = std::ranges::find_if(raices_de_plantilla, [&](std::string_view r) { return texto.starts_with(r); });
  if (raiz == raices_de_plantilla.end())
    return false;
  std::string resto = texto.substr(raiz->size());
  // "<home>x" would be a sibling of the root's folder, not a folder below it.
  if (!resto.empty() && !resto.starts_with('/'))
    return false;
  reemplazar_todo(resto, "<storeUserId>", "*");
  reemplazar_todo(resto, "<game>", "*");
  const auto usuario = texto::buscar_variable(limites.variables.variables, "<osUserName>");
  reemplazar_todo(resto, "<osUserName>", usuario && !usuario->empty() ? *usuario : "*");
  if (resto.find('<') != std::string::npos)
    return false;
  const auto nombres = piezas(resto, '/');
  // The root alone, or a first name that is only wildcards, names every folder the root holds.
  if (nombres.empty() || !tiene_fijo(nombres.front()))
    return false;
  if (std::ranges::find(nombres, "..") != nombres.end())
    return false;

  const auto valor = valor_de_raiz(*raiz, limites.variables);
  if (!valor)
    return true;
  std::vector<Nombre> ruta;
  for (auto& n : piezas(normalizar_ruta(fs::path(*valor)), '\\'))
    ruta.push_back({std::move(n), std::nullopt});
  for (const auto& n : nombres) {
    Nombre nombre{texto::minusculas(n), std::nullopt};
    if (n.find_first_of("*?[") != std::string::npos) {
      nombre.patron = patron_glob(a_caracteres(texto::plegar(n)));
      // A pattern that does not compile names nothing.
      if (!nombre.patron)
        return false;
    }
    ruta.push_back(std::move(nombre));
  }
  const auto toca = [&](const std::vector<std::vector<std::string>>& carpetas, bool dentro) {
    return std::ranges::any_of(carpetas, [&](const std::vector<std::string>& c) { return alcanza(ruta, c, dentro); });
  };
  return !toca(limites.vedadas, true) && !toca(limites.contenidas, false);
}

std::string normalizar_clave_registro(std::string_view clave) {
  std::string t(clave);
  if (const auto p = t.find("HKCU\\"); p != std::string::npos)
    t.replace(p, 5, "HKEY_CURRENT_USER\\");
  return t;
}

bool es_programa_o_script(const fs::path& ruta) {
  const std::string nombre = ruta.filename().string();
  const auto punto = nombre.rfind('.');
  if (punto == std::string::npos || punto == 0 || punto + 1 == nombre.size())
    return false;
  const std::string extension = texto::minusculas(texto::reparar_utf8(std::string_view(nombre).substr(punto + 1)));
  return std::ranges::find(extensiones_de_programa, extension) != extensiones_de_programa.end();
}

}  // namespace zidivur::ubicaciones
