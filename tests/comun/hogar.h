// A whole home folder for the save-location and copy tests: Steam's root and a second library, installed
// games with their manifests, Steam's binary app info, Proton prefixes with their Windows user tree, a
// Steam account's folder and the public game database. HOME, USER and the XDG homes point into it while
// the object lives, so every reader finds this home and nothing of the machine's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "../nucleo/temporal.h"
#include "../bd_publica/bd_prueba.h"
#include "../tiendas/escritor_appinfo.h"
#include "tiendas/juego.h"

namespace zidivur::prueba {

class Hogar {
 public:
  // The home in a new temporary folder, with Steam's root (<home>/.local/share/Steam) and a second library
  // (<home>/Juegos/SteamLibrary) listed in libraryfolders.vdf, root first.
  Hogar()
      : casa_(carpeta_.ruta() / "casa"),
        home_("HOME", casa_.string()),
        user_("USER", "jugador"),
        datos_("XDG_DATA_HOME", std::nullopt),
        config_("XDG_CONFIG_HOME", std::nullopt) {
    namespace fs = std::filesystem;
    fs::create_directories(raiz_steam() / "steamapps");
    fs::create_directories(biblioteca2() / "steamapps");
    escribir(raiz_steam() / "steamapps" / "libraryfolders.vdf",
             "\"libraryfolders\"\n{\n \"0\" { \"path\" \"" + raiz_steam().string() + "\" }\n \"1\" { \"path\" \"" +
                 biblioteca2().string() + "\" }\n}\n");
  }

  const std::filesystem::path& casa() const { return casa_; }
  std::filesystem::path raiz_steam() const { return casa_ / ".local/share/Steam"; }
  std::filesystem::path biblioteca2() const { return casa_ / "Juegos/SteamLibrary"; }
  std::filesystem::path steamapps(bool segunda = false) const {
    return (segunda ? biblioteca2() : raiz_steam()) / "steamapps";
  }

  // An installed Steam game: its appmanifest and its install folder steamapps/common/<carpeta> (made
  // empty), with the time Steam last saw it played when one is given. The game's library record, as the scan
  // makes it.
  tiendas::Juego juego_steam(std::uint32_t app, const std::string& nombre, const std::string& carpeta,
                             bool segunda = false, std::optional<std::int64_t> jugado = std::nullopt) const {
    const auto sa = steamapps(segunda);
    std::filesystem::create_directories(sa / "common" / carpeta);
    const std::string ultima = jugado ? " \"LastPlayed\" \"" + std::to_string(*jugado) + "\"\n" : "";
    escribir(sa / ("appmanifest_" + std::to_string(app) + ".acf"),
             "\"AppState\"\n{\n \"appid\" \"" + std::to_string(app) + "\"\n \"name\" \"" + nombre +
                 "\"\n \"StateFlags\" \"4\"\n \"installdir\" \"" + carpeta + "\"\n" + ultima + "}\n");
    tiendas::Juego j;
    j.id = "steam:" + std::to_string(app);
    j.tienda = tiendas::Tienda::steam;
    j.id_tienda = std::to_string(app);
    j.nombre = nombre;
    j.carpeta = (sa / "common" / carpeta).string();
    j.instalado = true;
    return j;
  }

  // The Proton prefix of an app in the chosen library, with the tree Proton makes for "steamuser"
  // (AppData/Roaming, AppData/Local, AppData/LocalLow, Documents, Saved Games), "Public",
  // "ProgramData" and "windows". The prefix folder ("pfx").
  std::filesystem::path prefijo_proton(std::uint32_t app, bool segunda = false) const {
    const auto pfx = steamapps(segunda) / "compatdata" / std::to_string(app) / "pfx";
    const auto usuario = pfx / "drive_c/users/steamuser";
    for (const char* c : {"AppData/Roaming", "AppData/Local", "AppData/LocalLow", "Documents", "Saved Games"})
      std::filesystem::create_directories(usuario / c);
    for (const char* c : {"users/Public", "ProgramData", "windows"})
      std::filesystem::create_directories(pfx / "drive_c" / c);
    return pfx;
  }

  // Steam's app info (appcache/appinfo.vdf), written by the test writer.
  void appinfo(const EscritorAppinfo& escritor) const {
    std::filesystem::create_directories(raiz_steam() / "appcache");
    escribir(raiz_steam() / "appcache/appinfo.vdf", escritor.bytes());
  }

  // A Steam account that has logged in here (userdata/<cuenta>/config/localconfig.vdf). Its userdata folder.
  std::filesystem::path cuenta_steam(std::uint32_t cuenta) const {
    const auto u = raiz_steam() / "userdata" / std::to_string(cuenta);
    std::filesystem::create_directories(u / "config");
    escribir(u / "config/localconfig.vdf", "\"UserLocalConfigStore\"\n{\n}\n");
    return u;
  }

  // The public game database "CorvalenZidiVur.db" in `datos` (created), with the rule tables and then `sql`.
  // Its path; ubicaciones::cargar_bd_publica(datos) loads it.
  std::filesystem::path bd_publica(const std::filesystem::path& datos, const std::string& sql) const {
    std::filesystem::create_directories(datos);
    const auto archivo = datos / "CorvalenZidiVur.db";
    crear_bd(archivo, std::string(esquema_reglas) + sql);
    return archivo;
  }

 private:
  CarpetaTemporal carpeta_;
  std::filesystem::path casa_;
  Variable home_, user_, datos_, config_;
};

}  // namespace zidivur::prueba
