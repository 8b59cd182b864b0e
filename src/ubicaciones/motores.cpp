/*
 * Recognises a game's engine by the files in its install folder and derives the save folders that
 * engine implies. rutas_por_motor answers from a cache and otherwise runs detectar_motor with the
 * cache unlocked. That fills one Deteccion with the user's folders, applies the Unity and Unreal
 * rules to each folder of a bounded walk, then tries the other four engines on the install folder.
 * The rules share that object and report through its anadir, which drops missing folders and
 * repeats, so the first rule to find a path gives it its engine name.
 */
#include "ubicaciones/motores.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "bd_publica/reglas.h"
#include "nucleo/ajenos.h"
#include "nucleo/listados.h"
#include "nucleo/protegido.h"
#include "nucleo/reloj.h"
#include "ubicaciones/filtro.h"

namespace zidivur::ubicaciones {

namespace fs = std::filesystem;

namespace {

// Bounds of the walk: two levels, 400 entries a listing, 2000 folders a level, 300 entries for scripts.
constexpr std::size_t entradas_por_listado = 400;
// The cut comes after a level has been gathered. Level one comes from a single listing, so it has
// at most 400 folders; level two may gather 400 x 400 = 160000 before it is cut to 2000. A walk
// therefore returns at most 1 + 400 + 2000 = 2401 folders.
constexpr std::size_t carpetas_por_nivel = 2000;
// Counts all entries of "game", not just the scripts among them.
constexpr std::size_t entradas_de_scripts = 300;
// "app.info" holds two short lines; a Ren'Py script is a few MiB at most.
constexpr std::size_t tope_app_info = 64 * 1024;
constexpr std::size_t tope_script = 16u << 20;

// The error_code form turns a missing or unreadable path into false instead of an exception, so a
// rule simply does not apply.
bool es_carpeta(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool es_archivo(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The first `tope` readable entries of a folder, in listing order (no limit when tope is 0).
std::vector<fs::path> listar(const fs::path& carpeta, std::size_t tope = 0) {
  std::vector<fs::path> r;
  const auto listado = listados::listar(carpeta);
  // A folder that cannot be listed looks like an empty one, and the callers' loops do nothing.
  if (!listado)
    return r;
  const std::size_t n = tope == 0 ? listado->rutas.size() : std::min(tope, listado->rutas.size());
  r.assign(listado->rutas.begin(), listado->rutas.begin() + static_cast<std::ptrdiff_t>(n));
  return r;
}

// filename() is empty for a path that ends in a separator, so the component form is taken first.
std::string nombre_de(const fs::path& p) {
  return por_componentes(p).filename().string();
}

// Variables and results of one detection.
struct Deteccion {
  Deteccion(const tiendas::Juego& j, const fs::path& i) : juego(j), instalacion(i) {}
  // A reference: the game must outlive the detection, which holds as detectar_motor keeps the
  // object on its stack.
  const tiendas::Juego& juego;
  fs::path instalacion;
  std::optional<std::string> local, roaming, documentos;
  std::optional<fs::path> locallow;
  DeteccionMotor r;

  // Rules may propose paths freely, since existence is tested here. Repeats are found with
  // misma_ruta, so two spellings of one path that differ in separators count once.
  void anadir(const fs::path& ruta, const char* motor) {
    if (!es_carpeta(ruta))
      return;
    if (std::ranges::any_of(r.rutas, [&](const RutaMotor& m) { return misma_ruta(m.ruta, ruta); }))
      return;
    r.rutas.push_back({ruta, motor});
  }
};

// The install folder, its subfolders and theirs, in listing order.
std::vector<fs::path> recorrido(const fs::path& instalacion) {
  std::vector<fs::path> carpetas{instalacion};
  std::vector<fs::path> nivel{instalacion};
  for (int n = 0; n < 2; ++n) {
    std::vector<fs::path> siguiente;
    for (const auto& carpeta : nivel)
      if (const auto listado = listados::listar(carpeta)) {
        // The limit counts files too: a subfolder listed after 400 other entries is not visited.
        const std::size_t vistas = std::min(listado->entradas.size(), entradas_por_listado);
        for (std::size_t i = 0; i < vistas; ++i)
          if (listados::es_carpeta(carpeta, listado->entradas[i]))
            siguiente.push_back(listado->rutas[i]);
      }
    if (siguiente.size() > carpetas_por_nivel)
      siguiente.resize(carpetas_por_nivel);
    carpetas.insert(carpetas.end(), siguiente.begin(), siguiente.end());
    // Moved from only after its contents were copied into the result.
    nivel = std::move(siguiente);
  }
  return carpetas;
}

// For "Cubo_Data" with an app.info of "Estudio" and "Cubo", proposes LocalLow/Estudio/Cubo. The
// registry key is set even if LocalLow is unknown or that folder does not exist.
void regla_unity(Deteccion& d, const fs::path& carpeta) {
  const auto nombre = nombre_de(carpeta);
  if (nombre.size() < 5 || !nombre.ends_with("_Data"))
    return;
  const auto texto = ajenos::leer_texto(carpeta / "app.info", tope_app_info);
  if (!texto)
    return;
  const auto datos = leer_app_info(*texto);
  if (!datos)
    return;
  const auto& [empresa, producto] = *datos;
  if (d.locallow)
    d.anadir(*d.locallow / empresa / producto, "unity");
  // Several Unity folders in one game: the first valid one names the key.
  if (!d.r.clave_registro)
    d.r.clave_registro = "HKCU\\Software\\" + empresa + "\\" + producto;
}

// A project folder is one holding Binaries/Win64, and its name is reused below the user's folders:
// "Cubo" leads to Cubo/Saved/SaveGames. The name test also drops the "Engine" folder, which can
// have the same layout. It runs before the disk is asked.
void regla_unreal(Deteccion& d, const fs::path& carpeta) {
  const auto nombre = nombre_de(carpeta);
  if (es_nombre_de_proyecto(nombre) || !es_carpeta(carpeta / "Binaries" / "Win64") ||
      misma_ruta(carpeta, d.instalacion))
    return;
  if (d.local)
    d.anadir(fs::path(*d.local) / nombre / "Saved" / "SaveGames", "unreal");
  if (d.documentos)
    d.anadir(fs::path(*d.documentos) / "My Games" / nombre / "Saved" / "SaveGames", "unreal");
}

bool extension_rpy(const fs::path& p) {
  const auto ext = p.extension().string();
  // The length test leaves out compiled ".rpyc" files, whose extension has five characters.
  return ext.size() == 4 && texto::minusculas(ext) == ".rpy";
}

// The folder name without a trailing "-" and digits ("Juego-1234567" is Ren'Py's usual form).
std::string_view sin_sufijo_numerico(std::string_view nombre) {
  // Only the last "-" counts: "Juego-2-beta" stays whole because "beta" is not digits, while
  // "Juego-" loses its dash because an empty rest passes all_of. The result is a view into the
  // argument, which must outlive it.
  const auto guion = nombre.rfind('-');
  if (guion == std::string_view::npos)
    return nombre;
  const auto resto = nombre.substr(guion + 1);
  return std::ranges::all_of(resto, [](char c) { return c >= '0' && c <= '9'; }) ? nombre.substr(0, guion) : nombre;
}

// Saves inside the install are added first. For the roaming copy, a usable save_directory names
// the folder outright and ends the search; otherwise each folder under RenPy is compared with the
// title variants.
void regla_renpy(Deteccion& d) {
  const auto juego = d.instalacion / "game";
  if (!es_carpeta(d.instalacion / "renpy") || !es_carpeta(juego))
    return;
  d.anadir(juego / "saves", "renpy");
  if (!d.roaming)
    return;
  const fs::path renpy = fs::path(*d.roaming) / "RenPy";
  std::optional<std::string> valor;
  for (const auto& entrada : listar(juego, entradas_de_scripts)) {
    if (!extension_rpy(entrada))
      continue;
    const auto script = ajenos::leer_texto(entrada, tope_script);
    // The assignment is the test: an engaged but empty value also stops the loop, so the first
    // script that sets the option decides, even if its value is then refused below.
    if (script && (valor = save_directory_de_renpy(*script)))
      break;
  }
  if (valor && save_directory_valido(*valor)) {
    d.anadir(renpy / *valor, "renpy");
    return;
  }
  const auto variantes = normalizar_titulo_guardado(d.juego);
  for (const auto& entrada : listar(renpy)) {
    const auto nombre = nombre_de(entrada);
    // binary_search relies on normalizar_titulo_guardado returning its variants sorted.
    if (std::ranges::binary_search(variantes, bd_publica::clave_de_nombre(sin_sufijo_numerico(nombre))))
      d.anadir(entrada, "renpy");
  }
}

// A "www" folder is enough for the first layout. A "save" folder directly in the install needs one
// of the two core scripts beside it as evidence.
void regla_rpgmaker(Deteccion& d) {
  if (es_carpeta(d.instalacion / "www"))
    d.anadir(d.instalacion / "www" / "save", "rpgmaker");
  const auto js = d.instalacion / "js";
  if (es_archivo(js / "rmmz_core.js") || es_archivo(js / "rpg_core.js"))
    d.anadir(d.instalacion / "save", "rpgmaker");
}

void regla_gamemaker(Deteccion& d) {
  if (!es_archivo(d.instalacion / "data.win") || !d.local)
    return;
  for (const auto& entrada : listar(d.instalacion)) {
    const auto nombre = nombre_de(entrada);
    // Compares the last four bytes in lower case, so "Cubo.EXE" counts as an executable too.
    if (nombre.size() < 4 || texto::minusculas(std::string_view(nombre).substr(nombre.size() - 4)) != ".exe")
      continue;
    const auto tronco = nombre.substr(0, nombre.size() - 4);
    // The extension is put back in lower case for es_game_exe: "Cubo.EXE" is asked as "Cubo.exe".
    // Stems that pass neither test name a folder under the local data folder.
    if (tiendas::es_game_exe(tronco + ".exe") || es_nombre_de_proyecto(tronco))
      continue;
    d.anadir(fs::path(*d.local) / tronco, "gamemaker");
  }
}

void regla_godot(Deteccion& d) {
  std::vector<std::string> paquetes;
  for (const auto& entrada : listar(d.instalacion)) {
    const auto nombre = nombre_de(entrada);
    if (nombre.ends_with(".pck"))
      paquetes.push_back(nombre.substr(0, nombre.size() - 4));
  }
  if (!d.roaming)
    return;
  const fs::path datos = fs::path(*d.roaming) / "Godot" / "app_userdata";
  // Package names are appended after the sorted variants, which breaks the order; hence the linear
  // find below instead of a binary search.
  auto aceptados = normalizar_titulo_guardado(d.juego);
  for (const auto& p : paquetes)
    if (auto r = bd_publica::clave_de_nombre(p); !r.empty())  // "!!.pck" must not accept every symbol-only folder
      aceptados.push_back(std::move(r));
  for (const auto& entrada : listar(datos))
    if (std::ranges::find(aceptados, bd_publica::clave_de_nombre(nombre_de(entrada))) != aceptados.end())
      d.anadir(entrada, "godot");
}

}  // namespace

// At least one line break is required, but the second line may end with the text: "Estudio\nCubo"
// gives both names.
std::optional<std::pair<std::string, std::string>> leer_app_info(std::string_view texto) {
  const auto salto = texto.find('\n');
  if (salto == std::string_view::npos)
    return std::nullopt;
  const auto resto = texto.substr(salto + 1);
  const auto empresa = texto::recortar(texto.substr(0, salto));
  const auto producto = texto::recortar(resto.substr(0, resto.find('\n')));
  // Both names become path components in regla_unity, so a separator, a drive colon or ".." would
  // lead outside LocalLow. The project words are tested against the product, not the company.
  const auto valido = [](std::string_view s) {
    return !s.empty() && s.size() < 120 && s.find_first_of("/\\:*?\"<>|") == std::string_view::npos && s != "." &&
           s != "..";
  };
  if (!valido(empresa) || !valido(producto) || es_nombre_de_proyecto(producto))
    return std::nullopt;
  return std::pair(std::string(empresa), std::string(producto));
}

std::optional<std::string> save_directory_de_renpy(std::string_view script) {
  // The bound includes size() and each turn moves past the line break. A last line without one
  // sets fin to size(), so desde becomes size() + 1 and the loop ends.
  for (std::size_t desde = 0; desde <= script.size();) {
    auto fin = script.find('\n', desde);
    if (fin == std::string_view::npos)
      fin = script.size();
    const auto linea = texto::recortar(script.substr(desde, fin - desde));
    desde = fin + 1;
    if (!linea.starts_with("define config.save_directory") && !linea.starts_with("config.save_directory"))
      continue;
    const auto igual = linea.find('=');
    // An empty string, unlike nullopt, tells the caller that the option was mentioned, which ends
    // its search through the scripts.
    if (igual == std::string_view::npos)
      return std::string();
    auto valor = texto::recortar(linea.substr(igual + 1));
    while (!valor.empty() && (valor.front() == '"' || valor.front() == '\''))
      valor.remove_prefix(1);
    while (!valor.empty() && (valor.back() == '"' || valor.back() == '\''))
      valor.remove_suffix(1);
    return std::string(valor);
  }
  return std::nullopt;
}

// The value is joined to the RenPy folder as one component. Dots are refused anywhere in it, so
// "a..b" fails as well as "..".
bool save_directory_valido(std::string_view valor) {
  return !valor.empty() && valor != "None" && valor.find_first_of("/\\:") == std::string_view::npos &&
         valor.find("..") == std::string_view::npos;
}

DeteccionMotor detectar_motor(const tiendas::Juego& juego, const fs::path& instalacion,
                              const texto::Variables& variables) {
  Deteccion d(juego, instalacion);
  d.local = buscar_variable_no_vacia(variables, "<winLocalAppData>");
  d.roaming = buscar_variable_no_vacia(variables, "<winAppData>");
  d.documentos = buscar_variable_no_vacia(variables, "<winDocuments>");
  // LocalLow is built from the home folder; any variable left empty here just disables the rules
  // that need it.
  if (const auto casa = buscar_variable_no_vacia(variables, "<home>"))
    d.locallow = fs::path(*casa) / "AppData" / "LocalLow";
  for (const auto& carpeta : recorrido(instalacion)) {
    regla_unity(d, carpeta);
    regla_unreal(d, carpeta);
  }
  regla_renpy(d);
  regla_rpgmaker(d);
  regla_gamemaker(d);
  regla_godot(d);
  // A member of a local is not moved implicitly on return, hence the explicit move.
  return std::move(d.r);
}

namespace {

struct Detectado {
  reloj::Monotono cuando;
  DeteccionMotor resultado;
};

// Built on first use, which the language makes safe when several threads arrive together.
Protegido<std::unordered_map<std::string, Detectado>>& cache_motores() {
  static Protegido<std::unordered_map<std::string, Detectado>> cache;
  return cache;
}

}  // namespace

DeteccionMotor rutas_por_motor(const tiendas::Juego& juego, const texto::Variables& variables) {
  if (!juego.carpeta || !es_carpeta(*juego.carpeta))
    return {};
  const std::string clave = juego.id + "|" + *juego.carpeta;
  {
    auto cache = cache_motores().bloquear();
    // Without the lock the call still works: it detects again and skips the store.
    if (cache) {
      const auto it = (*cache)->find(clave);
      // An expired entry is not erased here; the store below overwrites it.
      if (it != (*cache)->end() &&
          std::chrono::duration_cast<std::chrono::seconds>(reloj::monotono() - it->second.cuando) < vigencia_motores)
        return it->second.resultado;
    }
  }
  // The disk is walked outside the lock: two callers may both walk, and the later store wins.
  auto resultado = detectar_motor(juego, *juego.carpeta, variables);
  if (auto cache = cache_motores().bloquear())
    (**cache)[clave] = Detectado{reloj::monotono(), resultado};
  return resultado;
}

}  // namespace zidivur::ubicaciones
