// Translation of the native side's Spanish texts and the process-wide interface language.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zidivur {

// Any thread. The Spanish text in the current language: the current table, then English, then the text.
// The result points into a table or at the argument, so pass literals (or text that outlives the result).
std::string_view tr(std::string_view texto);
// A temporary string would leave the result dangling.
template <class T>
  requires std::same_as<T, std::string>
std::string_view tr(T&&) = delete;

namespace idioma {

// Position 0 is the source language; 1 to 7 have a table. The order is the one the locale choice tries.
inline constexpr std::array<std::string_view, 8> codigos = {"es", "en", "zh-CN", "ru", "pt-BR", "de", "fr", "it"};

struct HashTexto {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using Tabla = std::unordered_map<std::string, std::string, HashTexto, std::equal_to<>>;

// Any thread. The parsed table of one of the seven table codes (exact case), or nullptr ("es" has none).
const Tabla* traducciones_idioma(std::string_view codigo);

// Any thread. The current code; "es" until fijar_idioma is called.
std::string_view idioma_actual();

// Any thread. One of the eight codes becomes current; anything else makes English current.
void fijar_idioma(std::string_view codigo);

// The lookup itself, over given tables (either may be null): the current table, then English, then the key.
std::string_view buscar(const Tabla* actual, const Tabla* ingles, std::string_view texto);

// Reads an environment variable; nullopt when unset.
using Entorno = std::function<std::optional<std::string>(const char*)>;
Entorno entorno_del_proceso();

// The desktop's first language tag from LANGUAGE, LC_ALL, LC_MESSAGES and LANG ("pt_PT.UTF-8" gives
// "pt-PT"); empty when none is set.
std::string idioma_del_escritorio(const Entorno& entorno);

// The code for a desktop tag: prefix match over the codes, then the part before the first hyphen, else "en".
std::string_view codigo_para(std::string_view etiqueta);

// The start-up choice: the desktop's language, then the stored choice when there is one.
void elegir_idioma_inicial(const std::optional<std::string>& guardado, const Entorno& entorno);

}  // namespace idioma
}  // namespace zidivur
