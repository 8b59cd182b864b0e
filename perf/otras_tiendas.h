// The library benchmark's other stores, beside the Steam account of biblioteca_bench.cpp: 300 Heroic
// Legendary and 300 Heroic GOG titles (store caches of 1,000 titles each), 300 Epic launcher manifests and
// 50 Amazon Games rows. They live in a folder of their own that only the environment of Entorno points at
// (the configuration folder, ProgramData, LOCALAPPDATA), so the Steam-only benchmarks do not see them.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../tests/nucleo/temporal.h"
#include "../tests/tiendas/casa_tiendas.h"

namespace zidivur::prueba {

struct CasaTodas {
  static constexpr int legendary = 300, gog = 300, manifiestos = 300, amazon = 50, en_cache = 1000;

  fs::path casa;
  std::vector<fs::path> archivos;  // every file of these stores that a listing reads
  fs::path catalogo;               // Heroic's Epic catalogue: a new time makes the next listing parse it

  CasaTodas() {
    std::string plantilla = (fs::temp_directory_path() / "zidivur-bench-todas-XXXXXX").string();
    casa = ::mkdtemp(plantilla.data());
    const auto h = casa / "config/heroic";
    const auto escribir = [&](const fs::path& p, const std::string& t) {
      escribir_archivo(p, t);
      archivos.push_back(p);
    };
    escribir(h / "config.json", "{}");
    json::Valor instalados = json::Valor::object(), libreria = json::Valor::array();
    for (int i = 0; i < en_cache; ++i) {
      const auto app = "Epic" + std::to_string(i);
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
      libreria.back()["namespace"] = "ns" + app;
      libreria.back()["art_cover"] = "https://cdn1.epicgames.com/" + app + "/ancho.jpg";
    }
    escribir(h / "legendaryConfig/legendary/installed.json", json::compacto(instalados));
    escribir(h / "store_cache/legendary_library.json", json::compacto({{"library", libreria}}));
    catalogo = h / "store_cache/legendary_library.json";
    json::Valor gog_instalados = json::Valor::array(), gog_libreria = json::Valor::array();
    for (int i = 0; i < en_cache; ++i) {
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
      const auto carpeta = casa / "a" / std::to_string(i);
      fs::create_directories(carpeta);
      filas.push_back({sql_texto("amzn1.adg.product." + std::to_string(i)), sql_texto("Amazon " + std::to_string(i)),
                       sql_texto(carpeta.string()), "1"});
    }
    crear_base_amazon(base_amazon(casa / "LocalAppData"), filas);
    archivos.push_back(base_amazon(casa / "LocalAppData"));
  }
  ~CasaTodas() {
    std::error_code ec;
    fs::remove_all(casa, ec);
  }

  // The environment of a listing with these stores; the previous one comes back when it ends.
  struct Entorno {
    Variable datos, local, config;
    explicit Entorno(const CasaTodas& c)
        : datos("ProgramData", (c.casa / "ProgramData").string()),
          local("LOCALAPPDATA", (c.casa / "LocalAppData").string()),
          config("XDG_CONFIG_HOME", (c.casa / "config").string()) {}
  };
};

}  // namespace zidivur::prueba
