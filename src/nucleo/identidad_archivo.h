// Knowing a file again without reading it: its identity, and whether it has changed long enough ago for the
// identity to tell every later change. Readers of other programs' files keep what they parsed under it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace zidivur {

// What tells one version of a file from another without reading it: a write changes the change time (set by
// the kernel alone), a replacement the inode.
struct IdentidadArchivo {
  dev_t dispositivo = 0;
  ino_t inodo = 0;
  off_t tamano = 0;
  std::int64_t mod_s = 0, mod_ns = 0, cambio_s = 0, cambio_ns = 0;
  bool operator==(const IdentidadArchivo&) const = default;
};

inline IdentidadArchivo identidad_de(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
          st.st_ctim.tv_nsec};
}

// Whether a file or folder last changed long enough before `ahora` to be known again by its identity. File
// times move in coarse ticks: a write in the same tick as our look could leave every time as it was, so what
// changed in the last two seconds is looked at again next time.
inline bool asentado_a(const IdentidadArchivo& id, std::chrono::system_clock::time_point ahora) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(ahora.time_since_epoch()).count();
  const auto cambio = id.cambio_s * 1'000'000'000 + id.cambio_ns;
  return cambio + 2'000'000'000 < ns;
}

// The identity of a regular file by path, links followed; nothing when it is not one.
inline std::optional<IdentidadArchivo> identidad_archivo(const char* ruta) {
  struct stat st{};
  if (::stat(ruta, &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return identidad_de(st);
}

}  // namespace zidivur
