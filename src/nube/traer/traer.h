// Bringing things back from the drive: a game's newer cloud slots, one cloud file to a local path, the
// game's newest cloud copy and its restore on this computer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "nube/conexion.h"
#include "nube/proveedores/indice.h"
#include "nucleo/resultado.h"
#include "tiendas/juego.h"

namespace zidivur::nube {

// Blocks. Installs every cloud slot of the game newer than the local one (never the slot in use); the
// number installed. 0 at once, without a request, when no drive is connected.
Resultado<std::uint32_t> traer_huecos_nube(const tiendas::Juego& juego);

// Under the caller's bloqueo_nube: writes the cloud file `nombre` to `ruta`, synced to disk.
Resultado<void> descargar_copia_nube(ConexionNube& conexion, std::string_view nombre,
                                     const std::filesystem::path& ruta);

// The index's pins of the game applied here: a copy pinned on another computer becomes pinned on this one when
// its file is in the game's folder `carpeta` of the copies folder (rozovaz::nube::registrar_carpeta_juego).
void fijar_como_en_la_nube(const Indice& indice, const std::string& juego_id, std::string_view carpeta);

// Blocks. The game's newest copy as the index lists it; none without a connected drive (no request then).
Resultado<std::optional<Remota>> estado_remoto_nube(const std::string& juego_id);

// Blocks. Brings the game's newest cloud copy into its copies folder (adapted to this computer) unless it is
// there already, then restores it through the copies' guarded restore.
Resultado<void> restaurar_copia_nube(const tiendas::Juego& juego);

// Blocks; at start, on a thread of its own. Removes the downloads and rewrites (".bajando", ".adaptando") that
// a pull or restore ended by a kill left in the games' folders of copies and of slots. Waits for every pull
// and restore of this process that has a download on disk.
void quitar_bajadas_cortadas();

}  // namespace zidivur::nube
