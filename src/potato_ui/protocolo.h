// The JSON lines between the application and its lightweight window child: the records, the child's strict
// reader of its parent's messages, the parent's lenient reader of the child's requests, and the writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::potato_ui {

// One installed game as the window lists it.
struct JuegoPotato {
  std::string id;                           // store tag, a colon, the store's own id
  std::string nombre;
  std::string tienda;                       // the store tag
  std::string tienda_nombre;                // the store's label
  std::string color;                        // "#rrggbb"
  std::optional<std::uint64_t> ultima_vez;  // Unix seconds; never played: absent
  bool operator==(const JuegoPotato&) const = default;
};

// A lab run's progress.
struct AvanceBench {
  std::string fase;   // the phase key; the bench window shows unknown ones as preparation
  float avance = 0;   // 0 to 1
  bool operator==(const AvanceBench&) const = default;
};

// One line from the parent. An absent part leaves the child's state as it is.
struct Mensaje {
  std::optional<std::vector<JuegoPotato>> juegos;  // the whole list of installed games
  std::optional<std::vector<std::string>> jugando;  // ids of the games running now
  std::optional<AvanceBench> bench;
  bool operator==(const Mensaje&) const = default;
};

// Longest line either side reads, in bytes; a longer one is dropped without being kept in memory. The
// parent's game list is the only large message: a library of 10,000 games makes about 2.5 MB. Parsing is
// linear in the text, so this also bounds the time one line takes.
inline constexpr std::size_t largo_maximo_linea = 64 * 1024 * 1024;
// Deepest nesting read, counted in objects and arrays, even inside values the reader skips.
inline constexpr std::size_t profundidad_maxima = 512;

// The written forms: keys in the protocol's order, an absent `ultima_vez` as null; a message holds only
// its present keys. Reading goes through leer_mensaje alone, never through these types' JSON conversion.
void to_json(json::Valor& j, const JuegoPotato& juego);
void to_json(json::Valor& j, const AvanceBench& avance);
void to_json(json::Valor& j, const Mensaje& mensaje);

// The child's reading of one line (its "\n", and a "\r" before it, already removed). Leading U+FEFF
// characters and then JSON white space are skipped; the rest must be one value and nothing but white
// space after it: an object with any of the keys "juegos", "jugando", "bench", or an array of exactly
// those three values in that order, where null stands for an absent key. Unknown keys are skipped
// whatever they hold. Refused, as a whole: a key that appears twice in one object of the message (a game
// and the progress included, unknown keys too; objects inside skipped values are not looked at), a game
// or progress without one of its required keys, any value of another type (an `ultima_vez` that is not a
// non-negative integer, a null among the games), a text longer than largo_maximo_linea or nested deeper
// than profundidad_maxima. The error says why, for tests and diagnostics; it is never shown.
Resultado<Mensaje> leer_mensaje(std::string_view linea);

// What one line of the child asks of the parent, to be acted upon in the order of the fields.
struct Peticion {
  std::optional<std::string> lanzar;  // start the game with this id
  bool bench_cancelar = false;        // stop the lab run
  bool salir = false;                 // the user confirmed the exit dialog
  bool operator==(const Peticion&) const = default;
};

// The parent's reading of one line: any JSON object (a repeated key keeps its last value); each request
// counts only when its key holds a text ("lanzar") or true ("bench_cancelar", "salir"); other keys and
// values, and lines that are not one JSON object, ask for nothing.
Peticion leer_peticion(std::string_view linea);

// The child's three requests, as potato_responder sends them.
json::Valor pedir_lanzar(std::string_view id);
json::Valor pedir_salir();
json::Valor pedir_cancelar_bench();

// Any thread; blocks until written. Writes the value's compact text and "\n" to the descriptor. A reader
// that has gone away makes the write fail (false) instead of ending the process with SIGPIPE. Callers that
// share a descriptor hold their own lock around it, so lines never interleave.
bool escribir_linea(int fd, const json::Valor& valor);

// Any thread; blocks until written. The child's answer on its standard output, under the process's lock of
// that output. The descriptor is written directly, so nothing waits in a buffer to be flushed; nothing else
// of the child writes to its standard output. Errors are ignored: a parent that has gone away is seen on
// the input side.
void potato_responder(const json::Valor& valor);

}  // namespace zidivur::potato_ui
