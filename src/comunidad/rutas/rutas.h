// What this machine knows about where its library games keep saves and settings and how they are installed,
// as rows for the community database: save and settings locations only as path templates, install folders
// and executables only by their last name, and nothing that would carry the user's name or account number.
// Read-only: nothing is written, nothing is sent.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "comunidad/ciclo/ciclo.h"
#include "tiendas/juego.h"
#include "ubicaciones/plantillas.h"

namespace zidivur::comunidad {

// Any thread; blocks on the disk. Lists A (save locations, 300 at most), B (games with no known save
// location, 300) and C (install data the database lacks, 500) of the installed games, in game order.
ListasRutas contribuir_rutas(const std::vector<json::Valor>& juegos);

// What plantillas_de_ruta needs of one game.
struct ContextoPlantillas {
  ubicaciones::RaicesToken raices;
  std::optional<std::filesystem::path> carpeta;     // the install folder ("<base>")
  std::vector<std::filesystem::path> propias;       // the application's own folders
  std::vector<std::string> plantillas_bd;           // the database's save templates of the game
  std::vector<std::pair<std::string, std::string>> config_bd;  // its (kind, template) settings rules
};
// Any thread; blocks on the disk. The templates one file or folder gives: (template, settings?), save
// templates first.
std::vector<std::pair<std::string, bool>> plantillas_de_ruta(const ContextoPlantillas& c, const std::filesystem::path& ruta);

// Pure. Whether a learned registry key may be contributed: under "hkcu\software\", without the prefix's user
// name (3 characters or more) or the store's account number, and with no part of 8 or more digits.
bool clave_registro_enviable(const ubicaciones::RaicesToken& raices, std::string_view clave);

}  // namespace zidivur::comunidad
