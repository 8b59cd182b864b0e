/*
 * Reads the community hardware statistics out of the public database and shapes them into one JSON
 * answer, either "ok" with its data or "sin_datos". The category table decides which: if it cannot
 * be read to its end or gives no usable row, there is no answer to show. Column names, sample rows
 * and the meta values are extras that fall back to empty or default values. Stored JSON passes
 * through json_acotado before it is used, and numbers kept as text through entero_estricto.
 */
#include "comunidad/estadisticas/estadisticas.h"

#include <charconv>
#include <cmath>
#include <string>

#include "bd_publica/sqlite.h"
#include "nucleo/archivos.h"

namespace zidivur::comunidad {
namespace {

using bd_publica::Paso;

json::Valor sin_datos() {
  return json::Valor{{"estado", "sin_datos"}};
}

// A failed query, an absent key and a NULL value all come back as nullopt, so callers need a
// single fallback.
std::optional<std::string> meta(const bd_publica::ConexionBd& bd, std::string_view clave) {
  auto q = bd.preparar("SELECT value FROM meta WHERE key = ?1");
  if (!q || !q->ligar(1, clave) || q->paso() != Paso::fila)
    return std::nullopt;
  const auto v = q->texto(0);
  return v ? std::optional<std::string>(*v) : std::nullopt;
}

// One JSON value from the database, within the size and nesting bounds.
std::optional<json::Valor> json_acotado(std::string_view texto) {
  // Both limits are checked on the raw text, before the parser spends memory or recursion on it.
  if (texto.size() > max_bytes_fila_estadisticas || json::anida_mas_de(texto, max_anidamiento_estadisticas))
    return std::nullopt;
  auto v = json::parsear(texto);
  if (!v)
    return std::nullopt;
  return std::move(*v);
}

// The first ten characters (not bytes) of a stamp; empty when it has fewer.
std::string fecha_de(const std::optional<std::string>& sello) {
  if (!sello)
    return {};
  std::size_t caracteres = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The eleventh
  // character's first byte marks the cut: with ten ASCII characters and then "T", that is i = 10
  // and bytes 0 to 9 are returned.
  for (std::size_t i = 0; i < sello->size(); ++i)
    if ((static_cast<unsigned char>((*sello)[i]) & 0xC0) != 0x80 && ++caracteres == 11)
      return sello->substr(0, i);
  return caracteres == 10 ? *sello : std::string();
}

json::Valor columnas(const bd_publica::ConexionBd& bd) {
  const auto texto = meta(bd, "hw_columns");
  const auto v = texto ? json_acotado(*texto) : std::nullopt;
  if (!v || !v->is_array())
    return json::Valor::array();
  // One entry that is not text discards the whole list, since dropping just that one would shift
  // the names after it.
  for (const auto& c : *v)
    if (!c.is_string())
      return json::Valor::array();
  return *v;
}

}  // namespace

std::optional<std::int64_t> entero_estricto(std::string_view texto) {
  const bool mas = !texto.empty() && texto.front() == '+';
  if (mas)
    texto.remove_prefix(1);
  // from_chars takes a '-' itself; a second sign, a blank or an empty text is refused.
  if (texto.empty() || texto.front() == '+' || (texto.front() == '-' && (mas || texto.size() == 1)))
    return std::nullopt;
  std::int64_t v = 0;
  const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
  // The whole text must be consumed and fit in 64 bits: "+5" gives 5, while "5x" stops early and
  // is refused, as is an overflow.
  if (ec != std::errc() || fin != texto.data() + texto.size())
    return std::nullopt;
  return v;
}

json::Valor leer_estadisticas_comunidad(const std::filesystem::path& datos) {
  const auto bd = bd_publica::abrir_bd_publica(datos);
  if (!bd)
    return sin_datos();
  auto categorias = json::Valor::object();
  {
    auto q = bd->preparar("SELECT category, value, installations, percent FROM hardware_stats ORDER BY category, position");
    if (!q)
      return sin_datos();
    Paso p;
    while ((p = q->paso()) == Paso::fila) {
      const auto cat = q->texto(0), valor = q->texto(1);
      const auto equipos = q->entero(2);
      const auto pct = q->numero(3);
      if (!cat || !valor || !equipos || !pct)
        continue;
      auto& lista = categorias[std::string(*cat)];
      // Indexing a category for the first time creates a null, which becomes the array that its
      // later rows join in position order.
      if (lista.is_null())
        lista = json::Valor::array();
      // JSON has no NaN or infinity, so such a percentage travels as null and the row keeps its
      // place.
      lista.push_back(json::Valor{{"valor", std::string(*valor)},
                                  {"equipos", *equipos},
                                  {"porcentaje", std::isfinite(*pct) ? json::Valor(*pct) : json::Valor(nullptr)}});
    }
    // `p` outlives the loop to tell the end of the rows from an error; after an error the rows
    // already gathered are dropped too.
    if (p == Paso::error || categorias.empty())
      return sin_datos();
  }
  auto cols = columnas(*bd);
  auto filas = json::Valor::array();
  // These rows are optional: a failed query leaves the list empty, and a row that is NULL, too
  // large or malformed is skipped.
  if (auto q = bd->preparar("SELECT data FROM hardware_rows ORDER BY position")) {
    while (q->paso() == Paso::fila)
      if (const auto t = q->texto(0))
        if (auto v = json_acotado(*t))
          filas.push_back(std::move(*v));
  }
  const auto numero_meta = [&](std::string_view clave, std::int64_t defecto) {
    const auto t = meta(*bd, clave);
    const auto v = t ? entero_estricto(*t) : std::nullopt;
    return v ? *v : defecto;
  };
  json::Valor d = json::Valor::object();
  d["equipos"] = numero_meta("hw_installations", 0);
  d["dias"] = numero_meta("hw_days", 180);
  d["actualizado"] = fecha_de(meta(*bd, "generated_at"));
  d["categorias"] = std::move(categorias);
  d["columnas"] = std::move(cols);
  d["filas"] = std::move(filas);
  return json::Valor{{"estado", "ok"}, {"datos", std::move(d)}};
}

json::Valor leer_estadisticas_comunidad() {
  const auto datos = archivos::carpeta_datos();
  return datos ? leer_estadisticas_comunidad(*datos) : sin_datos();
}

}  // namespace zidivur::comunidad
