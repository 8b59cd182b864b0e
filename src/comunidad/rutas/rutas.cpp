/*
 * Builds three lists of JSON rows about the installed games: save and settings locations, games
 * without a cloud-save rule, and install folders or executables the database has no hint of. For
 * each game contribuir_rutas first fills a context with the path roots and what the database
 * knows, then passes the paths from its sources on to be sorted into saves and settings and turned
 * into templates. One ListaA serves all the games, and its duplicate test lets the first source to
 * report a template give the row its origin. The lists are cut to their maximum sizes only at the
 * end.
 */
#include "comunidad/rutas/rutas.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "bd_publica/reglas.h"
#include "comandos/comandos.h"
#include "horas/comandos.h"
#include "horas/horas.h"
#include "nucleo/texto.h"
#include "tiendas/ejecutable.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/aprendido.h"
#include "ubicaciones/candidatas.h"
#include "ubicaciones/filtro.h"
#include "ubicaciones/motores.h"
#include "ubicaciones/reglas_nube.h"
#include "ubicaciones/ubicaciones.h"

namespace zidivur::comunidad {
namespace {
namespace fs = std::filesystem;

constexpr std::size_t maximo_a = 300, maximo_b = 300, maximo_c = 500;

// Searched for inside the title's key, after going through the same clave_de_nombre as the title,
// so a match anywhere in the key leaves the game out.
constexpr std::string_view titulos_excluidos[] = {"steamworks",  "redistributable", "battleye",  "easyanticheat",
                                                  "steamvr",     "wallpaper engine", "soundtrack", "dedicated server",
                                                  "sdk",         "benchmark"};
// The names and extensions in these lists are compared with the result of nombre_bajo, so they
// must be written in lower case.
constexpr std::string_view carpetas_config[] = {"config",   "configs",     "cfg",   "settings", "hardwaresettings",
                                                "configuration", "preferences", "prefs", "options"};
constexpr std::string_view carpetas_guardado[] = {"saves",     "save",       "savegames",  "savegame",
                                                  "savedata",  "savedgames", "saved games"};
constexpr std::string_view ext_guardado[] = {"sav", "save", "sv", "savegame"};
constexpr std::string_view ext_config_cuenta[] = {"ini", "cfg", "conf", "xml"};
constexpr std::string_view ext_config_siempre[] = {"ini", "cfg", "conf"};
// These extensions count as settings only when the file name also holds one of palabras_config:
// "settings.json" does, "slot1.json" does not.
constexpr std::string_view ext_config_con_palabra[] = {"xml", "txt", "json"};
constexpr std::string_view palabras_config[] = {"option", "setting", "config", "profile",
                                                "remapping", "keybind", "control", "input"};

template <std::size_t N>
bool en(const std::string_view (&lista)[N], std::string_view x) {
  return std::find(std::begin(lista), std::end(lista), x) != std::end(lista);
}

// File names may hold bytes that are not valid UTF-8, which JSON text must be, so they are
// repaired before they go into a row.
std::string texto_ruta(const fs::path& p) {
  return texto::reparar_utf8(p.string());
}

// The last component in lower case: ASCII names, nearly all of them, without the full Unicode mapping.
std::string nombre_bajo(const fs::path& p) {
  std::string n = p.filename().string();
  if (std::all_of(n.begin(), n.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (auto& c : n)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    return n;
  }
  return texto::minusculas(texto::reparar_utf8(n));
}

// The text after the last dot, without the dot; empty when there is none. Unlike
// fs::path::extension, ".ini" gives "ini". The case is kept, so callers pass a lower-case name.
std::string extension(std::string_view nombre) {
  const auto punto = nombre.rfind('.');
  return punto == std::string_view::npos ? std::string() : std::string(nombre.substr(punto + 1));
}

// Only A to Z are folded; accented letters must match byte for byte.
bool igual_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto bajo = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return bajo(x) == bajo(y);
         });
}

bool nombre_de_config(std::string_view nombre) {
  const auto ext = extension(nombre);
  if (en(ext_config_siempre, ext))
    return true;
  if (!en(ext_config_con_palabra, ext))
    return false;
  return std::any_of(std::begin(palabras_config), std::end(palabras_config),
                     [&](std::string_view p) { return nombre.find(p) != std::string_view::npos; });
}

// The error_code form makes a missing or inaccessible path count as "no" instead of throwing.
bool es_archivo(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool es_carpeta(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The entries of a folder; none when it cannot be read.
std::vector<fs::directory_entry> entradas(const fs::path& carpeta) {
  std::vector<fs::directory_entry> r;
  std::error_code ec;
  // An error while advancing ends the loop and keeps the entries read so far.
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec))
    r.push_back(*it);
  return r;
}

// Looks in the folder and one level below: "x/slot/data.bin" counts for "x", "x/a/b/data.bin" does
// not.
bool carpeta_con_archivos(const fs::path& carpeta) {
  for (const auto& e : entradas(carpeta)) {
    std::error_code ec;
    if (e.is_regular_file(ec))
      return true;
    if (e.is_directory(ec))
      for (const auto& d : entradas(e.path()))
        if (d.is_regular_file(ec))
          return true;
  }
  return false;
}

struct Cuenta {
  std::size_t guardado = 0, config = 0, otros = 0;
  std::size_t total() const { return guardado + config + otros; }
};

// Starts at nivel 0 and opens folders down to nivel 3, so files up to three folders below the
// start are counted. Links to folders count as folders, and the depth limit also ends any loop
// they make.
void contar_archivos(const fs::path& carpeta, int nivel, Cuenta& c) {
  for (const auto& e : entradas(carpeta)) {
    // The count is shared by the whole recursion, so once it reaches 500 every level stops. This
    // bounds the work on huge folders, and the proportions then rest on the files seen so far.
    if (c.total() >= 500)
      return;
    std::error_code ec;
    const auto nombre = nombre_bajo(e.path());
    const bool carpeta_ = e.is_directory(ec);
    // Tested before descending, so nothing inside a noise folder is counted either.
    if (ubicaciones::es_ruido(nombre, carpeta_))
      continue;
    if (carpeta_) {
      if (nivel < 3)
        contar_archivos(e.path(), nivel + 1, c);
    } else if (e.is_regular_file(ec)) {
      const auto ext = extension(nombre);
      // A save extension is tested first. An xml file counts as settings here whatever its name,
      // while nombre_de_config asks for a telling word as well.
      if (en(ext_guardado, ext))
        ++c.guardado;
      else if (en(ext_config_cuenta, ext) || nombre_de_config(nombre))
        ++c.config;
      else
        ++c.otros;
    }
  }
}

// Save and settings folders below this one, two levels deep (the first level's entries given).
void buscar_subcarpetas_guardado(const std::vector<fs::directory_entry>& lista, int nivel,
                                 std::vector<fs::path>& guardado, std::vector<fs::path>& config) {
  for (const auto& e : lista) {
    std::error_code ec;
    if (!e.is_directory(ec))
      continue;
    const auto nombre = nombre_bajo(e.path());
    if (ubicaciones::es_ruido(nombre, true))
      continue;
    // A folder that matches is taken whole and not opened, so "saves/config" gives only "saves".
    // Only unmatched folders of the first level are searched further.
    if (en(carpetas_config, nombre))
      config.push_back(e.path());
    else if (en(carpetas_guardado, nombre))
      guardado.push_back(e.path());
    else if (nivel < 1)
      buscar_subcarpetas_guardado(entradas(e.path()), nivel + 1, guardado, config);
  }
}

bool tiene_config_bd(const ContextoPlantillas& c, std::string_view tipo, std::string_view plantilla) {
  return std::any_of(c.config_bd.begin(), c.config_bd.end(),
                     [&](const auto& r) { return r.first == tipo && igual_ascii(r.second, plantilla); });
}

// Nothing for a path under the program's own folders, or when no template can be made of it;
// callers then drop the path.
std::optional<std::string> plantilla(const ContextoPlantillas& c, const fs::path& ruta) {
  if (ubicaciones::ruta_bajo_alguna(ruta, c.propias))
    return std::nullopt;
  return ubicaciones::ruta_a_plantilla(c.raices, ruta, c.carpeta);
}

std::string texto_de(const json::Valor& fila, const char* clave) {
  const auto it = fila.find(clave);
  return it != fila.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The game's store tag and store id as the rows carry them.
std::string launcher_de(const tiendas::Juego& j) {
  return j.tienda == tiendas::Tienda::sinlauncher ? std::string() : std::string(tiendas::nombre_tienda(j.tienda));
}

// An id that starts with "sinlauncher:" also gives an empty store id, whatever store the game
// carries.
std::string id_tienda_para_envio(const tiendas::Juego& j) {
  if (j.tienda == tiendas::Tienda::sinlauncher || j.id.starts_with("sinlauncher:"))
    return {};
  return j.id_tienda;
}

// The keys shared by every row of list A. Callers add "tipo" and "clase" before handing the row to
// poner, which reads the kind to index it.
json::Valor fila_ruta(const tiendas::Juego& j, const std::string& plantilla_, const std::string& origen) {
  json::Valor f = json::Valor::object();
  f["juego"] = j.nombre;
  f["launcher"] = launcher_de(j);
  f["id_tienda"] = id_tienda_para_envio(j);
  f["plantilla"] = plantilla_;
  f["origen"] = origen;
  return f;
}

// List A with the index its duplicate test looks at: game, kind ("config" or none) and template of every row.
struct ListaA {
  // Refers to the caller's vector, so that vector must outlive this object and rows land straight
  // in the result.
  std::vector<json::Valor>& filas;
  std::unordered_set<std::string> claves;

  // The zero bytes keep the parts apart: without them game "ab" with template "c" would give the
  // same key as game "a" with template "bc".
  static std::string clave(const std::string& juego, std::string_view tipo, const std::string& plantilla_) {
    std::string k = juego;
    k += '\0';
    k += tipo;
    k += '\0';
    k += plantilla_;
    return k;
  }
  bool tiene(const std::string& juego, std::string_view tipo, const std::string& plantilla_) const {
    return claves.contains(clave(juego, tipo, plantilla_));
  }
  // Appended without the duplicate test; what it holds counts for the next tests.
  void poner(json::Valor f) {
    const auto tipo = texto_de(f, "tipo");
    // Only rows without a kind or of kind "config" are ever compared.
    if (tipo.empty() || tipo == "config")
      claves.insert(clave(texto_de(f, "juego"), tipo, texto_de(f, "plantilla")));
    filas.push_back(std::move(f));
  }
};

// A template already listed for this game with the same kind adds nothing, so the earlier row
// keeps its origin.
void anadir_fila_ruta(const tiendas::Juego& j, ListaA& a, const std::string& plantilla_, bool config,
                      const std::string& origen) {
  if (a.tiene(j.nombre, config ? "config" : "", plantilla_))
    return;
  auto f = fila_ruta(j, plantilla_, origen);
  if (config)
    f["tipo"] = "config";
  a.poner(std::move(f));
}

void anadir_de_ruta(const ContextoPlantillas& c, const tiendas::Juego& j, ListaA& a, const fs::path& ruta,
                    const std::string& origen, bool solo_con_token = false) {
  for (const auto& [t, config] : plantillas_de_ruta(c, ruta)) {
    // With solo_con_token, a template must start with a token and go on below it: "<token>/Game"
    // passes, a bare "<token>" or a path without a token does not.
    if (solo_con_token && !(t.starts_with("<") && t.find('/') != std::string::npos))
      continue;
    anadir_fila_ruta(j, a, t, config, origen);
  }
}

}  // namespace

// Accepts only keys below "HKCU\Software\" in which none of the tests finds the user name, the id
// held in raices or a long number. The tests run on the lower-cased key.
bool clave_registro_enviable(const ubicaciones::RaicesToken& raices, std::string_view clave) {
  const auto baja = texto::minusculas(clave);
  if (!baja.starts_with("hkcu\\software\\"))
    return false;
  // A user name shorter than three characters is not looked for, since it would turn up inside
  // many ordinary key names.
  if (const auto u = texto::minusculas(raices.usuario); texto::longitud(u) >= 3 && baja.find(u) != std::string::npos)
    return false;
  if (raices.id_tienda && !raices.id_tienda->empty() && baja.find(*raices.id_tienda) != std::string::npos)
    return false;
  // Goes through the parts between backslashes and refuses a key with a part made only of eight or
  // more digits: "12345678" is refused, "1234567" and "v12345678" pass. At the last part fin is
  // the size, so inicio ends one past it and the loop stops.
  std::size_t inicio = 0;
  while (inicio <= baja.size()) {
    const auto fin = std::min(baja.find('\\', inicio), baja.size());
    const auto parte = std::string_view(baja).substr(inicio, fin - inicio);
    if (parte.size() >= 8 && parte.find_first_not_of("0123456789") == std::string_view::npos)
      return false;
    inicio = fin + 1;
  }
  return true;
}

// Pairs of template and whether it is settings, saves first. A file is judged by its name, and a
// folder by its name, then by its subfolders, then by counting its files. A path that does not
// exist and has no telling name ends up as a save.
std::vector<std::pair<std::string, bool>> plantillas_de_ruta(const ContextoPlantillas& c, const fs::path& ruta) {
  const auto nombre = nombre_bajo(ruta);
  std::vector<fs::path> guardado, config;
  if (es_archivo(ruta)) {
    (nombre_de_config(nombre) ? config : guardado).push_back(ruta);
  } else if (en(carpetas_config, nombre)) {
    config.push_back(ruta);
  } else if (en(carpetas_guardado, nombre)) {
    guardado.push_back(ruta);
  } else {
    const auto dentro = entradas(ruta);
    buscar_subcarpetas_guardado(dentro, 0, guardado, config);
    // Directories are listed in no fixed order; sorting makes the same folder give the same rows
    // each time.
    std::sort(guardado.begin(), guardado.end());
    std::sort(config.begin(), config.end());
    if (!guardado.empty() || !config.empty()) {
      const auto con_partida = std::any_of(dentro.begin(), dentro.end(), [](const auto& e) {
        std::error_code ec;
        return e.is_regular_file(ec) && en(ext_guardado, extension(nombre_bajo(e.path())));
      });
      // The subfolders found stand for the whole folder unless a save file lies directly in it;
      // then the folder itself goes first, since the subfolders would not cover that file.
      if (con_partida)
        guardado.insert(guardado.begin(), ruta);
    } else {
      Cuenta n;
      contar_archivos(ruta, 0, n);
      // Settings need at least one settings file, no save file and four fifths of the count. With
      // 4 settings and 1 other, 20 >= 20 holds; with 3 and 1, 15 >= 16 fails and the folder counts
      // as a save. An empty folder is a save too.
      const bool es_config = n.config > 0 && n.guardado == 0 && n.config * 5 >= (n.config + n.otros) * 4;
      (es_config ? config : guardado).push_back(ruta);
    }
  }
  std::vector<std::pair<std::string, bool>> r;
  // What the database already has is left out. Save templates are compared exactly, settings
  // templates without regard to ASCII case.
  for (const auto& g : guardado)
    if (auto t = plantilla(c, g); t && std::find(c.plantillas_bd.begin(), c.plantillas_bd.end(), *t) == c.plantillas_bd.end())
      r.emplace_back(std::move(*t), false);
  for (const auto& g : config)
    if (auto t = plantilla(c, g); t && !tiene_config_bd(c, "config", *t))
      r.emplace_back(std::move(*t), true);
  return r;
}

// The order of the sources matters: manual locations come first, then learned ones, the engine's
// and last the guesses, and an earlier row keeps a later one with the same template out.
ListasRutas contribuir_rutas(const std::vector<json::Valor>& juegos_json) {
  ListasRutas l;
  const auto copias = ubicaciones::leer_ajustes_copias();
  const auto propias = ubicaciones::carpetas_propias();
  std::map<std::string, std::vector<std::string>> exes;
  // The executables are copied out so the loop below need not go back to the hours. Without a
  // registered Horas the map stays empty, and only the folder and main executable decide on an
  // install row.
  if (auto* horas = comandos::estado_registrado<horas::Horas>())
    (void)horas->con([&](horas::DatosHoras& d) {
      for (const auto& [id, r] : d.juegos)
        exes[id] = r.exes;
    });
  ListaA a{l.a, {}};
  std::vector<std::string> excluidos;
  for (const auto e : titulos_excluidos)
    excluidos.push_back(bd_publica::clave_de_nombre(e));

  for (const auto& v : juegos_json) {
    // An entry that cannot be read as a game is skipped like one that is not installed; the rest
    // go on.
    auto leido = tiendas::juego_de_json(v);
    if (!leido || !leido->instalado)
      continue;
    const auto& j = *leido;
    const auto clave = bd_publica::clave_de_nombre(j.nombre);
    if (std::any_of(excluidos.begin(), excluidos.end(), [&](const auto& x) { return clave.find(x) != std::string::npos; }))
      continue;
    const auto pistas = bd_publica::pistas_de_juego(j.id, clave);
    // Install row.
    std::string carpeta_nombre, exe;
    if (j.carpeta && !j.carpeta->empty()) {
      // Normalised first, so that filename() finds the last component whichever separators the
      // stored path uses.
      fs::path carpeta = ubicaciones::normalizar_separadores(*j.carpeta);
      carpeta_nombre = texto_ruta(carpeta.filename());
      if (const auto e = tiendas::exe_principal(carpeta))
        exe = texto::minusculas(texto_ruta(e->filename()));
    }
    // The conditional yields a temporary copy, which this reference keeps alive until the end of
    // the iteration.
    const auto& exes_juego = exes.contains(j.id) ? exes.at(j.id) : std::vector<std::string>{};
    // One unknown fact is enough, and the row then carries all of them: with folder and main
    // executable known but one more executable unknown, all three fields are sent. An empty folder
    // or executable name never counts as new.
    const bool nueva =
        (!carpeta_nombre.empty() && !pistas.contains("install_dir:" + texto::minusculas(carpeta_nombre))) ||
        (!exe.empty() && !pistas.contains("main_exe:" + exe)) ||
        std::any_of(exes_juego.begin(), exes_juego.end(), [&](const auto& e) { return !pistas.contains("exe:" + e); });
    if (nueva) {
      json::Valor f = json::Valor::object();
      f["juego"] = j.nombre;
      f["launcher"] = launcher_de(j);
      f["id_tienda"] = id_tienda_para_envio(j);
      f["install_dir"] = carpeta_nombre;
      f["main_exe"] = exe;
      f["exes"] = json::Valor(exes_juego);
      l.c.push_back(std::move(f));
    }
    // The context of the save locations.
    ContextoPlantillas c;
    // The context must be complete before the first anadir_de_ruta, because the roots, the
    // program's own folders and the known templates all decide what becomes a row.
    c.plantillas_bd = bd_publica::plantillas_de_juego(j.id, clave);
    // With no templates under the id or name, the game is looked up by its folder and main
    // executable. A hit here also turns off the guesses from the title further down.
    if (c.plantillas_bd.empty() && !carpeta_nombre.empty())
      c.plantillas_bd = bd_publica::plantillas_por_carpeta_exe(texto::minusculas(carpeta_nombre), exe);
    const auto variables = ubicaciones::resolver_prefijo_juego(j);
    c.raices = ubicaciones::raices_de_token(variables);
    if (j.carpeta && !j.carpeta->empty())
      c.carpeta = fs::path(*j.carpeta);
    c.propias = propias;
    c.config_bd = bd_publica::config_de_juego(j.id, clave);
    // Manual locations.
    if (const auto it = copias.manuales.find(j.id); it != copias.manuales.end())
      for (const auto& ruta : it->second)
        anadir_de_ruta(c, j, a, ruta, "manual");
    // What was learned while the game ran.
    ubicaciones::DatosJuego aprendido;
    {
      // The lock covers only this copy, so the disk work below does not hold up other users of the
      // learned data. A game not found leaves it empty.
      auto bloqueo = ubicaciones::bloquear_aprendido();
      if (const auto it = bloqueo->juegos.find(j.id); it != bloqueo->juegos.end())
        aprendido = it->second;
    }
    for (const auto& carpeta : ubicaciones::ubicaciones_aprendidas(j)) {
      const bool proceso = std::find(aprendido.por_proceso.begin(), aprendido.por_proceso.end(), carpeta) !=
                           aprendido.por_proceso.end();
      anadir_de_ruta(c, j, a, carpeta, proceso ? "proceso" : "observada");
    }
    // Already known to be settings, so these skip the sorting by name and content. They go in
    // without the duplicate test but are indexed, which keeps later settings rows with the same
    // template out.
    for (const auto& carpeta : aprendido.solo_config) {
      const auto t = plantilla(c, carpeta);
      if (!t || tiene_config_bd(c, "config", *t))
        continue;
      auto f = fila_ruta(j, *t, "proceso");
      f["tipo"] = "config";
      a.poner(std::move(f));
    }
    // Registry rows carry the key itself as their template, and their kind is not one the
    // duplicate index holds.
    for (const auto& k : ubicaciones::claves_aprendidas(j.id)) {
      if (!clave_registro_enviable(c.raices, k) || tiene_config_bd(c, "registry", k))
        continue;
      auto f = fila_ruta(j, k, "proceso");
      f["tipo"] = "registro";
      a.poner(std::move(f));
    }
    // Locations excluded by the user.
    auto no_son = aprendido.no_son;
    std::sort(no_son.begin(), no_son.end());
    std::vector<std::pair<std::string, const char*>> quitadas;
    for (const auto& r : no_son)
      quitadas.emplace_back(r, "not_this_game");
    // A location in both lists gives two rows, one for each reason.
    if (const auto it = copias.sin_copiar.find(j.id); it != copias.sin_copiar.end())
      for (const auto& r : it->second)
        quitadas.emplace_back(r, "not_copied");
    for (const auto& [ruta, como] : quitadas) {
      // Registry keys and file paths share these lists; the prefix tells them apart. Keys go
      // through the same test as learned ones, paths must have a template.
      if (ruta.starts_with("HKCU\\")) {
        if (!clave_registro_enviable(c.raices, ruta))
          continue;
        auto f = fila_ruta(j, ruta, como);
        f["tipo"] = "quitada";
        f["clase"] = "registry";
        a.poner(std::move(f));
        continue;
      }
      const bool config = std::any_of(aprendido.solo_config.begin(), aprendido.solo_config.end(),
                                      [&](const auto& s) { return igual_ascii(s, ruta); });
      // Not compared with the database's templates, unlike the rows above, so removing a location
      // the database knows still gives a row.
      const auto t = plantilla(c, ruta);
      if (!t)
        continue;
      auto f = fila_ruta(j, *t, como);
      f["tipo"] = "quitada";
      f["clase"] = config ? "config" : "save";
      a.poner(std::move(f));
    }
    // The engine's save folders that hold something.
    std::vector<fs::path> de_motor;
    // Kept in a list because the settings search below starts from these folders too.
    for (const auto& m : ubicaciones::rutas_por_motor(j, variables.variables).rutas)
      if (carpeta_con_archivos(m.ruta))
        de_motor.push_back(m.ruta);
    for (const auto& m : de_motor)
      anadir_de_ruta(c, j, a, m, "motor");
    // No cloud-save rule of its store: a game the database should learn about.
    if (ubicaciones::rutas_nube_del_juego(j, variables).empty()) {
      json::Valor f = json::Valor::object();
      f["juego"] = j.nombre;
      f["launcher"] = launcher_de(j);
      f["id_tienda"] = id_tienda_para_envio(j);
      f["en_bd"] = false;
      f["estado"] = "sin_ruta_conocida";
      l.b.push_back(std::move(f));
    }
    // Guesses from the title, only when the database knows no save location of the game.
    std::vector<fs::path> candidatas;
    const bool con_candidatas = c.plantillas_bd.empty();
    if (con_candidatas) {
      for (const auto& p : ubicaciones::carpetas_candidatas(j, variables))
        if (carpeta_con_archivos(p))
          candidatas.push_back(p);
      for (const auto& p : candidatas)
        anadir_de_ruta(c, j, a, p, "candidata", true);
    }
    // Settings beside the save folders found, only when the database knows no settings of the game.
    if (c.config_bd.empty()) {
      // Each base keeps its origin, so a settings row tells which kind of folder led to it.
      std::vector<std::pair<fs::path, const char*>> bases;
      for (const auto& m : de_motor)
        bases.emplace_back(m, "motor");
      if (con_candidatas)
        for (const auto& p : candidatas)
          bases.emplace_back(p, "candidata");
      for (const auto& [base, origen] : bases)
        for (const auto& cfg : ubicaciones::config_de_partidas(base)) {
          // A path counts only if it exists as a file, or as a folder with a file in it or one
          // level below.
          if (!(es_archivo(cfg) || (es_carpeta(cfg) && carpeta_con_archivos(cfg))))
            continue;
          const auto t = plantilla(c, cfg);
          // The same token rule as for the guesses, applied here to the engine's folders as well.
          if (!t || !t->starts_with("<") || t->find('/') == std::string::npos)
            continue;
          // This row is built without anadir_fila_ruta, so the duplicate test is made here. Two
          // save folders side by side can lead to the same settings. No test against the database
          // is needed, as config_bd is empty in this branch.
          if (a.tiene(j.nombre, "config", *t))
            continue;
          auto f = fila_ruta(j, *t, origen);
          f["tipo"] = "config";
          a.poner(std::move(f));
        }
    }
  }
  // Cutting the tail keeps the rows of the games that came first in the input.
  if (l.a.size() > maximo_a)
    l.a.resize(maximo_a);
  if (l.b.size() > maximo_b)
    l.b.resize(maximo_b);
  if (l.c.size() > maximo_c)
    l.c.resize(maximo_c);
  return l;
}

}  // namespace zidivur::comunidad
