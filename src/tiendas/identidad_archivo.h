// Knowing a store's file again without reading it (the identity itself is the toolkit's), on the program's
// clock, which tests move.
#pragma once

#include "nucleo/identidad_archivo.h"
#include "nucleo/reloj.h"

namespace zidivur::tiendas {

using zidivur::identidad_archivo;
using zidivur::identidad_de;
using zidivur::IdentidadArchivo;

// Whether a file or folder last changed long enough ago to be known again by its identity, on the program's
// clock.
inline bool asentado(const IdentidadArchivo& id) { return asentado_a(id, reloj::ahora()); }

}  // namespace zidivur::tiendas
