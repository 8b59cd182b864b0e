// Records that may be written two ways: an object of named members, or an array of their values in field
// order. Reading is strict: numbers must fit their field, values must have their field's type, an array
// longer than the record is refused. What is not given keeps the field's default.
#pragma once

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::campos {

class Campos {
 public:
  // Throws json::ErrorRegistro when `j` is neither an object nor an array, or is an array with more
  // values than `claves`.
  Campos(const json::Valor& j, std::initializer_list<std::string_view> claves) : j_(j), claves_(claves) {
    if (j.is_array()) {
      if (j.size() > claves_.size())
        throw json::ErrorRegistro("más valores que campos");
    } else if (!j.is_object()) {
      throw json::ErrorRegistro("se esperaba un objeto o una lista");
    }
  }

  // The value given for field i, or nullptr.
  const json::Valor* valor(std::size_t i) const {
    if (j_.is_array())
      return i < j_.size() ? &j_[i] : nullptr;
    const auto it = j_.find(std::string(claves_[i]));
    return it == j_.end() ? nullptr : &*it;
  }

  // Field i into `destino` when given; a value of the wrong type or out of range throws, naming the field.
  template <class T>
  void leer(std::size_t i, T& destino) const {
    if (const auto* v = valor(i))
      convertir_nombrado(i, *v, destino);
  }

  // As leer, but a missing field throws.
  template <class T>
  void exigir(std::size_t i, T& destino) const {
    const auto* v = valor(i);
    if (!v)
      throw json::ErrorRegistro(std::string(claves_[i]) + ": falta");
    convertir_nombrado(i, *v, destino);
  }

  // A 32-bit float from any JSON number. Numbers beyond the float's range become its largest finite value
  // (a conversion C++ leaves undefined otherwise), so what is read writes back as a number: an infinity
  // would be written as null and refused at the next read.
  void leer_flotante(std::size_t i, float& destino) const {
    const auto* v = valor(i);
    if (!v)
      return;
    if (!v->is_number())
      throw json::ErrorRegistro(std::string(claves_[i]) + ": se esperaba un número");
    const double d = v->get<double>();
    constexpr double maximo = std::numeric_limits<float>::max();
    destino = d > maximo ? std::numeric_limits<float>::max()
              : d < -maximo ? -std::numeric_limits<float>::max()
                            : static_cast<float>(d);
  }

 private:
  template <class T>
  void convertir_nombrado(std::size_t i, const json::Valor& v, T& destino) const {
    try {
      json::convertir(v, destino);
    } catch (const std::exception& e) {
      throw json::ErrorRegistro(std::string(claves_[i]) + ": " + e.what());
    }
  }

  const json::Valor& j_;
  std::vector<std::string_view> claves_;
};

}  // namespace zidivur::campos
