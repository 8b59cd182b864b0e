// Store cards: the Steam store's sheet of a game (description, developers, publishers, genres, date,
// Metacritic score), fetched from its app-details endpoint and kept for good in "fichas.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogo/logros.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "tiendas/juego.h"

namespace zidivur::catalogo {

struct DatosTienda {
  std::string descripcion;
  std::vector<std::string> desarrolladores;
  std::vector<std::string> editores;
  std::vector<std::string> generos;
  std::string fecha;
  std::optional<std::uint32_t> metacritic;

  bool operator==(const DatosTienda&) const = default;
};
ZIDIVUR_REGISTRO(DatosTienda, descripcion, desarrolladores, editores, generos, fecha, metacritic)

// Written in field order, the score as null when absent.
json::Valor a_json(const DatosTienda& d);
// Strict: the first five members are required, a wrong type is an error, `metacritic` may be missing.
Resultado<DatosTienda> datos_tienda_de(const json::Valor& j);

// "fichas.json" as one caller loaded it.
struct CacheFichas {
  std::filesystem::path ruta;
  std::map<std::string, DatosTienda> fichas;
};

// Any thread. The appid in Spanish, "en:" + appid in any other language.
std::string clave_ficha(std::string_view appid);

// Any thread; blocks. A missing, unreadable or unparsable file (a repeated member, a card that lacks a
// field) is an empty map; nothing is moved aside.
CacheFichas leer_fichas(const std::filesystem::path& datos);

// Any thread; blocks (one request of at most 8 s). The card from the caller's map, else from the store:
// stored into "fichas.json" under its lock (the file re-read first, so cards stored meanwhile by other
// callers are kept) and the caller's map replaced by the merged one. Nothing when the store cannot be
// reached or answers an error (asked again next time) or has no data for the app (not asked again while
// the process runs).
std::optional<DatosTienda> leer_ficha_steam(CacheFichas& cache, std::string_view appid);

// The keys the store had no data for, this run. Any thread.
bool sin_ficha(const std::string& clave);
void recordar_sin_ficha(const std::string& clave);

// The card built from the store's "data" member; any other shape gives empty fields.
DatosTienda ficha_de_datos(const json::Valor& data);
// The store's short description as plain text: markup removed, three entities decoded, trimmed.
std::string descripcion_simple(std::string_view html);

// The Steam appid of a library game: its store id for a Steam game, else the number after "/apps/" in its
// cover's address. Only 1 to 10 digits that fit 32 bits count as an appid: it goes into file names and
// request addresses.
std::optional<std::string> appid_de_juego(const tiendas::Juego& j);

// The body of the card command, on the blocking pool: minutes, achievements (Steam games only) and card.
json::Valor ficha_juego_datos(std::optional<std::uint64_t> minutos, const std::filesystem::path& datos,
                              const std::optional<std::string>& appid, bool es_steam);

}  // namespace zidivur::catalogo
