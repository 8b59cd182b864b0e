/*
 * Lets minizip write an archive through an already open descriptor, then patches its central
 * directory. The callbacks share one SalidaZip, which carries position, furthest byte and error
 * from call to call. Once minizip has closed the archive, unix_en_zip64 finds the directory from
 * the end backwards and rewrites it in place.
 */
#include "rozovaz/zip_en_disco.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "nucleo/disco.h"

namespace zidivur::rozovaz {
namespace {

SalidaZip& de(voidpf flujo) {
  return *static_cast<SalidaZip*>(flujo);
}

voidpf ZCALLBACK z_abrir(voidpf, const void* salida, int) {
  return const_cast<void*>(salida);
}
uLong ZCALLBACK z_leer(voidpf, voidpf flujo, void* datos, uLong n) {
  auto& s = de(flujo);
  const auto leidos = disco::leer_en(s.fd, datos, n, static_cast<off_t>(s.pos));
  if (leidos < 0) {
    // Returning 0 also looks like the end of the file; z_error tells the two apart by this errno.
    s.error = errno;
    return 0;
  }
  s.pos += static_cast<std::uint64_t>(leidos);
  return static_cast<uLong>(leidos);
}
uLong ZCALLBACK z_escribir(voidpf, voidpf flujo, const void* datos, uLong n) {
  auto& s = de(flujo);
  if (s.error != 0)
    return 0;
  // Only a write wholly inside is skipped: with [100, 200), 50 bytes at 150 are, while 50 at 151
  // are written in full.
  const bool en_su_sitio = s.pos >= s.desde && s.pos + n <= s.hasta;
  if (!en_su_sitio && !disco::escribir_todo_en(s.fd, datos, n, static_cast<off_t>(s.pos))) {
    s.error = errno;
    return 0;
  }
  s.pos += n;
  // minizip seeks back to complete headers, so `fin` must not follow `pos` down: z_ir counts from
  // it for the end.
  s.fin = std::max(s.fin, s.pos);
  return n;
}
ZPOS64_T ZCALLBACK z_donde(voidpf, voidpf flujo) {
  return de(flujo).pos;
}
long ZCALLBACK z_ir(voidpf, voidpf flujo, ZPOS64_T pos, int origen) {
  auto& s = de(flujo);
  switch (origen) {
    case ZLIB_FILEFUNC_SEEK_SET:
      s.pos = pos;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      s.pos += pos;
      break;
    default:
      s.pos = s.fin + pos;
  }
  return 0;
}
int ZCALLBACK z_cerrar(voidpf, voidpf) {
  return 0;
}
int ZCALLBACK z_error(voidpf, voidpf flujo) {
  return de(flujo).error;
}

// Little-endian, taken from the highest byte down: 50 4B 05 06 gives 0x06054b50.
std::uint64_t numero(const std::vector<std::uint8_t>& b, std::size_t i, int bytes) {
  std::uint64_t v = 0;
  for (int k = bytes - 1; k >= 0; --k)
    v = v << 8 | b[i + static_cast<std::size_t>(k)];
  return v;
}

}  // namespace

zlib_filefunc64_def funciones_zip() {
  zlib_filefunc64_def f{};
  f.zopen64_file = z_abrir;
  f.zread_file = z_leer;
  f.zwrite_file = z_escribir;
  f.ztell64_file = z_donde;
  f.zseek64_file = z_ir;
  f.zclose_file = z_cerrar;
  f.zerror_file = z_error;
  return f;
}

int unix_en_zip64(const SalidaZip& salida) {
  const auto leer = [&](std::uint64_t pos, std::size_t n) -> std::optional<std::vector<std::uint8_t>> {
    std::vector<std::uint8_t> b(n);
    if (disco::leer_en(salida.fd, b.data(), n, static_cast<off_t>(pos)) != static_cast<ssize_t>(n))
      return std::nullopt;
    return b;
  };
  // With fewer than 22 bytes the subtraction below would wrap round.
  if (salida.pos < 22)
    return EIO;
  auto fin = leer(salida.pos - 22, 22);
  if (!fin || numero(*fin, 0, 4) != 0x06054b50)
    return EIO;
  std::uint64_t tamano = numero(*fin, 12, 4), inicio = numero(*fin, 16, 4);
  // All ones in a 32-bit field sends the reader to the zip64 record, through the 20-byte locator
  // just before the end record (22 + 20 = 42).
  if (inicio == 0xFFFFFFFF || tamano == 0xFFFFFFFF) {
    auto localizador = salida.pos >= 42 ? leer(salida.pos - 42, 20) : std::nullopt;
    if (!localizador || numero(*localizador, 0, 4) != 0x07064b50)
      return EIO;
    auto registro = leer(numero(*localizador, 8, 8), 56);
    if (!registro || numero(*registro, 0, 4) != 0x06064b50)
      return EIO;
    tamano = numero(*registro, 40, 8);
    inicio = numero(*registro, 48, 8);
  }
  auto central = leer(inicio, static_cast<std::size_t>(tamano));
  if (!central)
    return EIO;
  auto& c = *central;
  // Reading 45 from both bytes means the host byte is 0, so entries with another host stay
  // untouched. A name of 8 bytes and an extra field of 20 put the next header at i + 74.
  for (std::size_t i = 0; i + 46 <= c.size() && numero(c, i, 4) == 0x02014b50;
       i += 46 + numero(c, i + 28, 2) + numero(c, i + 30, 2) + numero(c, i + 32, 2))
    if (numero(c, i + 4, 2) == 45)
      c[i + 5] = 3;
  if (!disco::escribir_todo_en(salida.fd, c.data(), c.size(), static_cast<off_t>(inicio)))
    return errno != 0 ? errno : EIO;
  return 0;
}

}  // namespace zidivur::rozovaz
