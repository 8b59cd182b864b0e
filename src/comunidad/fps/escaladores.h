// Which upscalers and frame generators a game ships, from the libraries in its install folder, walked once
// per folder for the life of the process.
#pragma once

#include <cstddef>
#include <string>

namespace zidivur::comunidad {

struct Escaladores {
  bool dlss = false, dlss_generacion = false, fsr = false, fsr_generacion = false, xess = false,
       xess_generacion = false;
  bool operator==(const Escaladores&) const = default;
};

// Blocks (walks the folder). At most `limite` entries over the whole walk and 10 folder levels below `carpeta`;
// the folders that hold packed data, saves, videos and installers are not entered, links are never followed.
// An unreadable folder contributes nothing.
Escaladores detectar_escaladores(const std::string& carpeta, std::size_t limite = 50000);

// Blocks. The folder's flags, walked the first time it is asked for and kept (by the exact path text) until
// exit; the table's lock is held across the walk, so two callers never walk one folder twice.
Escaladores cache_escaladores(const std::string& carpeta);

// Tests: the entry limit of the cache's walks, forgetting the table, and the walks it made so far.
void fijar_limite_escaladores(std::size_t limite);
void olvidar_cache_escaladores();
std::size_t recorridos_escaladores();

}  // namespace zidivur::comunidad
