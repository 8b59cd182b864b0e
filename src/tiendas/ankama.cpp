/*
 * Turns the releases recorded under the data folder into launchable Juego entries. juegos_ankama
 * locates that folder, looks for the launcher once, has estado_ankama read the release.json files
 * two folder levels down, and converts each release with juego_ankama. The whole release list goes
 * into each conversion, because the shown name depends on how many releases share a game. Folder
 * and file checks take an error_code, so a path that can't be examined counts as absent rather
 * than ending the listing.
 */
#include "tiendas/ankama.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "nucleo/ajenos.h"
#include "nucleo/json.h"
#include "nucleo/texto.h"
#include "tiendas/ajeno_json.h"
#include "tiendas/ejecutable.h"
#include "tiendas/lector_seguro.h"
#include "tiendas/lutris.h"
#include "tiendas/prefijos.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

namespace {

// A release file is a few hundred bytes.
constexpr std::size_t limite_release = std::size_t{1} << 20;

// Lower-casing first makes the match ignore case: "Ankama Launcher.AppImage" passes,
// "Launcher-Ankama.AppImage" doesn't, since the name must begin with the word.
bool es_appimage_ankama(const fs::path& ruta) {
  const auto n = texto::minusculas(ruta.filename().string());
  return n.starts_with("ankama") && n.ends_with(".appimage");
}

// A program the user put there and made runnable: owned by the user, execute bit set.
bool ejecutable_propio(const fs::path& ruta) {
  struct stat st {};
  // stat follows symbolic links, so the type, owner and mode tested are those of the link's
  // target.
  return ::stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & S_IXUSR) != 0;
}

std::optional<fs::path> launcher_de_lutris() {
  for (const auto& f : leer_juegos_lutris()) {
    if (!es_launcher_ankama(f))
      continue;
    const auto yml = leer_yml_lutris(f);
    const auto exe = yml ? leer_seccion_game_yml(*yml, "exe:") : std::nullopt;
    const auto ruta = exe ? expandir_home(*exe) : std::nullopt;
    std::error_code ec;
    // An entry whose yml, "exe:" value or program file is missing doesn't end the search; the next
    // Lutris entry gets its turn.
    if (ruta && fs::is_regular_file(*ruta, ec))
      return ruta;
  }
  return std::nullopt;
}

std::vector<fs::path> subcarpetas(const fs::path& carpeta) {
  std::vector<fs::path> r;
  std::error_code ec;
  // A folder that can't be opened gives an empty list, and an error midway ends the loop but keeps
  // what was gathered. The order is the directory's own, unsorted.
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
    std::error_code e;
    if (it->is_directory(e))
      r.push_back(it->path());
  }
  return r;
}

}  // namespace

std::optional<fs::path> carpeta_zaap() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"))
    return fs::path(xdg) / "zaap";
  if (const char* home = std::getenv("HOME"))
    return fs::path(home) / ".config/zaap";
  return std::nullopt;
}

fs::path carpeta_repositorios_ankama(const fs::path& zaap) { return zaap / "repositories" / "production"; }

std::optional<fs::path> buscar_launcher_ankama() {
  if (auto r = launcher_de_lutris())
    return r;
  const char* home = std::getenv("HOME");
  if (!home)
    return std::nullopt;
  struct Lugar {
    const char* carpeta;
    bool descargas;
  };
  for (const auto& [carpeta, descargas] : {Lugar{"Applications", false}, Lugar{"Games/ankama-launcher", false},
                                           Lugar{"Games/Ankama Launcher", false}, Lugar{".local/bin", false},
                                           Lugar{"Descargas", true}, Lugar{"Downloads", true}}) {
    std::error_code ec;
    // A folder that doesn't exist sets ec, which skips the loop and moves on to the next place.
    // Among several matches in one folder the first one listed wins, whatever its version.
    for (fs::directory_iterator it(fs::path(home) / carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
      std::error_code e;
      if (!it->is_regular_file(e) || !es_appimage_ankama(it->path()))
        continue;
      if (!descargas || ejecutable_propio(it->path()))
        return it->path();
    }
  }
  return std::nullopt;
}

std::optional<ReleaseAnkama> release_de_json(std::string_view texto, std::string_view carpeta_juego) {
  if (texto.size() > limite_release)
    return std::nullopt;
  const auto v = json::parsear(texto);
  if (!v || !v->is_object())
    return std::nullopt;
  const auto* ubicacion = ajeno::texto(*v, "location");
  std::error_code ec;
  // Only a boolean true in "isInstalling" rejects the release; a missing key or the text "true"
  // lets it through.
  if (!ubicacion || !fs::is_directory(*ubicacion, ec) || ajeno::verdadero(ajeno::miembro(*v, "isInstalling")))
    return std::nullopt;
  ReleaseAnkama r;
  r.uid_juego = ajeno::texto_o_vacio(ajeno::miembro(*v, "gameUid"));
  // The fallbacks depend on this order: the folder name replaces a missing uid, and the uid then
  // replaces a missing title.
  if (r.uid_juego.empty())
    r.uid_juego = carpeta_juego;
  r.titulo = ajeno::texto_o_vacio(ajeno::miembro(*v, "gameName"));
  if (r.titulo.empty())
    r.titulo = r.uid_juego;
  r.nombre_release = ajeno::texto_o_vacio(ajeno::miembro(*v, "name"));
  r.ubicacion = *ubicacion;
  r.actualizando = ajeno::verdadero(ajeno::miembro(*v, "isUpdating"));
  const auto version = ajeno::texto_o_vacio(ajeno::miembro(*v, "version"));
  const auto disponible = ajeno::texto_o_vacio(ajeno::miembro(*v, "repositoryVersion"));
  // Tests for difference, not for a newer number: "1.2" against "1.3" is outdated, and so is "1.3"
  // against "1.2". If either is missing, the answer is false.
  r.desactualizado = !version.empty() && !disponible.empty() && version != disponible;
  return r;
}

std::vector<ReleaseAnkama> estado_ankama(const fs::path& repositorios) {
  std::vector<ReleaseAnkama> r;
  for (const auto& juego : subcarpetas(repositorios))
    for (const auto& release : subcarpetas(juego))
      if (const auto texto = ajenos::leer_texto(release / "release.json", limite_release))
        if (auto rel = release_de_json(*texto, juego.filename().string()))
          r.push_back(std::move(*rel));
  return r;
}

// With a launcher, each release gets the same program to run; without one, the release's own main
// executable is used, and a release that has none yields nothing.
std::optional<Juego> juego_ankama(const std::optional<fs::path>& launcher, const std::vector<ReleaseAnkama>& todas,
                                  const ReleaseAnkama& rel) {
  Ejecutable lanzador;
  if (launcher) {
    lanzador.ruta = launcher->string();
    lanzador.carpeta = launcher->parent_path().string();
  } else {
    const auto exe = exe_principal(rel.ubicacion);
    if (!exe)
      return std::nullopt;
    lanzador.ruta = exe->string();
    lanzador.carpeta = rel.ubicacion.string();
  }
  // The count includes rel itself when it is in todas, hence the threshold of 2 below.
  const auto hermanas = std::count_if(todas.begin(), todas.end(),
                                      [&](const ReleaseAnkama& o) { return o.uid_juego == rel.uid_juego; });
  Juego j;
  // The release name keeps two releases of one game apart: uid "dofus" with "main" and "beta"
  // gives "ankama:dofus-main" and "ankama:dofus-beta". With the title "Dofus", they are shown as
  // "Dofus" and "Dofus (beta)"; "beta" installed alone stays "Dofus".
  j.id_tienda = rel.uid_juego + "-" + rel.nombre_release;
  j.id = "ankama:" + j.id_tienda;
  j.tienda = Tienda::ankama;
  j.nombre = rel.titulo;
  if (hermanas >= 2 && rel.nombre_release != "main" && rel.nombre_release != "dofus3")
    j.nombre += " (" + rel.nombre_release + ")";
  j.carpeta = rel.ubicacion.string();
  j.lanzador = std::move(lanzador);
  j.instalado = true;
  return j;
}

std::vector<Juego> juegos_ankama() {
  return sin_excepciones([]() -> std::vector<Juego> {
    const auto zaap = carpeta_zaap();
    if (!zaap)
      return {};
    const auto launcher = buscar_launcher_ankama();
    const auto releases = estado_ankama(carpeta_repositorios_ankama(*zaap));
    std::vector<Juego> r;
    for (const auto& rel : releases)
      if (auto j = juego_ankama(launcher, releases, rel))
        r.push_back(std::move(*j));
    return r;
  });
}

}  // namespace zidivur::tiendas
