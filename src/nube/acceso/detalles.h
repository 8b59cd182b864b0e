// What the cloud card asks of the drive beyond the runs: the account and the computers that share it, taking
// a computer out of the index, and the check made before a game starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nube/conexion.h"
#include "nube/local.h"
#include "nube/proveedores/indice.h"
#include "nucleo/resultado.h"
#include "tiendas/juego.h"

namespace zidivur::nube {

struct Detalles {
  Cuenta cuenta;
  // Ascending byte order of the ids, whatever order the computers registered in.
  std::vector<std::pair<std::string, Equipo>> equipos;
};

// Blocks: run it on the blocking pool. Retries the queued cloud deletions and uploads (their outcome does
// not count), then reads the account and the index under one connection lock. The account goes into
// "nube.json"; a failed write of it fails the call. "No hay ninguna nube conectada" without a drive.
Resultado<Detalles> detalles_nube();

// Blocks. Takes the computer out of the index so another one can use its place; one that is not there is
// success without an upload.
Resultado<void> quitar_equipo_nube(const std::string& equipo_id);
// The index edit behind it, under the caller's bloqueo_nube.
Resultado<void> quitar_equipo_del_indice(const std::string& equipo_id, ConexionNube& conexion);

// Blocks. The cloud copy worth offering before the game starts: the game's newest one, when another computer
// made it and it is newer (by the provider's clock) than a minute after the newest local save. None, without
// a request, when no drive is connected or sync is switched off.
Resultado<std::optional<Remota>> traer_antes_de_jugar(const tiendas::Juego& juego);

// Any thread; blocks on the disk. The newest modification time under a place, in whole Unix seconds (0 when
// unknown or before 1970). The place itself is followed when it is a link; links below it never are, so a
// save folder cannot borrow a newer time from elsewhere.
std::uint64_t ultima_modificacion(const std::filesystem::path& ruta);

// How far ultima_modificacion looks: a save location that turns out to be a huge tree (a whole home folder)
// must not stall a game's start. Past either bound the newest time seen so far is the answer.
inline constexpr int profundidad_maxima_modificacion = 32;
inline constexpr std::uint64_t entradas_maximas_modificacion = 200'000;

}  // namespace zidivur::nube
