// The command table: the page's single entry to the native side. Finds a command by its exact name,
// decodes the page's camelCase keys into the body's parameters and answers exactly once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/estados.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "nucleo/tareas.h"

namespace zidivur::app {

enum class Modo { sincrono, asincrono };

struct DefComando {
  std::string_view nombre;
  Modo modo;
  std::string_view parametros;  // page keys and "@state" names, in declaration order; "?" marks optional
};

// The 238 commands, in the page's order.
std::span<const DefComando> lista_comandos();

// Exact lookup: by length first, then the bytes of the few names of that length. No allocation.
const DefComando* buscar_comando(std::string_view nombre);

// Who called: handed to bodies that declare it.
struct Llamante {
  std::string ventana;
};

using Responder = std::function<void(Resultado<json::Valor>)>;

// GUI thread. Runs or starts the command and returns true; false when the name is not a command with a
// body (the shell then answers "Command <name> not found"). `responder` is called exactly once, from any
// thread, except by a command that restarts the process.
bool atender_invocacion(std::string_view nombre, const json::Valor& args, const Llamante& llamante,
                        Responder responder);

// --- Bodies ----------------------------------------------------------------------------------------

namespace detalle {

using Envoltura = std::function<void(const json::Valor& args, const Llamante& l, Responder r)>;
void registrar(std::string_view nombre, Modo modo, std::size_t claves_pagina, Envoltura e);
std::vector<std::string_view> claves_de(std::string_view nombre);

std::string describir_valor(const json::Valor& j);
std::string prefijo_args(std::string_view clave, std::string_view comando);
std::string falta_clave(std::string_view clave, std::string_view comando);
std::string estado_no_registrado(std::string_view campo, std::string_view comando);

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

template <class T>
struct Inyectado : std::false_type {};
template <>
struct Inyectado<Biblioteca&> : std::true_type {};
template <>
struct Inyectado<TeamSpeak&> : std::true_type {};
template <>
struct Inyectado<Horas&> : std::true_type {};
template <>
struct Inyectado<const Llamante&> : std::true_type {};

template <class P>
constexpr bool es_inyectado = Inyectado<P>::value;

template <class P>
using Almacen = std::conditional_t<es_inyectado<P>, std::reference_wrapper<std::remove_reference_t<P>>,
                                   std::remove_cvref_t<P>>;

// One parameter from the call: a shared state, the caller, or a page argument under its key.
template <class P>
Resultado<Almacen<P>> decodificar(const json::Valor& args, const Llamante& l, std::string_view comando,
                                  std::string_view clave, std::string_view campo) {
  using T = std::remove_cvref_t<P>;
  if constexpr (std::is_same_v<T, Llamante>) {
    return std::cref(l);
  } else if constexpr (es_inyectado<P>) {
    T* estado = estado_registrado<T>();
    if (!estado)
      return fallo(estado_no_registrado(campo, comando));
    return std::ref(*estado);
  } else {
    const auto it = args.find(std::string(clave));
    if (it == args.end() || (it->is_null() && json::EsOpcional<T>::value)) {
      if constexpr (json::EsOpcional<T>::value)
        return T{};
      else if constexpr (std::is_same_v<T, json::Valor>)
        if (it != args.end())
          return *it;
      return fallo(prefijo_args(clave, comando) + falta_clave(clave, comando));
    }
    T valor{};
    if constexpr (std::is_same_v<T, json::Valor>) {
      valor = *it;
    } else {
      try {
        json::convertir(*it, valor);
      } catch (const json::ErrorRegistro& e) {
        const std::string_view motivo = e.what();
        const bool rango = motivo.find("rango") != std::string_view::npos;
        return fallo(prefijo_args(clave, comando) + (rango ? "invalid value: " : "invalid type: ") +
                     describir_valor(*it) + ", expected " + esperado<T>());
      } catch (const std::exception& e) {
        return fallo(prefijo_args(clave, comando) + e.what());
      }
    }
    return valor;
  }
}

template <class... P>
Resultado<std::tuple<Almacen<P>...>> decodificar_todos(std::string_view comando, const json::Valor& args,
                                                     const Llamante& l) {
  const auto claves = claves_de(comando);
  std::tuple<std::optional<Almacen<P>>...> partes;
  std::string error;
  std::size_t pagina = 0;
  std::size_t estado = 0;
  auto uno = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
    if (!error.empty())
      return;
    using Pi = std::tuple_element_t<I, std::tuple<P...>>;
    std::string_view clave, campo;
    if constexpr (!es_inyectado<Pi>) {
      clave = pagina < claves.size() ? claves[pagina] : std::string_view();
      ++pagina;
    } else {
      campo = std::is_same_v<std::remove_cvref_t<Pi>, Biblioteca>   ? "biblioteca"
              : std::is_same_v<std::remove_cvref_t<Pi>, TeamSpeak> ? "ts"
                                                                   : "horas";
      ++estado;
    }
    auto r = decodificar<Pi>(args, l, comando, clave, campo);
    if (!r)
      error = r.error();
    else
      std::get<I>(partes).emplace(std::move(*r));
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

template <class T>
struct EsTarea : std::false_type {};
template <class T>
struct EsTarea<tareas::Tarea<T>> : std::true_type {};

template <class R, class... P>
Envoltura envolver_sincrono(std::string nombre, R (*cuerpo)(P...)) {
  return [nombre, cuerpo](const json::Valor& args, const Llamante& l, Responder responder) {
    auto params = decodificar_todos<P...>(nombre, args, l);
    if (!params) {
      responder(fallo(params.error()));
      return;
    }
    try {
      if constexpr (std::is_void_v<R>) {
        std::apply(cuerpo, std::move(*params));
        responder(json::Valor());
      } else {
        responder(a_json(std::apply(cuerpo, std::move(*params))));
      }
    } catch (const std::exception& e) {
      responder(fallo(e.what()));
    }
  };
}

template <class R, class... P>
tareas::Tarea<void> correr_asincrono(std::string nombre, R (*cuerpo)(P...), json::Valor args, Llamante l,
                                     Responder responder) {
  try {
    auto params = decodificar_todos<P...>(nombre, args, l);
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
  } catch (const std::exception& e) {
    responder(fallo(e.what()));
  }
}

template <class R, class... P>
Envoltura envolver_asincrono(std::string nombre, R (*cuerpo)(P...)) {
  return [nombre, cuerpo](const json::Valor& args, const Llamante& l, Responder responder) {
    tareas::lanzar_tarea(correr_asincrono(nombre, cuerpo, args, l, responder), [](std::exception_ptr) {});
  };
}

template <class... P>
constexpr std::size_t claves_pagina() {
  return (std::size_t{0} + ... + (es_inyectado<P> ? 0 : 1));
}

}  // namespace detalle

// Gives a command its body. The body's parameters follow the command's declared order: page arguments
// (decoded from their keys) and, by type, the shared states and the caller. A synchronous body runs on
// the GUI thread; an asynchronous one runs on the blocking pool, or as a task when it returns Tarea<…>.
// Registering a name that is not in the list, in another mode or with another number of page
// arguments is a programming fault (std::logic_error).
template <class R, class... P>
void registrar_comando(std::string_view nombre, Modo modo, R (*cuerpo)(P...)) {
  detalle::Envoltura e;
  if constexpr (detalle::EsTarea<R>::value) {
    // A coroutine body can only run as a task.
    if (modo == Modo::sincrono)
      throw std::logic_error("un cuerpo asíncrono no puede ser síncrono: " + std::string(nombre));
    e = detalle::envolver_asincrono(std::string(nombre), cuerpo);
  } else {
    e = modo == Modo::sincrono ? detalle::envolver_sincrono(std::string(nombre), cuerpo)
                               : detalle::envolver_asincrono(std::string(nombre), cuerpo);
  }
  detalle::registrar(nombre, modo, detalle::claves_pagina<P...>(), std::move(e));
}

// Removes every body (tests).
void olvidar_comandos();

}  // namespace zidivur::app
