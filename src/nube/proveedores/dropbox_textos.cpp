// Dropbox's texts that need no network: the header form of a JSON argument and the readers of its answers.
// Built alone (with nucleo) by the fuzz tree.
#include <cstdint>
#include <cstdio>

#include "nube/proveedores/dropbox.h"

namespace zidivur::nube {
namespace {

// A listing page is {"entries":[{...}]}: three levels; a little room for what the provider may add.
constexpr std::size_t profundidad_maxima = 16;

Resultado<json::Valor> leer(std::string_view cuerpo) {
  if (json::anida_mas_de(cuerpo, profundidad_maxima))
    return fallo("JSON anidado a más de " + std::to_string(profundidad_maxima) + " niveles");
  return json::parsear(cuerpo);
}

constexpr char32_t sustituto = 0xFFFD;

// The character starting at `i` and its length in bytes; a byte that starts no valid character (a stray
// continuation, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF) is U+FFFD of length 1.
std::pair<char32_t, std::size_t> decodificar(std::string_view t, std::size_t i) {
  const auto b = static_cast<unsigned char>(t[i]);
  if (b < 0x80)
    return {b, 1};
  std::size_t n;
  char32_t c;
  char32_t minimo;
  if ((b & 0xE0) == 0xC0) {
    n = 2, c = b & 0x1F, minimo = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, c = b & 0x0F, minimo = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, c = b & 0x07, minimo = 0x10000;
  } else {
    return {sustituto, 1};
  }
  if (i + n > t.size())
    return {sustituto, 1};
  for (std::size_t k = 1; k < n; ++k) {
    const auto s = static_cast<unsigned char>(t[i + k]);
    if ((s & 0xC0) != 0x80)
      return {sustituto, 1};
    c = (c << 6) | (s & 0x3F);
  }
  if (c < minimo || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return {sustituto, 1};
  return {c, n};
}

void escapar(std::string& r, char32_t unidad) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(unidad));
  r += hex;
}

std::string texto_de(const json::Valor& objeto, const char* clave) {
  const auto it = objeto.find(clave);
  return it != objeto.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string texto_para_cabecera(std::string_view json) {
  std::string r;
  r.reserve(json.size());
  for (std::size_t i = 0; i < json.size();) {
    const auto [c, largo] = decodificar(json, i);
    i += largo;
    // DEL and the control characters are ASCII yet not allowed in a header value either. The JSON writer
    // escapes the controls itself; only DEL and text that was not compact JSON reach here with them.
    if (c >= 0x20 && c < 0x7F) {
      r += static_cast<char>(c);
    } else if (c <= 0xFFFF) {
      escapar(r, c);
    } else {
      const auto v = c - 0x10000;
      escapar(r, 0xD800 + (v >> 10));
      escapar(r, 0xDC00 + (v & 0x3FF));
    }
  }
  return r;
}

std::string json_para_cabecera(const json::Valor& valor) {
  return texto_para_cabecera(json::compacto(valor));
}

std::string rev_de_resultado(std::optional<std::string_view> cabecera) {
  if (!cabecera)
    return {};
  const auto j = leer(*cabecera);
  if (!j || !j->is_object())
    return {};
  return texto_de(*j, "rev");
}

Resultado<std::optional<std::string>> leer_sesion_dropbox(std::string_view cuerpo) {
  auto j = leer(cuerpo);
  if (!j)
    return std::unexpected(std::move(j.error()));
  const auto it = j->is_object() ? j->find("session_id") : j->end();
  if (it == j->end() || !it->is_string())
    return std::optional<std::string>();
  return it->get<std::string>();
}

Resultado<PaginaDropbox> leer_pagina_dropbox(std::string_view cuerpo) {
  auto j = leer(cuerpo);
  if (!j)
    return std::unexpected(std::move(j.error()));
  PaginaDropbox p;
  if (!j->is_object())
    return p;
  if (const auto entradas = j->find("entries"); entradas != j->end() && entradas->is_array()) {
    for (const auto& e : *entradas) {
      if (!e.is_object() || texto_de(e, ".tag") != "file")
        continue;
      ArchivoRemoto a{texto_de(e, "name"), 0};
      if (const auto t = e.find("size"); t != e.end()) {
        if (t->is_number_unsigned())
          a.tamano = t->get<std::uint64_t>();
        else if (t->is_number_integer() && t->get<std::int64_t>() >= 0)
          a.tamano = static_cast<std::uint64_t>(t->get<std::int64_t>());
      }
      p.archivos.push_back(std::move(a));
    }
  }
  const auto mas = j->find("has_more");
  p.mas = mas != j->end() && mas->is_boolean() && mas->get<bool>();
  p.cursor = texto_de(*j, "cursor");
  return p;
}

}  // namespace zidivur::nube
