/*
 * Decides which names are noise and which folder a seen write points to as a game's saves.
 * Background events pass through aceptar_ruta_observada, which finds the root, drops noise and
 * cuts the path at the game's folder; a game's own events keep their full paths. Both end in
 * capped sets behind a lock. Paths are compared in two ways: normalizar_ruta ignores case and
 * separator style, while the component functions keep case. The user's exclusion patterns are the
 * shared state es_ruido reads.
 */
#include "ubicaciones/filtro.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <shared_mutex>

#include "nucleo/texto.h"
#include "ubicaciones/comodin.h"

namespace zidivur::ubicaciones {

namespace fs = std::filesystem;

namespace {

// Entries must be lower case, here and in the tables below, because names are lowered before the
// lookup and compared whole.
constexpr std::array<std::string_view, 36> nombres_ruido = {
    "logs", "log", "crashes", "crashdumps", "crashlogs", "crash logs", "crashreportclient", "crash reports",
    "crashreports", "dumps", "cache", "caches", "shadercache", "shader cache", "shadercaches", "pipelinecache",
    "gpucache", "code cache", "webcache", "httpcache", "persistentdownloaddir", "benchmarkdata", "benchmarks",
    "screenshots", "temp", "tmp", "d3dscache", "dxcache", "glcache", "nv_cache", "shaders cache", "shader_cache",
    "psocache", "pso cache", "mod", "mods"};

// Without the dot: es_ruido looks up only what follows the last one.
constexpr std::array<std::string_view, 28> extensiones_ruido = {
    "log", "dmp", "mdmp", "tmp", "temp", "etl", "crash", "pdb", "lnk", "url", "ushaderprecache",
    "upipelinecache", "ushaderbytecode", "shadercache", "pipelinecache", "dxvk-cache", "vkpipelinecache",
    "psocache", "pipelinemarkerfile", "d3d12pipelinecachewindows", "d3d12warmupcachewindows",
    "vkpipelinecachewindows", "vkpipelinecacheheaderwindows", "vkwarmupcachewindows", "mp4", "mkv", "webm", "avi"};

// Folders that group several games, so profundidad goes one level deeper below them.
constexpr std::array<std::string_view, 21> carpetas_editor = {
    "my games", "rockstar games", "klei", "paradox interactive", "electronic arts", "square enix", "bioware",
    "ubisoft", "bethesda softworks", "cd projekt red", "eidos montreal", "sega", "bandai namco", "capcom",
    "2k games", "techland", "warner bros. interactive entertainment", "activision", "codemasters",
    "kalypso media", "thq nordic"};

constexpr std::array<std::string_view, 104> nombres_genericos = {
    "microsoft", "windows", "packages", "temp", "tmp", "programs", "cache", "caches", "logs", "crashdumps",
    "d3dscache", "nvidia", "nvidia corporation", "amd", "intel", "google", "mozilla", "bravesoftware",
    "opera software", "discord", "spotify", "obs-studio", "steam", "epicgameslauncher", "unrealengine",
    "unreal engine", "ubisoft game launcher", "ea desktop", "origin", "battle.net", "blizzard entertainment",
    "amazon games", "gog.com", "galaxyclient", "teamspeak 3 client", "ts3client", "code", "npm", "npm-cache",
    "pip", "claude", "anthropic", "wallpaper engine", "connecteddevicesplatform", "comms", "peerdistrepub",
    "squirreltemp", "cef", "crashreportclient", "corvalen zidivur", "corvalen saveqor", "com.corvalen.zidivur",
    "desktop.ini", "overwolf", "medal", "rivatuner", "msi afterburner", "razer", "logitech", "corsair",
    "steelseries", "elevated diagnostics", "lenovo", "asus", "asustek", "hp", "hewlett-packard", "dell", "acer",
    "msi", "gigabyte", "alienware", "samsung", "huawei", "publishers", "realtek", "dolby", "waves", "nahimic",
    "lghub", "mcafee", "norton", "avast software", "avg", "kaspersky", "bitdefender", "malwarebytes",
    "onedrive", "dropbox", "icloud", "google drive", "adobe", "zoom", "whatsapp", "slack", "social club",
    "launcher", "packagemanagement", "d3dcache", "fontcache", "crashreporter", "squirrel", "electron",
    "virtualstore"};

template <std::size_t N>
bool en(const std::array<std::string_view, N>& tabla, std::string_view nombre) {
  return std::ranges::find(tabla, nombre) != tabla.end();
}

// The user's exclusion patterns, replaced whole by the copy settings.
struct Exclusiones {
  // Shared by the threads that test names, exclusive for the one that replaces the patterns.
  std::shared_mutex candado;
  std::vector<PatronComodin> patrones;
};

Exclusiones& exclusiones_activas() {
  static Exclusiones e;
  return e;
}

// A path's parts as text: "/" for the root, then every name ("." parts and empty ones dropped).
std::vector<std::string> componentes(const fs::path& ruta) {
  std::vector<std::string> r;
  for (const auto& parte : por_componentes(ruta))
    r.push_back(parte.string());
  return r;
}

}  // namespace

// Gives text for comparing, not for opening files: "\\?\C:\Saves\" becomes "c:\saves" and
// "/home/Ana/" becomes "\home\ana". The separators are changed before the prefix test, so "//?/"
// is removed too. The root "/" ends up empty.
std::string normalizar_ruta(const fs::path& ruta) {
  std::string texto = texto::reparar_utf8(ruta.string());
  std::ranges::replace(texto, '/', '\\');
  texto = texto::minusculas(texto);
  if (texto.size() >= 4 && texto.starts_with("\\\\?\\"))
    texto.erase(0, 4);
  while (!texto.empty() && texto.back() == '\\')
    texto.pop_back();
  return texto;
}

// Both sides must come from normalizar_ruta. The separator test keeps "c:\saves2" out of
// "c:\saves", and an empty root contains nothing, where it would otherwise be a prefix of every
// path.
bool ruta_dentro_de(std::string_view ruta, std::string_view raiz) {
  if (raiz.empty())
    return false;
  return ruta == raiz || (ruta.size() > raiz.size() && ruta.starts_with(raiz) && ruta[raiz.size()] == '\\');
}

bool ruta_bajo_alguna(const fs::path& ruta, const std::vector<fs::path>& carpetas) {
  const std::string normal = normalizar_ruta(ruta);
  return std::ranges::any_of(carpetas, [&](const fs::path& c) { return ruta_dentro_de(normal, normalizar_ruta(c)); });
}

// Follows links as far as the path exists and keeps the missing rest. A relative path is returned
// untouched, so the result doesn't hang on the current directory; on an error the path comes back
// as given.
fs::path resuelta(const fs::path& ruta) {
  if (!ruta.is_absolute())
    return ruta;
  std::error_code ec;
  auto r = fs::weakly_canonical(ruta, ec);
  return ec ? ruta : r;
}

std::vector<fs::path> resueltas(const std::vector<fs::path>& rutas) {
  std::vector<fs::path> r;
  r.reserve(rutas.size());
  for (const auto& p : rutas)
    r.push_back(resuelta(p));
  return r;
}

// Rewrites "/a//b/./c/" as "/a/b/c" without touching the disk. ".." parts stay, since dropping one
// could change the meaning where a link precedes it.
fs::path por_componentes(const fs::path& ruta) {
  // Most paths are already written so: without empty or "." components (a leading "." of a relative path
  // stays) and without a trailing separator; rebuilding those would give the same text.
  const std::string_view texto(ruta.native());
  // The size test lets "/" through: its only separator is the root, not a trailing one.
  if (!texto.starts_with("//") && texto.find("//") == std::string_view::npos &&
      texto.find("/./") == std::string_view::npos && !texto.ends_with("/.") && (texto.size() < 2 || !texto.ends_with('/')))
    return ruta;
  fs::path r;
  bool primero = true;
  for (const auto& parte : ruta) {
    const bool punto = parte == ".";
    // A trailing separator shows up as an empty last part, and appending that would put the
    // separator back.
    if (!parte.empty() && (!punto || (primero && ruta.is_relative())))
      r /= parte;
    primero = false;
  }
  return r;
}

bool misma_ruta(const fs::path& a, const fs::path& b) {
  return por_componentes(a) == por_componentes(b);
}

// Whole names are compared, so "/a/bc" isn't inside "/a/b", while a folder is inside itself. An
// empty carpeta holds every path, unlike in ruta_dentro_de.
bool dentro_por_componentes(const fs::path& ruta, const fs::path& carpeta) {
  const auto r = por_componentes(ruta);
  const auto c = por_componentes(carpeta);
  auto ir = r.begin();
  for (auto ic = c.begin(); ic != c.end(); ++ic, ++ir)
    if (ir == r.end() || *ir != *ic)
      return false;
  return true;
}

bool coincide_comodin(std::u32string_view patron, std::u32string_view nombre) {
  return coincide_patron(patron_simple(patron), nombre);
}

// Patterns are compiled before the lock is taken, so readers wait only for the swap. They are kept
// as written while es_ruido tests a lower-cased name, so their letters must arrive in lower case.
void fijar_exclusiones_activas(std::vector<std::string> patrones) {
  std::vector<PatronComodin> compilados;
  compilados.reserve(patrones.size());
  for (const auto& p : patrones)
    compilados.push_back(patron_simple(a_caracteres(p)));
  auto& e = exclusiones_activas();
  std::unique_lock l(e.candado);
  e.patrones = std::move(compilados);
}

// The user's patterns come first and apply to files and folders alike. After them a folder is
// judged by its whole name and a file by its extension, so a file called "cache" isn't noise but a
// folder is.
bool es_ruido(std::string_view nombre, bool es_carpeta) {
  const std::string bajo = texto::minusculas(texto::reparar_utf8(nombre));
  {
    auto& e = exclusiones_activas();
    std::shared_lock l(e.candado);
    if (!e.patrones.empty()) {
      const auto caracteres = a_caracteres(bajo);
      for (const auto& p : e.patrones)
        if (coincide_patron(p, caracteres))
          return true;
    }
  }
  if (es_carpeta)
    return en(nombres_ruido, bajo);
  const auto punto = bajo.rfind('.');
  if (punto != std::string::npos && en(extensiones_ruido, std::string_view(bajo).substr(punto + 1)))
    return true;
  // Catches reports such as "crash_01.txt", whose extension alone is too common to count as noise.
  return bajo.size() >= 5 && bajo.starts_with("crash") && bajo.ends_with(".txt");
}

// Expects the name already in lower case; it isn't lowered here.
bool es_nombre_generico_de_carpeta(std::string_view nombre_bajo) {
  return en(nombres_genericos, nombre_bajo);
}

std::span<const std::string_view> nombres_de_carpetas_ajenas() {
  return nombres_genericos;
}

namespace {

// The matching root with the most components; the later one among equals.
const RaizObservada* raiz_de(const std::vector<std::string>& partes, const std::vector<RaizObservada>& raices,
                             std::size_t& largo) {
  const RaizObservada* mejor = nullptr;
  for (const auto& raiz : raices) {
    const auto propias = componentes(raiz.ruta);
    if (propias.size() > partes.size() || !std::equal(propias.begin(), propias.end(), partes.begin()))
      continue;
    // With roots "/u/docs" and "/u/docs/games", a path under the second takes the second, whatever
    // their order. largo means something only when a root is returned.
    if (!mejor || propias.size() >= largo) {
      mejor = &raiz;
      largo = propias.size();
    }
  }
  return mejor;
}

// How many relative components name the game's folder, or nothing.
std::optional<std::size_t> profundidad(RaizObservada::Tipo tipo, const std::vector<std::string>& relativas) {
  switch (tipo) {
    case RaizObservada::Tipo::usuario:
      if (relativas.empty())
        return std::nullopt;
      // "My Games/Foo/a.sav" gives 2, the folder Foo, and "Foo/a.sav" gives 1.
      return en(carpetas_editor, texto::minusculas(relativas.front())) ? 2 : 1;
    case RaizObservada::Tipo::locallow:
      return 2;
    case RaizObservada::Tipo::juego:
      // The first name containing "save" ends the folder: "bin/SaveData/a.dat" gives 2. The file's
      // own name may be the one that matches, and the caller then rejects the depth.
      for (std::size_t i = 0; i < relativas.size(); ++i)
        if (texto::minusculas(relativas[i]).find("save") != std::string::npos)
          return i + 1;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Under a usuario root "/u/docs", a write to "/u/docs/My Games/Foo/slot1/a.sav" leaves four
// relative parts and a depth of 2, so the result is "/u/docs/My Games/Foo". Nothing is returned as
// soon as one test fails.
std::optional<fs::path> aceptar_ruta_observada(const fs::path& ruta, const std::vector<RaizObservada>& raices,
                                               const std::vector<fs::path>& excluidas) {
  if (ruta_bajo_alguna(ruta, excluidas))
    return std::nullopt;
  const auto partes = componentes(ruta);
  if (partes.empty() || partes.back() == "/" || partes.back() == ".." || es_ruido(partes.back(), false))
    return std::nullopt;
  std::size_t largo = 0;
  const RaizObservada* raiz = raiz_de(partes, raices, largo);
  if (!raiz)
    return std::nullopt;
  const std::vector<std::string> relativas(partes.begin() + static_cast<std::ptrdiff_t>(largo), partes.end());
  // A ".." would name a folder outside the root the write was seen under.
  if (std::ranges::find(relativas, "..") != relativas.end())
    return std::nullopt;
  // Stops before the last part, which is the written file and was tested as a file above.
  for (std::size_t i = 0; i + 1 < relativas.size(); ++i)
    if (es_ruido(relativas[i], true))
      return std::nullopt;
  const auto hondo = profundidad(raiz->tipo, relativas);
  // The folder must leave at least one part below it: a file written straight into a usuario root
  // has one part and depth 1, and names no game folder.
  if (!hondo || *hondo >= relativas.size())
    return std::nullopt;
  fs::path carpeta = raiz->ruta;
  for (std::size_t i = 0; i < *hondo; ++i) {
    // Inside a game's own folder, names such as "launcher" say nothing about another program, so
    // that root type is exempt.
    if (raiz->tipo != RaizObservada::Tipo::juego && es_nombre_generico_de_carpeta(texto::minusculas(relativas[i])))
      return std::nullopt;
    carpeta /= relativas[i];
  }
  return carpeta;
}

namespace {

bool evento_de_escritura(const Resultado<EventoArchivos>& evento) {
  return evento && (evento->tipo == EventoArchivos::Tipo::crear || evento->tipo == EventoArchivos::Tipo::modificar);
}

// Paths are rewritten before locking, which keeps the lock short and makes two spellings of one
// path a single entry. Once the set holds tope entries new paths are dropped and the old ones
// stay; if the lock gives no guard, the whole batch is dropped.
void anadir_con_tope(Protegido<ConjuntoRutas>& conjunto, std::vector<fs::path> rutas, std::size_t tope) {
  if (rutas.empty())
    return;
  for (auto& r : rutas)
    r = por_componentes(r);
  auto guardia = conjunto.bloquear();
  if (!guardia)
    return;
  for (auto& r : rutas)
    if ((*guardia)->size() < tope)
      (*guardia)->insert(std::move(r));
}

}  // namespace

// Failed events and those that neither create nor modify are ignored. Several files written in one
// save folder come down to one pending folder.
void recibir_evento_fondo(const Resultado<EventoArchivos>& evento, const std::vector<RaizObservada>& raices,
                          const std::vector<fs::path>& excluidas, CarpetasPendientes& pendientes) {
  if (!evento_de_escritura(evento))
    return;
  std::vector<fs::path> carpetas;
  for (const auto& ruta : evento->rutas)
    if (auto carpeta = aceptar_ruta_observada(ruta, raices, excluidas))
      carpetas.push_back(std::move(*carpeta));
  anadir_con_tope(pendientes, std::move(carpetas), tope_carpetas_pendientes);
}

// Keeps the written files' own paths, with no root or noise test, unlike recibir_evento_fondo.
void recibir_evento_juego(const Resultado<EventoArchivos>& evento, RutasEscritas& escritas) {
  if (!evento_de_escritura(evento))
    return;
  anadir_con_tope(escritas, evento->rutas, tope_rutas_escritas);
}

}  // namespace zidivur::ubicaciones
