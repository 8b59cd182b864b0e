// The clip library on the clips folder: the path check every single-clip command runs first, and the still
// image the page takes from a clip. No clip is read, changed or listed here: that needs the recorder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "nucleo/resultado.h"

namespace zidivur::replay {

// Blocks on the disk. The canonical path of `ruta` when it is a clip of the folder: inside the canonical
// folder by whole components, with the extension "mkv" or "mp4" in any letter case. Fails with the file
// system's text when the folder or the path cannot be resolved, else with the translated not-a-clip text.
Resultado<std::filesystem::path> comprobar_clip_en(const std::filesystem::path& carpeta, std::string_view ruta);
// The same on the clips folder of the stored settings.
Resultado<std::filesystem::path> comprobar_clip(std::string_view ruta);

// Pure. "12,3" for 12.34: negative as 0, one decimal, a comma for the point.
std::string texto_segundos(double segundo);
// Blocks on the disk. The first name in `carpeta` that nothing stands at (links followed):
// "<tallo> <seg> s.png", then "<tallo> <seg> s (2).png", (3), …
std::filesystem::path nombre_imagen_libre(const std::filesystem::path& carpeta, std::string_view tallo,
                                          std::string_view segundos);
// Blocks on the disk. Checks the clip, decodes `datos` (strict Base64 of a PNG) and writes it beside the
// clip under the first free name. The image appears whole or not at all: it is written unnamed, flushed,
// and only then given its name, which never replaces an entry that appeared meanwhile.
Resultado<std::filesystem::path> guardar_imagen(std::string_view ruta, double segundo, std::string_view datos);

}  // namespace zidivur::replay
