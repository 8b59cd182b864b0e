// Images served to the page: type sniffing and bounded reduction of store art.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zidivur::imagenes {

// The MIME type read from the first bytes (JPEG, PNG, WebP, GIF, AVIF); none below 64 bytes.
std::optional<std::string_view> tipo_imagen(std::string_view bytes);

// A JPEG copy (quality 80) that fits the bounds: a landscape image is bounded by its width, any other by
// its height. Anything that cannot or need not be reduced (another format, a decoder failure, an image
// whose pixels would take more than 512 MiB, one already small enough) comes back unchanged.
std::string reducir_imagen(std::string bytes, std::uint32_t ancho_max, std::uint32_t alto_max);

}  // namespace zidivur::imagenes
