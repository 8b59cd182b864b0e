#include "rozovaz/copias_comprimir.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>

#include "nucleo/disco.h"
#include "nucleo/reloj.h"

namespace zidivur::rozovaz::escritura {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A worker's scratch buffer, grown as needed and never cleared: clearing a megabyte per chunk was a fifth
// of the writer's time, and a vector's resize still walks every byte.
struct Memoria {
  std::unique_ptr<std::uint8_t[]> p;
  std::size_t n = 0;
  // At least `m` bytes; the first `guardar` bytes are kept.
  std::uint8_t* al_menos(std::size_t m, std::size_t guardar = 0) {
    if (m > n) {
      std::unique_ptr<std::uint8_t[]> nuevo(new std::uint8_t[m]);
      if (guardar > 0)
        std::memcpy(nuevo.get(), p.get(), std::min(guardar, n));
      p = std::move(nuevo);
      n = m;
    }
    return p.get();
  }
};

struct Compresor {
  libdeflate_compressor* c = nullptr;
  int nivel = -1;
  ~Compresor() {
    if (c)
      libdeflate_free_compressor(c);
  }
  libdeflate_compressor* para(int n) {
    if (n != nivel) {
      if (c)
        libdeflate_free_compressor(c);
      c = libdeflate_alloc_compressor(n);
      nivel = n;
    }
    return c;
  }
};

// Compresses into the worker's own scratch space and copies out only what was made: a fresh buffer of the
// bound's size per file or chunk cost a mapping, its page faults and a TLB flush on every worker.
Memoria& memoria_de_salida() {
  thread_local Memoria m;
  return m;
}

// The whole stream of `datos` in the worker's scratch space (with 8 bytes to spare); its length.
std::size_t deflate_en(std::span<const std::uint8_t> datos, int nivel, Memoria& salida) {
  thread_local Compresor compresor;
  auto* c = compresor.para(nivel);
  const auto cota = libdeflate_deflate_compress_bound(c, datos.size()) + 8;
  return libdeflate_deflate_compress(c, datos.data(), datos.size(), salida.al_menos(cota), cota - 8);
}

Bytes copia_de(const std::uint8_t* p, std::size_t n) {
  return Bytes(p, p + n);
}

}  // namespace

Bytes deflate_entero(std::span<const std::uint8_t> datos, int nivel) {
  auto& m = memoria_de_salida();
  return copia_de(m.p.get(), deflate_en(datos, nivel, m));
}

namespace {

bool todo_ceros(const std::uint8_t* p, std::size_t n) {
  return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

// A whole raw DEFLATE stream s[0, n) made into a piece that another can follow: its last block loses its
// final mark and an empty stored block brings the end to a byte boundary, as zlib's sync flush ends a piece.
// zlib's inflate, stopping at every block boundary, tells where the last block begins and where it ends.
// `s` has room for five more bytes; answers the piece's length.
std::optional<std::size_t> sin_final(std::uint8_t* s, std::size_t n) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
    return std::nullopt;
  // Room for a whole chunk: inflate then stops only at block boundaries, not to refill a small buffer
  // and copy its window each time.
  thread_local Memoria descarte;
  descarte.al_menos(trozo + (1u << 16));
  z.next_in = s;
  z.avail_in = static_cast<uInt>(n);
  std::uint64_t ultimo = 0;  // bit where the last block's header begins
  std::uint64_t fin = 0;
  bool bien = false;
  while (true) {
    z.next_out = descarte.p.get();
    z.avail_out = static_cast<uInt>(descarte.n);
    const int r = inflate(&z, Z_BLOCK);
    const std::uint64_t bits = static_cast<std::uint64_t>(z.next_in - s) * 8 - (z.data_type & 7);
    // At the stream's end inflate has also taken the last byte's padding: the end of the last block is
    // where it stopped after that block's end code.
    if ((z.data_type & 128) && (z.data_type & 64))
      fin = bits;
    if (r == Z_STREAM_END) {
      bien = fin != 0;
      break;
    }
    if (r != Z_OK)
      break;
    if ((z.data_type & 128) && !(z.data_type & 64))
      ultimo = bits;
  }
  inflateEnd(&z);
  if (!bien)
    return std::nullopt;
  s[ultimo / 8] &= static_cast<std::uint8_t>(~(1u << (ultimo % 8)));
  std::size_t largo = (fin + 7) / 8;
  const unsigned resto = fin % 8;
  if (resto != 0)
    s[largo - 1] &= static_cast<std::uint8_t>((1u << resto) - 1);
  // Three zero bits (not final, stored), padding, then LEN 0 and NLEN 0xFFFF.
  if (resto == 0 || resto > 5)
    s[largo++] = 0;
  for (const std::uint8_t b : {0x00, 0x00, 0xFF, 0xFF})
    s[largo++] = b;
  return largo;
}

// zlib's own sync flush, for a piece that libdeflate's output could not be made into.
Bytes deflate_trozo_zlib(std::span<const std::uint8_t> entrada, int nivel) {
  z_stream s{};
  if (deflateInit2(&s, nivel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::bad_alloc();
  Bytes datos(deflateBound(&s, entrada.size()) + 64);
  s.next_in = const_cast<Bytef*>(entrada.data());
  s.avail_in = static_cast<uInt>(entrada.size());
  std::size_t hecho = 0;
  while (true) {
    s.next_out = datos.data() + hecho;
    s.avail_out = static_cast<uInt>(datos.size() - hecho);
    deflate(&s, Z_SYNC_FLUSH);
    hecho = datos.size() - s.avail_out;
    if (s.avail_in == 0 && s.avail_out > 0)
      break;
    datos.resize(datos.size() * 2);
  }
  deflateEnd(&s);
  datos.resize(hecho);
  return datos;
}

// libdeflate is several times faster than zlib but always ends its stream; the cut is mended after. It
// cannot be primed, so a match never reaches into the chunk before: a fraction of a percent in size.
Bytes pieza_deflate(std::span<const std::uint8_t> entrada, int nivel) {
  auto& m = memoria_de_salida();
  const auto n = deflate_en(entrada, nivel, m);
  if (n > 0)
    if (auto largo = sin_final(m.p.get(), n))
      return copia_de(m.p.get(), *largo);
  return deflate_trozo_zlib(entrada, nivel);
}

// A whole chunk of zeros (the holes of a sparse disk image) always compresses to the same bytes: made once
// per level, then copied.
const Bytes& pieza_de_ceros(int nivel) {
  static std::mutex m;
  static std::map<int, Bytes> hechas;
  std::lock_guard b(m);
  auto it = hechas.find(nivel);
  if (it == hechas.end()) {
    const Bytes ceros(trozo, 0);
    it = hechas.emplace(nivel, pieza_deflate(ceros, nivel)).first;
  }
  return it->second;
}

}  // namespace

TrozoHecho leer_trozo(int fd, std::uint64_t desde, std::size_t largo, int nivel) {
  thread_local Memoria memoria;
  auto* buf = memoria.al_menos(trozo);
  TrozoHecho h;
  h.pedido = largo;
  while (h.largo < largo) {
    const auto k = disco::leer_en(fd, buf + h.largo, largo - h.largo, static_cast<off_t>(desde + h.largo));
    if (k < 0 && errno == EINTR)
      continue;
    if (k < 0) {
      h.error = errno != 0 ? errno : EIO;
      return h;
    }
    if (k == 0)
      break;  // shorter than when it was opened: the final check sees the change
    h.largo += static_cast<std::size_t>(k);
  }
  const std::span<const std::uint8_t> datos(buf, h.largo);
  h.crc = libdeflate_crc32(0, datos.data(), datos.size());
  if (h.largo == trozo && todo_ceros(datos.data(), datos.size())) {
    h.datos = pieza_de_ceros(nivel);
  } else
    h.datos = pieza_deflate(datos, nivel);
  return h;
}

// ---- Reading a file that may change -----------------------------------------------------------------------

namespace {

Huella huella(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

bool misma(const Huella& a, const Huella& b) {
  return a.dev == b.dev && a.ino == b.ino && a.tamano == b.tamano && a.mtim.tv_sec == b.mtim.tv_sec &&
         a.mtim.tv_nsec == b.mtim.tv_nsec && a.ctim.tv_sec == b.ctim.tv_sec && a.ctim.tv_nsec == b.ctim.tv_nsec;
}

}  // namespace

// Measured from the change time alone: every write sets it, and unlike the modification time nobody can
// set it ahead (a save unpacked or copied with its times kept may carry a date in the future, and would
// otherwise never be old enough to copy).
std::chrono::nanoseconds edad(const Huella& h) {
  timespec ahora{};
  ::clock_gettime(CLOCK_REALTIME, &ahora);
  const auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  return std::chrono::nanoseconds(ns(ahora) - ns(h.ctim));
}

bool asentado(const Huella& h) {
  const auto e = edad(h);
  if (e >= edad_minima)
    return true;
  reloj::dormir(std::chrono::duration_cast<std::chrono::milliseconds>(edad_minima - std::max(e, std::chrono::nanoseconds(0))) + 1ms);
  return false;
}

Abierto abrir_normal(const fs::path& ruta) {
  Abierto a;
  struct stat st{};
  if (::stat(ruta.c_str(), &st) != 0) {
    a.estado = Lectura::ilegible;
    a.error = errno;
    return a;
  }
  if (!S_ISREG(st.st_mode)) {
    a.estado = Lectura::no_normal;
    return a;
  }
  a.fd = disco::abrir(ruta, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (a.fd < 0) {
    a.estado = Lectura::ilegible;
    a.error = errno;
    return a;
  }
  if (::fstat(a.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    a.estado = S_ISREG(st.st_mode) ? Lectura::ilegible : Lectura::no_normal;
    a.error = errno;
    ::close(a.fd);
    a.fd = -1;
    return a;
  }
  a.antes = huella(st);
  return a;
}

// After a whole read: the same file, with the same size and times. The file was already a quarter second
// old when the read began (asentado), so a write that began during the read stamped a new time; one read
// is enough and the file is never read twice.
bool quieto(int fd, const fs::path& ruta, const Huella& antes, std::uint64_t leidos) {
  struct stat st{}, por_nombre{};
  if (::fstat(fd, &st) != 0 || ::stat(ruta.c_str(), &por_nombre) != 0)
    return false;
  return misma(antes, huella(st)) && por_nombre.st_ino == antes.ino && por_nombre.st_dev == antes.dev &&
         leidos == static_cast<std::uint64_t>(antes.tamano);
}

Entero leer_entero(const fs::path& ruta, int nivel) {
  thread_local Memoria memoria;
  Entero r;
  r.estado = Lectura::cambiante;
  for (int intento = 0; intento < lecturas_maximas; ++intento) {
    auto a = abrir_normal(ruta);
    if (a.estado != Lectura::bien) {
      r.estado = a.estado;
      r.error = a.error;
      return r;
    }
    if (static_cast<std::uint64_t>(a.antes.tamano) > limite_entero * 2) {
      ::close(a.fd);
      r.estado = Lectura::grande;
      return r;
    }
    if (!asentado(a.antes)) {
      ::close(a.fd);
      continue;
    }
    auto* bytes = memoria.al_menos(static_cast<std::size_t>(a.antes.tamano) + 1);
    std::size_t leidos = 0;
    bool fallo_lectura = false;
    while (true) {
      if (leidos == memoria.n)
        bytes = memoria.al_menos(memoria.n * 2, leidos);
      const auto n = disco::leer(a.fd, bytes + leidos, memoria.n - leidos);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        r.error = errno;
        fallo_lectura = true;
        break;
      }
      if (n == 0)
        break;
      leidos += static_cast<std::size_t>(n);
      if (leidos > limite_entero * 2)
        break;  // it grew past what one worker holds: changed
    }
    if (fallo_lectura) {
      ::close(a.fd);
      r.estado = Lectura::ilegible;
      return r;
    }
    const bool estable = quieto(a.fd, ruta, a.antes, leidos);
    ::close(a.fd);
    if (!estable)
      continue;
    const std::span<const std::uint8_t> datos(bytes, leidos);
    r.estado = Lectura::bien;
    r.tamano = leidos;
    r.crc = libdeflate_crc32(0, datos.data(), datos.size());
    r.datos = deflate_entero(datos, nivel);
    return r;
  }
  return r;
}

}  // namespace zidivur::rozovaz::escritura
