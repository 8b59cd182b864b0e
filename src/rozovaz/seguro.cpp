/*
 * Decides whether a restore or slot switch may write to a destination, by comparing normalised
 * text with lists built from the environment and from the game. One function gathers the roots a
 * game owns; the check then takes a destination with those roots and returns nothing or a refusal
 * message. Registry keys branch off to their own check, while paths are cleaned, held against the
 * protected and forbidden folders, and must finally lie under a root. The folder lists are rebuilt
 * on each check, so no state is kept between calls.
 */
#include "rozovaz/seguro.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "graficos/prefijo.h"
#include "nucleo/archivos.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "rozovaz/ajustes_copias.h"
#include "rozovaz/filtro.h"
#include "rozovaz/plantillas.h"
#include "rozovaz/reglas.h"
#include "rozovaz/ubicaciones.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace {

// Lower case and without the dot, because the extension is lowered before the lookup; the array
// size must follow the list.
constexpr std::array<std::string_view, 34> extensiones_de_programa = {
    "exe", "dll", "sys", "drv", "ocx", "cpl", "scr", "com", "pif", "bat", "cmd", "ps1",
    "psm1", "psd1", "vbs", "vbe", "js", "jse", "wsf", "wsh", "hta", "msi", "msp", "lnk",
    "url", "reg", "jar", "scf", "inf", "msc", "appref-ms", "application", "settingcontent-ms", "library-ms"};

// An unset variable and one that is not valid UTF-8 both give an empty string, which callers must
// drop or test before use.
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
  // r[0] is USERPROFILE, so that name must stay first in the list above and empty entries may be
  // erased only after these two lines.
  r.push_back(r[0] + "\\appdata\\locallow");
  r.push_back(r[0] + "\\saved games");
  std::erase_if(r, [](const std::string& s) { return s.empty() || s == "\\"; });
  return r;
}

// Folders a copy may never write into: the Windows ones of the environment and, on this system, the home's
// secrets and start-up files, the application's own folders and the system's.
std::vector<std::string> carpetas_vedadas() {
  std::vector<std::string> r;
  r.push_back(variable_normalizada("SystemRoot"));
  for (const char* v : {"APPDATA", "LOCALAPPDATA"})
    if (auto base = variable_normalizada(v); !base.empty()) {
      r.push_back(base + "\\microsoft");
      r.push_back(base + "\\com.corvalen.zidivur");
    }
  if (auto base = variable_normalizada("ProgramData"); !base.empty())
    r.push_back(base + "\\microsoft");
  const auto variables = variables_de_ruta();
  if (auto documentos = texto::buscar_variable(variables.variables, "<winDocuments>")) {
    if (auto base = normalizar_ruta(fs::path(*documentos)); !base.empty()) {
      r.push_back(base + "\\windowspowershell");
      r.push_back(base + "\\powershell");
    }
  }
  if (auto casa = variable_normalizada("HOME"); !casa.empty() && casa != "\\")
    for (const char* sub : {"\\.ssh", "\\.gnupg", "\\.config\\autostart", "\\.config\\systemd"})
      r.push_back(casa + sub);
  // XDG_CONFIG_HOME can move these folders away from ~/.config, so both places are listed.
  if (auto config = variable_normalizada("XDG_CONFIG_HOME"); !config.empty() && config != "\\") {
    r.push_back(config + "\\autostart");
    r.push_back(config + "\\systemd");
  }
  for (const auto& propia : carpetas_propias())
    r.push_back(normalizar_ruta(propia));
  r.push_back("\\etc");
  r.push_back("\\usr");
  // A root entry left in the list could cover every destination and refuse them all.
  std::erase_if(r, [](const std::string& s) { return s.empty() || s == "\\"; });
  return r;
}

std::string rechazo(std::string_view destino) {
  return texto::rellenar_plantilla(
      tr("Esta copia quiere tocar {ruta}, que no es una carpeta de partidas: no se restaura por seguridad."),
      {{"ruta", texto::reparar_utf8(destino)}});
}

}  // namespace

// Roots are kept as received and normalised only when compared. Each one widens where the game may
// write, but never lifts the protected or forbidden folders, which are checked first.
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
  // Running up to i == size lets the last name be read without a closing slash: "/a//b/" yields
  // "a", "", "b", "" and becomes /a/b.
  for (std::size_t i = 0; i <= destino.size();) {
    const auto fin = std::min(destino.find('/', i), destino.size());
    const auto parte = destino.substr(i, fin - i);
    i = fin + 1;
    if (parte.empty() || parte == ".")
      continue;
    // A ".." is refused, not resolved, so "/partidas/../x" fails even if its target would be
    // allowed.
    if (parte == ".." || parte.find(':') != std::string_view::npos)
      return rechazo(destino);
    limpia /= std::string(parte);
    alguno = true;
  }
  // "/" and "/./" leave no name at all, which would mean the whole disk.
  if (!alguno)
    return rechazo(destino);
  const std::string n = normalizar_ruta(limpia);
  // Where HOME or one of the protected folders lies inside the destination, the destination holds far
  // more than a game's saves.
  std::vector<std::string> contenidas = carpetas_protegidas();
  if (auto casa = variable_normalizada("HOME"); !casa.empty())
    contenidas.push_back(casa);
  // The arguments are the reverse of the next check: here the protected folder is sought inside
  // the destination. With HOME=/home/ana, "/home" is refused here, "/home/ana/.ssh/x" by the next
  // check, and "/home/ana/juego" passes both but still needs a root.
  if (std::ranges::any_of(contenidas, [&](const std::string& p) { return ruta_dentro_de(p, n); }))
    return rechazo(destino);
  if (std::ranges::any_of(carpetas_vedadas(), [&](const std::string& v) { return ruta_dentro_de(n, v); }))
    return rechazo(destino);
  const bool del_juego = std::ranges::any_of(juego.raices, [&](const std::string& r) {
    // Relative roots never match, and a game with no roots has every path refused.
    return r.starts_with('/') && ruta_dentro_de(n, normalizar_ruta(por_componentes(fs::path(r))));
  });
  if (!del_juego)
    return rechazo(destino);
  return std::nullopt;
}

// Replaces the first match wherever it stands, and text without one comes back unchanged:
// "HKCU\Software\X" becomes "HKEY_CURRENT_USER\Software\X".
std::string normalizar_clave_registro(std::string_view clave) {
  std::string t(clave);
  if (const auto p = t.find("HKCU\\"); p != std::string::npos)
    t.replace(p, 5, "HKEY_CURRENT_USER\\");
  return t;
}

// Only what follows the last dot counts: "a.sav.EXE" gives "exe" and is a program, "a.exe.bak"
// gives "bak" and is not.
bool es_programa_o_script(const fs::path& ruta) {
  const std::string nombre = ruta.filename().string();
  const auto punto = nombre.rfind('.');
  if (punto == std::string::npos || punto == 0 || punto + 1 == nombre.size())
    return false;
  const std::string extension = texto::minusculas(texto::reparar_utf8(std::string_view(nombre).substr(punto + 1)));
  return std::ranges::find(extensiones_de_programa, extension) != extensiones_de_programa.end();
}

}  // namespace zidivur::rozovaz
