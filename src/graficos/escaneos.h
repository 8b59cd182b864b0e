// Two bounded walks over a game's install folder and one word test, for the frame-rate recording: whether
// the game ships a frame-generation library, and whether a file of a given name (the running executable)
// lies inside a game's folder. They read folder listings only and never open files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "graficos/resumen.h"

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

// Whether a measured play ran with frame generation: seen in its frames, said by its settings, or (when the
// settings do not tell) possible, because a frame-generation add-on lies beside the settings file (an ".ini"
// naming one) or a frame-generation DLL within the install folder.
struct GeneracionPartida {
  bool detectada = false;
  bool desconocida = false;
  bool operator==(const GeneracionPartida&) const = default;
};
// Blocks on the disk when the settings do not tell. `generados` of `frames` frames were generated.
GeneracionPartida generacion_de_la_partida(std::uint64_t generados, std::uint64_t frames,
                                           const std::optional<ResumenGraficos>& resumen,
                                           const std::optional<std::filesystem::path>& carpeta_juego);

// Blocks on the disk. The last of those rules alone: an ".ini" naming a technique in `carpeta_ajustes` (the
// folder of the settings file; skipped when it cannot be listed), else a frame-generation DLL within
// `carpeta_juego`.
bool hay_complemento_generacion(const std::optional<std::filesystem::path>& carpeta_ajustes,
                                const std::optional<std::filesystem::path>& carpeta_juego);

}  // namespace zidivur::graficos
