// How the editor reads a game's settings file and puts it back in the same form, the two line readers its
// option builders and writers share, and which engine's rules a settings source takes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::graficos_editar {

// A settings file as text, with what it takes to write it back byte for byte in its own encoding.
struct TextoAjustes {
  std::string texto;    // UTF-8
  bool utf16 = false;   // began with FF FE, decoded as UTF-16LE
  bool latin1 = false;  // not UTF-8: one character per byte
  bool bom = false;     // began with EF BB BF, which is not in `texto`
};

// The engine index of a settings source's engine label (byte comparison).
inline constexpr std::uint8_t motor_no_editable = 255;
inline constexpr std::uint8_t motor_unity = 6;
std::uint8_t motor_graficos(std::string_view motor);

// The decoding alone: FF FE gives UTF-16LE (an odd last byte dropped, unpaired surrogates as U+FFFD), else
// a leading UTF-8 mark is dropped and bytes that are not UTF-8 are taken as Latin-1.
TextoAjustes decodificar_editor(std::string_view bytes);
// The bytes a text is written back as, in the encoding its flags say.
std::string codificar_editor(const TextoAjustes& t);
// Any thread; blocks for one read. A regular file's bytes, at most `limite` of them, or the system's error text.
Resultado<std::string> leer_bytes_editor(const std::filesystem::path& ruta, std::size_t limite);
// Any thread; blocks for one read. The file decoded, or the system's error text.
Resultado<TextoAjustes> leer_archivo_editor(const std::filesystem::path& ruta);

// The text's UTF-16 code units appended low byte first; characters above U+FFFF as surrogate pairs.
void codificar_utf16(std::string_view texto, std::string& destino);
// Each character up to U+00FF as its byte, any other as "?".
std::string codificar_latin1(std::string_view texto);

// ASCII white space removed at both ends (a settings file's keys and values are cut at ASCII marks).
std::string_view recortar_ascii(std::string_view s);

struct EntradaIni {
  std::string seccion, clave, valor;
};
// Every "key = value" line (trimmed; ";" lines skipped) with the section it stands in, in file order.
std::vector<EntradaIni> entradas_ini_editor(std::string_view texto);

struct ElementoRage {
  std::string padre, nombre, valor;
};
// Every `<Name value="…"` line with the block it stands in, in file order.
std::vector<ElementoRage> elementos_xml_rage(std::string_view texto);

// A settings file larger than this is not one (Wine's user.reg is the largest a lookup reads).
inline constexpr std::size_t limite_archivo_editor = std::size_t{16} << 20;

}  // namespace zidivur::graficos_editar
