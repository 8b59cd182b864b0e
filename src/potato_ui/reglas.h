// The native window's rules that do not draw: which games the list shows and in which order, under which
// store, in how many columns; what Enter in the search field launches; the colours of the protocol's "#"
// texts; the bench window's phases and percentage; how long the launch notice stays. The views call these
// once per frame; tests check them without a window.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "potato_ui/protocolo.h"

namespace zidivur::potato_ui {

// --- The game list ---------------------------------------------------------------------------------

// A store of the received list, in the order in which its tag first occurs there.
struct PlataformaPotato {
  std::string tienda;
  std::string tienda_nombre;
  std::string color;
  bool operator==(const PlataformaPotato&) const = default;
};
std::vector<PlataformaPotato> plataformas_potato(const std::vector<JuegoPotato>& juegos);

// The search key: the typed text without Unicode white space at either end, in full Unicode lower case.
std::string clave_busqueda(std::string_view busqueda);

// Whether the game shows: of the chosen store (empty: any), and its lower-cased name holds the key (empty:
// any). Only the name is searched; accents are not folded.
bool pasa_filtro(const JuegoPotato& juego, std::string_view plataforma, std::string_view clave);

// The games that pass, in a stable order: by lower-cased name (byte order of UTF-8), or by last play,
// newest first (never played counts as 0), equal times by lower-cased name.
std::vector<JuegoPotato> lista_visible(const std::vector<JuegoPotato>& juegos, std::string_view plataforma,
                                       std::string_view busqueda, bool orden_nombre);

// How many received games a store has (the drop-down's counts ignore the search).
std::size_t juegos_de_tienda(const std::vector<JuegoPotato>& juegos, std::string_view tienda);

// Columns in a list area `ancho` points wide: cards at least 290 points wide, 6 apart; at least one.
int columnas_potato(float ancho);
// A card's width with that many columns.
float ancho_tarjeta(float ancho, int columnas);

// The Enter rule: in the frame in which the search field loses the keyboard focus with Enter pressed, the
// first visible game is asked to launch (running or not); with no visible game, nothing is. `pedido` is
// the frame's request as it stands; it is returned unchanged in any other frame.
std::optional<JuegoPotato> regla_intro(bool perdio_foco, bool intro, const std::vector<JuegoPotato>& visibles,
                                       std::optional<JuegoPotato> pedido);

// Whether the game runs now (its id is one of `jugando`, byte for byte).
bool esta_jugando(const JuegoPotato& juego, const std::vector<std::string>& jugando);

// --- Colours, phases and the notice ------------------------------------------------------------------

struct ColorPotato {
  std::uint8_t r = 0x88, g = 0x88, b = 0x88;
  bool operator==(const ColorPotato&) const = default;
};
// Every leading "#" dropped, then three pairs at 0-1, 2-3 and 4-5 read as base-16 bytes (one leading "+"
// allowed); a pair past the end, cut inside a character or unreadable gives 0x88. Always opaque.
ColorPotato color_hex(std::string_view texto);

// The bench window's line for a phase: its text (a key for tr, except "RAM") and its colour text. Any
// other phase, the empty one included, is the preparation.
struct FaseBench {
  std::string_view texto;
  std::string_view color;
  bool traducir = true;
};
FaseBench fase_bench(std::string_view fase);

// The whole percent of a progress from 0 to 1, rounded half away from zero.
long porcentaje_bench(float avance);

// The launch notice stays while fewer than 3 whole seconds have passed since the last request.
inline constexpr std::chrono::milliseconds repintado_aviso{3100};
bool aviso_vigente(std::chrono::steady_clock::time_point desde, std::chrono::steady_clock::time_point ahora);

}  // namespace zidivur::potato_ui
