// What the browser brings back to the sign-in's loopback listener: the first line of its request, judged
// against the state the sign-in sent. Pure and free of sockets, so a fuzz target can build this file alone.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace zidivur::nube {

// A request line longer than this is cut here: a browser's redirect is far shorter.
inline constexpr std::size_t tamano_maximo_linea = 8 * 1024;

// The query of an application/x-www-form-urlencoded kind: "+" is a space, "%XY" a byte (a malformed escape
// stays as it is); a name given twice keeps its last value; a pair without "=" has an empty value.
std::map<std::string, std::string> leer_consulta(std::string_view consulta);

enum class Veredicto {
  otra,       // no "code" and no "error" field (a site icon, a stray request): 404 and keep waiting
  codigo,     // a "code" with the state that was sent: success page, then the exchange
  negada,     // an "error" with the state that was sent: refusal page, the provider's reason
  invalida,   // a "code" or an "error" with another state or none: refusal page, nothing is kept
};

struct Vuelta {
  Veredicto veredicto = Veredicto::otra;
  std::string codigo;   // secret: never in a log line or message
  std::string detalle;  // "error_description" when given, else "error"
};

// The line as read (up to and including "\n", or cut at tamano_maximo_linea). The target is its second
// whitespace-separated word; the query, what follows its first "?". Fields are compared by their decoded
// names, so "xcode=" is not a code. A line that is not UTF-8 is `otra`.
Vuelta juzgar_vuelta(std::string_view linea, std::string_view estado);

}  // namespace zidivur::nube
