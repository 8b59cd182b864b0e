// Covers the user picks from disk: the folder "portadas_propias" in the data folder and its index
// "indice.json" (game id → file name). They never change a game's own cover.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::portadas {

std::optional<std::filesystem::path> carpeta_portadas_propias();

// "png", "jpg"/"jpeg", "webp" in any letter case; nothing else.
std::optional<std::string> tipo_mime_portada(std::string extension);

// 16 lower-case hex digits of the SHA-256 of the id, a dot and the extension.
std::string nombre_portada_propia(const std::string& id, const std::string& extension);

// "data:<type>;base64,<bytes>" of a stored image, or nothing when its type is refused or it cannot be read.
std::optional<std::string> portada_como_data_url(const std::filesystem::path& ruta);

// Copies the chosen file in as the game's cover and answers its data: address; nothing when the dialog
// was closed without a choice. The index's read, change and write hold one lock.
Resultado<std::optional<std::string>> elegir_portada_propia(const std::string& id);
Resultado<void> quitar_portada_propia(const std::string& id);
json::Valor todas_las_portadas_propias();

}  // namespace zidivur::portadas
