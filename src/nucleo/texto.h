// Message templates, named values and the Unicode helpers that the modules share (UTF-8 everywhere).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zidivur::texto {

// Ordered name/value pairs; a name may repeat (see rellenar_plantilla and buscar_variable).
using Variables = std::vector<std::pair<std::string, std::string>>;

// Replaces "{name}" by its value for each pair in order, left to right without overlaps. A placeholder
// that no pair names stays as it is. Pass the template through tr first.
std::string rellenar_plantilla(std::string_view plantilla, const Variables& variables);

// The value of the first pair with exactly this name.
std::optional<std::string> buscar_variable(const Variables& variables, std::string_view nombre);

// Replaces every U+00AE (®) and U+2122 (™) by the given text.
std::string reemplazar_marcas_registradas(std::string_view texto, std::string_view reemplazo);

// --- Unicode ---------------------------------------------------------------------------------------

bool utf8_valido(std::string_view texto);

// Full Unicode lower case (language-neutral): "ẞ" becomes "ß", "İ" becomes "i̇".
std::string minusculas(std::string_view texto);
// Full Unicode upper case (language-neutral): "ß" becomes "SS".
std::string mayusculas(std::string_view texto);

// Removes Unicode white space (the White_Space property) from both ends.
std::string_view recortar(std::string_view texto);
// The words between runs of Unicode white space, joined by single blanks: «  Core\t i7 » → «Core i7».
std::string espacios_simples(std::string_view texto);

// The code point at pos, moving pos past it; an invalid sequence gives U+FFFD and moves one byte.
char32_t siguiente_caracter(std::string_view texto, std::size_t& pos);

bool es_letra(char32_t c);         // Alphabetic property
bool es_digito(char32_t c);        // general categories Nd, Nl and No
bool es_espacio(char32_t c);       // White_Space property
bool es_alfanumerico(char32_t c);  // es_letra or es_digito

// Number of code points.
std::size_t longitud(std::string_view texto);
// The first n code points (never cuts a character in two).
std::string_view cortar(std::string_view texto, std::size_t n);

// Full Unicode case folding (the default, language-neutral mapping): "Straße" and "STRASSE" fold alike.
// For comparisons without case; never shown.
std::string plegar(std::string_view texto);

// The text with every invalid UTF-8 sequence replaced by U+FFFD; valid text comes back unchanged.
std::string reparar_utf8(std::string_view texto);

// Appends one code point in UTF-8.
void anadir_utf8(std::string& s, char32_t c);

}  // namespace zidivur::texto
