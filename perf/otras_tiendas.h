// The library benchmark's other stores, beside the Steam account of biblioteca_bench.cpp: 300 Heroic
// Legendary and 300 Heroic GOG titles (store caches of 1,000 titles each), 300 Epic launcher manifests,
// 50 Amazon Games rows, 200 Lutris games, 200 itch caves and 300 GOG Galaxy releases among 10,000 game
// pieces. They live in a folder of their own that only the environment of Entorno points at (the
// configuration and data folders, ProgramData, LOCALAPPDATA, APPDATA), so the Steam-only benchmarks do not
// see them.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../tests/nucleo/temporal.h"
#include "../tests/tiendas/casa_tiendas.h"

namespace zidivur::prueba {

// Builds a throwaway tree of store files and databases on construction and removes it on
// destruction. The constructor writes the JSON stores and the Amazon database itself, then calls
// the three crear_ methods, which each assemble one SQL script and run it on a fresh database.
// They all hang their paths from casa, so it has to be set first, and they add what they create
// for a listing to archivos. Entorno then points the process's environment at the subfolders, so
// it is of use only while the CasaTodas it was built from is alive.
struct CasaTodas {
  // The first legendary and gog entries of each cache are the installed ones, so neither count may
  // exceed en_cache: the loops stop there. With 300 of 1,000, the other 700 are titles owned but
  // not installed.
  static constexpr int legendary = 300, gog = 300, manifiestos = 300, amazon = 50, en_cache = 1000;
  // piezas counts rows, four to a release, so galaxy must stay at or below piezas / 4 for the
  // library to reach its full size.
  static constexpr int lutris = 200, itch = 200, galaxy = 300, piezas = 10000;

  // Owned by this object: the destructor deletes the whole folder, so a copy would take the tree
  // away from the original.
  fs::path casa;
  std::vector<fs::path> archivos;  // every file of these stores that a listing reads
  fs::path catalogo;               // Heroic's Epic catalogue: a new time makes the next listing parse it
  fs::path base_galaxy;            // GOG Galaxy's database: a new time makes the next listing read it

  CasaTodas() {
    std::string plantilla = (fs::temp_directory_path() / "zidivur-bench-todas-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string itself, hence the writable data(), and gives
    // each run a folder of its own.
    casa = ::mkdtemp(plantilla.data());
    const auto h = casa / "config/heroic";
    // Writing and recording go together here; the databases are made by other helpers, so their
    // paths are added to archivos by hand.
    const auto escribir = [&](const fs::path& p, const std::string& t) {
      escribir_archivo(p, t);
      archivos.push_back(p);
    };
    escribir(h / "config.json", "{}");
    json::Valor instalados = json::Valor::object(), libreria = json::Valor::array();
    for (int i = 0; i < en_cache; ++i) {
      const auto app = "Epic" + std::to_string(i);
      // Installed titles appear in both files: Epic0 to Epic299 here and again in the library
      // below, whose flag uses the same condition so that the two agree.
      if (i < legendary)
        instalados[app] = {{"title", "Epic " + std::to_string(i)},
                           {"install_path", (casa / "j" / app).string()},
                           {"install_size", 1000 + i},
                           {"is_dlc", false},
                           {"version", "1.0." + std::to_string(i)},
                           {"executable", "Binaries/Win64/Juego.exe"},
                           {"platform", "Windows"}};
      libreria.push_back(elemento_cache(app, "Epic " + std::to_string(i), i < legendary,
                                        "https://cdn1.epicgames.com/" + app + "/alto.jpg",
                                        "https://cdn1.epicgames.com/" + app + "/ancho.jpg"));
      // back() is the element just pushed, so these two fields have to be set after the push_back.
      libreria.back()["namespace"] = "ns" + app;
      libreria.back()["art_cover"] = "https://cdn1.epicgames.com/" + app + "/ancho.jpg";
    }
    escribir(h / "legendaryConfig/legendary/installed.json", json::compacto(instalados));
    escribir(h / "store_cache/legendary_library.json", json::compacto({{"library", libreria}}));
    catalogo = h / "store_cache/legendary_library.json";
    json::Valor gog_instalados = json::Valor::array(), gog_libreria = json::Valor::array();
    for (int i = 0; i < en_cache; ++i) {
      // Numeric ids from 1000000 to 1000999, which do not meet the Galaxy release numbers,
      // starting at 2000000.
      const auto app = std::to_string(1000000 + i);
      if (i < gog)
        gog_instalados.push_back({{"appName", app},
                                  {"install_path", (casa / "g" / app).string()},
                                  {"is_dlc", false},
                                  {"platform", "windows"},
                                  {"version", "1.0"}});
      gog_libreria.push_back(elemento_cache(app, "Gog " + std::to_string(i), i < gog,
                                            "https://images.gog.com/" + app + ".jpg",
                                            "https://images.gog.com/" + app + "_bg.jpg"));
    }
    // The installed list is an array under a key, unlike Legendary's, which is an object keyed by
    // app name.
    escribir(h / "gog_store/installed.json", json::compacto({{"installed", gog_instalados}}));
    escribir(h / "store_cache/gog_library.json", json::compacto({{"games", gog_libreria}}));
    const auto datos = casa / "ProgramData";
    for (int i = 0; i < manifiestos; ++i) {
      const auto app = "Manifiesto" + std::to_string(i);
      escribir(carpeta_manifiestos(datos) / (app + ".item"),
               json::bonito(manifiesto_epic(app, "Epic launcher " + std::to_string(i), (casa / "m" / app).string())));
    }
    std::vector<FilaAmazon> filas;
    for (int i = 0; i < amazon; ++i) {
      // These install folders really exist on disk, while the Heroic install paths above are only
      // text.
      const auto carpeta = casa / "a" / std::to_string(i);
      fs::create_directories(carpeta);
      // The fields are SQL literals: text is quoted by sql_texto, the last one goes in as a bare
      // number.
      filas.push_back({sql_texto("amzn1.adg.product." + std::to_string(i)), sql_texto("Amazon " + std::to_string(i)),
                       sql_texto(carpeta.string()), "1"});
    }
    crear_base_amazon(base_amazon(casa / "LocalAppData"), filas);
    archivos.push_back(base_amazon(casa / "LocalAppData"));
    crear_lutris();
    crear_itch();
    crear_galaxy();
  }

  void crear_lutris() {
    std::string sql =
        "CREATE TABLE games (id INTEGER PRIMARY KEY, slug TEXT, name TEXT, directory TEXT, configpath TEXT, "
        "lastplayed INTEGER, playtime REAL, installed INTEGER, runner TEXT, service TEXT);";
    // Row 7, for example, gets the slug lutris-7, the configpath lutris-7-1700000000 and a
    // playtime of 7.25.
    for (int i = 0; i < lutris; ++i) {
      const auto n = std::to_string(i);
      sql += "INSERT INTO games VALUES (" + n + ", 'lutris-" + n + "', 'Lutris " + n + "', " +
             sql_texto((casa / "l" / n).string()) + ", 'lutris-" + n + "-1700000000', 1700000000, " +
             std::to_string(i) + ".25, 1, 'wine', NULL);";
    }
    ejecutar_sql(casa / "datos/lutris/pga.db", sql);
    archivos.push_back(casa / "datos/lutris/pga.db");
  }

  // Each cave's game folder holds the executable its verdict names.
  void crear_itch() {
    std::string sql =
        "CREATE TABLE games (id INTEGER PRIMARY KEY, title TEXT, still_cover_url TEXT, cover_url TEXT, "
        "classification TEXT);"
        "CREATE TABLE install_locations (id TEXT PRIMARY KEY, path TEXT);"
        "CREATE TABLE caves (id TEXT PRIMARY KEY, game_id INTEGER, verdict TEXT, seconds_run INTEGER, "
        "last_touched_at DATETIME, custom_install_folder TEXT, install_folder_name TEXT, install_location_id TEXT);"
        "INSERT INTO install_locations VALUES ('loc', " + sql_texto((casa / "i").string()) + ");";
    for (int i = 0; i < itch; ++i) {
      const auto n = std::to_string(i);
      const auto carpeta = casa / "i" / ("juego-" + n);
      // Written without adding it to archivos, which holds only the database for itch. Its two
      // bytes and its place one folder down match the size and path in the verdict.
      escribir_archivo(carpeta / "bin/Juego.exe", "MZ");
      const json::Valor veredicto = {
          {"basePath", carpeta.string()},
          {"totalSize", 1000},
          {"candidates", {{{"path", "bin/Juego.exe"}, {"depth", 2}, {"flavor", "windows"}, {"size", 2}}}}};
      // The location 'loc' (the folder i) plus juego-N gives the same folder as the verdict's
      // basePath, so a change to one needs the other. Run time grows by 61 seconds a cave, from 0
      // for the first.
      sql += "INSERT INTO games VALUES (" + n + ", 'Itch " + n + "', NULL, 'https://img.itch.zone/" + n +
             ".png', 'game');"
             "INSERT INTO caves VALUES ('cueva-" + n + "', " + n + ", " + sql_texto(json::compacto(veredicto)) +
             ", " + std::to_string(i * 61) + ", '2023-04-01 18:30:00.123', NULL, 'juego-" + n + "', 'loc');";
    }
    // A backslash is an ordinary character in a POSIX file name, so this is one file directly
    // inside AppData, not a chain of folders.
    const auto base = casa / "AppData/itch\\db\\butler.db";
    ejecutar_sql(base, sql);
    archivos.push_back(base);
  }

  // GOG Galaxy keeps pieces for far more releases than the library holds: titles, images and metadata.
  void crear_galaxy() {
    std::string sql =
        "CREATE TABLE GamePieceTypes (id INTEGER PRIMARY KEY, type TEXT);"
        "INSERT INTO GamePieceTypes VALUES (1, 'title'), (2, 'originalTitle'), (3, 'originalImages'), (4, 'meta');"
        "CREATE TABLE GameTimes (releaseKey TEXT, minutesInGame INTEGER);"
        "CREATE TABLE LastPlayedDates (gameReleaseKey TEXT, lastPlayedDate TEXT);"
        "CREATE TABLE LibraryReleases (releaseKey TEXT);"
        "CREATE TABLE GamePieces (releaseKey TEXT, gamePieceTypeId INTEGER, value TEXT);";
    // The key follows from the index alone: 0 gives gog_2000000, 3 gives amazon_2000003 and 8 is
    // gog again. Of the 300 library releases, 114 are gog.
    const auto clave = [](int i) {
      // The platforms Galaxy links: mostly GOG, then some of the others.
      static constexpr const char* plataformas[] = {"gog", "gog", "gog", "amazon", "xboxone", "psn", "uplay", "origin"};
      return std::string(plataformas[i % 8]) + "_" + std::to_string(2000000 + i);
    };
    // 10,000 / 4 = 2,500 releases; the divisor must match the four rows inserted for each one
    // below.
    const int releases_con_piezas = piezas / 4;
    for (int i = 0; i < releases_con_piezas; ++i) {
      const auto k = sql_texto(clave(i));
      // Only the first 300 enter the library, with i minutes played, so the first has zero; the
      // other 2,200 have pieces and nothing else.
      if (i < galaxy)
        sql += "INSERT INTO LibraryReleases VALUES (" + k + ");INSERT INTO GameTimes VALUES (" + k + ", " +
               std::to_string(i) + ");INSERT INTO LastPlayedDates VALUES (" + k + ", '2023-04-01T18:30:00+02:00');";
      // The numbers 1 to 4 are the ids given to GamePieceTypes above, and each value is JSON
      // stored as text.
      sql += "INSERT INTO GamePieces VALUES (" + k + ", 1, " +
             sql_texto(json::compacto({{"title", "Galaxy " + std::to_string(i)}})) + "), (" + k + ", 2, " +
             sql_texto(json::compacto({{"title", "Galaxy original " + std::to_string(i)}})) + "), (" + k + ", 3, " +
             sql_texto(json::compacto({{"verticalCover", "https://images.gog.com/" + std::to_string(i) + ".jpg"},
                                       {"background", "https://images.gog.com/" + std::to_string(i) + "_bg.jpg"}})) +
             "), (" + k + ", 4, " + sql_texto(json::compacto({{"releaseDate", 1500000000}})) + ");";
    }
    // Again a single file name with backslashes in it, directly inside ProgramData.
    base_galaxy = casa / "ProgramData/GOG.com\\Galaxy\\storage\\galaxy-2.0.db";
    ejecutar_sql(base_galaxy, sql);
    archivos.push_back(base_galaxy);
  }
  ~CasaTodas() {
    // The error_code overload reports a failed removal without throwing, as an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(casa, ec);
  }

  // The environment of a listing with these stores; the previous one comes back when it ends.
  struct Entorno {
    // The environment belongs to the whole process, so other threads see these values too while an
    // Entorno lives.
    Variable datos, local, config, roaming, xdg_datos;
    explicit Entorno(const CasaTodas& c)
        : datos("ProgramData", (c.casa / "ProgramData").string()),
          local("LOCALAPPDATA", (c.casa / "LocalAppData").string()),
          config("XDG_CONFIG_HOME", (c.casa / "config").string()),
          roaming("APPDATA", (c.casa / "AppData").string()),
          xdg_datos("XDG_DATA_HOME", (c.casa / "datos").string()) {}
  };
};

}  // namespace zidivur::prueba
