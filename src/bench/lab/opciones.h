// The page's options of one lab run and their reader.
#pragma once

#include <cstdint>
#include <string>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::bench {

struct Opciones {
  bool cpu = false;
  bool ram = false;
  bool gpu = false;
  std::uint32_t repeticiones = 0;  // the run uses 1 for 0 and at most 3
  std::string etiqueta;
  bool operator==(const Opciones&) const = default;
};

// Pure. An object with the five keys (any other key ignored) or an array of exactly the five values in
// that order. A missing or repeated key, a value of another kind, null, a fraction or a number outside
// 0 … 4,294,967,295 for the repetitions refuse it, with a reason that names the field.
Resultado<Opciones> opciones_de_json(const json::Valor& v);

// r: the repetitions the run makes, 1 to 3 (0 counts as 1).
std::uint32_t repeticiones_de(const Opciones& o);

}  // namespace zidivur::bench
