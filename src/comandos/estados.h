// Shared states that command bodies receive by type. The registry is open: a module declares its state
// next to the type, in its own header, and registers the one instance when it exists:
//
//   template <> inline constexpr std::string_view comandos::nombre_estado<tiendas::Biblioteca> = "biblioteca";
//   comandos::registrar_estado(biblioteca);   // once, before the page can call
//
// A body then takes `tiendas::Biblioteca&` among its parameters and the table hands it over.
#pragma once

#include <atomic>
#include <string_view>
#include <type_traits>

namespace zidivur::comandos {

// The state's field name in messages; empty for types that are not declared states.
template <class T>
inline constexpr std::string_view nombre_estado{};

template <class T>
concept EstadoDeclarado = !nombre_estado<std::remove_cvref_t<T>>.empty();

namespace detalle {
// One slot per state type: an inline function's static is one object across the whole program.
template <class T>
std::atomic<T*>& ranura() {
  static std::atomic<T*> r{nullptr};
  return r;
}
}  // namespace detalle

// Any thread. The instance lives as long as the application (or, in tests, until replaced or forgotten).
template <EstadoDeclarado T>
void registrar_estado(T& estado) {
  detalle::ranura<T>().store(&estado);
}

template <EstadoDeclarado T>
void olvidar_estado() {
  detalle::ranura<T>().store(nullptr);
}

// Any thread. nullptr before registration.
template <EstadoDeclarado T>
T* estado_registrado() {
  return detalle::ranura<T>().load();
}

}  // namespace zidivur::comandos
