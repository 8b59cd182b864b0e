// The Wargaming Game Center's installed games, found under $ProgramData (a Wine or Proton environment).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tiendas/juego.h"

namespace zidivur::tiendas {

std::vector<Juego> juegos_wargaming();

// The text between the first <tag> and the first </tag> after it, trimmed; no XML library: the Game
// Center's files are flat and only these elements are read.
std::optional<std::string> valor_etiqueta_xml(std::string_view xml, std::string_view etiqueta);

struct TituloWargaming {
  std::string_view nombre;
  std::string_view ejecutable;
};
// The title of a game id by its prefix before the first "." in upper case ("wot.eu" is World of Tanks).
std::optional<TituloWargaming> titulo_wargaming(std::string_view id_juego);

}  // namespace zidivur::tiendas
