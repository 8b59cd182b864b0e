// How detection reads the probe document: every step, the coming graphics, display and input steps too,
// takes its values through these rules, so a member that is missing or of another kind only empties a field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::hw::documento {

// The member of an object; nullptr when the value is not an object or has no such member.
const json::Valor* miembro(const json::Valor& v, std::string_view clave);
// A string member trimmed; the empty text for anything else.
std::string texto(const json::Valor& v, std::string_view clave);
// Any JSON number truncated toward zero into 32 bits, saturated (negatives give 0); 0 for anything else.
std::uint32_t contar(const json::Valor* v);
std::uint32_t contar(const json::Valor& v, std::string_view clave);
// An array's elements; none for null or a missing member; any other value as a list of itself.
std::vector<const json::Valor*> lista_de(const json::Valor* v);

}  // namespace zidivur::hw::documento
