// The copy writer. minizip (raw mode) writes the zip container: local headers, zip64 records, central
// directory; the entries' DEFLATE data is made here, in parallel, and handed over with its CRC and sizes.
// A large file streams its compressed chunks straight into the space after its future local header, and
// minizip writes the header only once the whole file was read unchanged: an entry given up mid-file is
// simply overwritten by the next one, and the archive is cut at its end.
#include <fcntl.h>
#include <libdeflate.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "nucleo/disco.h"
#include "nucleo/proceso.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "rozovaz/copias.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Files up to this size are read and compressed whole by one worker; larger ones in chunks.
constexpr std::uint64_t limite_entero = 4u << 20;
constexpr std::size_t trozo = 1u << 20;
constexpr int lecturas_maximas = 4;
// The empty final block that ends a stream whose chunks ended in a sync flush.
constexpr std::uint8_t bloque_final[] = {0x03, 0x00};

// DOS date and time of 1980-01-01 00:00:00.
constexpr uLong fecha_fija = 0x00210000;
constexpr uLong modo_archivo = 0100644;
constexpr uLong modo_carpeta = 040755;
// Made by Unix, format 3.0: readers then take the mode from the high half of the external attributes.
constexpr uLong hecho_por = (3u << 8) | 30u;
// Names are UTF-8.
constexpr uLong bandera_utf8 = 1u << 11;

using Bytes = std::vector<std::uint8_t>;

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

std::string texto_errno(int e) {
  return std::strerror(e);
}

ErrorCopia error_general(std::string mensaje) {
  return {ErrorCopia::Tipo::general, std::move(mensaje)};
}

// ---- Worker pool ----------------------------------------------------------------------------------------

class Reserva {
 public:
  explicit Reserva(unsigned n) {
    for (unsigned i = 0; i < n; ++i)
      hilos_.emplace_back([this] { trabajar(); });
  }
  ~Reserva() {
    {
      std::lock_guard b(m_);
      fin_ = true;
    }
    cv_.notify_all();
    for (auto& h : hilos_)
      h.join();
  }
  template <class F>
  auto enviar(F f) -> std::future<decltype(f())> {
    auto tarea = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
    auto futuro = tarea->get_future();
    {
      std::lock_guard b(m_);
      cola_.emplace_back([tarea] { (*tarea)(); });
    }
    cv_.notify_one();
    return futuro;
  }

 private:
  void trabajar() {
    while (true) {
      std::function<void()> t;
      {
        std::unique_lock b(m_);
        cv_.wait(b, [&] { return fin_ || !cola_.empty(); });
        if (cola_.empty())
          return;
        t = std::move(cola_.front());
        cola_.pop_front();
      }
      t();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> cola_;
  bool fin_ = false;
  std::vector<std::thread> hilos_;
};

// ---- Compression ----------------------------------------------------------------------------------------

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

Bytes deflate_entero(std::span<const std::uint8_t> datos, int nivel) {
  auto& m = memoria_de_salida();
  return copia_de(m.p.get(), deflate_en(datos, nivel, m));
}

// One chunk of a large file as a raw DEFLATE piece ending in a sync flush.
struct TrozoHecho {
  Bytes datos;
  std::uint32_t crc = 0;
  std::size_t pedido = 0;  // bytes of the file asked for
  std::size_t largo = 0;   // bytes of the file it holds
  int error = 0;           // the read failed (errno)
};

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

// Reads [desde, desde + largo) of a large file (fewer bytes at its end) and compresses it: a worker's task.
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

struct Huella {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t tamano = 0;
  timespec mtim{};
  timespec ctim{};
};

Huella huella(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// A writer paused between two writes (or inside one) leaves a file that is half old, half new with no
// change under way. Nothing in the file tells that apart from a finished save except time: a file changed
// less than this long ago is read only once it is that old, and then any write that begins while it is
// read stamps a new time, which the check after the read sees.
constexpr auto edad_minima = std::chrono::milliseconds(250);

// Measured from the change time alone: every write sets it, and unlike the modification time nobody can
// set it ahead (a save unpacked or copied with its times kept may carry a date in the future, and would
// otherwise never be old enough to copy).
std::chrono::nanoseconds edad(const Huella& h) {
  timespec ahora{};
  ::clock_gettime(CLOCK_REALTIME, &ahora);
  const auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
  return std::chrono::nanoseconds(ns(ahora) - ns(h.ctim));
}

// True when the file is old enough to trust; otherwise sleeps until it is, for the caller to read again.
bool asentado(const Huella& h) {
  const auto e = edad(h);
  if (e >= edad_minima)
    return true;
  reloj::dormir(std::chrono::duration_cast<std::chrono::milliseconds>(edad_minima - std::max(e, std::chrono::nanoseconds(0))) + 1ms);
  return false;
}

bool misma(const Huella& a, const Huella& b) {
  return a.dev == b.dev && a.ino == b.ino && a.tamano == b.tamano && a.mtim.tv_sec == b.mtim.tv_sec &&
         a.mtim.tv_nsec == b.mtim.tv_nsec && a.ctim.tv_sec == b.ctim.tv_sec && a.ctim.tv_nsec == b.ctim.tv_nsec;
}

enum class Lectura { bien, ilegible, no_normal, cambiante, grande };

struct Abierto {
  int fd = -1;
  Huella antes;
  Lectura estado = Lectura::bien;
  int error = 0;
};

// Opens only a regular file: a FIFO or a device would block or stream for ever under the operations lock.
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

struct Entero {
  Lectura estado = Lectura::bien;
  int error = 0;
  std::uint32_t crc = 0;
  std::uint64_t tamano = 0;
  Bytes datos;  // compressed
};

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

// ---- The archive's file, as minizip sees it -----------------------------------------------------------------

struct Salida {
  int fd = -1;
  std::uint64_t pos = 0;
  std::uint64_t fin = 0;  // the furthest byte written, so that the archive can be cut there
  int error = 0;
  // Data already in place: minizip's writes inside [desde, hasta) only move the position.
  std::uint64_t desde = 0, hasta = 0;
};

voidpf ZCALLBACK z_abrir(voidpf, const void* ruta, int) {
  return const_cast<void*>(ruta);
}
uLong ZCALLBACK z_leer(voidpf, voidpf, void*, uLong) {
  return 0;
}
uLong ZCALLBACK z_escribir(voidpf, voidpf flujo, const void* datos, uLong n) {
  auto* s = static_cast<Salida*>(flujo);
  if (s->error != 0)
    return 0;
  const bool en_su_sitio = s->pos >= s->desde && s->pos + n <= s->hasta;
  if (!en_su_sitio && !disco::escribir_todo_en(s->fd, datos, n, static_cast<off_t>(s->pos))) {
    s->error = errno;
    return 0;
  }
  s->pos += n;
  s->fin = std::max(s->fin, s->pos);
  return n;
}
ZPOS64_T ZCALLBACK z_donde(voidpf, voidpf flujo) {
  return static_cast<Salida*>(flujo)->pos;
}
long ZCALLBACK z_ir(voidpf, voidpf flujo, ZPOS64_T pos, int origen) {
  auto* s = static_cast<Salida*>(flujo);
  switch (origen) {
    case ZLIB_FILEFUNC_SEEK_SET:
      s->pos = pos;
      break;
    case ZLIB_FILEFUNC_SEEK_CUR:
      s->pos += pos;
      break;
    default:
      s->pos = s->fin + pos;
  }
  return 0;
}
int ZCALLBACK z_cerrar(voidpf, voidpf) {
  return 0;
}
int ZCALLBACK z_error(voidpf, voidpf flujo) {
  return static_cast<Salida*>(flujo)->error;
}

// ---- The walk ---------------------------------------------------------------------------------------------

struct Elemento {
  enum class Tipo { carpeta, archivo } tipo = Tipo::archivo;
  std::size_t ubicacion = 0;
  std::string relativa;  // "" for the location itself
  fs::path ruta;
  std::uint64_t tamano = 0;
  bool registro = false;  // an exported key: a read failure fails every mode
};

struct Recorrido {
  std::vector<Elemento> elementos;
  Recuento recuento;
  std::vector<fs::path> exportados;
  fs::path carpeta_registro;
  std::vector<std::pair<dev_t, ino_t>> propias;  // OpcionesCopia::omitir
  bool es_propia(const struct stat& st) const {
    return std::ranges::find(propias, std::pair{st.st_dev, st.st_ino}) != propias.end();
  }
};

std::string texto_con(std::string_view plantilla, std::string_view nombre, std::string_view valor) {
  return texto::rellenar_plantilla(plantilla, {{std::string(nombre), std::string(valor)}});
}

std::expected<void, ErrorCopia> recorrer(const fs::path& carpeta, const std::string& relativa, std::size_t ubicacion,
                                         Modo modo, const OpcionesCopia& opciones, Recorrido& r) {
  Excluye excluye;
  if (modo == Modo::normal && opciones.exclusiones)
    excluye = opciones.exclusiones(carpeta);
  std::vector<disco::Entrada> entradas;
  if (disco::listar(carpeta, entradas) != 0)
    return std::unexpected(error_general(texto_errno(errno)));
  for (const auto& e : entradas) {
    const fs::path ruta = carpeta / e.nombre;
    const std::string nombre = texto::reparar_utf8(e.nombre);
    struct stat propio{}, destino{};
    if (::lstat(ruta.c_str(), &propio) != 0)
      continue;
    const bool enlace = S_ISLNK(propio.st_mode);
    const bool destino_leido = enlace ? ::stat(ruta.c_str(), &destino) == 0 : (destino = propio, true);
    const bool es_carpeta = destino_leido && S_ISDIR(destino.st_mode);
    if (!es_carpeta && es_resto_de_restauracion(nombre))
      continue;
    if (excluye && excluye(nombre, es_carpeta))
      continue;
    if (enlace && es_carpeta) {
      ++r.recuento.enlaces;
      continue;
    }
    if (es_carpeta && r.es_propia(destino))
      continue;
    const std::string sub = relativa.empty() ? nombre : relativa + "/" + nombre;
    if (es_carpeta) {
      r.elementos.push_back({Elemento::Tipo::carpeta, ubicacion, sub, ruta, 0, false});
      if (auto hecho = recorrer(ruta, sub, ubicacion, modo, opciones, r); !hecho)
        return hecho;
      continue;
    }
    r.elementos.push_back({Elemento::Tipo::archivo, ubicacion, sub, ruta,
                           static_cast<std::uint64_t>(destino_leido ? destino.st_size : 0), false});
  }
  return {};
}

// Exports one key through the game's own Wine into our private folder; the file's path, or why not.
Resultado<fs::path> exportar_registro(const std::string& clave, std::size_t n, const OpcionesCopia& opciones,
                                      Recorrido& r) {
  if (!opciones.registro)
    return fallo(texto_con(tr("Este juego no tiene prefijo de Wine: no se puede exportar {clave}"), "clave", clave));
  if (r.carpeta_registro.empty()) {
    // Private (0700) and unguessable: nobody else can plant a link where the export lands.
    std::string plantilla = (fs::temp_directory_path() / "zidivur_registro_XXXXXX").string();
    if (!::mkdtemp(plantilla.data()))
      return fallo(texto_errno(errno));
    r.carpeta_registro = plantilla;
  }
  const fs::path archivo =
      r.carpeta_registro / ("zidivur_registro_" + std::to_string(::getpid()) + "_" + std::to_string(n) + ".reg");
  const int fd = disco::abrir(archivo, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0)
    return fallo(texto_errno(errno));
  ::close(fd);
  r.exportados.push_back(archivo);
  std::string clave_larga = clave;
  clave_larga.replace(0, 5, "HKEY_CURRENT_USER\\");
  // Wine sees the host's root as drive Z:.
  std::string en_wine = "Z:" + archivo.string();
  std::replace(en_wine.begin(), en_wine.end(), '/', '\\');
  proceso::Orden orden{.argumentos = {opciones.registro->wine.string(), "reg", "export", clave_larga, en_wine, "/y"},
                       .limite = opciones.registro->limite,
                       .entorno = {{"WINEPREFIX", opciones.registro->prefijo.string()}, {"WINEDEBUG", "-all"}}};
  auto salida = proceso::ejecutar(orden);
  if (!salida)
    return fallo(salida.error());
  if (salida->agotado)
    return fallo(texto_con(tr("Wine no terminó de exportar {clave} a tiempo"), "clave", clave));
  struct stat st{};
  if (!salida->exito() || ::lstat(archivo.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
    return fallo(std::string(texto::recortar(salida->error)));
  return archivo;
}

// A key whose export failed is absent when the prefix's registry file, read whole, does not list it: there
// is nothing of it to keep. Anything unsure (no prefix, no file, too large) counts as present.
bool clave_ausente(const std::string& clave, const OpcionesCopia& opciones) {
  if (!opciones.registro)
    return false;
  constexpr std::uintmax_t tope = 256u << 20;
  const auto ruta = opciones.registro->prefijo / "user.reg";
  const int fd = disco::abrir(ruta, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  std::string texto;
  char bloque[1 << 16];
  bool entero = false;
  for (;;) {
    const auto n = disco::leer(fd, bloque, sizeof bloque);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      entero = n == 0;
      break;
    }
    if (texto.size() + static_cast<std::size_t>(n) > tope)
      break;
    texto.append(bloque, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return entero && !clave_en_user_reg(texto, clave);
}

}  // namespace

bool es_resto_de_restauracion(std::string_view nombre) {
  return nombre.ends_with(sufijo_parcial_restauracion);
}

bool clave_en_user_reg(std::string_view texto, std::string_view clave) {
  if (!clave.starts_with("HKCU\\"))
    return true;
  clave.remove_prefix(5);
  // user.reg writes a key relative to HKCU with each backslash doubled; other characters are escaped.
  std::string buscada;
  for (const char c : clave) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f || c == '"' || c == '[' || c == ']')
      return true;
    buscada += c == '\\' ? std::string("\\\\") : std::string(1, static_cast<char>(std::tolower(u)));
  }
  if (buscada.empty())
    return true;
  for (std::size_t i = 0; i < texto.size();) {
    auto fin = texto.find('\n', i);
    if (fin == std::string_view::npos)
      fin = texto.size();
    std::string_view linea = texto.substr(i, fin - i);
    i = fin + 1;
    if (!linea.starts_with('['))
      continue;
    linea.remove_prefix(1);
    if (linea.size() < buscada.size())
      continue;
    bool igual = true;
    for (std::size_t k = 0; k < buscada.size() && igual; ++k)
      igual = std::tolower(static_cast<unsigned char>(linea[k])) == static_cast<unsigned char>(buscada[k]);
    if (!igual)
      continue;
    const std::string_view resto = linea.substr(buscada.size());
    if (resto.starts_with(']') || resto.starts_with("\\\\"))
      return true;
  }
  return false;
}

namespace {

std::expected<void, ErrorCopia> recorrer_ubicaciones(const std::vector<std::string>& ubicaciones, Modo modo,
                                                     const OpcionesCopia& opciones, Recorrido& r) {
  for (const auto& propia : opciones.omitir) {
    struct stat st{};
    if (::stat(propia.c_str(), &st) == 0)
      r.propias.emplace_back(st.st_dev, st.st_ino);
  }
  for (std::size_t i = 0; i < ubicaciones.size(); ++i) {
    const auto& u = ubicaciones[i];
    if (u.starts_with("HKCU\\")) {
      auto archivo = exportar_registro(u, i, opciones, r);
      if (!archivo) {
        if (modo == Modo::estricto) {
          if (!clave_ausente(u, opciones))
            return std::unexpected(error_general(archivo.error()));
          std::fprintf(stderr, "[saveqor] la clave %s no existe: no hay nada que guardar de ella\n", u.c_str());
        }
        continue;
      }
      r.elementos.push_back({Elemento::Tipo::archivo, i, "", *archivo, 0, true});
      continue;
    }
    struct stat st{};
    if (::stat(u.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
      continue;
    if (S_ISDIR(st.st_mode)) {
      if (r.es_propia(st))
        continue;
      r.elementos.push_back({Elemento::Tipo::carpeta, i, "", u, 0, false});
      if (auto hecho = recorrer(u, "", i, modo, opciones, r); !hecho)
        return std::unexpected(hecho.error());
      continue;
    }
    r.elementos.push_back({Elemento::Tipo::archivo, i, "", u, static_cast<std::uint64_t>(st.st_size), false});
  }
  return {};
}

// ---- The writer ---------------------------------------------------------------------------------------------

std::string fecha_local_rfc3339() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  ::localtime_r(&ts.tv_sec, &tm);
  char base[32];
  std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string t = base;
  if (ts.tv_nsec != 0) {
    char fraccion[32];
    if (ts.tv_nsec % 1'000'000 == 0)
      std::snprintf(fraccion, sizeof fraccion, ".%03ld", ts.tv_nsec / 1'000'000);
    else if (ts.tv_nsec % 1000 == 0)
      std::snprintf(fraccion, sizeof fraccion, ".%06ld", ts.tv_nsec / 1000);
    else
      std::snprintf(fraccion, sizeof fraccion, ".%09ld", ts.tv_nsec);
    t += fraccion;
  }
  const long desfase = tm.tm_gmtoff;
  char zona[48];
  std::snprintf(zona, sizeof zona, "%c%02ld:%02ld", desfase < 0 ? '-' : '+', std::labs(desfase) / 3600,
                (std::labs(desfase) % 3600) / 60);
  return t + zona;
}

// A large file opened for its chunks; the workers read it by position.
struct Grande {
  int fd = -1;
  Huella antes;
  bool asentado = false;  // old enough when it was opened
  Grande() = default;
  Grande(const Grande&) = delete;
  Grande& operator=(const Grande&) = delete;
  ~Grande() {
    if (fd >= 0)
      ::close(fd);
  }
};

// One element on its way to the archive: a whole file being read and compressed, or a large file's chunks.
struct Pendiente {
  std::size_t elemento = 0;
  std::optional<std::future<Entero>> entero;
  std::uint64_t peso = 0;  // whole file: its bytes counted in flight
  std::shared_ptr<Grande> grande;
  Lectura estado = Lectura::bien;  // of opening the large file
  int error = 0;
  std::uint64_t tamano = 0;   // large file: its size when opened
  std::uint64_t enviado = 0;  // large file: bytes asked of the workers
  std::deque<std::future<TrozoHecho>> trozos;
};

constexpr std::size_t tareas_maximas = 64;
constexpr std::uint64_t bytes_maximos = 96u << 20;
constexpr std::size_t pendientes_maximos = 4096;  // folders take no task

class Escritor {
 public:
  Escritor(const fs::path& archivo, Modo modo, const OpcionesCopia& opciones)
      : archivo_(archivo), modo_(modo), opciones_(opciones),
        hilos_(opciones.hilos ? opciones.hilos : std::max(2u, std::thread::hardware_concurrency())),
        reserva_(hilos_) {}

  ~Escritor() {
    if (zip_)
      zipClose(zip_, nullptr);
    if (salida_.fd >= 0)
      ::close(salida_.fd);
  }

  std::expected<void, ErrorCopia> crear() {
    salida_.fd = disco::abrir(archivo_, O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (salida_.fd < 0)
      return std::unexpected(error_general(texto_errno(errno)));
    zlib_filefunc64_def f{};
    f.zopen64_file = z_abrir;
    f.zread_file = z_leer;
    f.zwrite_file = z_escribir;
    f.ztell64_file = z_donde;
    f.zseek64_file = z_ir;
    f.zclose_file = z_cerrar;
    f.zerror_file = z_error;
    zip_ = zipOpen2_64(&salida_, APPEND_STATUS_CREATE, nullptr, &f);
    if (!zip_)
      return std::unexpected(error_escritura());
    return {};
  }

  // Writes every element in order; parts are numbered as their first entry lands.
  std::expected<void, ErrorCopia> escribir(const std::vector<Elemento>& elementos,
                                           const std::vector<std::string>& ubicaciones) {
    auto hecho = escribir_en_orden(elementos, ubicaciones);
    if (!hecho) {
      // Workers may still read files of this copy: wait for them before the caller removes anything.
      for (auto& p : cola_) {
        if (p.entero && p.entero->valid())
          p.entero->wait();
        for (auto& t : p.trozos)
          if (t.valid())
            t.wait();
      }
    }
    return hecho;
  }

  std::expected<void, ErrorCopia> terminar(const Indice& indice) {
    const auto texto = indice_a_texto(indice);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size());
    if (auto r = entrada_en_memoria("corvalen.json", modo_archivo, deflate_entero(bytes, opciones_.nivel),
                                    libdeflate_crc32(0, bytes.data(), bytes.size()), bytes.size());
        !r)
      return r;
    const int cerrado = zipClose(zip_, nullptr);
    zip_ = nullptr;
    if (cerrado != ZIP_OK)
      return std::unexpected(error_escritura());
    if (auto r = completar_zip64(); !r)
      return r;
    if (auto r = unix_en_zip64(); !r)
      return r;
    // A large file given up at the end may have left bytes past the central directory.
    if (::ftruncate(salida_.fd, static_cast<off_t>(salida_.pos)) != 0 || disco::sincronizar(salida_.fd) != 0)
      return std::unexpected(error_general(texto_errno(errno)));
    const int fd = salida_.fd;
    salida_.fd = -1;
    if (::close(fd) != 0)
      return std::unexpected(error_general(texto_errno(errno)));
    return {};
  }

  const std::vector<Parte>& partes() const { return partes_; }

  // minizip writes "made by 4.5, FAT" in the central header of a zip64 entry, and readers then ignore its
  // Unix mode. The host byte of those entries is set back to Unix.
  std::expected<void, ErrorCopia> unix_en_zip64() {
    if (!hubo_zip64_)
      return {};
    const auto leer_en = [&](std::uint64_t pos, std::size_t n) -> std::optional<Bytes> {
      Bytes b(n);
      if (::pread(salida_.fd, b.data(), n, static_cast<off_t>(pos)) != static_cast<ssize_t>(n))
        return std::nullopt;
      return b;
    };
    const auto num = [](const Bytes& b, std::size_t i, int bytes) {
      std::uint64_t v = 0;
      for (int k = bytes - 1; k >= 0; --k)
        v = v << 8 | b[i + static_cast<std::size_t>(k)];
      return v;
    };
    auto fin = leer_en(salida_.pos - 22, 22);
    if (!fin || num(*fin, 0, 4) != 0x06054b50)
      return std::unexpected(error_general(texto_errno(EIO)));
    std::uint64_t tamano = num(*fin, 12, 4), inicio = num(*fin, 16, 4);
    if (inicio == 0xFFFFFFFF || tamano == 0xFFFFFFFF) {
      auto localizador = leer_en(salida_.pos - 22 - 20, 20);
      if (!localizador || num(*localizador, 0, 4) != 0x07064b50)
        return std::unexpected(error_general(texto_errno(EIO)));
      auto registro = leer_en(num(*localizador, 8, 8), 56);
      if (!registro || num(*registro, 0, 4) != 0x06064b50)
        return std::unexpected(error_general(texto_errno(EIO)));
      tamano = num(*registro, 40, 8);
      inicio = num(*registro, 48, 8);
    }
    auto central = leer_en(inicio, static_cast<std::size_t>(tamano));
    if (!central)
      return std::unexpected(error_general(texto_errno(EIO)));
    auto& c = *central;
    for (std::size_t i = 0; i + 46 <= c.size() && num(c, i, 4) == 0x02014b50;
         i += 46 + num(c, i + 28, 2) + num(c, i + 30, 2) + num(c, i + 32, 2))
      if (num(c, i + 4, 2) == 45)
        c[i + 5] = 3;
    if (!disco::escribir_todo_en(salida_.fd, c.data(), c.size(), static_cast<off_t>(inicio)))
      return std::unexpected(error_general(texto_errno(errno)));
    return {};
  }

  // Debian's minizip writes the zip64 end records only for offsets past 4 GiB; with more than 65,534
  // entries it writes 0xFFFF as the count and no zip64 record, which readers reject. The two records
  // (56 + 20 bytes) go in before the end record, as minizip itself would place them.
  std::expected<void, ErrorCopia> completar_zip64() {
    if (entradas_ < 0xFFFF || salida_.pos < 22 + 20)
      return {};
    std::uint8_t fin[22 + 20];
    const auto desde = static_cast<off_t>(salida_.pos - sizeof fin);
    if (::pread(salida_.fd, fin, sizeof fin, desde) != static_cast<ssize_t>(sizeof fin))
      return std::unexpected(error_general(texto_errno(errno ? errno : EIO)));
    const auto u32 = [&](std::size_t i) {
      return std::uint32_t{fin[i]} | std::uint32_t{fin[i + 1]} << 8 | std::uint32_t{fin[i + 2]} << 16 |
             std::uint32_t{fin[i + 3]} << 24;
    };
    if (u32(0) == 0x07064b50 || u32(20) != 0x06054b50)
      return {};  // already there, or not the end we expect
    const std::uint64_t tamano_central = u32(20 + 12);
    const std::uint64_t inicio_central = u32(20 + 16);
    const std::uint64_t pos_registro = salida_.pos - 22;
    Bytes b;
    const auto poner = [&](std::uint64_t v, int bytes) {
      for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    poner(0x06064b50, 4);
    poner(44, 8);
    poner(hecho_por, 2);
    poner(45, 2);
    poner(0, 4);
    poner(0, 4);
    poner(entradas_, 8);
    poner(entradas_, 8);
    poner(tamano_central, 8);
    poner(inicio_central, 8);
    poner(0x07064b50, 4);
    poner(0, 4);
    poner(pos_registro, 8);
    poner(1, 4);
    b.insert(b.end(), fin + 20, fin + 42);
    if (!disco::escribir_todo_en(salida_.fd, b.data(), b.size(), static_cast<off_t>(pos_registro)))
      return std::unexpected(error_general(texto_errno(errno)));
    salida_.pos = pos_registro + b.size();
    return {};
  }
  std::uint64_t omitidos() const { return omitidos_; }

 private:
  ErrorCopia error_escritura() const {
    return error_general(texto_errno(salida_.error != 0 ? salida_.error : EIO));
  }

  std::string nombre(const Elemento& e) const {
    std::string n = "partes/" + std::to_string(partes_.size() - (parte_registrada_ ? 1 : 0));
    if (!e.relativa.empty())
      n += "/" + e.relativa;
    return n;
  }

  void registrar(const Elemento& e, const std::vector<std::string>& ubicaciones) {
    if (parte_registrada_)
      return;
    partes_.push_back({ubicaciones[e.ubicacion], e.tipo == Elemento::Tipo::carpeta && e.relativa.empty(), e.registro});
    parte_registrada_ = true;
  }

  // What a file that could not be read whole means in this mode: counted, or the end of the copy.
  std::expected<bool, ErrorCopia> no_leido(const Elemento& e, Lectura estado, int error) {
    if (modo_ == Modo::normal && !e.registro) {
      ++omitidos_;
      return false;
    }
    const auto ruta = texto::reparar_utf8(e.ruta.native());
    switch (estado) {
      case Lectura::no_normal:
        return std::unexpected(error_general(texto_con(tr("{ruta} no es un archivo normal"), "ruta", ruta)));
      case Lectura::cambiante:
        return std::unexpected(error_general(texto_con(tr("{ruta} cambió mientras se copiaba"), "ruta", ruta)));
      default:
        return std::unexpected(error_general(texto_errno(error != 0 ? error : EIO)));
    }
  }

  int abrir_entrada(const std::string& n, uLong modo, bool zip64) {
    zip_fileinfo info{};
    info.dosDate = fecha_fija;
    info.external_fa = (modo << 16) | (modo == modo_carpeta ? 0x10u : 0u);
    return zipOpenNewFileInZip4_64(zip_, n.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   opciones_.nivel, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, hecho_por,
                                   bandera_utf8, zip64 ? 1 : 0);
  }

  std::expected<void, ErrorCopia> entrada_en_memoria(const std::string& n, uLong modo,
                                                     const Bytes& datos, std::uint32_t crc,
                                                     std::uint64_t tamano) {
    if (abrir_entrada(n, modo, false) != ZIP_OK ||
        zipWriteInFileInZip(zip_, datos.data(), static_cast<unsigned>(datos.size())) != ZIP_OK ||
        zipCloseFileInZipRaw64(zip_, tamano, crc) != ZIP_OK)
      return std::unexpected(error_escritura());
    ++entradas_;
    return {};
  }

  std::expected<bool, ErrorCopia> entrada_carpeta(const Elemento& e, const std::vector<std::string>& ubicaciones) {
    registrar(e, ubicaciones);
    const Bytes vacio(std::begin(bloque_final), std::end(bloque_final));
    if (auto r = entrada_en_memoria(nombre(e) + "/", modo_carpeta, vacio, 0, 0); !r)
      return std::unexpected(r.error());
    return true;
  }

  std::expected<bool, ErrorCopia> archivo_entero(const Elemento& e, const std::vector<std::string>& ubicaciones,
                                                 Entero r) {
    if (r.estado != Lectura::bien)
      return no_leido(e, r.estado, r.error);
    const bool antes = parte_registrada_;
    registrar(e, ubicaciones);
    if (auto hecho = entrada_en_memoria(nombre(e), modo_archivo, r.datos, r.crc, r.tamano); !hecho) {
      parte_registrada_ = antes;
      return std::unexpected(hecho.error());
    }
    return true;
  }

  bool hay_sitio() const { return tareas_ < tareas_maximas && bytes_ < bytes_maximos; }

  void enviar_trozo(Pendiente& p) {
    const auto largo = static_cast<std::size_t>(std::min<std::uint64_t>(trozo, p.tamano - p.enviado));
    p.trozos.push_back(reserva_.enviar([g = p.grande, desde = p.enviado, largo, nivel = opciones_.nivel] {
      return leer_trozo(g->fd, desde, largo, nivel);
    }));
    p.enviado += largo;
    ++tareas_;
    bytes_ += largo;
  }

  // Hands the workers what comes next, in order: the rest of the last large file's chunks, then whole
  // files to read and compress, and large files opened here for their chunks.
  void alimentar(const std::vector<Elemento>& elementos) {
    while (hay_sitio()) {
      if (!cola_.empty() && cola_.back().grande && cola_.back().enviado < cola_.back().tamano) {
        enviar_trozo(cola_.back());
        continue;
      }
      if (siguiente_ >= elementos.size() || cola_.size() >= pendientes_maximos)
        return;
      const auto& e = elementos[siguiente_];
      Pendiente p;
      p.elemento = siguiente_++;
      if (e.tipo == Elemento::Tipo::archivo && (e.registro || e.tamano <= limite_entero)) {
        p.peso = e.tamano;
        p.entero = reserva_.enviar([ruta = e.ruta, nivel = opciones_.nivel] { return leer_entero(ruta, nivel); });
        ++tareas_;
        bytes_ += p.peso;
      } else if (e.tipo == Elemento::Tipo::archivo) {
        auto a = abrir_normal(e.ruta);
        p.estado = a.estado;
        p.error = a.error;
        if (a.estado == Lectura::bien) {
          p.grande = std::make_shared<Grande>();
          p.grande->fd = a.fd;
          p.grande->antes = a.antes;
          // Not yet old enough: its chunks are read all the same and thrown away if it is still settling.
          p.grande->asentado = edad(a.antes) >= edad_minima;
          p.tamano = static_cast<std::uint64_t>(a.antes.tamano);
        }
      }
      cola_.push_back(std::move(p));
    }
  }

  std::expected<void, ErrorCopia> escribir_en_orden(const std::vector<Elemento>& elementos,
                                                    const std::vector<std::string>& ubicaciones) {
    elementos_ = &elementos;
    for (std::size_t i = 0; i < elementos.size(); ++i) {
      alimentar(elementos);
      auto& p = cola_.front();
      const auto& e = elementos[i];
      if (e.ubicacion != ubicacion_actual_) {
        ubicacion_actual_ = e.ubicacion;
        parte_registrada_ = false;
      }
      std::expected<bool, ErrorCopia> hecho;
      if (e.tipo == Elemento::Tipo::carpeta) {
        hecho = entrada_carpeta(e, ubicaciones);
      } else if (p.entero) {
        auto r = p.entero->get();
        --tareas_;
        bytes_ -= p.peso;
        if (r.estado == Lectura::grande)
          hecho = archivo_por_trozos(e, ubicaciones);
        else
          hecho = archivo_entero(e, ubicaciones, std::move(r));
      } else if (p.estado != Lectura::bien) {
        hecho = no_leido(e, p.estado, p.error);
      } else {
        bool cambio = false;
        hecho = archivo_troceado(e, ubicaciones, p, true, cambio);
        if (hecho && cambio)
          hecho = archivo_por_trozos(e, ubicaciones);
      }
      if (!hecho)
        return std::unexpected(hecho.error());
      cola_.pop_front();
    }
    return {};
  }

  // A large file whose chunks the workers read and compress: they are written in order after the space
  // of its local header. `cambio` tells a file that changed while read (nothing of it is in the archive).
  std::expected<bool, ErrorCopia> archivo_troceado(const Elemento& e, const std::vector<std::string>& ubicaciones,
                                                   Pendiente& p, bool en_cola, bool& cambio) {
    const bool zip64 = p.tamano >= 0xF0000000u;
    const std::string n = nombre(e);
    const std::uint64_t inicio = salida_.pos;
    const std::uint64_t datos = inicio + 30 + n.size() + (zip64 ? 20 : 0);
    std::uint64_t escrito = 0, leidos = 0;
    std::uint32_t crc = 0;
    int error_lectura = 0;
    bool corto = false, fallo_escritura = false;
    while (true) {
      if (en_cola)
        alimentar(*elementos_);
      else
        while (p.enviado < p.tamano && p.trozos.size() < 2 * static_cast<std::size_t>(hilos_))
          enviar_trozo(p);
      if (p.trozos.empty())
        break;
      auto t = p.trozos.front().get();
      p.trozos.pop_front();
      --tareas_;
      bytes_ -= t.pedido;
      if (error_lectura != 0 || corto || fallo_escritura)
        continue;
      if (t.error != 0 || t.largo != t.pedido) {
        // Given up: the chunks already asked for are drained, no more are asked for.
        error_lectura = t.error;
        corto = t.error == 0;
        p.enviado = p.tamano;
        continue;
      }
      if (!disco::escribir_todo_en(salida_.fd, t.datos.data(), t.datos.size(), static_cast<off_t>(datos + escrito))) {
        salida_.error = errno;
        fallo_escritura = true;
        p.enviado = p.tamano;
        continue;
      }
      escrito += t.datos.size();
      crc = static_cast<std::uint32_t>(crc32_combine(crc, t.crc, static_cast<z_off_t>(t.largo)));
      leidos += t.largo;
    }
    if (fallo_escritura)
      return std::unexpected(error_escritura());
    // Nothing of it is in the archive yet: its bytes lie past the last entry and are overwritten.
    if (error_lectura != 0)
      return no_leido(e, Lectura::ilegible, error_lectura);
    const bool estable = !corto && p.grande->asentado && quieto(p.grande->fd, e.ruta, p.grande->antes, leidos);
    p.grande.reset();
    if (!estable) {
      cambio = true;
      return false;
    }
    if (!disco::escribir_todo_en(salida_.fd, bloque_final, sizeof bloque_final, static_cast<off_t>(datos + escrito))) {
      salida_.error = errno;
      return std::unexpected(error_escritura());
    }
    escrito += sizeof bloque_final;
    return ceder_a_minizip(e, ubicaciones, n, zip64, inicio, datos, escrito, leidos, crc);
  }

  // A large file read again on its own, once it is old enough, until it reads unchanged.
  std::expected<bool, ErrorCopia> archivo_por_trozos(const Elemento& e, const std::vector<std::string>& ubicaciones) {
    for (int intento = 0; intento < lecturas_maximas; ++intento) {
      auto a = abrir_normal(e.ruta);
      if (a.estado != Lectura::bien)
        return no_leido(e, a.estado, a.error);
      if (!asentado(a.antes)) {
        ::close(a.fd);
        continue;
      }
      Pendiente p;
      p.grande = std::make_shared<Grande>();
      p.grande->fd = a.fd;
      p.grande->antes = a.antes;
      p.grande->asentado = true;
      p.tamano = static_cast<std::uint64_t>(a.antes.tamano);
      bool cambio = false;
      auto hecho = archivo_troceado(e, ubicaciones, p, false, cambio);
      if (!hecho || !cambio)
        return hecho;
    }
    return no_leido(e, Lectura::cambiante, 0);
  }

  // The data is in place: minizip writes the header before it and accounts for the data by position only.
  std::expected<bool, ErrorCopia> ceder_a_minizip(const Elemento& e, const std::vector<std::string>& ubicaciones,
                                                  const std::string& n, bool zip64, std::uint64_t inicio,
                                                  std::uint64_t datos, std::uint64_t escrito, std::uint64_t leidos,
                                                  std::uint32_t crc) {
    salida_.desde = datos;
    salida_.hasta = datos + escrito;
    hubo_zip64_ = hubo_zip64_ || zip64;
    if (salida_.pos != inicio || abrir_entrada(n, modo_archivo, zip64) != ZIP_OK)
      return std::unexpected(error_escritura());
    if (salida_.pos != datos) {
      salida_.error = EPROTO;
      return std::unexpected(error_general("minizip wrote a local header of an unexpected size"));
    }
    static const Bytes relleno(1u << 20, 0);
    for (std::uint64_t falta = escrito; falta > 0;) {
      const auto k = static_cast<unsigned>(std::min<std::uint64_t>(falta, relleno.size()));
      if (zipWriteInFileInZip(zip_, relleno.data(), k) != ZIP_OK)
        return std::unexpected(error_escritura());
      falta -= k;
    }
    if (zipCloseFileInZipRaw64(zip_, leidos, crc) != ZIP_OK)
      return std::unexpected(error_escritura());
    salida_.desde = salida_.hasta = 0;
    ++entradas_;
    registrar(e, ubicaciones);
    return true;
  }

  fs::path archivo_;
  Modo modo_;
  const OpcionesCopia& opciones_;
  unsigned hilos_;
  Reserva reserva_;
  Salida salida_;
  // What the workers read and compress ahead of the writer, in archive order, within a bound of tasks
  // and bytes.
  std::deque<Pendiente> cola_;
  const std::vector<Elemento>* elementos_ = nullptr;
  std::size_t siguiente_ = 0;
  std::size_t tareas_ = 0;
  std::uint64_t bytes_ = 0;
  zipFile zip_ = nullptr;
  std::vector<Parte> partes_;
  std::uint64_t omitidos_ = 0;
  std::uint64_t entradas_ = 0;
  bool hubo_zip64_ = false;
  std::size_t ubicacion_actual_ = static_cast<std::size_t>(-1);
  bool parte_registrada_ = false;
};

}  // namespace

std::expected<Recuento, ErrorCopia> escribir_indice_copia(const fs::path& archivo, std::string_view juego,
                                                          std::string_view id,
                                                          const std::vector<std::string>& ubicaciones, Motivo motivo,
                                                          Modo modo, const OpcionesCopia& opciones) {
  Escritor escritor(archivo, modo, opciones);
  if (auto creado = escritor.crear(); !creado)
    return std::unexpected(creado.error());
  Recorrido recorrido;
  // The exports are ours to remove whatever happens next.
  struct Limpieza {
    Recorrido& r;
    ~Limpieza() {
      for (const auto& f : r.exportados)
        disco::borrar(f);
      if (!r.carpeta_registro.empty())
        ::rmdir(r.carpeta_registro.c_str());
    }
  } limpieza{recorrido};
  if (auto hecho = recorrer_ubicaciones(ubicaciones, modo, opciones, recorrido); !hecho)
    return std::unexpected(hecho.error());
  if (auto escrito = escritor.escribir(recorrido.elementos, ubicaciones); !escrito)
    return std::unexpected(escrito.error());
  if (escritor.partes().empty() && modo == Modo::normal)
    return std::unexpected(
        ErrorCopia{ErrorCopia::Tipo::no_encontrado, std::string(tr("No se han encontrado partidas de este juego"))});
  Indice indice;
  indice.juego = std::string(juego);
  indice.id = std::string(id);
  indice.fecha = fecha_local_rfc3339();
  indice.motivo = motivo;
  indice.partes = escritor.partes();
  indice.omitidos = escritor.omitidos();
  if (auto terminado = escritor.terminar(indice); !terminado)
    return std::unexpected(terminado.error());
  return Recuento{escritor.omitidos(), recorrido.recuento.enlaces, indice.partes.size()};
}

}  // namespace zidivur::rozovaz
