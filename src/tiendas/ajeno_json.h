// Reading JSON that other programs wrote: lookups that never throw, where a missing key, a value of
// another type or a non-object all count as absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nucleo/json.h"

namespace zidivur::tiendas::ajeno {

// The member's value; nullptr when v is not an object or has no such member.
inline const json::Valor* miembro(const json::Valor* v, std::string_view clave) {
  if (!v || !v->is_object())
    return nullptr;
  const auto it = v->find(clave);
  return it == v->end() ? nullptr : &*it;
}
inline const json::Valor* miembro(const json::Valor& v, std::string_view clave) { return miembro(&v, clave); }

inline const std::string* texto(const json::Valor* v) {
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}
inline const std::string* texto(const json::Valor& v, std::string_view clave) { return texto(miembro(v, clave)); }
// The text, or "" when missing or not a text.
inline std::string texto_o_vacio(const json::Valor* v) {
  const auto* t = texto(v);
  return t ? *t : std::string();
}

// Only the boolean true (a text "true" is not).
inline bool verdadero(const json::Valor* v) { return v && v->is_boolean() && v->get<bool>(); }
inline bool falso(const json::Valor* v) { return v && v->is_boolean() && !v->get<bool>(); }

// A non-negative integer.
inline std::optional<std::uint64_t> natural(const json::Valor* v) {
  if (!v || !v->is_number_integer())
    return std::nullopt;
  if (v->is_number_unsigned())
    return v->get<std::uint64_t>();
  const auto n = v->get<std::int64_t>();
  if (n < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(n);
}

}  // namespace zidivur::tiendas::ajeno
