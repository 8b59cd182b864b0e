// The only JSON entry of the program: ordered values, strict reads, the written forms and the record pattern.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/mapa_ordenado.h"
#include "nucleo/resultado.h"

// A float goes through its shortest decimal form, so 15.6f is stored and written as 15.6 and not as the
// double nearest to the float (15.600000381469727).
template <>
struct nlohmann::adl_serializer<float> {
  static void to_json(nlohmann::basic_json<zidivur::json::MapaOrdenado>& j, float f);
  static void to_json(nlohmann::json& j, float f);
  template <class J>
  static void from_json(const J& j, float& f) {
    if (!j.is_number())
      throw std::invalid_argument("se esperaba un número");
    f = static_cast<float>(j.template get<double>());
  }
};

// An absent optional is written as null and null reads back as absent.
template <class T>
struct nlohmann::adl_serializer<std::optional<T>> {
  template <class J>
  static void to_json(J& j, const std::optional<T>& v) {
    if (v)
      j = *v;
    else
      j = nullptr;
  }
  template <class J>
  static void from_json(const J& j, std::optional<T>& v) {
    if (j.is_null())
      v.reset();
    else
      v = j.template get<T>();
  }
};

namespace zidivur::json {

using Valor = nlohmann::basic_json<MapaOrdenado>;

// Any text that is one JSON value; a repeated member keeps its first place and its last value.
// True when the brackets outside strings nest deeper than `maximo`: a scan of the text before any parser builds
// anything. Text that is not JSON is left to the parser.
bool anida_mas_de(std::string_view texto, std::size_t maximo);

Resultado<Valor> parsear(std::string_view texto);
// As parsear, but a repeated member in any object is an error.
Resultado<Valor> parsear_estricto(std::string_view texto);

// Equality that ignores the order of object members but tells an integer from a float (1 != 1.0).
bool iguales(const Valor& a, const Valor& b);

// "key": value with two-space indent, as the data files are written.
std::string bonito(const Valor& v);
// No white space at all.
std::string compacto(const Valor& v);

// The double that prints as the float's shortest decimal form.
double flotante(float f);

// Removes a member by moving the last member into its place (stored orders depend on this).
// Returns false when the value is not an object or has no such member.
bool quitar_miembro(Valor& objeto, std::string_view clave);

// --- Records -----------------------------------------------------------------------------------------
// Plain structs declared with ZIDIVUR_REGISTRO(Tipo, campo...) write their fields in that order; reading
// keeps the default of a missing key, ignores unknown keys and fails on a value of the wrong type.

struct ErrorRegistro : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void exigir_objeto(const Valor& j);

template <class T>
void convertir(const Valor& j, T& destino);

template <class T>
struct EsOpcional : std::false_type {};
template <class T>
struct EsOpcional<std::optional<T>> : std::true_type {};
template <class T>
struct EsVector : std::false_type {};
template <class T>
struct EsVector<std::vector<T>> : std::true_type {};
template <class T>
struct EsMapa : std::false_type {};
template <class T>
struct EsMapa<std::map<std::string, T>> : std::true_type {};

template <class T>
void convertir(const Valor& j, T& destino) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean())
      throw ErrorRegistro("se esperaba true o false");
    destino = j.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!j.is_number_integer())
      throw ErrorRegistro("se esperaba un número entero");
    if (j.is_number_unsigned()) {
      const auto v = j.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        throw ErrorRegistro("número fuera de rango");
      destino = static_cast<T>(v);
    } else {
      const auto v = j.get<std::int64_t>();
      if (!std::in_range<T>(v))
        throw ErrorRegistro("número fuera de rango");
      destino = static_cast<T>(v);
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!j.is_number())
      throw ErrorRegistro("se esperaba un número");
    destino = static_cast<T>(j.get<double>());
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string())
      throw ErrorRegistro("se esperaba un texto");
    destino = j.get_ref<const std::string&>();
  } else if constexpr (EsOpcional<T>::value) {
    if (j.is_null()) {
      destino.reset();
    } else {
      typename T::value_type v{};
      convertir(j, v);
      destino = std::move(v);
    }
  } else if constexpr (EsVector<T>::value) {
    if (!j.is_array())
      throw ErrorRegistro("se esperaba una lista");
    T lista;
    lista.reserve(j.size());
    for (const auto& e : j) {
      typename T::value_type v{};
      convertir(e, v);
      lista.push_back(std::move(v));
    }
    destino = std::move(lista);
  } else if constexpr (EsMapa<T>::value) {
    exigir_objeto(j);
    T mapa;
    for (const auto& [k, e] : j.items()) {
      typename T::mapped_type v{};
      convertir(e, v);
      mapa.insert_or_assign(k, std::move(v));
    }
    destino = std::move(mapa);
  } else {
    j.get_to(destino);
  }
}

template <class T>
void leer_campo(const Valor& j, const char* clave, T& destino) {
  const auto it = j.find(clave);
  if (it == j.end())
    return;
  try {
    convertir(*it, destino);
  } catch (const std::exception& e) {
    throw ErrorRegistro(std::string(clave) + ": " + e.what());
  }
}

// A value already parsed to a record by the same rules; a wrong type gives the record's message.
template <class T>
Resultado<T> registro_de_valor(const Valor& valor) {
  try {
    T registro{};
    convertir(valor, registro);
    return registro;
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// Strict text to record: repeated members, a non-object or a wrong type give the parser's message.
template <class T>
Resultado<T> leer_registro(std::string_view texto) {
  auto valor = parsear_estricto(texto);
  if (!valor)
    return std::unexpected(valor.error());
  return registro_de_valor<T>(*valor);
}

}  // namespace zidivur::json

#define ZIDIVUR_PARENTESIS ()
#define ZIDIVUR_EXPANDIR(...) ZIDIVUR_EXPANDIR4(ZIDIVUR_EXPANDIR4(ZIDIVUR_EXPANDIR4(ZIDIVUR_EXPANDIR4(__VA_ARGS__))))
#define ZIDIVUR_EXPANDIR4(...) ZIDIVUR_EXPANDIR3(ZIDIVUR_EXPANDIR3(ZIDIVUR_EXPANDIR3(ZIDIVUR_EXPANDIR3(__VA_ARGS__))))
#define ZIDIVUR_EXPANDIR3(...) ZIDIVUR_EXPANDIR2(ZIDIVUR_EXPANDIR2(ZIDIVUR_EXPANDIR2(ZIDIVUR_EXPANDIR2(__VA_ARGS__))))
#define ZIDIVUR_EXPANDIR2(...) ZIDIVUR_EXPANDIR1(ZIDIVUR_EXPANDIR1(ZIDIVUR_EXPANDIR1(ZIDIVUR_EXPANDIR1(__VA_ARGS__))))
#define ZIDIVUR_EXPANDIR1(...) __VA_ARGS__
#define ZIDIVUR_PARA_CADA(macro, ...) __VA_OPT__(ZIDIVUR_EXPANDIR(ZIDIVUR_PARA_CADA_AUX(macro, __VA_ARGS__)))
#define ZIDIVUR_PARA_CADA_AUX(macro, a, ...) macro(a) __VA_OPT__(ZIDIVUR_PARA_CADA_OTRA ZIDIVUR_PARENTESIS(macro, __VA_ARGS__))
#define ZIDIVUR_PARA_CADA_OTRA() ZIDIVUR_PARA_CADA_AUX
#define ZIDIVUR_CAMPO_A_JSON(campo) j[#campo] = r.campo;
#define ZIDIVUR_CAMPO_DE_JSON(campo) ::zidivur::json::leer_campo(j, #campo, r.campo);

// Declares to_json/from_json for a plain struct, its fields in the order given (the order written to disk).
#define ZIDIVUR_REGISTRO(Tipo, ...)                                                  \
  [[maybe_unused]] inline void to_json(::zidivur::json::Valor& j, const Tipo& r) {   \
    j = ::zidivur::json::Valor::object();                                            \
    ZIDIVUR_PARA_CADA(ZIDIVUR_CAMPO_A_JSON, __VA_ARGS__)                             \
  }                                                                                  \
  [[maybe_unused]] inline void from_json(const ::zidivur::json::Valor& j, Tipo& r) { \
    ::zidivur::json::exigir_objeto(j);                                               \
    ZIDIVUR_PARA_CADA(ZIDIVUR_CAMPO_DE_JSON, __VA_ARGS__)                            \
  }
