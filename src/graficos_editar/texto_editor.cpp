/*
 * Turns a settings file's bytes into UTF-8 text with flags for its encoding, and turns such text
 * back into bytes from the same flags. Reading runs from leer_archivo_editor through
 * leer_bytes_editor, which bounds the size, to decodificar_editor; codificar_editor is the way
 * back and depends on the flags staying as decoding set them. The two line readers walk decoded
 * text through one shared trimming helper and carry the current section or block from line to
 * line. No state is kept between calls.
 */
#include "graficos_editar/texto_editor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "graficos/texto_ajustes.h"
#include "nucleo/descriptor.h"
#include "nucleo/texto.h"

namespace zidivur::graficos_editar {
namespace {

template <class F>
void cada_linea_recortada(std::string_view texto, F&& f) {
  graficos::cada_linea(texto, [&](std::string_view linea) { f(recortar_ascii(linea)); });
}

}  // namespace

std::string_view recortar_ascii(std::string_view s) {
  const auto blanco = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blanco(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && blanco(s.back()))
    s.remove_suffix(1);
  return s;
}

std::uint8_t motor_graficos(std::string_view motor) {
  struct Fila {
    std::string_view etiqueta;
    std::uint8_t indice;
  };
  // Labels have to match in full: "Unreal Engine 3" gets index 1, where a prefix test would stop
  // at the first row and give 0.
  static constexpr Fila filas[] = {{"Unreal Engine", 0}, {"Unreal Engine 3", 1}, {"Source", 2},
                                   {"RAGE (Rockstar)", 3}, {"REDengine", 4},      {"Dunia (Far Cry)", 5},
                                   {"Unity", motor_unity}, {"REDengine 3", 7}};
  for (const auto& f : filas)
    if (f.etiqueta == motor)
      return f.indice;
  return motor_no_editable;
}

TextoAjustes decodificar_editor(std::string_view bytes) {
  TextoAjustes t;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    t.utf16 = true;
    const auto unidad = [&](std::size_t i) { return static_cast<char32_t>(byte(i) | (byte(i + 1) << 8)); };
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const char32_t u = unidad(i);
      if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
        const char32_t v = unidad(i + 2);
        if (v >= 0xDC00 && v <= 0xDFFF) {
          // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra step
          // skips the low half; the loop's own step skips the high one.
          texto::anadir_utf8(t.texto, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
          i += 2;
          continue;
        }
      }
      // A high surrogate without its partner uses up only its own unit, so the unit after it is
      // still decoded in its own right.
      texto::anadir_utf8(t.texto, u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : u);
    }
    return t;
  }
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    t.bom = true;
    bytes.remove_prefix(3);
  }
  // The mark is already off here, so a file may end up with both `bom` and `latin1`;
  // codificar_editor then writes the mark followed by one byte per character.
  if (texto::utf8_valido(bytes)) {
    t.texto.assign(bytes);
  } else {
    t.latin1 = true;
    // Bytes from 80 to FF take two bytes each in UTF-8, so double the size is the upper bound.
    t.texto.reserve(bytes.size() * 2);
    for (const char c : bytes)
      texto::anadir_utf8(t.texto, static_cast<unsigned char>(c));
  }
  return t;
}

void codificar_utf16(std::string_view texto, std::string& destino) {
  const auto unidad = [&](char32_t u) {
    destino.push_back(static_cast<char>(u & 0xFF));
    destino.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  std::size_t pos = 0;
  while (pos < texto.size()) {
    const char32_t c = texto::siguiente_caracter(texto, pos);
    if (c >= 0x10000) {
      // The inverse of the decoding: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give
      // D83D and whose low ten bits 0x200 give DE00.
      unidad(0xD800 + ((c - 0x10000) >> 10));
      unidad(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unidad(c);
    }
  }
}

std::string codificar_latin1(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  std::size_t pos = 0;
  while (pos < texto.size()) {
    const char32_t c = texto::siguiente_caracter(texto, pos);
    r.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  }
  return r;
}

std::string codificar_editor(const TextoAjustes& t) {
  std::string r;
  if (t.utf16) {
    // Decoding leaves the mark out of `texto`, so it goes in first and codificar_utf16 appends
    // after it.
    r = "\xFF\xFE";
    codificar_utf16(t.texto, r);
    return r;
  }
  if (t.bom)
    r = "\xEF\xBB\xBF";
  r += t.latin1 ? codificar_latin1(t.texto) : t.texto;
  return r;
}

Resultado<std::string> leer_bytes_editor(const std::filesystem::path& ruta, std::size_t limite) {
  const auto error = [&](int e) { return fallo(std::string(std::strerror(e)) + " (os error " + std::to_string(e) + ")"); };
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the file type
  // can be checked.
  Descriptor fd(::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.fd() < 0)
    return error(errno);
  struct stat st{};
  if (::fstat(fd.fd(), &st) != 0)
    return error(errno);
  if (S_ISDIR(st.st_mode))
    return error(EISDIR);
  if (!S_ISREG(st.st_mode))
    return error(EINVAL);
  if (static_cast<std::uint64_t>(st.st_size) > limite)
    return error(EFBIG);
  std::string bytes;
  char bloque[65536];
  for (;;) {
    const auto n = ::read(fd.fd(), bloque, sizeof bloque);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return error(errno);
    if (n == 0)
      break;
    bytes.append(bloque, static_cast<std::size_t>(n));
    // The size from fstat is only a snapshot: a file that grows while it is read is stopped here,
    // at most one block past the limit.
    if (bytes.size() > limite)
      return error(EFBIG);
  }
  return bytes;
}

Resultado<TextoAjustes> leer_archivo_editor(const std::filesystem::path& ruta) {
  auto bytes = leer_bytes_editor(ruta, limite_archivo_editor);
  if (!bytes)
    return std::unexpected(std::move(bytes.error()));
  return decodificar_editor(*bytes);
}

std::vector<EntradaIni> entradas_ini_editor(std::string_view texto) {
  std::vector<EntradaIni> r;
  std::string seccion;
  cada_linea_recortada(texto, [&](std::string_view l) {
    // Tested before the "=" search, so "[a=b]" is a section and not an entry. Entries ahead of the
    // first section carry an empty section name.
    if (l.size() >= 2 && l.front() == '[' && l.back() == ']') {
      seccion.assign(l.substr(1, l.size() - 2));
      return;
    }
    const auto igual = l.find('=');
    if (igual == std::string_view::npos || l.starts_with(';'))
      return;
    // The cut is at the first "=": "a = b=c" gives key "a" and value "b=c". Empty keys and values
    // are kept.
    r.push_back({seccion, std::string(recortar_ascii(l.substr(0, igual))),
                 std::string(recortar_ascii(l.substr(igual + 1)))});
  });
  return r;
}

std::vector<ElementoRage> elementos_xml_rage(std::string_view texto) {
  static constexpr std::string_view marca = "value=\"";
  std::vector<ElementoRage> r;
  std::string padre;
  cada_linea_recortada(texto, [&](std::string_view l) {
    if (!l.starts_with('<'))
      return;
    auto resto = l.substr(1);
    if (resto.find(marca) != std::string_view::npos) {
      // The leading space makes `value` a whole attribute name: a line with only `maxvalue="3"` is
      // skipped, and does not become the parent either.
      const auto espacio = resto.find(" value=\"");
      if (espacio == std::string_view::npos)
        return;
      // For `<Foo value="3" />` the space is at 3, so the value starts at 3 + 1 + 7 = 11 and ends
      // before the next quote. With no closing quote it runs to the end of the line.
      auto valor = resto.substr(espacio + 1 + marca.size());
      valor = valor.substr(0, valor.find('"'));
      r.push_back({padre, std::string(resto.substr(0, espacio)), std::string(valor)});
      return;
    }
    if (!resto.empty() && (resto.front() == '/' || resto.front() == '?'))
      return;
    while (resto.ends_with('>'))
      resto.remove_suffix(1);
    padre.assign(resto);
  });
  return r;
}

}  // namespace zidivur::graficos_editar
