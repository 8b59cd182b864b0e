// The tree's paths that the tests and benchmarks use (their fixtures, scripts and helper programs), each given
// to its files relative to the source root (cmake/rutas_arbol.cmake), so that those files compile to the same
// object in every clone of the tree.
#pragma once

namespace zidivur::arbol {

// The source root joined to `relativa`: the same pointer for the same path, valid to the program's end.
const char* ruta(const char* relativa);

}  // namespace zidivur::arbol
