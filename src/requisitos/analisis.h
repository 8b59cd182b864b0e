// A store's free requirement text turned into a level, and processor and graphics names turned into scores on
// two fixed scales. The machine's own names go through the same functions, so both sides of a comparison are
// scored alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "requisitos/requisitos.h"

namespace zidivur::requisitos {

// Any thread. The processor, graphics, video-memory and memory lines of an HTML requirement text; nothing when
// none of the four sizes or scores is found (texts alone make no level), and nothing for a text over
// `tamano_maximo_texto_requisitos`.
std::optional<Req> limpiar_html_requisitos(std::string_view texto);

// The first size in the text, in GB ("4096 MB" is 4.0, "1,5 GB" is 1.5).
std::optional<float> memoria_gb_texto(std::string_view texto);

// Every processor score found, left to right, with the fall-backs when no model number is named.
std::vector<std::uint32_t> clases_cpu_texto(std::string_view texto);

// Every graphics score found, in the order of the families tried.
std::vector<std::uint32_t> modelos_hw_texto(std::string_view texto);

std::uint32_t puntos_cpu_intel(unsigned nivel, std::string_view digitos);
std::uint32_t puntos_cpu_ryzen(unsigned nivel, std::string_view digitos);

// A store's requirement text is a few kilobytes; a larger one is not a requirement text.
inline constexpr std::size_t tamano_maximo_texto_requisitos = 256u << 10;

}  // namespace zidivur::requisitos
