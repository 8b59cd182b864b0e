/*
 * Turns one request line into a verdict in stages: juzgar_vuelta bounds and checks the text,
 * destino_de picks its target word, leer_consulta splits the query into pairs, and decodificar
 * undoes the escapes in each name and value. Splitting comes before decoding, so an escaped "&" or
 * "=" stays inside its field. No state is kept between calls, and the result owns its strings, so
 * it may outlive the line.
 */
#include "nube/vuelta.h"

#include <optional>

#include "nucleo/texto.h"

namespace zidivur::nube {

namespace {

// -1 marks a non-digit, so a malformed escape can be told from a digit of value 0.
int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decodificar(std::string_view s) {
  std::string salida;
  salida.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '+') {
      salida += ' ';
    } else if (c == '%' && i + 2 < s.size() && valor_hex(s[i + 1]) >= 0 &&
               valor_hex(s[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, a "/". The output is not decoded again: "%2541" ends as
      // "%41".
      salida += static_cast<char>(valor_hex(s[i + 1]) * 16 + valor_hex(s[i + 2]));
      i += 2;
    } else {
      salida += c;
    }
  }
  return salida;
}

bool es_blanco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The second whitespace-separated word, or "/" when there is none.
std::string_view destino_de(std::string_view linea) {
  std::size_t i = 0;
  for (int palabra = 0; palabra < 2; ++palabra) {
    while (i < linea.size() && es_blanco(linea[i])) ++i;
    const std::size_t inicio = i;
    while (i < linea.size() && !es_blanco(linea[i])) ++i;
    // Only the end of the line leaves a word empty: "GET" alone gives "/", which has no "?" and so
    // is judged `otra`.
    if (inicio == i) return "/";
    if (palabra == 1) return linea.substr(inicio, i - inicio);
  }
  return "/";
}

}  // namespace

std::map<std::string, std::string> leer_consulta(std::string_view consulta) {
  std::map<std::string, std::string> pares;
  while (!consulta.empty()) {
    const auto fin = consulta.find('&');
    const auto par = consulta.substr(0, fin);
    consulta = fin == std::string_view::npos ? std::string_view{} : consulta.substr(fin + 1);
    if (par.empty()) continue;
    const auto igual = par.find('=');
    // Without "=", igual is npos and substr takes the whole pair as the name.
    auto nombre = decodificar(par.substr(0, igual));
    auto valor = igual == std::string_view::npos ? std::string{} : decodificar(par.substr(igual + 1));
    pares.insert_or_assign(std::move(nombre), std::move(valor));
  }
  return pares;
}

Vuelta juzgar_vuelta(std::string_view linea, std::string_view estado) {
  if (linea.size() > tamano_maximo_linea) linea = linea.substr(0, tamano_maximo_linea);
  if (!texto::utf8_valido(linea)) return {};
  const auto destino = destino_de(linea);
  const auto interrogacion = destino.find('?');
  if (interrogacion == std::string_view::npos) return {};
  const auto pares = leer_consulta(destino.substr(interrogacion + 1));
  const auto codigo = pares.find("code");
  const auto error = pares.find("error");
  // Tested before the state, so a stray request without one is `otra`, not `invalida`.
  if (codigo == pares.end() && error == pares.end()) return {};
  // The state is what ties this answer to the request this sign-in made; without it a page on any site
  // could hand the listener a code of the attacker's own account.
  const auto recibido = pares.find("state");
  if (recibido == pares.end() || recibido->second != estado) return {Veredicto::invalida, {}, {}};
  // Looked at before the code: an answer carrying both is `negada` and its code is dropped.
  if (error != pares.end()) {
    const auto descripcion = pares.find("error_description");
    return {Veredicto::negada, {}, descripcion != pares.end() ? descripcion->second : error->second};
  }
  return {Veredicto::codigo, codigo->second, {}};
}

}  // namespace zidivur::nube
