// Reading a game's settings file into text, and the small text lookups the readers and the settings lookup
// share. A game's file belongs to the game: it is read once, with a size limit, and never moved aside.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/ajenos.h"

namespace zidivur::graficos {

// A settings file larger than this is not the one we look for (Wine's user.reg is the largest we read).
inline constexpr std::size_t limite_ajustes = std::size_t{16} << 20;

// Any thread; blocks for one read. The file's text by its byte-order mark (ajenos::texto_con_marca);
// nothing when the file is missing, not a regular file, unreadable or too large.
inline std::optional<std::string> leer_texto_bom(const std::filesystem::path& ruta) {
  return ajenos::leer_texto_con_marca(ruta, limite_ajustes);
}
// The decoding alone.
inline std::string texto_de_bytes(std::string_view bytes) {
  return ajenos::texto_con_marca(bytes);
}

// The path as text, invalid UTF-8 replaced: what a summary's "origen" holds.
std::string ruta_a_texto(const std::filesystem::path& ruta);

// ASCII case only: the files' keys and words are ASCII, and positions must stay where they were.
std::string minusculas_ascii(std::string_view texto);
bool igual_sin_caso(std::string_view a, std::string_view b);
bool empieza_sin_caso(std::string_view texto, std::string_view prefijo);

// Calls f(linea) for each line: split at line feeds, a carriage return before one dropped. Not trimmed.
template <class F>
void cada_linea(std::string_view texto, F&& f) {
  std::size_t desde = 0;
  while (desde <= texto.size()) {
    const auto salto = texto.find('\n', desde);
    auto linea = texto.substr(desde, salto == std::string_view::npos ? std::string_view::npos : salto - desde);
    if (salto != std::string_view::npos && linea.ends_with('\r'))
      linea.remove_suffix(1);
    f(linea);
    if (salto == std::string_view::npos)
      break;
    desde = salto + 1;
  }
}

// The text cut at every double quote, at most `maximo` pieces (the last one then stops at its quote).
std::vector<std::string_view> partir_en_comillas(std::string_view texto, std::size_t maximo = std::string_view::npos);

// The value of an attribute in the first opening tag of an element (names without ASCII case), the
// attribute preceded by white space and followed by =" ; its case kept. A part of `texto`.
std::optional<std::string_view> atributo_xml(std::string_view texto, std::string_view elemento,
                                             std::string_view atributo);

// The trimmed value of the first "key = value" line whose trimmed key is exactly `clave`.
std::optional<std::string_view> valor_clave_texto(std::string_view texto, std::string_view clave);

// A benchmark line "Label: Name(Value)" already cut at its first ": ": (label, name, value).
struct NombreParentesis {
  std::string etiqueta;
  std::string nombre;
  std::string valor;
};
std::optional<NombreParentesis> partir_nombre_parentesis(std::string_view antes, std::string_view despues);

// Without a leading "AMD ", "NVIDIA " or "Intel ".
std::string_view quitar_marca_gpu(std::string_view texto);

}  // namespace zidivur::graficos
