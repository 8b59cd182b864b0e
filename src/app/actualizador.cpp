#include "app/actualizador.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <system_error>

#include "app/feed_actualizacion.h"
#include "app/version_nueva.h"
#include "bd_publica/firma.h"
#include "nucleo/direcciones.h"
#include "nucleo/disco.h"
#include "nucleo/http.h"

namespace zidivur::app::actualizador {
namespace fs = std::filesystem;

namespace {

// An AppImage is tens or hundreds of megabytes; a body past this is not ours and would only fill the disk.
constexpr std::uint64_t limite_paquete = std::uint64_t{2} << 30;
// The progress is told per this many bytes (and once for the rest), not for every piece the socket gives.
constexpr std::uint64_t paso_progreso = 256 * 1024;
// The temporary file: "." + the AppImage's name + this + six letters or digits, beside it.
constexpr std::string_view marca_temporal = ".nueva-";
constexpr std::size_t largo_azar = 6;
constexpr std::string_view letras_azar = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string con_error(std::string_view que, const fs::path& ruta, int error) {
  return std::string(que) + " " + ruta.string() + ": " + std::strerror(error);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int fd() const { return fd_; }
  // The close's own result: a delayed write error shows here on some file systems.
  int cerrar() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

http::Peticion peticion(const Configuracion& c, std::string url) {
  http::Peticion p;
  p.url = std::move(url);
  p.conexion = c.conexion;
  p.sin_datos = c.sin_datos;
  p.total = std::chrono::milliseconds(0);  // a slow line may take long; a silent one ends after sin_datos
  p.solo_https = true;
  // A redirect only to the release hosts, over https: the download site's answers never send the client to
  // a host nobody chose.
  p.redirigir_a = direcciones::anfitriones_versiones();
  return p;
}

// The AppImage as it really lies: a link to it is followed, so the new file replaces the file and not the link.
Resultado<fs::path> ruta_real(const fs::path& appimage) {
  if (appimage.empty())
    return fallo("APPIMAGE is not set");
  std::error_code ec;
  auto r = fs::canonical(appimage, ec);
  if (ec)
    return fallo("Cannot find the AppImage " + appimage.string() + ": " + ec.message());
  return r;
}

bool es_resto(std::string_view entrada, std::string_view nombre) {
  if (entrada.size() != 1 + nombre.size() + marca_temporal.size() + largo_azar || !entrada.starts_with('.'))
    return false;
  entrada.remove_prefix(1);
  if (!entrada.starts_with(nombre))
    return false;
  entrada.remove_prefix(nombre.size());
  if (!entrada.starts_with(marca_temporal))
    return false;
  entrada.remove_prefix(marca_temporal.size());
  return entrada.find_first_not_of(letras_azar) == std::string_view::npos;
}

// A new file beside the AppImage that nobody else can have prepared: created here, never through a link.
Resultado<std::pair<fs::path, int>> crear_temporal(const fs::path& real) {
  const auto carpeta = real.parent_path();
  const auto prefijo = "." + real.filename().string() + std::string(marca_temporal);
  for (int intento = 0; intento < 100; ++intento) {
    std::string nombre = prefijo;
    for (std::size_t i = 0; i < largo_azar; ++i)
      nombre += letras_azar[randombytes_uniform(static_cast<std::uint32_t>(letras_azar.size()))];
    const auto ruta = carpeta / nombre;
    const int fd = disco::abrir(ruta, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
      return std::pair{ruta, fd};
    if (errno != EEXIST)
      return fallo(con_error("Cannot create the update file in", carpeta, errno));
  }
  return fallo(con_error("Cannot create the update file in", carpeta, EEXIST));
}

// The size the progress is measured against. A compressed answer announces the compressed size while the sink
// gets the bytes unpacked: its length says nothing about the package, so it counts as not announced.
std::optional<std::uint64_t> largo_anunciado(const http::Cabeceras& cabeceras) {
  for (const auto& [nombre, valor] : cabeceras)
    if (nombre == "content-encoding" && !valor.empty() && valor != "identity")
      return std::nullopt;
  for (const auto& [nombre, valor] : cabeceras) {
    if (nombre != "content-length")
      continue;
    std::uint64_t n = 0;
    const auto [fin, ec] = std::from_chars(valor.data(), valor.data() + valor.size(), n);
    if (ec == std::errc() && fin == valor.data() + valor.size() && !valor.empty())
      return n;
    return std::nullopt;
  }
  return std::nullopt;
}

// One endpoint's feed, read; the error says why this endpoint gave nothing usable.
Resultado<Feed> feed_de(const Configuracion& c, const std::string& url) {
  auto p = peticion(c, url);
  p.limite_cuerpo = limite_feed + 1;
  // A feed is small: one that trickles a byte now and then must not hold the check for ever.
  p.total = c.conexion + 2 * c.sin_datos;
  auto r = http::enviar(p);
  if (!r)
    return std::unexpected(std::move(r.error()));
  if (!r->exito())
    return fallo("Feed request to " + url + " failed with status: " + std::to_string(r->estado));
  if (r->cortado)
    return fallo("The update feed at " + url + " is too large");
  auto f = leer_feed(r->cuerpo);
  if (!f)
    return fallo(f.error() + " (" + url + ")");
  if (!leer_version(f->version))
    return fallo("The update feed at " + url + " names an invalid version: " + f->version);
  return f;
}

}  // namespace

Descarga& Descarga::operator=(Descarga&& o) noexcept {
  if (this != &o) {
    if (!temporal_.empty())
      (void)disco::borrar(temporal_);
    temporal_ = std::exchange(o.temporal_, {});
  }
  return *this;
}

Descarga::~Descarga() {
  if (!temporal_.empty())
    (void)disco::borrar(temporal_);
}

std::expected<std::optional<Paquete>, FalloComprobacion> comprobar(const Configuracion& c) {
  if (c.endpoints.empty())
    return std::unexpected(FalloComprobacion{false, "The updater has no endpoints"});
  for (const auto& url : c.endpoints)
    if (!http::es_https(url))
      return std::unexpected(FalloComprobacion{false, "The updater endpoint is not an https address: " + url});
  std::string ultimo_error;
  for (const auto& url : c.endpoints) {
    auto feed = feed_de(c, url);
    if (!feed) {
      ultimo_error = std::move(feed.error());
      continue;
    }
    if (!version_mas_nueva(feed->version, c.version_actual))
      return std::optional<Paquete>{};
    const auto* entrada = entrada_de_esta_plataforma(*feed);
    if (!entrada)
      return std::unexpected(FalloComprobacion{
          true, "The update feed has no package for " + std::string(clave_plataforma) + " (" + url + ")"});
    // The feed answered but its package cannot be used: another endpoint may hold a sound copy.
    if (!http::es_https(entrada->url)) {
      ultimo_error = "The update package's address is not https: " + entrada->url;
      continue;
    }
    auto firma = bd_publica::desde_base64(entrada->firma);
    if (!firma) {
      ultimo_error = "The update package's signature is not valid Base64 (" + url + ")";
      continue;
    }
    return Paquete{feed->version, c.version_actual, feed->notas, entrada->url, std::move(*firma)};
  }
  return std::unexpected(FalloComprobacion{false, std::move(ultimo_error)});
}

Resultado<Descarga> descargar(const Configuracion& c, const Paquete& p, const fs::path& appimage,
                              const AlRecibir& al_recibir) {
  if (sodium_init() < 0)
    return fallo("libsodium cannot start");
  const auto clave = bd_publica::desde_base64(c.clave_publica);
  if (!clave)
    return fallo("The updater's public key is not valid Base64");
  if (!http::es_https(p.url))
    return fallo("The update package's address is not https: " + p.url);
  auto real = ruta_real(appimage);
  if (!real)
    return std::unexpected(std::move(real.error()));
  auto creado = crear_temporal(*real);
  if (!creado)
    return std::unexpected(std::move(creado.error()));
  // From here on the file goes with `descarga` unless it is handed over verified.
  Descarga descarga(creado->first);
  Descriptor fd(creado->second);

  crypto_generichash_state estado;
  crypto_generichash_init(&estado, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::optional<std::uint64_t> total;
  std::uint64_t recibido = 0, contado = 0;
  std::optional<std::string> error;

  auto pet = peticion(c, p.url);
  pet.al_empezar_sumidero = [&](const http::Cabeceras& cabeceras) { total = largo_anunciado(cabeceras); };
  pet.sumidero = [&](std::string_view trozo) {
    if ((total && *total > limite_paquete) || recibido + trozo.size() > limite_paquete) {
      error = "The update package is larger than " + std::to_string(limite_paquete) + " bytes";
      return false;
    }
    if (!disco::escribir_todo(fd.fd(), trozo.data(), trozo.size())) {
      error = con_error("Cannot write", descarga.temporal(), errno);
      return false;
    }
    crypto_generichash_update(&estado, reinterpret_cast<const unsigned char*>(trozo.data()), trozo.size());
    // One call each time the running count passes a multiple of the step, so the number of calls depends on
    // the size alone and not on how the socket cut the bytes.
    const auto antes = recibido;
    recibido += trozo.size();
    if (recibido / paso_progreso != antes / paso_progreso) {
      if (al_recibir)
        al_recibir(recibido - contado, total);
      contado = recibido;
    }
    return true;
  };
  auto r = http::enviar(pet);
  if (error)
    return fallo(std::move(*error));
  if (!r)
    return std::unexpected(std::move(r.error()));
  if (!r->exito())
    return fallo("Download request failed with status: " + std::to_string(r->estado));
  if (total && recibido != *total)
    return fallo("The update package ended after " + std::to_string(recibido) + " of " + std::to_string(*total) +
                 " bytes");
  if (recibido > contado && al_recibir)
    al_recibir(recibido - contado, total);
  if (fd.cerrar() != 0)
    return fallo(con_error("Cannot write", descarga.temporal(), errno));

  bd_publica::ResumenMinisign resumen{};
  crypto_generichash_final(&estado, resumen.data(), resumen.size());
  auto comentario = bd_publica::verificar_minisign_resumen(*clave, p.firma, resumen);
  if (!comentario)
    return fallo("The update package's signature does not check out: " + comentario.error());
  if (!comentario_nombra_version(*comentario, p.version))
    return fallo("The update package's signature does not name version " + p.version);
  return descarga;
}

Resultado<void> instalar(Descarga d, const fs::path& appimage) {
  if (d.temporal().empty())
    return fallo("There is no downloaded update to install");
  auto real = ruta_real(appimage);
  if (!real)
    return std::unexpected(std::move(real.error()));
  struct stat antiguo{};
  if (::stat(real->c_str(), &antiguo) != 0)
    return fallo(con_error("Cannot read", *real, errno));
  {
    Descriptor fd(disco::abrir(d.temporal(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd() < 0)
      return fallo(con_error("Cannot open", d.temporal(), errno));
    // The bytes reach the disk before the name does, so a crash never leaves a named but empty AppImage.
    if (disco::sincronizar(fd.fd()) != 0)
      return fallo(con_error("Cannot write", d.temporal(), errno));
    // The permission bits only: a set-id bit on the old file is not handed to a downloaded one.
    if (disco::cambiar_modo(fd.fd(), antiguo.st_mode & 0777) != 0)
      return fallo(con_error("Cannot set the mode of", d.temporal(), errno));
  }
  if (disco::renombrar(d.temporal(), *real) != 0)
    return fallo(con_error("Cannot replace", *real, errno));
  d.soltar();
  // The new AppImage already stands in the old one's place: failing now would have the caller undo the marker
  // and report an update that did happen. Unflushed, a crash can still only bring back the old file whole.
  if (disco::sincronizar_carpeta(real->parent_path()) != 0)
    std::cerr << "[actualizacion] " << con_error("Cannot flush", real->parent_path(), errno) << '\n';
  return {};
}

void limpiar_restos(const fs::path& appimage) {
  auto real = ruta_real(appimage);
  if (!real)
    return;
  const auto nombre = real->filename().string();
  std::vector<disco::Entrada> entradas;
  if (disco::listar(real->parent_path(), entradas) != 0)
    return;
  for (const auto& e : entradas) {
    if (!es_resto(e.nombre, nombre))
      continue;
    const auto ruta = real->parent_path() / e.nombre;
    std::error_code ec;
    // Only a regular file of ours: a link or a folder of that name is not left by a download.
    if (fs::symlink_status(ruta, ec).type() == fs::file_type::regular)
      (void)disco::borrar(ruta);
  }
}

}  // namespace zidivur::app::actualizador
