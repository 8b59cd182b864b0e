// How the bench files write their records: every key, in the declared order; a float that is not finite
// written as 0 where its field cannot be null (the readers refuse null there, and one NaN written as null
// would cost the whole history at the next read), as null where the field is optional.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::bench::registro {

// Declared together first: each one calls the others for what it holds.
json::Valor valor(float f);
json::Valor valor(double d);
template <class T>
json::Valor valor(const std::optional<T>& v);
template <class T>
json::Valor valor(const std::vector<T>& lista);
template <class T>
  requires(!std::is_floating_point_v<T>)
json::Valor valor(const T& v);

inline json::Valor valor(float f) {
  return json::Valor(std::isfinite(f) ? f : 0.0F);
}
inline json::Valor valor(double d) {
  return json::Valor(std::isfinite(d) ? d : 0.0);
}
template <class T>
json::Valor valor(const std::optional<T>& v) {
  if constexpr (std::is_floating_point_v<T>) {
    if (v && !std::isfinite(*v))
      return nullptr;
  }
  return v ? valor(*v) : json::Valor(nullptr);
}
template <class T>
json::Valor valor(const std::vector<T>& lista) {
  json::Valor r = json::Valor::array();
  r.get_ref<json::Valor::array_t&>().reserve(lista.size());
  for (const auto& e : lista)
    r.push_back(valor(e));
  return r;
}
template <class T>
  requires(!std::is_floating_point_v<T>)
json::Valor valor(const T& v) {
  return json::Valor(v);
}

}  // namespace zidivur::bench::registro

#define ZIDIVUR_BENCH_CAMPO_A_JSON(campo) j[#campo] = ::zidivur::bench::registro::valor(r.campo);

// As ZIDIVUR_REGISTRO (read: missing keys keep their defaults, unknown keys are skipped, a value of the
// wrong kind refuses the record), written with the rule above.
#define ZIDIVUR_REGISTRO_BENCH(Tipo, ...)                                            \
  [[maybe_unused]] inline void to_json(::zidivur::json::Valor& j, const Tipo& r) {   \
    j = ::zidivur::json::Valor::object();                                            \
    ZIDIVUR_PARA_CADA(ZIDIVUR_BENCH_CAMPO_A_JSON, __VA_ARGS__)                       \
  }                                                                                  \
  [[maybe_unused]] inline void from_json(const ::zidivur::json::Valor& j, Tipo& r) { \
    ::zidivur::json::exigir_objeto(j);                                               \
    ZIDIVUR_PARA_CADA(ZIDIVUR_CAMPO_DE_JSON, __VA_ARGS__)                            \
  }
