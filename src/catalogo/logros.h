// The user's achievements in a Steam game, from Steam's local statistics cache, kept per process until
// either of the two files changes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::catalogo {

struct ResumenLogros {
  std::uint32_t conseguidos = 0;  // unlocked, never more than total
  std::uint32_t total = 0;        // achievements the game defines
  std::optional<std::string> ultimo{};         // display name of the latest unlocked one
  std::optional<std::uint64_t> ultimo_fecha{};  // its unlock time, Unix seconds

  bool operator==(const ResumenLogros&) const = default;
};
ZIDIVUR_REGISTRO(ResumenLogros, conseguidos, total, ultimo, ultimo_fecha)

// A Steam appid as this module takes one: 1 to 10 decimal digits that fit 32 bits. It becomes part of file
// names and of request addresses, so nothing else may pass.
bool appid_valido(std::string_view appid);

// Any thread. True unless the interface language is exactly "es".
bool idioma_no_espanol();

// An unlock time as Steam writes it, a signed decimal ("+" or "-", then digits); anything else, an overflow
// or a negative value is 0.
std::uint64_t hora_desbloqueo_steam(std::string_view texto);

// Any thread; blocks while it reads. The summary for one account and app from
// <raiz>/appcache/stats/UserGameStatsSchema_<app>.bin and UserGameStats_<cuenta>_<app>.bin. Nothing without
// the schema file or when the schema defines no achievement; a missing user file gives 0 unlocked. Names
// follow the interface language (Spanish, else English). The files are read again only when the
// modification time of either changes; the cache's lock is never held while a file is read. Nothing for an
// app that is not appid_valido.
std::optional<ResumenLogros> leer_estadisticas_steam(const std::filesystem::path& raiz, std::uint32_t cuenta,
                                                     std::string_view app);

// How many times the schema files were parsed in this process (tests).
std::uint64_t lecturas_esquema_logros();
// Forgets every summary kept, so the next lookups read their files (benchmarks).
void olvidar_logros();

// Any thread; blocks while it reads, with up to three helper threads for long lists. For (game id, appid)
// pairs in order: the share of each game's achievements (unlocked / total, 0 to 1) that the account that
// used Steam last has unlocked. A game without statistics or without achievements is absent; without Steam
// or an account the map is empty. A later pair of the same id replaces the earlier one.
std::map<std::string, double> logros_steam(const std::vector<std::pair<std::string, std::string>>& pares);

// The summary of two files' bytes (the user file absent when it could not be read), without any cache.
std::optional<ResumenLogros> resumen_logros(std::string_view esquema, const std::optional<std::string>& usuario,
                                            std::string_view app, bool no_espanol);

}  // namespace zidivur::catalogo
