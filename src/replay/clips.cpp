/*
 * Decides whether a path is a clip of the clips folder and writes a still image beside such a
 * clip. Both the folder and the path are resolved by the file system before they are compared. An
 * image goes through a fixed order: check the path, decode and verify the bytes, write and flush a
 * draft in the clip's own folder, then name it, trying numbers until one is free. The draft's
 * destructor cleans up on each early return.
 */
#include "replay/clips.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <system_error>

#include "nucleo/base64.h"
#include "nucleo/disco.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "replay/ajustes/ajustes.h"

namespace zidivur::replay {
namespace fs = std::filesystem;

namespace {

std::string texto_errno(int e) {
  return std::error_code(e, std::generic_category()).message();
}

// Compares whole components, so with the folder /v/clips the path /v/clips2/a.mkv is refused,
// where a text prefix would accept it. The folder itself is refused too, as nothing of `ruta` is
// left after the loop.
bool dentro_de(const fs::path& carpeta, const fs::path& ruta) {
  auto c = carpeta.begin();
  auto r = ruta.begin();
  for (; c != carpeta.end(); ++c, ++r)
    if (r == ruta.end() || *c != *r)
      return false;
  return r != ruta.end();
}

bool extension_de_clip(const fs::path& ruta) {
  const auto ext = ruta.extension().string();
  if (ext.size() < 2 || !texto::utf8_valido(ext))
    return false;
  const auto minus = texto::minusculas(std::string_view(ext).substr(1));
  return minus == "mkv" || minus == "mp4";
}

fs::path candidato(const fs::path& carpeta, std::string_view tallo, std::string_view segundos, unsigned n) {
  std::string nombre = std::string(tallo) + " " + std::string(segundos) + " s";
  nombre += n < 2 ? ".png" : " (" + std::to_string(n) + ").png";
  return carpeta / nombre;
}

// Any error counts as free, which ends the search and leaves the naming to report the real
// obstacle. A dangling link also looks free here, but the naming then gives EEXIST.
bool ocupado(const fs::path& ruta) {
  std::error_code ec;
  (void)fs::status(ruta, ec);
  return !ec;
}

// Where the bytes wait, unnamed when the file system can, until they are whole on the disk.
struct Borrador {
  int fd = -1;
  std::optional<fs::path> temporal;  // only when the folder cannot hold an unnamed file
  ~Borrador() {
    if (fd >= 0)
      ::close(fd);
    if (temporal)
      disco::borrar(*temporal);
  }
};

Resultado<void> abrir_borrador(Borrador& b, const fs::path& carpeta, const std::string& nombre) {
  b.fd = disco::abrir(carpeta, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (b.fd >= 0)
    return {};
  // These codes mean that the folder or the kernel cannot make an unnamed file; others, such as a
  // full disk or a missing permission, are final.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    return fallo(texto_errno(errno));
  static std::atomic<std::uint64_t> contador{0};
  const auto tmp = carpeta / ("." + nombre + "." + std::to_string(::getpid()) + "." +
                              std::to_string(contador.fetch_add(1)) + ".tmp");
  b.fd = disco::abrir(tmp, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (b.fd < 0)
    return fallo(texto_errno(errno));
  // Set only after the exclusive open succeeds, so the destructor cannot delete an entry that
  // another writer made.
  b.temporal = tmp;
  return {};
}

// Gives the draft its name; EEXIST when something stands there now.
int nombrar(Borrador& b, const fs::path& destino) {
  if (b.temporal) {
    if (disco::renombrar_sin_reemplazar(*b.temporal, destino) != 0)
      return errno;
    b.temporal.reset();
    return 0;
  }
  // The descriptor's entry in /proc is a link, so AT_SYMLINK_FOLLOW is needed to name the file
  // behind it. `linkat` does not replace an existing entry.
  const auto propio = "/proc/self/fd/" + std::to_string(b.fd);
  if (::linkat(AT_FDCWD, propio.c_str(), AT_FDCWD, destino.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return errno;
  return 0;
}

}  // namespace

Resultado<fs::path> comprobar_clip_en(const fs::path& carpeta, std::string_view ruta) {
  std::error_code ec;
  const auto base = fs::canonical(carpeta, ec);
  if (ec)
    return fallo(ec.message());
  const auto real = fs::canonical(fs::path(ruta), ec);
  if (ec)
    return fallo(ec.message());
  if (!dentro_de(base, real) || !extension_de_clip(real))
    return fallo(std::string(tr("Ese archivo no es un clip de VividiRov")));
  return real;
}

Resultado<fs::path> comprobar_clip(std::string_view ruta) {
  return comprobar_clip_en(carpeta_clips(leer_ajustes_replay()), ruta);
}

std::string texto_segundos(double segundo) {
  // Written as a negation so that NaN becomes 0 as well.
  if (!(segundo > 0))
    segundo = 0;
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, segundo, std::chars_format::fixed, 1);
  std::string t(buf, r.ec == std::errc() ? r.ptr : buf);
  std::replace(t.begin(), t.end(), '.', ',');
  return t;
}

fs::path nombre_imagen_libre(const fs::path& carpeta, std::string_view tallo, std::string_view segundos) {
  for (unsigned n = 1;; ++n)
    if (auto c = candidato(carpeta, tallo, segundos, n); !ocupado(c))
      return c;
}

Resultado<fs::path> guardar_imagen(std::string_view ruta, double segundo, std::string_view datos) {
  auto clip = comprobar_clip(ruta);
  if (!clip)
    return std::unexpected(clip.error());
  // Strict: only the one text the encoder gives for these bytes (no blanks, no data-URL prefix, no stray
  // bits in the last group).
  auto bytes = base64::decodificar(datos);
  if (!bytes || base64::codificar(*bytes) != datos)
    return fallo(std::string(tr("Los datos de la imagen no son Base64 válido.")));
  if (bytes->size() < 4 || bytes->compare(0, 4, "\x89PNG") != 0)
    return fallo("PNG");

  const auto carpeta = clip->parent_path();
  const auto tallo = clip->stem().string();
  const auto segundos = texto_segundos(segundo);
  Borrador b;
  if (auto r = abrir_borrador(b, carpeta, tallo); !r)
    return std::unexpected(r.error());
  if (!disco::escribir_todo(b.fd, bytes->data(), bytes->size()) || disco::sincronizar(b.fd) != 0)
    return fallo(texto_errno(errno));
  // The first free name; one taken between the look and the naming moves on to the next.
  for (unsigned n = 1;; ++n) {
    const auto destino = candidato(carpeta, tallo, segundos, n);
    if (ocupado(destino))
      continue;
    const int e = nombrar(b, destino);
    if (e == EEXIST)
      continue;
    if (e != 0)
      return fallo(texto_errno(e));
    // Flushes the folder, since the earlier flush covered the file's bytes but not its new name.
    disco::sincronizar_carpeta(carpeta);
    return destino;
  }
}

}  // namespace zidivur::replay
