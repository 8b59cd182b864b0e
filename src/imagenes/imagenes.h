// Images served to the page: type sniffing and bounded reduction of store art.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zidivur::imagenes {

// The MIME type read from the first bytes (JPEG, PNG, WebP, GIF, AVIF); none below 64 bytes.
std::optional<std::string_view> tipo_imagen(std::string_view bytes);

// A JPEG copy (quality 80) that fits the bounds: a landscape image is bounded by its width, any other by
// its height. Anything that cannot or need not be reduced (another format, a decoder failure, an image
// whose pixels would take more than 512 MiB, one already small enough) comes back unchanged.
std::string reducir_imagen(std::string bytes, std::uint32_t ancho_max, std::uint32_t alto_max);

// Width and height from the header alone (JPEG, PNG, WebP); none for other formats or a damaged header.
std::optional<std::pair<std::uint32_t, std::uint32_t>> dimensiones_imagen(std::string_view bytes);

// 1 to 100 bytes of "a"–"z", "0"–"9" and "-": an offer's identifier, safe as a folder name.
bool slug_valido(std::string_view s);

}  // namespace zidivur::imagenes
