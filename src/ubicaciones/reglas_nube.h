// The save folders the stores themselves synchronise (Steam Cloud, Epic, GOG, the Xbox app), the public
// database's community templates and the engines' folders, gathered for one game in a fixed order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ubicaciones/plantillas.h"
#include "tiendas/juego.h"

namespace zidivur::ubicaciones {

struct RutaNube {
  std::string ruta;    // an existing path, "/" separators
  std::string origen;  // "steam", "comunidad", "epic", "xbox", "gog", an engine's label, "steam_nube"
  bool operator==(const RutaNube&) const = default;
};

// Any thread; blocks on the disk, never on the network. The game's store rules in order: Steam's app
// rules, community templates, Epic's catalogue folder, the Xbox package, GOG's locations (once fetched),
// the engines' folders, the Steam Cloud folder; expanded for `variables`, existing paths only, each
// once (case and separators ignored) and none inside another. A GOG client not known yet starts one
// background fetch and gives no GOG folders this time. Never fails.
std::vector<RutaNube> reglas_nube(const tiendas::Juego& juego, const VariablesRuta& variables);

// The same list without the origins.
std::vector<std::string> rutas_nube_del_juego(const tiendas::Juego& juego, const VariablesRuta& variables);

// Any thread; a read lock on the database's rules. The game's community save-path templates: by its
// store key, else its title's name key, else its install folder and main executable.
std::vector<std::string> rutas_por_ejecutable(const tiendas::Juego& juego);

// Pure. Store folder texts as templates; nothing when they do not make one.
std::optional<std::string> token_de_variable_epic(std::string_view carpeta);
std::optional<std::string> token_de_ubicacion_gog(std::string_view ubicacion);
std::vector<std::string> tokens_de_ubicaciones_gog(const std::vector<std::string>& ubicaciones);

// Pure. A name that can go into a path as one component without a wildcard or a climb.
bool nombre_seguro(std::string_view nombre);

// Pure. False when `ruta` lies inside another path of `todas` (case and separators ignored).
bool no_anidada(const std::vector<std::string>& todas, std::string_view ruta);

// Pure. The location texts of GOG's answer (content/Windows/cloudStorage/locations, each object's
// "location"); an empty list when the answer has none, nothing when the body is not JSON.
std::optional<std::vector<std::string>> ubicaciones_de_respuesta_gog(std::string_view cuerpo);

// "gog_nube.json" under $APPDATA/com.corvalen.zidivur, or nothing when APPDATA is unset or empty.
std::optional<std::filesystem::path> cache_nube_gog();

// Blocks on the network (15 s at most). Fetches one GOG client's cloud-save locations into the cache and
// its file, then takes the client off the pending list. The body of the background fetch.
void ubicaciones_nube_gog(const std::string& cliente);

}  // namespace zidivur::ubicaciones
