// The two lists of looks that the overlays' settings keep beside the look in use: named ones ("Mis …") and
// the earlier ones, replaced by a save. An entry is any aggregate {nombre, look, fecha}; `estilo` points at
// its look.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/texto.h"

namespace zidivur::guardados {

inline constexpr std::size_t anteriores_maximos = 20;
inline constexpr std::size_t nombre_maximo = 40;

// Pure. A name as stored: blanks trimmed at both ends, then its first 40 characters.
inline std::string nombre_limpio(std::string_view nombre) {
  return std::string(texto::cortar(texto::recortar(nombre), nombre_maximo));
}

// Pure. The stored look `s` replaced by `n`: nothing when they are equal or `s` is the default; otherwise `s`
// goes to the front without a name (its older equals removed) and the list keeps its first 20.
template <class E, class S>
void anotar_anterior(std::vector<E>& anteriores, S E::*estilo, const S& s, const S& n, const S& defecto,
                     std::uint64_t fecha) {
  if (s == n || s == defecto)
    return;
  std::erase_if(anteriores, [&](const E& e) { return e.*estilo == s; });
  E nueva{};
  nueva.*estilo = s;
  nueva.fecha = fecha;
  anteriores.insert(anteriores.begin(), std::move(nueva));
  if (anteriores.size() > anteriores_maximos)
    anteriores.resize(anteriores_maximos);
}

// Pure. `s` under the cleaned name at the front; an entry of exactly that name (case matters) goes.
template <class E, class S>
void guardar_con_nombre(std::vector<E>& lista, S E::*estilo, std::string_view nombre, const S& s, std::uint64_t fecha) {
  auto limpio = nombre_limpio(nombre);
  std::erase_if(lista, [&](const E& e) { return e.nombre == limpio; });
  E nueva{};
  nueva.nombre = std::move(limpio);
  nueva.*estilo = s;
  nueva.fecha = fecha;
  lista.insert(lista.begin(), std::move(nueva));
}

// Pure. Removes the entry at `posicion`; a position at or past the end changes nothing.
template <class E>
void borrar(std::vector<E>& lista, std::size_t posicion) {
  if (posicion < lista.size())
    lista.erase(lista.begin() + static_cast<std::ptrdiff_t>(posicion));
}

// Pure. The entry at `posicion` gets the cleaned name and keeps its place, look and date.
template <class E>
void renombrar(std::vector<E>& lista, std::size_t posicion, std::string_view nombre) {
  if (posicion < lista.size())
    lista[posicion].nombre = nombre_limpio(nombre);
}

}  // namespace zidivur::guardados
