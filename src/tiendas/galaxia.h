// GOG Galaxy 2's library: every owned release (GOG and the linked platforms), started through the client
// and not installed, and Galaxy's play time per release, read once per change of its database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nucleo/resultado.h"
#include "tiendas/juego.h"

namespace zidivur::tiendas {

struct JuegoGalaxy {
  std::optional<std::uint64_t> minutos;
  std::optional<std::uint64_t> ultima_vez;  // Unix seconds
  std::string plataforma;
  std::string clave;
  std::string id;
  std::string nombre;
  std::optional<std::string> portada;
  std::optional<std::string> fondo;
  bool operator==(const JuegoGalaxy&) const = default;
};

// Release key to (minutes, last play), owned or not.
using TiemposGalaxy = std::map<std::string, std::pair<std::optional<std::uint64_t>, std::optional<std::uint64_t>>>;

struct LecturaGalaxy {
  std::vector<JuegoGalaxy> juegos;
  TiemposGalaxy tiempos;
};

// $ProgramData joined with "GOG.com\Galaxy\storage\galaxy-2.0.db" as one component; nothing without it.
std::optional<std::filesystem::path> ruta_galaxy_db();
Resultado<LecturaGalaxy> leer_galaxy_db(const std::filesystem::path& ruta);

// Through the cache, keyed by the later of the database's and its "-wal" file's modification times.
std::vector<Juego> juegos_gog_galaxy();
TiemposGalaxy tiempos_galaxy();
// How many times the database was read (for the tests of the cache).
std::uint64_t lecturas_galaxy();

std::optional<Juego> tienda_de_release_galaxy(const JuegoGalaxy& g);

// The last-play text: "%Y-%m-%d %H:%M:%S" as UTC, else RFC 3339 with its spaces as "T"; negative to 0.
std::optional<std::uint64_t> leer_fecha_galaxy(std::string_view texto);
// The name without one " - Amazon Prime", " - Amazon Luna" and " - Prime Gaming" at its end, in that order.
std::string sin_sufijos_prime(std::string nombre);

}  // namespace zidivur::tiendas
