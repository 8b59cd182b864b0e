#include "tiendas/prefijos.h"

#include <algorithm>
#include <cstdlib>

#include "nucleo/ajenos.h"
#include "nucleo/texto.h"
#include "tiendas/ajeno_json.h"
#include "tiendas/heroic.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

std::optional<PrefijoSideload> prefijo_sideload_heroic(const Juego& juego) {
  constexpr std::string_view marca = "sinlauncher:";
  if (!juego.id.starts_with(marca))
    return std::nullopt;
  const std::string app = juego.id.substr(marca.size());
  if (app.find('/') != std::string::npos || juego.id_tienda.find('/') != std::string::npos)
    return std::nullopt;
  for (const auto& h : carpeta_config_heroic()) {
    const auto config = leer_json_archivo(h / "GamesConfig" / (app + ".json"));
    if (!config)
      continue;
    const auto* ajustes = ajeno::miembro(*config, app);
    const auto* prefijo = ajeno::texto(ajeno::miembro(ajustes, "winePrefix"));
    if (!prefijo || prefijo->empty())
      continue;
    PrefijoSideload r{*prefijo, std::nullopt};
    const auto* version = ajeno::miembro(ajustes, "wineVersion");
    const auto* tipo = ajeno::texto(ajeno::miembro(version, "type"));
    const auto* bin = ajeno::texto(ajeno::miembro(version, "bin"));
    if (tipo && *tipo == "proton" && bin) {
      const auto padre = fs::path(*bin).parent_path();
      std::error_code ec;
      if (!padre.empty() && fs::is_regular_file(padre / "proton", ec))
        r.carpeta_proton = padre;
    }
    return r;
  }
  return std::nullopt;
}

std::string nombre_carpeta_prefijo(std::string_view nombre) {
  std::string r;
  for (std::size_t pos = 0; pos < nombre.size();) {
    const auto inicio = pos;
    const char32_t c = texto::siguiente_caracter(nombre, pos);
    if (c == U'/' || c < 32 || (c >= 127 && c <= 159))
      r += '_';
    else
      r.append(nombre.substr(inicio, pos - inicio));
  }
  // Until nothing changes, so that a name of dots and spaces (". .") leaves nothing.
  std::string_view v = r;
  for (std::size_t antes = v.size() + 1; v.size() != antes;) {
    antes = v.size();
    v = texto::recortar(v);
    while (!v.empty() && v.front() == '.')
      v.remove_prefix(1);
    while (!v.empty() && v.back() == '.')
      v.remove_suffix(1);
  }
  return std::string(v);
}

std::optional<fs::path> resolver_prefijo_umu(const Juego& juego) {
  if (auto s = prefijo_sideload_heroic(juego))
    return fs::path(s->prefijo_wine);
  auto nombre = nombre_carpeta_prefijo(juego.nombre);
  if (nombre.empty()) {
    // The id comes from other programs' files too: it gets the same cleaning as a name, so "/" or ".."
    // in it can never lead outside Games/umu.
    auto id = juego.id;
    std::replace(id.begin(), id.end(), ':', '_');
    nombre = nombre_carpeta_prefijo(id);
  }
  const char* casa = std::getenv("HOME");
  if (nombre.empty() || !casa)
    return std::nullopt;
  return fs::path(casa) / "Games" / "umu" / nombre;
}

bool es_exe(const fs::path& ruta) {
  const auto nombre = ruta.filename().string();
  const auto punto = nombre.rfind('.');
  if (punto == std::string::npos || punto == 0)
    return false;
  const auto ext = std::string_view(nombre).substr(punto + 1);
  return ext.size() == 3 && std::equal(ext.begin(), ext.end(), "exe", [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

std::optional<fs::path> expandir_home(std::string_view ruta) {
  const char* casa = std::getenv("HOME");
  if (!casa)
    return std::nullopt;
  if (ruta.starts_with("~/"))
    return fs::path(casa) / std::string(ruta.substr(2));
  return fs::path(std::string(ruta));
}

}  // namespace zidivur::tiendas
