/*
 * Keeps a small JSON record of hand-added games and game folders and turns it into library
 * entries. The record lives in one cached copy behind one mutex: readers get a copy of it, and
 * changes are made on a copy that reaches the disk before it replaces the cache. A scan takes such
 * a copy, adds the games folders of mounted drives without saving them, then lists manual games
 * before folder games, so that a folder find gives way to an entry with the same executable. The
 * page's commands make their changes inside the callback of sueltos_modificar, where duplicates
 * are tested against the current record.
 */
#include "tiendas/sin_launcher.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "nucleo/ajenos.h"
#include "nucleo/archivos.h"
#include "nucleo/raices.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "tiendas/xbox_biblioteca.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;
namespace {

// Guards both the cached copy and the writing of the file. It is not recursive: a change callback
// runs with it held and must not call leer_sin_launcher or sueltos_modificar.
std::mutex m_sueltos;
std::optional<SinLauncher> cache;

// Folders whose name says they hold a launcher, not a game.
constexpr std::array<std::string_view, 14> CARPETAS_DE_LAUNCHER = {
    "origin",     "gameforge",  "ea app",       "ea desktop",      "ubisoft",  "ubisoft game launcher",
    "battle.net", "riot games", "epic games",   "gog galaxy",      "rockstar games", "steam",
    "steamlibrary", "amazon games"};
// Words in a folder name that mark installers, runtimes and tools.
constexpr std::array<std::string_view, 10> PALABRAS_NO_JUEGO = {
    "launcher", "redist", "directx", "vcredist", "_commonredist", "installer", "setup", "uninstall", "support", "tools"};
// Build folders between a game's root and its executable.
constexpr std::array<std::string_view, 12> CARPETAS_INTERMEDIAS = {
    "win64", "win32", "x64", "x86", "bin", "bin64", "bin32", "binaries", "retail", "shipping", "release", "game"};
// The stores a discovered game may keep as its tag; any other text makes it a game without a launcher.
constexpr std::array<std::string_view, 15> TIENDAS_DE_SUELTOS = {
    "ea", "gog", "epic", "xbox", "itch", "riot", "steam", "amazon", "ankama", "ubisoft", "rockstar", "hoyoplay",
    "battlenet", "wargaming", "gameforge"};

// Folds only A to Z, so "Juego.EXE" equals "juego.exe" while "É" and "é" differ. Texts of
// different length are unequal.
bool igual_ascii(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto bajar = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return bajar(x) == bajar(y);
  });
}

bool contiene_ascii(const std::vector<std::string>& lista, std::string_view s) {
  return std::any_of(lista.begin(), lista.end(), [&](const std::string& e) { return igual_ascii(e, s); });
}

// A path as text; bytes that are not UTF-8 become U+FFFD.
std::string texto_ruta(const fs::path& p) {
  const auto& crudo = p.native();
  if (texto::utf8_valido(crudo))
    return crudo;
  std::string r;
  for (std::size_t pos = 0; pos < crudo.size();) {
    const auto inicio = pos;
    const char32_t c = texto::siguiente_caracter(crudo, pos);
    // A real U+FFFD in the name takes three bytes and is copied as it is; one reported after a
    // single byte stands for a broken byte.
    if (c == U'\uFFFD' && pos == inicio + 1)
      r += "\uFFFD";
    else
      r.append(crudo, inicio, pos - inicio);
  }
  return r;
}

// With the lock held.
SinLauncher& cargado() {
  // The reference points into the cache itself, so it must not outlive the caller's lock. Without
  // a data folder the record starts empty.
  if (!cache) {
    const auto ruta = ruta_sin_launcher();
    cache = ruta ? archivos::leer_registro<SinLauncher>(*ruta) : SinLauncher{};
  }
  return *cache;
}

bool es_carpeta(const fs::path& p) {
  // The error_code overload makes a missing or forbidden path plain "false" instead of an
  // exception that would end the whole scan.
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool es_archivo(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The entries of a folder in directory order; unreadable entries and folders give nothing.
std::vector<fs::path> entradas(const fs::path& carpeta) {
  std::vector<fs::path> r;
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec);
  // An error midway ends the loop and keeps the entries gathered so far.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    r.push_back(it->path());
  return r;
}

bool es_carpeta_de_juego(std::string_view nombre) {
  if (nombre_reducido(nombre).size() < 3)
    return false;
  const auto bajo = texto::minusculas(nombre);
  // Launcher names must match the whole folder name, while the words below match anywhere in it:
  // "Steam" is refused and "SteamWorld Dig" passes, but "Toolsmith" is refused because it contains
  // "tools".
  if (std::find(CARPETAS_DE_LAUNCHER.begin(), CARPETAS_DE_LAUNCHER.end(), bajo) != CARPETAS_DE_LAUNCHER.end())
    return false;
  return std::none_of(PALABRAS_NO_JUEGO.begin(), PALABRAS_NO_JUEGO.end(),
                      [&](std::string_view p) { return bajo.find(p) != std::string::npos; });
}

std::optional<fs::path> exe_de_carpeta(const fs::path& sub, const ExePrincipal& exe_principal) {
  if (auto exe = exe_principal(sub))
    return exe;
  // Only when the folder itself gives no executable are its direct sub-folders asked, one level
  // down. The first hit in directory order wins, and that order is not sorted.
  for (const auto& dentro : entradas(sub))
    if (es_carpeta(dentro))
      if (auto exe = exe_principal(dentro))
        return exe;
  return std::nullopt;
}

}  // namespace

void to_json(json::Valor& j, const Manual& m) {
  j = json::Valor::object();
  j["id"] = m.id;
  j["nombre"] = m.nombre;
  j["exe"] = m.exe;
  if (!m.tienda.empty())
    j["tienda"] = m.tienda;
}

void from_json(const json::Valor& j, Manual& m) {
  json::exigir_objeto(j);
  // Checked before m is touched, so a missing field raises an error that names it and leaves m as
  // it was. "tienda" is not required, as to_json leaves it out when empty.
  for (const char* clave : {"id", "nombre", "exe"})
    if (!j.contains(clave))
      throw json::ErrorRegistro(std::string("missing field `") + clave + "`");
  json::leer_campo(j, "id", m.id);
  json::leer_campo(j, "nombre", m.nombre);
  json::leer_campo(j, "exe", m.exe);
  json::leer_campo(j, "tienda", m.tienda);
}

std::optional<fs::path> ruta_sin_launcher() {
  return archivos::ruta_datos("sin_launcher.json");
}

SinLauncher leer_sin_launcher() {
  std::lock_guard l(m_sueltos);
  return cargado();
}

Resultado<SinLauncher> sueltos_modificar(const std::function<void(SinLauncher&)>& cambio) {
  std::lock_guard l(m_sueltos);
  // The callback works on a copy, so an exception from it leaves the cache untouched too. The file
  // is written even when the callback changed nothing.
  SinLauncher s = cargado();
  cambio(s);
  if (const auto ruta = ruta_sin_launcher(); ruta && !archivos::escribir_atomico(*ruta, json::bonito(json::Valor(s))))
    return fallo(std::string(tr("No se pudieron guardar los cambios en el disco.")));
  cache = s;
  return s;
}

void sueltos_olvidar_cache() {
  std::lock_guard l(m_sueltos);
  cache.reset();
}

// Paths that differ only in case share an id. Manual games keep the id stored in the record, while
// folder games get theirs computed again at each scan, so another recipe here would change the ids
// of the latter.
std::string id_sin_launcher(std::string_view exe) {
  const auto bajo = texto::minusculas(exe);
  unsigned char resumen[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(resumen, reinterpret_cast<const unsigned char*>(bajo.data()), bajo.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string r = "sinlauncher:";
  for (int i = 0; i < 6; ++i) {
    // High half first: a byte 0xA7 gives "a" and then "7", so the six bytes become 12 digits.
    r += hex[resumen[i] >> 4];
    r += hex[resumen[i] & 0xF];
  }
  return r;
}

Juego juego_sin_launcher(std::string id, std::string nombre, const fs::path& exe, std::string_view tienda) {
  Juego j;
  j.id = std::move(id);
  const bool conocida = std::find(TIENDAS_DE_SUELTOS.begin(), TIENDAS_DE_SUELTOS.end(), tienda) != TIENDAS_DE_SUELTOS.end();
  j.tienda = conocida ? leer_tienda(tienda) : Tienda::sinlauncher;
  // The executable's path serves as the store id, and juegos_sueltos compares it to find
  // duplicates.
  j.id_tienda = texto_ruta(exe);
  j.nombre = std::move(nombre);
  j.carpeta = texto_ruta(exe.parent_path());
  j.instalado = true;
  j.lanzador = Ejecutable{texto_ruta(exe), texto_ruta(exe.parent_path()), {}};
  return j;
}

fs::path carpeta_raiz_juego(const fs::path& exe, std::optional<std::string_view> nombre) {
  if (nombre) {
    for (auto c = exe.parent_path(); !c.empty(); c = c.parent_path()) {
      if (igual_ascii(c.filename().native(), *nombre))
        return c;
      // "/" is its own parent, so without this test an absolute path with no matching folder would
      // loop forever. A relative path ends the loop by becoming empty.
      if (c == c.parent_path())
        break;
    }
  }
  auto actual = exe.parent_path();
  const auto intermedia = [](const fs::path& c) {
    const auto bajo = texto::minusculas(c.filename().native());
    return std::find(CARPETAS_INTERMEDIAS.begin(), CARPETAS_INTERMEDIAS.end(), bajo) != CARPETAS_INTERMEDIAS.end();
  };
  // True when there is a parent and a different one above it. This keeps the climb from ending on
  // "/": "/bin" stays, while "/Foo/bin" may become "/Foo".
  const auto tiene_abuelo = [](const fs::path& c) {
    return c.has_parent_path() && c.parent_path() != c && c.parent_path().has_parent_path() &&
           c.parent_path().parent_path() != c.parent_path();
  };
  // For "/juegos/Foo/FooGame/Binaries/Win64/Foo.exe" this climbs from Win64 past Binaries and
  // stops at FooGame; if "/juegos/Foo/Engine" exists, the step below then moves on to Foo.
  while (intermedia(actual) && tiene_abuelo(actual))
    actual = actual.parent_path();
  if (tiene_abuelo(actual) && es_carpeta(actual.parent_path() / "Engine"))
    actual = actual.parent_path();
  return actual;
}

std::string nombre_desde_carpeta(const fs::path& exe) {
  return texto_ruta(carpeta_raiz_juego(exe).filename());
}

std::vector<std::string> carpetas_de_montajes(std::string_view tabla, const std::vector<std::string>& prefijos) {
  std::vector<std::string> puntos;
  std::size_t inicio = 0;
  while (inicio < tabla.size()) {
    auto fin = tabla.find('\n', inicio);
    if (fin == std::string_view::npos)
      fin = tabla.size();
    const auto linea = tabla.substr(inicio, fin - inicio);
    inicio = fin + 1;
    const auto a = linea.find(' ');
    if (a == std::string_view::npos)
      continue;
    const auto b = linea.find(' ', a + 1);
    // The mount point is the second blank-separated field: "/dev/sdb1 /mnt/Disco ext4 rw" gives
    // "/mnt/Disco". With no second blank, the rest of the line is taken.
    const auto campo = linea.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1);
    // The mount table writes a blank as \040; that is the one escape a drive's label commonly needs.
    std::string punto;
    for (std::size_t i = 0; i < campo.size(); ++i) {
      if (campo.substr(i, 4) == "\\040") {
        punto += ' ';
        // Together with the loop's own step this passes the four characters of the escape, so
        // "Mi\040Disco" becomes "Mi Disco".
        i += 3;
      } else {
        punto += campo[i];
      }
    }
    if (std::any_of(prefijos.begin(), prefijos.end(), [&](const std::string& x) { return punto.starts_with(x); }))
      puntos.push_back(std::move(punto));
  }
  // A mount point can occur several times in the table; sorting brings equal ones together, which
  // unique needs to drop them.
  std::sort(puntos.begin(), puntos.end());
  puntos.erase(std::unique(puntos.begin(), puntos.end()), puntos.end());
  std::vector<std::string> r;
  for (const auto& punto : puntos)
    for (const auto& e : entradas(punto)) {
      const auto nombre = texto::minusculas(texto_ruta(e.filename()));
      // "Games" and "JUEGOS" match too, but the result keeps the spelling on disk. The name is
      // tested first, so other entries cost no status call.
      if ((nombre == "games" || nombre == "juegos") && es_carpeta(e))
        r.push_back(texto_ruta(e));
    }
  return r;
}

std::vector<std::string> leer_montajes() {
  // Far more than the mount table of any desktop; a table larger than this yields no drive folders.
  constexpr std::size_t limite = std::size_t{16} << 20;
  const auto tabla = ajenos::leer_bytes(raices::proc() / "self/mounts", limite);
  // The closing slashes leave out a drive mounted on "/mnt" itself and take one on "/mnt/Disco".
  return carpetas_de_montajes(tabla.value_or(""), {"/run/media/", "/media/", "/mnt/"});
}

SinLauncher anadir_montajes(SinLauncher s, const std::vector<std::string>& montajes) {
  // Accepted folders join s.carpetas at once, so two that differ only in ASCII case give one
  // entry.
  for (const auto& m : montajes)
    if (!contiene_ascii(s.carpetas, m) && !contiene_ascii(s.quitadas, m))
      s.carpetas.push_back(m);
  return s;
}

std::vector<Juego> juegos_sueltos(const SinLauncher& s, const ExePrincipal& exe_principal) {
  std::vector<Juego> r;
  for (const auto& m : s.juegos) {
    const fs::path exe(m.exe);
    // A missing executable only hides the game from this scan; its entry stays in the record and
    // shows again once the file is back, for example on a drive mounted later.
    if (!es_archivo(exe))
      continue;
    auto nombre = m.nombre;
    // A name that is only the build folder's (Win64) says less than the game's root folder.
    if (nombre == texto_ruta(exe.parent_path().filename()))
      if (const auto raiz = nombre_desde_carpeta(exe); raiz != nombre)
        nombre = raiz;
    r.push_back(juego_sin_launcher(m.id, std::move(nombre), exe, m.tienda));
  }
  for (const auto& carpeta : s.carpetas) {
    for (const auto& sub : entradas(carpeta)) {
      if (!es_carpeta(sub))
        continue;
      const auto nombre = texto_ruta(sub.filename());
      if (!es_carpeta_de_juego(nombre))
        continue;
      const auto exe = exe_de_carpeta(sub, exe_principal);
      if (!exe)
        continue;
      const auto texto_exe = texto_ruta(*exe);
      // Compared with the manual games and with earlier folder finds, so a manual entry keeps its
      // own name, id and store tag.
      if (std::any_of(r.begin(), r.end(), [&](const Juego& j) { return igual_ascii(j.id_tienda, texto_exe); }))
        continue;
      r.push_back(juego_sin_launcher(id_sin_launcher(texto_exe), nombre, *exe));
    }
  }
  return r;
}

std::vector<Juego> detectar_juegos_sueltos(const ExePrincipal& exe_principal) {
  // The record is copied and its lock released before the disk is searched, so a slow drive does
  // not hold up changes to the record.
  return juegos_sueltos(anadir_montajes(leer_sin_launcher(), leer_montajes()), exe_principal);
}

Resultado<Anadido> anadir_juego_suelto(const fs::path& exe) {
  if (!es_archivo(exe) || !es_exe(exe))
    return fallo(std::string(tr("Elige el archivo .exe del juego")));
  const auto texto = texto_ruta(exe);
  auto nombre = nombre_desde_carpeta(exe);
  // An executable directly under "/" has a root folder without a name, so the file's own name
  // without its extension is used.
  if (nombre.empty())
    nombre = texto_ruta(exe.stem());
  // The callback runs before sueltos_modificar returns, so it can set this local; unless it adds
  // something, the answer stays "already there".
  Anadido hecho = Anadido::ya_estaba;
  auto r = sueltos_modificar([&](SinLauncher& s) {
    // Only manual games are compared. A game already found through a folder can still be added,
    // and the next scan then shows the manual entry alone.
    if (std::any_of(s.juegos.begin(), s.juegos.end(), [&](const Manual& m) { return igual_ascii(m.exe, texto); }))
      return;
    s.juegos.push_back(Manual{id_sin_launcher(texto), nombre, texto, {}});
    hecho = Anadido::anadido;
  });
  if (!r)
    return std::unexpected(r.error());
  return hecho;
}

Resultado<Anadido> anadir_carpeta_suelta(const fs::path& carpeta) {
  if (!es_carpeta(carpeta))
    return fallo(std::string(tr("Esa carpeta no existe")));
  const auto texto = texto_ruta(carpeta);
  Anadido hecho = Anadido::ya_estaba;
  auto r = sueltos_modificar([&](SinLauncher& s) {
    // Adding a folder by hand undoes its earlier removal, even if it is already in "carpetas", so
    // it does not stay in both lists.
    std::erase_if(s.quitadas, [&](const std::string& q) { return igual_ascii(q, texto); });
    if (contiene_ascii(s.carpetas, texto))
      return;
    s.carpetas.push_back(texto);
    hecho = Anadido::anadido;
  });
  if (!r)
    return std::unexpected(r.error());
  return hecho;
}

Resultado<void> sueltos_quitar_carpeta(std::string ruta) {
  // Read before the lock is taken, as it lists the top of the mounted drives.
  const auto montajes = leer_montajes();
  auto r = sueltos_modificar([&](SinLauncher& s) {
    std::erase_if(s.carpetas, [&](const std::string& c) { return igual_ascii(c, ruta); });
    // Erasing is enough for an ordinary folder, but anadir_montajes would bring a mounted drive's
    // folder back at the next scan unless it is noted in "quitadas".
    if (contiene_ascii(montajes, ruta) && !contiene_ascii(s.quitadas, ruta))
      s.quitadas.push_back(ruta);
  });
  if (!r)
    return std::unexpected(r.error());
  return {};
}

json::Valor sueltos_estado() {
  // The drive folders stand in "carpetas" beside the saved ones, with no mark to tell them apart.
  return json::Valor(anadir_montajes(leer_sin_launcher(), leer_montajes()));
}

}  // namespace zidivur::tiendas
