// Where the frame-time layer goes for the user's games, and the counter's switch: the layer's library and its
// implicit-layer manifest for the user's data home and for each Flatpak launcher present, their removal, and
// "fps_ajustes.json".
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::fps {

struct AjustesFps {
  bool activado = false;        // the user switched the counter on
  bool permiso_pedido = false;  // the permission request of fps_permiso completed once
};
ZIDIVUR_REGISTRO(AjustesFps, activado, permiso_pedido)

// Blocks (up to 450 ms of retries). "fps_ajustes.json" of the data folder by the data files' rule: missing,
// or no data folder, gives the defaults; unreadable or damaged is moved aside and gives the defaults.
AjustesFps leer_fps_ajustes();
// Blocks. Both keys through the atomic write; without a data folder nothing is written. False when nothing
// was stored.
bool guardar_fps_ajustes(bool activado, bool permiso_pedido);

// One copy of the layer: the manifest goes to manifiesto/"vulkan/implicit_layer.d", the library to biblioteca.
struct DestinoCapa {
  std::filesystem::path manifiesto;
  std::filesystem::path biblioteca;
  bool operator==(const DestinoCapa&) const = default;
};

inline constexpr const char* nombre_biblioteca = "libcorvalen_fps.so";
inline constexpr const char* nombre_manifiesto = "corvalen_fps.json";

// The system's text for an error number, as the page shows a failed installation: its description followed
// by " (os error N)".
std::string texto_error_sistema(int error);

// The layer's bytes as the program carries them.
std::span<const char> bytes_capa();

// The user's own target (XDG_DATA_HOME when absolute and set, else HOME/.local/share; its library in
// `datos`/"capa_fps"), then one per Flatpak launcher whose folder exists under HOME, in a fixed order.
std::vector<DestinoCapa> destinos_capa_fps(const std::filesystem::path& datos);

// The one-line manifest naming `biblioteca` (the library file's full path).
std::string manifiesto_capa(const std::filesystem::path& biblioteca);

// Blocks. Installs every target in order, each library then manifest, leaving identical files untouched; the
// first failure ends it with the system's text ("… (os error N)"). One install or removal at a time in the
// process: two writers of the same temporary file would put a torn library where games load it.
Resultado<void> instalar_capa_vulkan(const std::filesystem::path& datos);
// Blocks. Removes each target's manifest, library and then empty library folder; ignores every failure.
void quitar_capa_vulkan(const std::filesystem::path& datos);

// Whether the first target's manifest is a regular file (false without a data folder or a target).
bool capa_descargada();

}  // namespace zidivur::fps
