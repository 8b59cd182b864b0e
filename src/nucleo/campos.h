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

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>

#include "nucleo/archivos.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"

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

// Pure. A settings file's text as its record: at most `limite` bytes and `profundidad` levels, a repeated key
// anywhere refused, then the record's own reader (from_json).
template <class T>
Resultado<T> leer_documento(std::string_view texto, std::size_t limite, std::size_t profundidad) {
  if (texto.size() > limite)
    return fallo("más de " + std::to_string(limite / (1024 * 1024)) + " MiB");
  if (json::anida_mas_de(texto, profundidad))
    return fallo("anidado demasiado hondo");
  auto valor = json::parsear_estricto(texto);
  if (!valor)
    return std::unexpected(valor.error());
  try {
    T r{};
    from_json(*valor, r);
    return r;
  } catch (const std::exception& e) {
    return fallo(e.what());
  }
}

// The member "juegos" of a settings object, as every overlay and recorder settings file writes it: null
// for every game, else the list of game ids in their order ([] when empty).
inline void escribir_campo_juegos(json::Valor& objeto, const std::optional<std::vector<std::string>>& juegos) {
  if (juegos)
    objeto["juegos"] = *juegos;
  else
    objeto["juegos"] = nullptr;
}

// Any thread; blocks. A settings file written whole: its folder made first. Fails with "sin carpeta de
// datos", the system's text for a folder that cannot be made, or "no se pudo guardar"; these messages are
// not translated.
inline Resultado<void> escribir_documento(const std::optional<std::filesystem::path>& ruta, std::string_view texto) {
  if (!ruta)
    return fallo("sin carpeta de datos");
  std::error_code ec;
  std::filesystem::create_directories(ruta->parent_path(), ec);
  if (ec)
    return fallo(ec.message());
  if (!archivos::escribir_atomico(*ruta, texto))
    return fallo("no se pudo guardar");
  return {};
}

// Any thread; blocks. Read, change and write under the file's one lock. The change may leave by an
// exception: nothing is written and the exception goes on.
template <class T, class Leer, class Escribir>
Resultado<T> modificar_documento(std::mutex& cerrojo, Leer&& leer, const std::function<void(T&)>& cambio,
                                 Escribir&& escribir) {
  std::lock_guard l(cerrojo);
  T r = leer();
  cambio(r);
  if (auto e = escribir(r); !e)
    return std::unexpected(e.error());
  return r;
}

}  // namespace zidivur::campos
