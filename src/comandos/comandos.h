// The command table: the page's single entry to the native side. Finds a command by its exact name,
// decodes the page's keys into the body's parameters, runs synchronous bodies in call order on one serial
// worker (never on the GUI thread) and asynchronous ones as tasks, and answers exactly once.
//
// A module registers its bodies from src/<module>/comandos.cpp:
//   comandos::registrar<"general_cambiar">(general_cambiar);
// The body's page parameters must match the command's line in comandos.tabla (count, order, kinds and
// optionality): a mismatch does not compile. Parameters that are declared shared states (`T&`, see
// comandos/estados.h) or `const Llamante&` are handed over by type and are not page keys.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "comandos/estados.h"
#include "comandos/tabla.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "nucleo/tareas.h"

namespace zidivur::comandos {

// Who called: handed to bodies that take it.
struct Llamante {
  std::string ventana;  // the calling window's label
};

using Responder = std::function<void(Resultado<json::Valor>)>;

// The declared command of that exact name (the table's or an extra one), or nullptr. The table's names are
// looked up by length first, then by their bytes; nothing is allocated.
const Declaracion* buscar(std::string_view nombre);

// Any thread (the bridge calls it on the GUI thread). Starts the command and returns true; false when the
// name has no registered body (the shell then answers "Command <name> not found"). `responder` is called
// exactly once, from some other thread, except by a command that restarts the process. Synchronous
// commands answer in the order they were called.
bool atender_invocacion(std::string_view nombre, json::Valor args, Llamante llamante, Responder responder);

// Removes every body (tests).
void olvidar_comandos();

// The declared commands that have no registered body in this build, in table order: the page shows what
// calls them as not available yet instead of offering a button that can only fail.
std::vector<std::string> sin_cuerpo();

// Blocks until every synchronous command called so far has answered (tests and orderly exits).
void esperar_sincronos();

// A command declared at run time, outside comandos.tabla: test commands, in unit tests and in the program
// started for end-to-end tests. Its name must not be a declared one.
struct ClaveExtra {
  std::string clave;
  Tipo tipo;
  bool opcional = false;
};
void declarar_extra(std::string nombre, Modo modo, std::vector<ClaveExtra> claves);

// --- Registration -------------------------------------------------------------------------------------

template <std::size_t L>
struct Nombre {
  char letras[L]{};
  consteval Nombre(const char (&s)[L]) { std::copy_n(s, L, letras); }
  constexpr std::string_view vista() const { return {letras, L - 1}; }
};

namespace detalle {

template <class T>
struct EsTarea : std::false_type {};
template <class T>
struct EsTarea<tareas::Tarea<T>> : std::true_type {};

template <class P>
constexpr bool es_llamante = std::is_same_v<std::remove_cvref_t<P>, Llamante>;
template <class P>
constexpr bool es_estado =
    std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> && EstadoDeclarado<P>;
template <class P>
constexpr bool es_de_pagina = !es_llamante<P> && !es_estado<P>;
// A page parameter is taken by value or by const reference; any other reference is a state the body's
// module forgot to declare.
template <class P>
constexpr bool parametro_valido =
    es_llamante<P> || es_estado<P> ||
    (!std::is_pointer_v<std::remove_cvref_t<P>> &&
     (!std::is_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>));

// The kind of a body's page parameter, as the table names kinds.
struct Forma {
  Tipo tipo = Tipo::json;
  bool opcional = false;
};

template <class T>
constexpr Forma forma_de() {
  if constexpr (json::EsOpcional<T>::value) {
    return {forma_de<typename T::value_type>().tipo, true};
  } else if constexpr (std::is_same_v<T, std::string>) {
    return {Tipo::texto};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {Tipo::booleano};
  } else if constexpr (std::is_integral_v<T>) {
    return {Tipo::entero};
  } else if constexpr (std::is_floating_point_v<T>) {
    return {Tipo::real};
  } else if constexpr (std::is_same_v<T, json::Valor>) {
    return {Tipo::json};
  } else if constexpr (json::EsVector<T>::value) {
    using E = typename T::value_type;
    if constexpr (std::is_same_v<E, std::string>) return {Tipo::lista_texto};
    else if constexpr (std::is_integral_v<E> && !std::is_same_v<E, bool>) return {Tipo::lista_entero};
    else if constexpr (std::is_floating_point_v<E>) return {Tipo::lista_real};
    else return {Tipo::lista};
  } else {
    return {Tipo::registro};
  }
}

// Whether a body's parameter of kind `cpp` can take a key declared as `declarado`.
constexpr bool acepta(Tipo declarado, Tipo cpp) {
  if (declarado == cpp)
    return true;
  switch (declarado) {
    case Tipo::objeto: return cpp == Tipo::json;
    case Tipo::lista:
      return cpp == Tipo::json || cpp == Tipo::lista_texto || cpp == Tipo::lista_entero || cpp == Tipo::lista_real;
    default: return false;
  }
}

template <std::size_t N>
constexpr bool coincide(std::span<const Parametro> declarados, const std::array<Forma, N>& cuerpo) {
  if (declarados.size() != N)
    return false;
  for (std::size_t i = 0; i < N; ++i)
    if (declarados[i].opcional != cuerpo[i].opcional || !acepta(declarados[i].tipo, cuerpo[i].tipo))
      return false;
  return true;
}

template <class... P>
constexpr auto formas_de_pagina() {
  constexpr std::size_t n = (std::size_t{0} + ... + (es_de_pagina<P> ? 1 : 0));
  std::array<Forma, n> r{};
  std::size_t i = 0;
  ((es_de_pagina<P> ? (void)(r[i++] = forma_de<std::remove_cvref_t<P>>()) : (void)0), ...);
  return r;
}

template <class P>
using Almacen = std::conditional_t<es_estado<P> || es_llamante<P>, std::reference_wrapper<std::remove_reference_t<P>>,
                                   std::remove_cvref_t<P>>;

std::string describir_valor(const json::Valor& j);
std::string prefijo_args(std::string_view clave, std::string_view comando);
std::string falta_clave(std::string_view clave, std::string_view comando);
std::string estado_no_registrado(std::string_view campo, std::string_view comando);
std::string forma_equivocada(std::string_view clave, std::string_view comando, const json::Valor& v,
                             std::string_view esperado);

template <class T>
std::string esperado() {
  if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else if constexpr (std::is_same_v<T, std::string>) return "a string";
  else if constexpr (std::is_integral_v<T>) return (std::is_signed_v<T> ? "i" : "u") + std::to_string(sizeof(T) * 8);
  else if constexpr (std::is_floating_point_v<T>) return "f" + std::to_string(sizeof(T) * 8);
  else if constexpr (json::EsOpcional<T>::value) return esperado<typename T::value_type>();
  else if constexpr (json::EsVector<T>::value) return "a sequence";
  else if constexpr (std::is_same_v<T, json::Valor>) return "any valid JSON value";
  else return "a map";
}

// One page parameter from its key.
template <class T>
Resultado<T> decodificar_clave(const json::Valor& args, std::string_view comando, const Parametro& p) {
  const auto it = args.find(p.clave);
  if (it == args.end() || (it->is_null() && json::EsOpcional<T>::value)) {
    if constexpr (json::EsOpcional<T>::value)
      return T{};
    else if constexpr (std::is_same_v<T, json::Valor>)
      if (it != args.end())
        return *it;
    return fallo(prefijo_args(p.clave, comando) + falta_clave(p.clave, comando));
  }
  if constexpr (std::is_same_v<T, json::Valor> || std::is_same_v<T, std::optional<json::Valor>>) {
    if (p.tipo == Tipo::objeto && !it->is_object())
      return fallo(forma_equivocada(p.clave, comando, *it, "a map"));
    if (p.tipo == Tipo::lista && !it->is_array())
      return fallo(forma_equivocada(p.clave, comando, *it, "a sequence"));
    return T(*it);
  } else {
    T valor{};
    try {
      json::convertir(*it, valor);
    } catch (const json::ErrorRegistro& e) {
      const std::string_view motivo = e.what();
      const bool rango = motivo.find("rango") != std::string_view::npos;
      return fallo(prefijo_args(p.clave, comando) + (rango ? "invalid value: " : "invalid type: ") +
                   describir_valor(*it) + ", expected " + esperado<T>());
    } catch (const std::exception& e) {
      return fallo(prefijo_args(p.clave, comando) + e.what());
    }
    return valor;
  }
}

template <class... P>
Resultado<std::tuple<Almacen<P>...>> decodificar_todos(const Declaracion& d, const json::Valor& args,
                                                     const Llamante& l) {
  std::tuple<std::optional<Almacen<P>>...> partes;
  std::string error;
  std::size_t pagina = 0;
  auto uno = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
    if (!error.empty())
      return;
    using Pi = std::tuple_element_t<I, std::tuple<P...>>;
    using T = std::remove_cvref_t<Pi>;
    if constexpr (es_llamante<Pi>) {
      std::get<I>(partes).emplace(std::cref(l));
    } else if constexpr (es_estado<Pi>) {
      if (T* e = estado_registrado<T>())
        std::get<I>(partes).emplace(std::ref(*e));
      else
        error = estado_no_registrado(nombre_estado<T>, d.nombre);
    } else {
      auto r = decodificar_clave<T>(args, d.nombre, d.parametros[pagina++]);
      if (!r)
        error = r.error();
      else
        std::get<I>(partes).emplace(std::move(*r));
    }
  };
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (uno(std::integral_constant<std::size_t, I>{}), ...);
  }(std::index_sequence_for<P...>{});
  if (!error.empty())
    return fallo(error);
  return std::apply([](auto&... o) { return std::tuple<Almacen<P>...>(std::move(*o)...); }, partes);
}

template <class R>
Resultado<json::Valor> a_json(R&& r) {
  using T = std::remove_cvref_t<R>;
  if constexpr (requires { typename T::error_type; }) {
    if (!r)
      return fallo(r.error());
    if constexpr (std::is_void_v<typename T::value_type>)
      return json::Valor();
    else
      return json::Valor(std::move(*r));
  } else {
    return json::Valor(std::forward<R>(r));
  }
}

std::string motivo_de(std::exception_ptr e);

// Runs a body inside the call and answers.
template <class R, class... P>
void correr_sincrono(const Declaracion& d, R (*cuerpo)(P...), const json::Valor& args, const Llamante& l,
                     const Responder& responder) {
  try {
    auto params = decodificar_todos<P...>(d, args, l);
    if (!params)
      return responder(fallo(params.error()));
    if constexpr (std::is_void_v<R>) {
      std::apply(cuerpo, std::move(*params));
      responder(json::Valor());
    } else {
      responder(a_json(std::apply(cuerpo, std::move(*params))));
    }
  } catch (...) {
    responder(fallo(motivo_de(std::current_exception())));
  }
}

template <class R, class... P>
tareas::Tarea<void> correr_asincrono(const Declaracion* d, R (*cuerpo)(P...), json::Valor args, Llamante l,
                                     Responder responder) {
  try {
    auto params = decodificar_todos<P...>(*d, args, l);
    if (!params) {
      responder(fallo(params.error()));
      co_return;
    }
    if constexpr (EsTarea<R>::value) {
      using V = decltype(std::declval<R>().await_resume());
      if constexpr (std::is_void_v<V>) {
        co_await std::apply(cuerpo, std::move(*params));
        responder(json::Valor());
      } else {
        responder(a_json(co_await std::apply(cuerpo, std::move(*params))));
      }
    } else if constexpr (std::is_void_v<R>) {
      co_await tareas::en_bloqueante([&] { std::apply(cuerpo, std::move(*params)); });
      responder(json::Valor());
    } else {
      responder(a_json(co_await tareas::en_bloqueante([&] { return std::apply(cuerpo, std::move(*params)); })));
    }
  } catch (...) {
    responder(fallo(motivo_de(std::current_exception())));
  }
}

// What the dispatcher calls: a synchronous wrapper runs the body (the dispatcher has already moved to the
// serial worker); an asynchronous one starts the task and returns.
using Envoltura = std::function<void(json::Valor args, Llamante l, Responder r)>;

template <class R, class... P>
Envoltura envolver(const Declaracion* d, R (*cuerpo)(P...)) {
  // A coroutine body only ever runs as a task; registration refuses it for a synchronous command.
  if constexpr (!EsTarea<R>::value)
    if (d->modo == Modo::sincrono)
      return [d, cuerpo](json::Valor args, Llamante l, Responder r) { correr_sincrono(*d, cuerpo, args, l, r); };
  return [d, cuerpo](json::Valor args, Llamante l, Responder r) {
    tareas::lanzar_tarea(correr_asincrono(d, cuerpo, std::move(args), std::move(l), std::move(r)),
                         [](std::exception_ptr) {});
  };
}

void poner_cuerpo(const Declaracion* d, Envoltura e);
const Declaracion* buscar_extra(std::string_view nombre);

}  // namespace detalle

// Gives a declared command its body. Checked at compile time against comandos.tabla.
template <Nombre N, class R, class... P>
void registrar(R (*cuerpo)(P...)) {
  constexpr std::size_t i = indice_declarado(N.vista());
  static_assert(i != ninguno, "no command of this name is declared in comandos.tabla");
  static_assert((detalle::parametro_valido<P> && ...),
                "a body takes page keys by value or const reference; a T& must be a declared shared state");
  static_assert(detalle::coincide(declaradas[i].parametros, detalle::formas_de_pagina<P...>()),
                "the body's page parameters differ from the command's declaration in comandos.tabla");
  static_assert(!(detalle::EsTarea<R>::value && declaradas[i].modo == Modo::sincrono),
                "a coroutine body cannot serve a synchronous command");
  detalle::poner_cuerpo(&declaradas[i], detalle::envolver(&declaradas[i], cuerpo));
}

// Gives a command declared with declarar_extra its body; the same checks, made at run time
// (std::logic_error).
template <class R, class... P>
void registrar_extra(std::string_view nombre, R (*cuerpo)(P...)) {
  static_assert((detalle::parametro_valido<P> && ...),
                "a body takes page keys by value or const reference; a T& must be a declared shared state");
  const Declaracion* d = detalle::buscar_extra(nombre);
  if (!d)
    throw std::logic_error("comando no declarado: " + std::string(nombre));
  if (!detalle::coincide(d->parametros, detalle::formas_de_pagina<P...>()))
    throw std::logic_error("los parámetros del cuerpo no coinciden con la declaración de " + std::string(nombre));
  if (detalle::EsTarea<R>::value && d->modo == Modo::sincrono)
    throw std::logic_error("un cuerpo asíncrono no puede ser síncrono: " + std::string(nombre));
  detalle::poner_cuerpo(d, detalle::envolver(d, cuerpo));
}

}  // namespace zidivur::comandos
