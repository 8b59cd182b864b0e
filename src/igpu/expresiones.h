// The twelve expressions that pick model numbers out of a lower-case processor or graphics name, in the one
// order the naming rules try them. Inside the module only.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zidivur::igpu {

enum class Patron {
  radeon,             // "radeon 780m": the number and the letter
  radeon_vega,        // "radeon vega 8": the number
  ryzen_ai,           // "ryzen ai max+ 395", "ryzen ai 9 hx 370": "max" or "max+" (or none), the number
  ryzen_z,            // "ryzen z2 go": "1" or "2", "extreme" or "go" (or none)
  athlon,             // "athlon silver 3050u": the model with its suffix
  ryzen,              // "ryzen 7 7840hs": the four digits, the suffix
  core_ultra,         // "core ultra 7 155h": tier, series digit, two digits, suffix
  core,               // "core 5 120u": tier, series digit, two digits, suffix
  intel_n,            // "n100", "i3-n305": the number
  pentium_celeron_g,  // "pentium gold g6405": the four digits
  core_i,             // "i7-8750h": tier, four or five digits, suffix
  arc,                // "arc a770", "arc b580": the card's model
};
inline constexpr std::size_t numero_patrones = 12;

// The groups of a match, 1-based (index 0 is the whole match); none for a group that took no part.
using Grupos = std::array<std::optional<std::string_view>, 5>;

// Any thread. The first match of the expression in `texto`, or none (also when the matcher's step limit is
// reached: such a text names no processor).
std::optional<Grupos> buscar(Patron patron, std::string_view texto);

}  // namespace zidivur::igpu
