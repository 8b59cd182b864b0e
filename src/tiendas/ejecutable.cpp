/*
 * Picks the main executable of an install folder from the folder's contents, and recognises helper
 * processes and generic programs by file name. exe_principal starts buscar, which lists one folder
 * through listar, tests for the marks that game engines leave beside their executables, and
 * otherwise falls back on the largest candidate. When a folder yields nothing, anidadas sends
 * buscar into the usual binary subfolders; both share one set of entered folders for the length of
 * a search. The name tables hold lower-case text, so names are lowered before they are compared.
 */
#include "tiendas/ejecutable.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nucleo/texto.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

namespace {

// Fragments looked for anywhere in the lower-case name, unlike the two tables below, which hold
// whole names. A short fragment reaches far: "report" drops both "bugreport.exe" and
// "reporter.exe", even when such a file is the sole executable of its folder.
constexpr std::string_view excluidos[] = {
    "unins",     "setup",     "crash",     "report",      "redist",   "helper",    "cleanup",
    "touchup",   "vc_",       "dxsetup",   "installer",   "workshop", "prereq",    "anticheat",
    "battleye",  "prelauncher", "uploader", "eaclaunch",  "rapidcrc", "dxwebsetup", "vcredist",
    "dotnet",    "physx",     "oalinst",   "ue4prereq",   "launcherpatcher"};

constexpr std::string_view auxiliares[] = {
    "tavern.exe", "tavernworker.exe", "vgc.exe", "vgtray.exe", "easyanticheat.exe", "easyanticheat_eos.exe",
    "beservice.exe", "beservice_x64.exe", "eaanticheat.gameservice.exe", "eaanticheat.gameservicelauncher.exe",
    "eaanticheat.installer.exe", "faceit.exe", "faceitclient.exe", "faceitservice.exe", "sguard64.exe",
    "sguardsvc64.exe", "gamemon.des", "gamemon64.des", "gameguard.des", "xxd-0.xem", "pnkbstra.exe", "pnkbstrb.exe",
    "uplaywebcore.exe", "upc.exe", "rockstarservice.exe", "socialclubhelper.exe", "agent.exe", "battle.net.exe",
    "riotclientservices.exe", "riotclientux.exe", "riotclientuxrender.exe", "riotclientcrashhandler.exe",
    "eabackgroundservice.exe", "eosoverlayrenderer-win64-shipping.exe", "gameoverlayui.exe", "gameoverlayui64.exe",
    "steamservice.exe", "steamerrorreporter.exe", "wargamingerrormonitor.exe"};

// These names lose to others but are not ruled out: eleccion_generica takes one when nothing else
// is left. Entries such as "setup.exe" do not get that far, because excluidos drops them in
// listar; they count for direct callers of es_game_exe.
constexpr std::string_view genericos[] = {
    "game.exe", "launcher.exe", "start.exe", "play.exe", "client.exe", "main.exe", "app.exe", "run.exe", "nw.exe",
    "unitycrashhandler64.exe", "unitycrashhandler32.exe", "crashreportclient.exe", "crashpad_handler.exe",
    "crashreporter.exe", "eac_launcher.exe", "start_protected_game.exe", "easyanticheat_setup.exe",
    "easyanticheat_eos_setup.exe", "battleye_launcher.exe", "godotworkshoputility.exe", "workshopuploader.exe",
    "modmanager.exe", "modlauncher.exe", "unins000.exe", "uninstall.exe", "setup.exe", "installer.exe",
    "dxsetup.exe", "dotnetfx.exe", "vc_redist.x64.exe", "vc_redist.x86.exe", "ue4prereqsetup_x64.exe",
    "ueprereqsetup_x64.exe", "redprelauncher.exe", "cefprocess.exe", "steamwebhelper.exe"};

// A link to an ancestor would make the nested descent repeat without end: folders already entered (by
// device and inode) are not entered again, and the descent stops this many levels down.
constexpr int profundidad_maxima = 16;

// Cuts at whichever separator comes last: "C:\Games\X\Game.exe" and "/mnt/x/Game.exe" both give
// "game.exe". A path ending in a separator gives an empty name.
std::string nombre_archivo_minusculas(std::string_view ruta) {
  const auto barra = ruta.find_last_of("/\\");
  return texto::minusculas(barra == std::string_view::npos ? ruta : ruta.substr(barra + 1));
}

template <std::size_t N>
bool en(const std::string_view (&tabla)[N], std::string_view nombre) {
  return std::find(std::begin(tabla), std::end(tabla), nombre) != std::end(tabla);
}

struct Candidato {
  fs::path ruta;
  std::uintmax_t tamano = 0;
  std::string nombre;  // lower case
  // Cuts the last four characters, which relies on listar admitting only names that end in ".exe":
  // "foo.exe" gives "foo".
  std::string raiz() const { return nombre.substr(0, nombre.size() - 4); }
};

struct Listado {
  std::map<std::string, std::string> subcarpetas;  // lower case -> as on disk
  // Every entry that is not a folder, in lower case, including the executables refused as
  // candidates, so that marks such as "data.win" can be looked up.
  std::set<std::string> archivos;
  std::vector<Candidato> candidatos;
};

std::string nombre_texto(const fs::path& p) {
  return p.filename().string();
}

// Nothing means the folder could not be opened; an error halfway through ends the walk and keeps
// what was gathered.
std::optional<Listado> listar(const fs::path& carpeta) {
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec);
  if (ec)
    return std::nullopt;
  Listado l;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // Errors of a single entry go to their own code, because the loop stops as soon as ec is set.
    // An entry whose size cannot be read stays a candidate with size 0.
    std::error_code ec_e;
    const auto nombre = nombre_texto(it->path());
    const auto minus = texto::minusculas(nombre);
    if (it->is_directory(ec_e)) {
      l.subcarpetas.emplace(minus, nombre);
      continue;
    }
    l.archivos.insert(minus);
    if (!minus.ends_with(".exe") || es_proceso_auxiliar(minus))
      continue;
    const auto excluye = [&](std::string_view x) { return minus.find(x) != std::string::npos; };
    if (std::any_of(std::begin(excluidos), std::end(excluidos), excluye))
      continue;
    const auto tamano = it->file_size(ec_e);
    l.candidatos.push_back({it->path(), ec_e ? 0 : tamano, minus});
  }
  return l;
}

// The largest qualifying candidate; on equal sizes the later one.
template <class F>
const Candidato* mayor(const std::vector<Candidato>& cs, F&& vale) {
  const Candidato* r = nullptr;
  for (const auto& c : cs)
    if (vale(c) && (!r || c.tamano >= r->tamano))
      r = &c;
  return r;
}

// Null only for an empty list, which is why callers check for that before dereferencing. A small
// "quest.exe" beats a larger "game.exe"; with sin_32, "quest-32.exe" is also passed over as long
// as another non-generic name exists.
const Candidato* eleccion_generica(const std::vector<Candidato>& cs, bool sin_32 = false) {
  const auto propio = [&](const Candidato& x) {
    return !es_game_exe(x.nombre) && !(sin_32 && x.nombre.ends_with("-32.exe"));
  };
  if (const auto* c = mayor(cs, propio))
    return c;
  return mayor(cs, [](const Candidato&) { return true; });
}

// Looks for a "-shipping.exe" in each subfolder's binaries, and prefers an executable of the root
// folder over it: first the one named after the project, then the sole candidate, and the shipping
// file itself last.
std::optional<fs::path> unreal(const fs::path& f, const Listado& l) {
  for (const auto& [minus, nombre] : l.subcarpetas) {
    if (minus == "engine")
      continue;
    for (const auto* plataforma : {"Win64", "Win32"}) {
      std::error_code ec;
      fs::directory_iterator it(f / nombre / "Binaries" / plataforma, ec);
      for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const auto n = texto::minusculas(nombre_texto(it->path()));
        if (!n.ends_with("-shipping.exe") || es_proceso_auxiliar(n))
          continue;
        // "foo-win64-shipping.exe" gives the project "foo", which matches a root candidate
        // "foo.exe".
        const auto proyecto = n.substr(0, n.find('-'));
        for (const auto& c : l.candidatos)
          if (c.raiz() == proyecto)
            return c.ruta;
        if (l.candidatos.size() == 1)
          return l.candidatos.front().ruta;
        return it->path();
      }
    }
  }
  return std::nullopt;
}

// Declared ahead because buscar and anidadas call each other.
std::optional<fs::path> buscar(const fs::path& f, std::set<std::pair<dev_t, ino_t>>& vistas, int profundidad);

std::optional<fs::path> anidadas(const fs::path& f, const Listado& l, std::set<std::pair<dev_t, ino_t>>& vistas,
                                 int profundidad) {
  // Tried in this order, and the first folder that yields an executable ends the search. An empty
  // second part means the first folder itself.
  constexpr std::pair<std::string_view, std::string_view> entradas[] = {
      {"bin", "x64"}, {"bin", "win64"}, {"bin64", ""}, {"bin", ""}, {"x64", ""}, {"binaries", "win64"}};
  for (const auto& [primera, segunda] : entradas) {
    const auto it = l.subcarpetas.find(std::string(primera));
    if (it == l.subcarpetas.end())
      continue;
    auto sub = f / it->second;
    if (!segunda.empty())
      sub /= std::string(segunda);
    if (auto r = buscar(sub, vistas, profundidad + 1))
      return r;
  }
  return std::nullopt;
}

std::optional<fs::path> buscar(const fs::path& f, std::set<std::pair<dev_t, ino_t>>& vistas, int profundidad) {
  if (profundidad > profundidad_maxima)
    return std::nullopt;
  struct stat st{};
  // stat follows links, so a link and its target count as one folder. It also spares repeats:
  // after "bin/x64" gave nothing, the later descent into "bin" does not list that folder again.
  if (::stat(f.c_str(), &st) != 0 || !vistas.insert({st.st_dev, st.st_ino}).second)
    return std::nullopt;
  const auto l = listar(f);
  if (!l)
    return std::nullopt;
  const auto& cs = l->candidatos;
  // Unity and Godot keep their data beside the executable, named after it.
  if (const auto* c = mayor(cs, [&](const Candidato& x) {
        // For "foo.exe" the marks are a folder "foo_data" or a file "foo.pck". This test comes
        // first, so a marked executable wins over a larger unmarked one.
        return l->subcarpetas.contains(x.raiz() + "_data") || l->archivos.contains(x.raiz() + ".pck");
      }))
    return c->ruta;
  // A web game's runtime may well be called "game.exe", a name eleccion_generica would put last,
  // so it is taken here by name. Without that file the later rules decide.
  const bool web = l->subcarpetas.contains("www") || (l->subcarpetas.contains("js") && l->subcarpetas.contains("data"));
  if (web)
    for (const auto& c : cs)
      if (c.nombre == "game.exe")
        return c.ruta;
  const bool renpy =
      (l->subcarpetas.contains("renpy") && l->subcarpetas.contains("game")) || l->archivos.contains("data.win");
  if (renpy && !cs.empty())
    return eleccion_generica(cs, true)->ruta;
  // With no "engine" folder the candidates found here settle it. The Unreal search below therefore
  // runs when that folder exists or when this folder has no candidate.
  if (!renpy && !l->subcarpetas.contains("engine") && !cs.empty())
    return eleccion_generica(cs)->ruta;
  if (auto u = unreal(f, *l))
    return u;
  if (!cs.empty())
    return eleccion_generica(cs)->ruta;
  // Reached only when this folder has no candidate of its own, so an executable found here wins
  // over one in "bin".
  return anidadas(f, *l, vistas, profundidad);
}

}  // namespace

// Each call has its own set of entered folders, so searches share no state.
std::optional<fs::path> exe_principal(const fs::path& carpeta) {
  std::set<std::pair<dev_t, ino_t>> vistas;
  return buscar(carpeta, vistas, 0);
}

bool es_proceso_auxiliar(std::string_view ruta) {
  return en(auxiliares, nombre_archivo_minusculas(ruta));
}

bool es_game_exe(std::string_view ruta) {
  return en(genericos, nombre_archivo_minusculas(ruta));
}

}  // namespace zidivur::tiendas
