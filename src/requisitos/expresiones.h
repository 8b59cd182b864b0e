// The sixteen expressions of the requirement texts, and the analysis over a given compiled set. Inside the
// module (and its benchmark, which weighs the shared set against one compiled per call).
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "requisitos/requisitos.h"

namespace zidivur::requisitos {

enum class Patron {
  memoria,        // "8 gb", "4096 mb", "2g"
  intel,          // "i5-4460", "i7 1165g7"
  ultra,          // Core Ultra
  ryzen,          // "ryzen 7 pro 5800x"
  fx,             // "fx-8350"
  intel_solo,     // "i7" without a model number
  ryzen_solo,     // "ryzen 5" without one
  geforce,        // "gtx 970", "rtx 4070 ti"
  radeon_rx,      // "rx 7900 xtx"
  radeon_r,       // "r9 270x"
  intel_uhd,      // "uhd graphics 630"
  hd,             // "hd 4000", "radeon hd 7870"
  arc,            // "arc a770"
  vega,           // "vega 8"
  mx,             // "mx 150"
  radeon_movil,   // "radeon 780m"
};
inline constexpr std::size_t numero_patrones = 16;

// The groups of a match, 1-based (index 0 is the whole match); an empty view for a group that took no part.
struct Coincidencia {
  std::size_t inicio = 0;
  std::array<std::string_view, 4> grupos{};
};

class Expresiones {
 public:
  // Compiles all sixteen with UTF and Unicode properties (\b, \d and \s over every script).
  Expresiones();
  ~Expresiones();
  Expresiones(const Expresiones&) = delete;
  Expresiones& operator=(const Expresiones&) = delete;

  // `texto` must be valid UTF-8 (the analysis repairs it first): it is not checked again on every match.
  // Every non-overlapping match, left to right; a text on which the matcher reaches its step limit has no more.
  void todas(Patron p, std::string_view texto, const std::function<void(const Coincidencia&)>& f) const;
  std::optional<Coincidencia> primera(Patron p, std::string_view texto) const;

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
};

// The process's one set, compiled by the first caller while the others wait.
const Expresiones& expresiones();

// The whole analysis over the given set.
std::optional<Req> limpiar_html_requisitos_con(const Expresiones& e, std::string_view texto);

}  // namespace zidivur::requisitos
