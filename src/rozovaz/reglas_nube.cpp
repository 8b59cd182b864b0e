/*
 * Answers each query about cloud rules with a fixed value, whatever the arguments: empty lists, no
 * token, no cache folder. nombre_seguro refuses and no_anidada accepts, and ubicaciones_nube_gog
 * does nothing. No state is kept and no disk is read, so call order does not matter.
 */
#include "rozovaz/reglas_nube.h"

namespace zidivur::rozovaz {

std::vector<RutaNube> reglas_nube(const tiendas::Juego&, const VariablesRuta&) { return {}; }
std::vector<std::string> rutas_nube_del_juego(const tiendas::Juego&, const VariablesRuta&) { return {}; }
std::vector<std::string> rutas_por_ejecutable(const tiendas::Juego&) { return {}; }
std::optional<std::string> token_de_variable_epic(std::string_view) { return std::nullopt; }
std::optional<std::string> token_de_ubicacion_gog(std::string_view) { return std::nullopt; }
std::vector<std::string> tokens_de_ubicaciones_gog(const std::vector<std::string>&) { return {}; }
bool nombre_seguro(std::string_view) { return false; }
bool no_anidada(const std::vector<std::string>&, std::string_view) { return true; }
std::optional<std::filesystem::path> cache_nube_gog() { return std::nullopt; }
void ubicaciones_nube_gog(const std::string&) {}

}  // namespace zidivur::rozovaz
