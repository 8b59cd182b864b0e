// Steam games of doubtful ownership: games of Steam's library cache that the signed-in account may not own
// (lent by the Steam Family, or of another account that signed in on this computer). What the account owns
// comes from the maker's endpoint and is kept in "steam_propios.json" (sole owner) for a day.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "tiendas/biblioteca.h"

namespace zidivur::tiendas {

// "steam_propios.json".
struct PropiosSteam {
  std::uint32_t cuenta = 0;
  std::uint64_t fecha = 0;  // Unix seconds of the last answer or failure
  std::vector<std::uint32_t> apps;
  std::string error;  // empty after an answer; "privado": the profile hides its games
  bool operator==(const PropiosSteam&) const = default;
};
ZIDIVUR_REGISTRO(PropiosSteam, cuenta, fecha, apps, error)

std::optional<std::filesystem::path> ruta_steam_propios();

// The endpoint's answer about the account's games. On "ok": true, every non-negative integer of "apps" (its low
// 32 bits as the app id); otherwise the answer's "error" text, or "error" when it has none or an empty one (an
// empty error is how a stored success reads). Any bytes; the JSON reader's own nesting limit applies.
struct RespuestaPropios {
  bool exito = false;
  std::vector<std::uint32_t> apps;
  std::string error;
};
RespuestaPropios leer_respuesta_propios(std::string_view cuerpo);

// The account's 64-bit Steam ID as decimal text.
std::string steamid64(std::uint32_t cuenta);

// What the page gets.
struct Dudosos {
  std::vector<std::string> ids;
  bool con_steam = false;
  bool privado = false;
};
ZIDIVUR_REGISTRO(Dudosos, ids, con_steam, privado)

// Any thread; blocks (up to the request's 20 s). `endpoint` is the maker's script address, nothing when none
// is known. Never fails: every failure ends as the stored error and the list in use.
Dudosos steam_dudosos(Biblioteca& b, const std::optional<std::string>& endpoint);

}  // namespace zidivur::tiendas
