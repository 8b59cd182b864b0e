#include "graficos/prefijo.h"

namespace zidivur::graficos {

rozovaz::VariablesRuta resolver_prefijo_juego(const tiendas::Juego&) { return rozovaz::variables_de_ruta(); }

std::string usuario_windows_del_prefijo(const std::filesystem::path&) { return "steamuser"; }

std::optional<std::filesystem::path> prefijo_del_juego(const tiendas::Juego&) { return std::nullopt; }

}  // namespace zidivur::graficos
