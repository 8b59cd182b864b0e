// Game icons read out of Windows executables' resources, kept as PNG files in the data folder's "iconos".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zidivur::iconos {

// Reads `n` bytes at `desde`; fewer when the source ends first; none when it cannot be read.
using LeerBytes = std::function<std::optional<std::string>(std::uint64_t desde, std::size_t n)>;

// The icon of an executable as PNG bytes, or none. Only the first 4,096 bytes and the resource table are
// read, never the whole file.
std::optional<std::string> icono_de_ejecutable(const std::filesystem::path& ruta);
std::optional<std::string> icono_de(const LeerBytes& leer);

// The resource id of the best icon of an icon group (widest, then deepest; a later entry wins a tie).
std::optional<std::uint16_t> elegir_icono(std::string_view grupo);

// A device-independent bitmap with its AND mask, as icons store it, turned into an RGBA PNG.
std::optional<std::string> convertir_icono(std::string_view bitmap);

// 16 lower-case hex digits naming an executable's cached icon: the start of the SHA-256 of its path,
// lower-cased, so two spellings of one path share a file.
std::string nombre_icono(const std::filesystem::path& ruta);

}  // namespace zidivur::iconos

namespace zidivur::iconos {

// The icon of an executable from the cache folder, extracted and kept there when missing. A kept file
// that does not start with the PNG signature (left half-written by an older run) is extracted again.
std::optional<std::string> icono_cacheado(const std::filesystem::path& carpeta, const std::filesystem::path& exe);

}  // namespace zidivur::iconos
