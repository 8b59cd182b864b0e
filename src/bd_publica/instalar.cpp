// Installing a verified download: a temporary file flushed to disk, checked as a database and renamed over
// the installed one, the folder flushed after the rename. A power cut at any point leaves either the old
// file or the new one, whole, under the final name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "nucleo/descriptor.h"
#include "nucleo/reloj.h"
#include "bd_publica/descarga.h"
#include "bd_publica/sqlite.h"

namespace zidivur::bd_publica {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void (*punto_de_instalacion)(std::string_view) = nullptr;

void punto(std::string_view paso) {
  if (punto_de_instalacion)
    punto_de_instalacion(paso);
}

std::string error_del_sistema() {
  return std::strerror(errno);
}

Resultado<void> escribir_y_sincronizar(const fs::path& ruta, std::string_view cuerpo) {
  Descriptor fd(::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.fd() < 0)
    return fallo(error_del_sistema());
  punto("temporal_creado");
  while (!cuerpo.empty()) {
    const auto n = ::write(fd.fd(), cuerpo.data(), cuerpo.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return fallo(error_del_sistema());
    cuerpo.remove_prefix(static_cast<std::size_t>(n));
  }
  punto("temporal_escrito");
  if (::fsync(fd.fd()) != 0 || !fd.cerrar())
    return fallo(error_del_sistema());
  punto("temporal_sincronizado");
  return {};
}

Resultado<void> renombrar(const fs::path& de, const fs::path& a) {
  std::error_code ec;
  for (int intento = 1;; ++intento) {
    fs::rename(de, a, ec);
    if (!ec)
      return {};
    if (intento == 6)
      return fallo(ec.message());
    reloj::dormir(300ms);
  }
}

void sincronizar_carpeta(const fs::path& carpeta) {
  Descriptor fd(::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd() >= 0)
    ::fsync(fd.fd());
}

}  // namespace

void fijar_punto_de_instalacion(void (*p)(std::string_view)) {
  punto_de_instalacion = p;
}

Resultado<void> comprobar_bd(const fs::path& archivo) {
  std::string error;
  auto bd = abrir_sqlite_solo_lectura(archivo, &error);
  if (!bd)
    return fallo(error);
  auto q = bd->preparar("SELECT value FROM meta WHERE key = 'version'");
  if (!q)
    return fallo(bd->error());
  switch (q->paso()) {
    case Paso::error:
      return fallo(bd->error());
    case Paso::fin:
      return fallo("meta no tiene 'version'");
    case Paso::fila:
      break;
  }
  if (!q->texto(0))
    return fallo("meta.version no es un texto");
  return {};
}

Resultado<void> instalar_bd(const fs::path& datos, std::string_view cuerpo) {
  std::error_code ec;
  // The data folder is private to the user, like every data folder of the program.
  const bool creada = fs::create_directories(datos, ec);
  if (ec)
    return fallo(ec.message());
  if (creada)
    ::chmod(datos.c_str(), 0700);
  const auto temporal = datos / archivo_temporal_bd;
  const auto quitar = [&] { fs::remove(temporal, ec); };
  if (auto r = escribir_y_sincronizar(temporal, cuerpo); !r) {
    quitar();
    return r;
  }
  if (auto r = comprobar_bd(temporal); !r) {
    quitar();
    return fallo("BD no válida: " + r.error());
  }
  if (auto r = renombrar(temporal, datos / archivo_bd_publica); !r) {
    quitar();
    return r;
  }
  punto("renombrado");
  sincronizar_carpeta(datos);
  punto("carpeta_sincronizada");
  return {};
}

}  // namespace zidivur::bd_publica
