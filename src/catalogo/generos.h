// Genres of Steam games, from the store cards: those already kept, and a slow background completion of the
// missing ones that tells the page as they arrive.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogo/fichas.h"
#include "nucleo/json.h"

namespace zidivur::catalogo {

// The card's genres under the app's key in the current language; nothing when missing or empty.
std::optional<std::vector<std::string>> generos_de_ficha(const CacheFichas& cache, const std::string& appid);

// {appid: [genres]} for those of the list that have some, in the list's order.
json::Valor mapa_generos(const CacheFichas& cache, const std::vector<std::string>& appids);

// Where the completion tells what it found: the event "generos_guardados" in the program.
using AvisoGeneros = std::function<void(const json::Valor&)>;

// Blocks (a request and 1.5 s per missing card). Fetches the missing cards one by one and calls `avisar`
// with the map of the whole list after every tenth card that arrived and after the last missing app.
void completar_generos(const std::filesystem::path& datos, const std::vector<std::string>& appids,
                       const AvisoGeneros& avisar);

// Starts the completion on a thread of its own unless one runs; false when one was running.
bool lanzar_completar_generos(const std::filesystem::path& datos, std::vector<std::string> appids,
                              AvisoGeneros avisar);

}  // namespace zidivur::catalogo
