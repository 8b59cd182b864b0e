// Two bounded walks over a game's install folder and one word test, for the frame-rate recording: whether
// the game ships a frame-generation library, and whether a file of a given name (the running executable)
// lies inside a game's folder. They read folder listings only and never open files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace zidivur::graficos {

// At most this many entries are looked at by one walk.
inline constexpr std::size_t limite_entradas_escaneo = 50'000;

// The text, lower-cased, names a frame-generation technique ("dlssg", "xefg"…).
bool menciona_generacion_frames(std::string_view texto);

// Blocks on the disk. A ".dll" naming a frame-generation technique within ten folders below `carpeta`, not
// inside asset folders (Paks, Content, Shaders, …); links are not followed. `contador` counts the entries
// looked at, shared by the whole walk (callers start at 0).
bool hay_dll_generacion(const std::filesystem::path& carpeta, unsigned profundidad, std::size_t& contador);

// Blocks on the disk. A file named `nombre` (ASCII case ignored) within four folders below `carpeta`. Links
// to folders are followed, but no folder is entered twice (a link back up, or one to "/", would otherwise
// walk the disk) and at most limite_entradas_escaneo entries are looked at.
bool buscar_archivo_en_carpeta(const std::filesystem::path& carpeta, std::string_view nombre, unsigned profundidad = 0);
// The same with the count of entries already looked at, which the walk shares and increments.
bool buscar_archivo_en_carpeta(const std::filesystem::path& carpeta, std::string_view nombre, unsigned profundidad,
                               std::size_t& contador);

}  // namespace zidivur::graficos
