// An archive that minizip writes into a file opened through the disk seam, as the copy writer and the cloud
// copies' adaptation both make one; and the fix-up minizip's zip64 entries need once the archive is closed.
#pragma once

#include <minizip/ioapi.h>

#include <cstdint>

namespace zidivur::rozovaz {

// The file minizip writes; handed to zipOpen2_64 in place of a file name.
struct SalidaZip {
  int fd = -1;
  std::uint64_t pos = 0;
  std::uint64_t fin = 0;  // the furthest byte written, so that the archive can be cut there
  int error = 0;          // the errno of the first failed read or write; later writes do nothing
  // Data already in place: minizip's writes inside [desde, hasta) only move the position.
  std::uint64_t desde = 0, hasta = 0;
};

// minizip's file functions over a SalidaZip: reads and writes go through disco at the tracked position.
zlib_filefunc64_def funciones_zip();

// minizip marks a zip64 entry "made by 4.5, FAT" in the central directory, and readers then ignore its Unix
// mode: sets the host byte of those entries back to Unix, in the closed archive whose end is at `salida.pos`.
// 0, or the errno of the failure (EIO when the archive's end records are not where minizip puts them).
int unix_en_zip64(const SalidaZip& salida);

}  // namespace zidivur::rozovaz
