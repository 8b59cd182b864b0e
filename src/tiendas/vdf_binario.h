// Steam's binary key-value format (the statistics cache under appcache/stats): a reader that never fails.
// The tree is the one of the text format (vdf.h): every node a key with a text or its children.
#pragma once

#include <string_view>
#include <vector>

#include "tiendas/vdf.h"

namespace zidivur::tiendas {

using ArbolVdf = std::vector<EntradaVdf>;

// Objects nest at most this deep below the top level; a deeper object ends the one that holds it.
inline constexpr int profundidad_vdf_binario = 64;

// Any thread. The top-level nodes of the bytes, in file order. Numbers are held as their decimal text (a
// float as its shortest form that reads back to the same float, without exponent); keys and texts are
// UTF-8 with invalid sequences replaced. An unknown type, a value cut short or the end of the data ends
// the object being read; what was read so far stays. Linear in the input, recursion bounded by the depth.
ArbolVdf parsear_vdf_binario(std::string_view bytes);

// The first child whose key equals `clave` with ASCII letters folded; nullptr when `nodo` is a text or has
// no such child.
inline const ValorVdf* hijo_vdf(const ValorVdf& nodo, std::string_view clave) {
  return buscar_vdf(nodo, clave);
}

// The same among top-level nodes.
const ValorVdf* hijo_vdf(const ArbolVdf& nodos, std::string_view clave);

}  // namespace zidivur::tiendas
