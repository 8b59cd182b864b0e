// Benchmarks of the whole program: a home of their own with many installed Steam games, each with its cover in
// Steam's library cache, the welcome done, and the environment pointed at it while it lives.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../tests/comun/png_azul.h"
#include "../tests/e2e/conductor.h"
#include "../tests/nucleo/temporal.h"

namespace zidivur::perf {

struct CasaSteam {
  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;

  explicit CasaSteam(int juegos) {
    namespace fs = std::filesystem;
    const auto cerrado = "http://127.0.0.1:" + std::to_string(prueba::puerto_libre());
    for (auto [n, v] : {std::pair{"HOME", casa.ruta().string()}, std::pair{"XDG_DATA_HOME", (casa / "datos").string()},
                        std::pair{"XDG_CONFIG_HOME", (casa / "config").string()},
                        std::pair{"XDG_CACHE_HOME", (casa / "cache").string()},
                        std::pair{"ZIDIVUR_AUTOMATIZACION", std::string("1")},
                        std::pair{"LANG", std::string("es_ES.UTF-8")},
                        // Store art and cards point at a closed local port: nothing leaves the machine.
                        std::pair{"ZIDIVUR_DIR_APLICACIONES_STEAM", cerrado},
                        std::pair{"ZIDIVUR_DIR_ACTIVOS_STEAM", cerrado},
                        // Under Xvfb animation frames come only through WebKit's shared-memory renderer.
                        std::pair{"WEBKIT_DISABLE_DMABUF_RENDERER", std::string("1")}})
      variables.emplace_back(std::make_unique<prueba::Variable>(n, v));
    const auto apps = casa / ".local/share/Steam/steamapps";
    fs::create_directories(apps);
    const std::string png = prueba::png_azul();
    for (int i = 0; i < juegos; ++i) {
      const auto app = std::to_string(200000 + i);
      const auto cache = casa / ".local/share/Steam/appcache/librarycache" / app;
      fs::create_directories(cache);
      prueba::escribir(cache / "library_600x900.jpg", png);
      prueba::escribir(apps / ("appmanifest_" + app + ".acf"),
                       "\"AppState\" { \"appid\" \"" + app + "\" \"name\" \"Juego de prueba número " + std::to_string(i) +
                           "\" \"StateFlags\" \"4\" \"installdir\" \"Juego " + app + "\" }");
    }
    const auto datos = casa / "datos/com.corvalen.zidivur";
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
  }
};

}  // namespace zidivur::perf
