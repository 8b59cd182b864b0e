// The connected account's name and storage use, as each provider tells them.
#pragma once

#include "nube/conexion.h"
#include "nube/local.h"
#include "nucleo/resultado.h"

namespace zidivur::nube {

// Blocks; under the caller's connection lock. One or two authorised requests (the second only after the
// first succeeded). A failed request gives the provider's message; a body that is not JSON, the reader's.
// A number the provider does not give as expected counts as 0, a missing name as empty.
Resultado<Cuenta> datos_de_cuenta(ConexionNube& conexion);

}  // namespace zidivur::nube
