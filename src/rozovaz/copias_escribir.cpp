// The copy writer. minizip (raw mode) writes the zip container: local headers, zip64 records, central
// directory; the entries' DEFLATE data is made by the workers of copias_comprimir, in parallel, and handed
// over with its CRC and sizes; copias_recorrido lists what goes in. The archive is made durable at its end.
// A large file streams its compressed chunks straight into the space after its future local header, and
// minizip writes the header only once the whole file was read unchanged: an entry given up mid-file is
// simply overwritten by the next one, and the archive is cut at its end.
#include <fcntl.h>
#include <libdeflate.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "nucleo/disco.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "rozovaz/copias.h"
#include "rozovaz/copias_comprimir.h"
#include "rozovaz/copias_recorrido.h"
#include "rozovaz/zip_en_disco.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace escritura;

namespace {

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
    auto f = funciones_zip();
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
    if (const int e = hubo_zip64_ ? unix_en_zip64(salida_) : 0; e != 0)
      return std::unexpected(error_general(texto_errno(e)));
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
  SalidaZip salida_;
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
