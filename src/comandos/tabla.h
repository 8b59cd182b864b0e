// The declared commands: every name the page may call, its mode and its typed page keys, generated
// from comandos.tabla. The bodies live with their modules; this is only what they must match.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace zidivur::comandos {

enum class Modo { sincrono, asincrono };

// The kinds of page keys; a body's parameter must be of the matching C++ kind.
enum class Tipo {
  texto,         // std::string
  booleano,      // bool
  entero,        // any integer type but bool
  real,          // float or double
  json,          // json::Valor, any value
  objeto,        // json::Valor, checked to be an object
  lista,         // std::vector of anything, or json::Valor checked to be an array
  lista_texto,   // std::vector<std::string>
  lista_entero,  // std::vector of an integer type
  lista_real,    // std::vector of float or double
  registro,      // a record of the owning module (a class with from_json)
};

struct Parametro {
  std::string_view clave;  // the camelCase key the page sends
  Tipo tipo;
  bool opcional;  // a missing key or null is absent
};

struct Declaracion {
  std::string_view nombre;
  Modo modo;
  std::string_view dueno;  // the module whose src/<module>/comandos.cpp registers the body
  std::span<const Parametro> parametros;
  bool abiertas;  // the page may send further keys, which the body reads from a free value
};

namespace generado {
#include "comandos/tabla_generada.inc"
}  // namespace generado

inline constexpr std::span<const Declaracion> declaradas{generado::comandos_declarados};

inline constexpr std::size_t largo_minimo = 8;
inline constexpr std::size_t largo_maximo = 30;
inline constexpr std::size_t ninguno = static_cast<std::size_t>(-1);

// The index of the declared command of that exact name, or `ninguno`. Usable at compile time.
constexpr std::size_t indice_declarado(std::string_view nombre) {
  for (std::size_t i = 0; i < declaradas.size(); ++i)
    if (declaradas[i].nombre == nombre)
      return i;
  return ninguno;
}

}  // namespace zidivur::comandos
