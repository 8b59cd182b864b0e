// Whether the user already owns an offer's game: the library games of the same store, and the marks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lootqor/ofertas.h"
#include "tiendas/juego.h"

namespace zidivur::lootqor {

// steam, epic, gog, ubisoft: the stores whose library this program reads.
bool tienda_vigilable(std::string_view id_tienda);

// The Steam appid of an id "steam:<decimal>" (a leading "+" accepted); nothing for anything else.
std::optional<std::uint64_t> appid_de_id(std::string_view id);

bool en_biblioteca_tienda(const Oferta& o, std::optional<std::uint64_t> appid_ficha,
                          const std::vector<tiendas::Juego>& juegos);

// A detected game is recorded as a true mark; a false mark (the user's word) wins over the library.
bool comprobar_obtenida(const std::filesystem::path& carpeta, const Oferta& o,
                        const std::vector<tiendas::Juego>& juegos);

// The store's games read afresh from its files.
std::vector<tiendas::Juego> juegos_de_tienda(std::string_view id_tienda);

// One offer by its key; false when no listed offer has it or its store is not checked.
bool comprobar_ofertas(const std::filesystem::path& carpeta, std::string_view clave,
                       const std::function<std::vector<tiendas::Juego>(std::string_view)>& juegos =
                           juegos_de_tienda);

// A refresh, then every visible offer checked, each store's games read once.
void tarea_actualizar_comprobar();

}  // namespace zidivur::lootqor
