// The library's records: a game, how it starts, and a saved entry; the store tags.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::tiendas {

enum class Tienda : std::uint8_t {
  steam, epic, gog, ubisoft, ea, battlenet, rockstar, amazon, xbox, itch, sinlauncher,
  sueltos, manual, playstation, nintendo, riot, humble, hoyoplay, wargaming, ankama, gameforge, lutris,
};

inline constexpr std::array<std::string_view, 22> tiendas_conocidas = {
    "steam", "epic",    "gog",        "ubisoft",     "ea",       "battlenet", "rockstar", "amazon",
    "xbox",  "itch",    "sinlauncher", "sueltos",    "manual",   "playstation", "nintendo", "riot",
    "humble", "hoyoplay", "wargaming", "ankama",     "gameforge", "lutris"};

// The tag equal to the text byte for byte; anything else is sinlauncher.
Tienda leer_tienda(std::string_view texto);
std::string_view nombre_tienda(Tienda t);

// A launch URI handed to the desktop (a store's own URL scheme).
struct Enlace {
  std::string uri;
  bool operator==(const Enlace&) const = default;
};
// A program run directly.
struct Ejecutable {
  std::string ruta;
  std::string carpeta;
  std::vector<std::string> argumentos;
  bool operator==(const Ejecutable&) const = default;
};
using Lanzador = std::variant<Enlace, Ejecutable>;

struct Juego {
  std::string id{};  // the tag, ":" and the store's id for most readers; unique after a scan
  Tienda tienda = Tienda::sinlauncher;
  std::string id_tienda{};
  std::string nombre{};
  std::optional<std::string> carpeta{};
  std::optional<std::uint64_t> tamano{};          // bytes
  std::optional<std::uint64_t> ultima_vez{};      // Unix seconds, as the store records it
  std::optional<std::uint64_t> minutos_tienda{};  // play time as the store counts it
  std::optional<std::string> portada{};
  std::optional<std::string> fondo{};
  bool instalado = false;
  std::optional<std::string> paquete{};
  std::optional<std::string> cliente_gog{};
  // Not part of the game's JSON form: it travels beside it in the saved library.
  Lanzador lanzador = Enlace{};
  // Read back from the saved library, not found by a scan of this run: a file anyone can edit, so its
  // program launchers are not run until a scan has vouched for them. Never saved.
  bool de_archivo = false;

  bool operator==(const Juego&) const = default;
};

// The game's thirteen members in order; absent 5–10 as null, 12–13 left out.
json::Valor a_json(const Juego& j);
// An object (members in any order, unknown ones ignored) or an array of the thirteen values.
Resultado<Juego> juego_de_json(const json::Valor& v);

// {"Enlace": uri} or {"Ejecutable": {"ruta", "carpeta", "argumentos"}}; fails on a path that is not UTF-8.
Resultado<json::Valor> lanzador_a_json(const Lanzador& l);
Resultado<Lanzador> lanzador_de_json(const json::Valor& v);

// Any thread; reads HOME. Whether a game's folder can stand for that one game: absolute, and neither the root,
// the home folder nor a folder above either (a store entry whose folder is "/", or a loose game whose program
// sits in the home folder, would otherwise claim every process below it and have its whole tree watched).
bool carpeta_propia_de_un_juego(std::string_view carpeta);

}  // namespace zidivur::tiendas
