// The cancel flag is process-wide: a test that sets it puts it back.
#pragma once

#include "medidas/lib.h"

namespace zidivur::medidas {

struct CancelarDurante {
  CancelarDurante() { cancelar_prueba = true; }
  ~CancelarDurante() { cancelar_prueba = false; }
};

}  // namespace zidivur::medidas
