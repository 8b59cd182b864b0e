// A game's published requirements from the two stores that publish them (Steam by app id, with its release
// date; Epic by a slug of the title), and the prefetch that keeps "requisitos.json" current for the library.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/resultado.h"
#include "requisitos/requisitos.h"

namespace zidivur::requisitos {

struct NivelesSteam {
  std::optional<Req> minimo;
  std::optional<Req> recomendado;
  std::optional<std::uint64_t> salida;  // Unix seconds at noon UTC
};

// Blocks (network, 10 s). A transport failure, an HTTP error or a body that is not JSON fails with the client's
// own description; a reply without the game's data or requirements is a success without levels.
Resultado<NivelesSteam> requisitos_steam(std::uint64_t appid);

struct NivelesEpic {
  enum class Estado { encontrado, nada, sin_conexion } estado = Estado::nada;
  std::optional<Req> minimo;
  std::optional<Req> recomendado;
};

// Blocks (network, 10 s a request). Tries the slug of the title, then that of `titulo_normalizado` when it
// differs; `sin_conexion` only when no request got an HTTP answer (an error status counts as "nothing").
NivelesEpic requisitos_epic(std::string_view titulo, std::string_view titulo_normalizado);

// The store's release-date text ("15 Mar, 2015", "Mar 15, 2015", "Q3 2024") as Unix seconds at noon UTC.
std::optional<std::uint64_t> fecha_salida_texto(std::string_view texto);
// The store's product slug of a title: "Assassin's Creed® Unity: Gold" is "assassins-creed-unity-gold".
std::string slug_epic(std::string_view titulo);

// Whether a cached entry (or none) is due for a new fetch at `ahora` (Unix seconds): never fetched, fetched
// without the release date, or without any level and either old or from before the stores were asked well.
bool necesita_busqueda(const Entrada* entrada, std::uint64_t ahora);

// One library game as the prefetch needs it.
struct JuegoRequisitos {
  std::string id;         // "steam:570"
  std::string tienda;     // "steam", "epic", …
  std::string id_tienda;  // the store's own id
  std::string nombre;
};

// What the prefetch asks of modules above it; the shell installs them at start. Empty ones do nothing.
struct EntornoPrecarga {
  std::function<bool()> plus;                                                     // the reduced window runs
  std::function<std::optional<std::uint64_t>(std::string_view nombre)> appid_steam;  // a Steam id by title
  std::function<std::string(std::string_view)> normalizar_titulo;                 // the title without editions
  std::function<void()> avisar;  // the page hears "requisitos"
};
void fijar_entorno_precarga(EntornoPrecarga entorno);

// The thread body: fetches, one game at a time with pauses (through nucleo's clock), what the cache lacks or
// holds stale for these games, saving the cache every 10 entries and at the end. Three Steam failures in a row
// end the run; so does the reduced window. Never fails toward the caller.
void requisitos_precargar(const std::vector<JuegoRequisitos>& juegos);

}  // namespace zidivur::requisitos
