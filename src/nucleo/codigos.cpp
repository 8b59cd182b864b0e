/*
 * Builds a share code from a prefix and a JSON value, and takes one apart again as far as its
 * bytes, which the caller still has to parse.
 */
#include "nucleo/codigos.h"

#include "nucleo/base64.h"
#include "nucleo/texto.h"

namespace zidivur::codigos {

std::string hacer(std::string_view prefijo, const json::Valor& valor) {
  return std::string(prefijo) + base64::codificar_url(json::compacto(valor));
}

std::expected<std::string, Fallo> bytes_de(std::string_view codigo, std::string_view prefijo) {
  const auto limpio = texto::recortar(codigo);
  if (limpio.size() < prefijo.size() || !limpio.starts_with(prefijo))
    return std::unexpected(Fallo::prefijo);
  // Tested after the prefix, so an overlong text that is no code at all still reports
  // Fallo::prefijo.
  if (limpio.size() > largo_maximo)
    return std::unexpected(Fallo::contenido);
  auto bytes = base64::decodificar_url(limpio.substr(prefijo.size()));
  if (!bytes)
    return std::unexpected(Fallo::contenido);
  return std::move(*bytes);
}

bool abre_objeto(std::string_view texto) {
  const auto p = texto.find_first_not_of(" \t\r\n");
  return p != std::string_view::npos && texto[p] == '{';
}

}  // namespace zidivur::codigos
