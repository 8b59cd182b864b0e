// The value-or-message type that crosses module boundaries.
#pragma once

#include <expected>
#include <string>

namespace zidivur {

// A value, or a sentence for the user (already translated) saying why there is none.
template <class T>
using Resultado = std::expected<T, std::string>;

inline std::unexpected<std::string> fallo(std::string mensaje) {
  return std::unexpected<std::string>(std::move(mensaje));
}

}  // namespace zidivur
