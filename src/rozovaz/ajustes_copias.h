// The copy settings as the save-location code reads them. Until the copies module lands this answers the
// defaults: nothing writes "rozovaz.json" yet.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::rozovaz {

struct AjustesCopias {
  std::string carpeta;  // absolute after every read
  bool al_cerrar = true;
  bool config = true;
  std::map<std::string, std::vector<std::string>> manuales;    // game id -> folders the user added
  std::map<std::string, std::vector<std::string>> sin_copiar;  // game id -> locations left out of its copies
  std::uint64_t copias_por_juego = 5;
  std::map<std::string, std::uint64_t> copias_juego;
  bool anti_corrupcion = true;
  std::uint32_t periodica_min = 0;
  std::string compresion = "normal";
  std::string exclusiones;
  std::vector<std::string> sin_auto;
  std::vector<std::string> grandes_si;
  std::map<std::string, std::vector<std::string>> fijadas;  // game id -> pinned copy file names
  std::map<std::string, std::string> nombres;               // game id -> name its copies folder was made from
  bool operator==(const AjustesCopias&) const = default;
};

// "<documents>/Corvalen ZidiVur/Copias"; documents from ~/Documents, else /tmp.
std::string carpeta_por_defecto();
AjustesCopias ajustes_por_defecto();

// Any thread. A copy of the current settings; never fails.
AjustesCopias leer_ajustes_copias();
// The copies folder of the current settings.
std::string carpeta_de_copias();

}  // namespace zidivur::rozovaz
