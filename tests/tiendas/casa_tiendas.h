// Tests and benchmarks: the files that Heroic, the Epic launcher, the Riot Client, the Wargaming Game
// Center and Amazon Games leave in a home, written where each reader looks for them.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::prueba {
namespace fs = std::filesystem;

inline void escribir_archivo(const fs::path& p, const std::string& texto) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << texto;
}

inline fs::path heroic_flatpak(const fs::path& casa) {
  return casa / ".var/app/com.heroicgameslauncher.hgl/config/heroic";
}
inline fs::path heroic_nativo(const fs::path& casa) {  // with XDG_CONFIG_HOME unset
  return casa / ".config/heroic";
}

// A Heroic folder: config.json marks it.
inline void carpeta_heroic(const fs::path& h) { escribir_archivo(h / "config.json", "{}"); }

// A store-cache element ("library" of gog_library.json, nile_library.json or legendary_library.json).
inline json::Valor elemento_cache(const std::string& app, const std::string& titulo, bool instalado,
                                  std::optional<std::string> cuadrada = {}, std::optional<std::string> fondo = {}) {
  json::Valor e = {{"app_name", app}, {"title", titulo}, {"is_installed", instalado}};
  if (cuadrada)
    e["art_square"] = *cuadrada;
  if (fondo)
    e["art_background"] = *fondo;
  return e;
}

inline void store_cache(const fs::path& h, const std::string& archivo, const json::Valor& library) {
  escribir_archivo(h / "store_cache" / archivo, json::compacto(json::Valor{{"library", library}}));
}

// A manifest of the Epic launcher.
inline json::Valor manifiesto_epic(const std::string& app, const std::string& nombre, const std::string& carpeta) {
  return {{"FormatVersion", 0},
          {"bIsIncompleteInstall", false},
          {"AppName", app},
          {"DisplayName", nombre},
          {"InstallLocation", carpeta},
          {"InstallSize", 1000},
          {"CatalogNamespace", "ns" + app},
          {"CatalogItemId", "item" + app},
          {"AppCategories", {"public", "games", "applications"}},
          {"MainGameAppName", app}};
}

inline fs::path carpeta_manifiestos(const fs::path& program_data) {
  return program_data / "Epic\\EpicGamesLauncher\\Data\\Manifests";
}

inline fs::path base_amazon(const fs::path& local_app_data) {
  return local_app_data / "Amazon Games\\Data\\Games\\Sql\\GameInstallInfo.sqlite";
}

// Amazon Games's table as the client creates it; each row written as SQL values ("'x'", "1", "NULL").
struct FilaAmazon {
  std::string id, titulo, carpeta, instalado;
};
inline void crear_base_amazon(const fs::path& ruta, const std::vector<FilaAmazon>& filas) {
  fs::create_directories(ruta.parent_path());
  sqlite3* b = nullptr;
  sqlite3_open(ruta.c_str(), &b);
  std::string sql =
      // Columns without a declared type keep each value's own type, so a test can store a wrong one.
      "CREATE TABLE DbSet (Id, ProductTitle, InstallDirectory, Installed, ProductAsin, InstallDate); BEGIN;";
  for (const auto& f : filas)
    sql += "INSERT INTO DbSet (Id, ProductTitle, InstallDirectory, Installed) VALUES (" + f.id + ", " + f.titulo +
           ", " + f.carpeta + ", " + f.instalado + ");";
  sql += "COMMIT;";
  sqlite3_exec(b, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(b);
}

// Runs SQL on a database file, created with its folders when missing.
inline bool ejecutar_sql(const fs::path& ruta, const std::string& sql) {
  fs::create_directories(ruta.parent_path());
  sqlite3* b = nullptr;
  const bool ok = sqlite3_open(ruta.c_str(), &b) == SQLITE_OK &&
                  sqlite3_exec(b, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(b);
  return ok;
}

inline std::string sql_texto(const std::string& t) {
  std::string r = "'";
  for (const char c : t) {
    r += c;
    if (c == '\'')
      r += '\'';
  }
  return r + "'";
}

// A Riot product's metadata folder and its install folder with one executable.
inline void producto_riot(const fs::path& program_data, const std::string& entrada, const fs::path& instalado) {
  const auto m = program_data / "Riot Games/Metadata" / entrada;
  escribir_archivo(m / (entrada + ".ok"), "");
  escribir_archivo(m / (entrada + ".product_settings.yaml"),
                   "product_install_full_path: \"" + instalado.string() + "\"\nproduct_install_root: \"x\"\n");
  escribir_archivo(instalado / "Juego.exe", std::string(100, 'x'));
}

// A Wargaming app pointer and its install folder.
inline void app_wargaming(const fs::path& program_data, const std::string& app, const std::string& id,
                          const fs::path& instalado) {
  escribir_archivo(program_data / "Wargaming.net\\GameCenter" / "apps" / app / "apunte", instalado.string() + "\n");
  escribir_archivo(instalado / "game_info.xml", "<?xml version=\"1.0\"?>\n<protocol>\n <game>\n  <id>" + id +
                                                    "</id>\n  <installed>true</installed>\n </game>\n</protocol>\n");
  escribir_archivo(instalado / "WorldOfTanks.exe", "x");
}

// Lutris, the Ankama launcher and itch: one game each, named to sort after the other stores' games.
// Lutris in its Flatpak folder (found whatever XDG_DATA_HOME says), Ankama under <casa>/config/zaap,
// itch under <casa>/AppData.
inline void lanzadores_linux(const fs::path& casa) {
  ejecutar_sql(casa / ".var/app/net.lutris.Lutris/data/lutris/pga.db",
               "CREATE TABLE games (id INTEGER PRIMARY KEY, slug TEXT, name TEXT, directory TEXT, configpath TEXT, "
               "lastplayed INTEGER, playtime REAL, installed INTEGER, runner TEXT, service TEXT);"
               "INSERT INTO games VALUES (4, 'zeepkist', 'Zeepkist', NULL, NULL, NULL, 1.5, 1, 'wine', NULL);");
  const auto wakfu = casa / "j/wakfu";
  escribir_archivo(wakfu / "Wakfu.exe", std::string(100, 'x'));
  escribir_archivo(casa / "config/zaap/repositories/production/wakfu/main/release.json",
                   json::compacto({{"gameUid", "wakfu"}, {"gameName", "Wakfu"}, {"name", "main"},
                                   {"location", wakfu.string()}}));
  const auto yonder = casa / "j/yonder";
  escribir_archivo(yonder / "Yonder.exe", std::string(100, 'x'));
  ejecutar_sql(casa / "AppData/itch\\db\\butler.db",
               "CREATE TABLE games (id, title, still_cover_url, cover_url, classification);"
               "CREATE TABLE install_locations (id, path);"
               "CREATE TABLE caves (id, game_id, verdict, seconds_run, last_touched_at, custom_install_folder, "
               "install_folder_name, install_location_id);"
               "INSERT INTO games VALUES (1, 'Yonder', NULL, NULL, NULL);"
               "INSERT INTO caves VALUES ('y1', 1, NULL, 125, '2023-04-01 18:30:00', " +
                   sql_texto(yonder.string()) + ", NULL, NULL);");
}

// GOG Galaxy under <casa>/ProgramData: a GOG release of its own, one Heroic also lists (one game by id) and
// an Amazon release of a game the Amazon reader found (dropped by its duplicate key).
inline void galaxia(const fs::path& casa) {
  const auto pieza = [](const std::string& clave, const std::string& titulo) {
    return "INSERT INTO LibraryReleases VALUES ('" + clave + "'); INSERT INTO GamePieces VALUES ('" + clave +
           "', 1, " + sql_texto(json::compacto({{"title", titulo}})) + ");";
  };
  ejecutar_sql(casa / "ProgramData/GOG.com\\Galaxy\\storage\\galaxy-2.0.db",
               "CREATE TABLE GamePieceTypes (id INTEGER PRIMARY KEY, type TEXT);"
               "INSERT INTO GamePieceTypes VALUES (1, 'title');"
               "CREATE TABLE GameTimes (releaseKey TEXT, minutesInGame INTEGER);"
               "CREATE TABLE LastPlayedDates (gameReleaseKey TEXT, lastPlayedDate TEXT);"
               "CREATE TABLE LibraryReleases (releaseKey TEXT);"
               "CREATE TABLE GamePieces (releaseKey TEXT, gamePieceTypeId INTEGER, value TEXT);" +
                   pieza("gog_77", "Zork") + pieza("gog_900", "Ori") + pieza("amazon_amzn1.x", "AMAZONIA"));
}

// A home with one or more games of every store: Steam, the Epic launcher, Riot, Wargaming, Amazon Games,
// Heroic (Legendary, GOG, Nile, side-loaded, owned titles), Lutris, the Ankama launcher, itch and GOG
// Galaxy. The caller points ProgramData at <casa>/ProgramData, LOCALAPPDATA at <casa>/LocalAppData, APPDATA
// at <casa>/AppData and XDG_CONFIG_HOME at <casa>/config. Answers the ids the library lists, in name order.
inline std::vector<std::string> casa_con_cada_tienda(const fs::path& casa, const fs::path& heroic) {
  const auto steam = casa / ".local/share/Steam/steamapps";
  escribir_archivo(
      steam / "appmanifest_620.acf",
      "\"AppState\" { \"appid\" \"620\" \"name\" \"Portal 2\" \"StateFlags\" \"4\" \"installdir\" \"Portal 2\" }");
  const auto datos = casa / "ProgramData";
  escribir_archivo(carpeta_manifiestos(datos) / "fn.item",
                   json::compacto(manifiesto_epic("Fortnite", "Fortnite", (casa / "j/fn").string())));
  producto_riot(datos, "valorant.live", casa / "j/valorant");
  app_wargaming(datos, "wot", "wot.eu", casa / "j/wot");
  fs::create_directories(casa / "j/amazonia");
  crear_base_amazon(base_amazon(casa / "LocalAppData"),
                    {{sql_texto("amzn1.x"), sql_texto("Amazonia"), sql_texto((casa / "j/amazonia").string()), "1"}});
  carpeta_heroic(heroic);
  escribir_archivo(heroic / "legendaryConfig/legendary/installed.json",
                   json::compacto({{"Hades", {{"title", "Hades"}, {"install_path", (casa / "j/hades").string()}}}}));
  // Heroic's Epic catalogue: Hades (installed through Heroic) and Fortnite (installed by the Epic launcher).
  store_cache(heroic, "legendary_library.json",
              {elemento_cache("Hades", "Hades", true, "https://cdn1.epicgames.com/hades.jpg"),
               elemento_cache("Fortnite", "Fortnite", false)});
  escribir_archivo(
      heroic / "gog_store/installed.json",
      json::compacto({{"installed", {{{"appName", "111"}, {"install_path", (casa / "j/celeste").string()}}}}}));
  store_cache(heroic, "gog_library.json",
              {elemento_cache("111", "Celeste", true), elemento_cache("900", "Ori", false)});
  store_cache(heroic, "nile_library.json", json::Valor::array({elemento_cache("amzn2", "Blitz Amazon", false)}));
  escribir_archivo(casa / "j/suelto/Suelto.exe", "x");
  escribir_archivo(heroic / "sideload_apps/library.json",
                   json::compacto({{"games",
                                    {{{"app_name", "s1"},
                                      {"title", "Suelto"},
                                      {"install", {{"executable", (casa / "j/suelto/Suelto.exe").string()}}}}}}}));
  lanzadores_linux(casa);
  galaxia(casa);
  return {"amazon:amzn1.x",     "amazon:amzn2",      "gog:111",          "epic:Fortnite", "epic:Hades",
          "gog:900",            "steam:620",         "sinlauncher:s1",   "riot:valorant.live",
          "ankama:wakfu-main",  "wargaming:wot.eu",  "itch:y1",          "lutris:zeepkist", "gog:77"};
}

}  // namespace zidivur::prueba
