/*
 * Turns a JSON value into the options of a run, from either an object or a positional array. Both
 * forms pass each value to one field reader together with its position in a shared name table, so
 * the table, the array order and the reader's switch must agree. The first problem ends the
 * reading with its message, and a half-filled record is not returned.
 */
#include "bench/lab/opciones.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zidivur::bench {
namespace {

// Positions double as the case numbers in `leer_campo`; moving a name means moving its case too.
constexpr std::array<std::string_view, 5> campos = {"cpu", "ram", "gpu", "repeticiones", "etiqueta"};

// The kind and, for scalars, the value as the refusal quotes it: true gives "boolean `true`".
std::string tipo_de(const json::Valor& v) {
  switch (v.type()) {
    case json::Valor::value_t::null: return "null";
    case json::Valor::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::Valor::value_t::number_integer:
    case json::Valor::value_t::number_unsigned: return "integer `" + json::compacto(v) + "`";
    case json::Valor::value_t::number_float: return "floating point `" + json::compacto(v) + "`";
    case json::Valor::value_t::string: return "string " + json::compacto(v);
    case json::Valor::value_t::array: return "sequence";
    default: return "map";
  }
}

// `i` must be a position in `campos`; whatever is above 3 is read as the label. `o` is written
// only after the value passes its checks.
Resultado<void> leer_campo(std::size_t i, const json::Valor& v, Opciones& o) {
  const std::string campo(campos[i]);
  auto mal = [&](std::string_view esperado) {
    return fallo("invalid type: " + tipo_de(v) + ", expected " + std::string(esperado) + " for field `" + campo + "`");
  };
  switch (i) {
    case 0:
    case 1:
    case 2: {
      if (!v.is_boolean())
        return mal("a boolean");
      (i == 0 ? o.cpu : i == 1 ? o.ram : o.gpu) = v.get<bool>();
      return {};
    }
    case 3: {
      // A non-negative number may be held as signed, so both kinds pass. The sign is tested before
      // the unsigned read, which would turn -1 into a huge number.
      if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
        const auto n = v.get<std::uint64_t>();
        // 4,294,967,296 is refused here; the cast below would make it 0.
        if (n > 0xFFFF'FFFFu)
          return fallo("invalid value: integer `" + json::compacto(v) + "`, expected u32 for field `" + campo + "`");
        o.repeticiones = static_cast<std::uint32_t>(n);
        return {};
      }
      // Only negative integers get this far: right kind, wrong value.
      if (v.is_number_integer())
        return fallo("invalid value: integer `" + json::compacto(v) + "`, expected u32 for field `" + campo + "`");
      return mal("u32");
    }
    default: {
      if (!v.is_string())
        return mal("a string");
      o.etiqueta = v.get<std::string>();
      return {};
    }
  }
}

}  // namespace

Resultado<Opciones> opciones_de_json(const json::Valor& v) {
  Opciones o;
  if (v.is_array()) {
    if (v.size() != campos.size())
      return fallo("invalid length " + std::to_string(v.size()) + ", expected struct Opciones with 5 elements");
    for (std::size_t i = 0; i < campos.size(); ++i)
      if (auto r = leer_campo(i, v[i], o); !r)
        return std::unexpected(r.error());
    return o;
  }
  if (!v.is_object())
    return fallo("invalid type: " + tipo_de(v) + ", expected struct Opciones");
  std::array<bool, campos.size()> vistos{};
  // A key given twice is refused even when the document reached us with both (our JSON keeps every member).
  for (const auto& [clave, valor] : v.items()) {
    const auto it = std::find(campos.begin(), campos.end(), clave);
    if (it == campos.end())
      continue;
    const auto i = static_cast<std::size_t>(it - campos.begin());
    if (vistos[i])
      return fallo("duplicate field `" + clave + "`");
    // Marked before the value is read, so a repeat is refused whatever value it carries.
    vistos[i] = true;
    if (auto r = leer_campo(i, valor, o); !r)
      return std::unexpected(r.error());
  }
  // Checked last, so a bad or repeated field is reported ahead of a missing one.
  for (std::size_t i = 0; i < campos.size(); ++i)
    if (!vistos[i])
      return fallo("missing field `" + std::string(campos[i]) + "`");
  return o;
}

std::uint32_t repeticiones_de(const Opciones& o) {
  // 0 becomes 1 and 7 becomes 3; the options keep the number as given.
  return std::clamp<std::uint32_t>(o.repeticiones, 1, 3);
}

}  // namespace zidivur::bench
