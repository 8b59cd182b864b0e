#include "nube/estado.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "general/general.h"
#include "nucleo/archivos.h"

namespace zidivur::nube {
namespace {

// The state lock: held over the file's read, parse, rename and write and over the cache, never while
// taking another lock.
std::mutex cerrojo;
std::optional<Local> cache;
// Whether the cache holds a token, for readers that must not wait for the lock; moved after every change of
// the cache.
std::atomic<bool> con_token{false};
std::atomic<std::uint64_t> generacion{0};

// The moved-aside copy keeps the tokens: it must stay as private as the file. A rename keeps the mode, so
// the file is narrowed first (a folder in its place is left as it is).
void apartar(const std::filesystem::path& ruta, std::string_view motivo) {
  struct stat st{};
  if (::lstat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    ::chmod(ruta.c_str(), 0600);
  archivos::apartar_danado(ruta, motivo);
}

Local leer_archivo(const std::filesystem::path& ruta) {
  const auto l = archivos::leer_texto_con_reintentos(ruta);
  switch (l.estado) {
    case archivos::Estado::falta:
      return estado_nube_inicial();
    case archivos::Estado::ilegible:
    case archivos::Estado::danado:
      // Defaults written over a file that could not be read would sign the user out and cost the drive
      // one more computer place, for a passing I/O error.
      apartar(ruta, l.motivo);
      return estado_nube_inicial();
    case archivos::Estado::leido:
      break;
  }
  auto local = leer_local(l.texto);
  if (!local) {
    apartar(ruta, local.error());
    return estado_nube_inicial();
  }
  return std::move(*local);
}

bool escribir(const Local& local) {
  const auto ruta = ruta_estado_nube();
  return !ruta || archivos::escribir_atomico(*ruta, escribir_local(local), archivos::Permisos::privados);
}

// Under `cerrojo`.
const Local& cargada() {
  if (!cache) {
    const auto ruta = ruta_estado_nube();
    Local local = ruta ? leer_archivo(*ruta) : estado_nube_inicial();
    // Written back at once so a new identity is kept. When this write fails (a full disk, a file that
    // could not be moved aside) the record stays in memory all the same: a new identity per call would be
    // worse, and every later change that fails to write fails its caller.
    (void)escribir(local);
    cache = std::move(local);
    con_token.store(cache->token.has_value());
  }
  return *cache;
}

}  // namespace

std::optional<std::filesystem::path> ruta_estado_nube() {
  return archivos::ruta_datos("nube.json");
}

Local leer_estado_nube() {
  std::lock_guard l(cerrojo);
  return cargada();
}

EstadoYGeneracion leer_estado_y_generacion() {
  std::lock_guard l(cerrojo);
  return {cargada(), generacion.load()};
}

Resultado<void> fijar_estado_nube(const Local& local) {
  std::lock_guard l(cerrojo);
  if (!escribir(local))
    return fallo(general::texto_no_guardado());
  cache = local;
  con_token.store(local.token.has_value());
  return {};
}

Resultado<Hecho> modificar_estado_nube(const std::function<void(Local&)>& cambio, Generacion g) {
  std::lock_guard l(cerrojo);
  if (g.exigida && *g.exigida != generacion.load())
    return Hecho::generacion_cambiada;
  Local local = cargada();
  cambio(local);
  if (!escribir(local))
    return fallo(general::texto_no_guardado());
  cache = std::move(local);
  con_token.store(cache->token.has_value());
  if (g.avanzar)
    generacion.fetch_add(1);
  return Hecho::escrito;
}

namespace {
Resultado<void> cambio_de_cuenta(std::optional<Token> token) {
  const auto r = modificar_estado_nube(
      [&](Local& l) {
        l.token = std::move(token);
        l.cuenta.reset();
        l.pendientes.clear();
        l.subidas.clear();
      },
      Generacion{.avanzar = true});
  if (!r)
    return std::unexpected(r.error());
  return {};
}
}  // namespace

Resultado<void> conectar_estado_nube(const Token& token) {
  return cambio_de_cuenta(token);
}

Resultado<void> desconectar_estado_nube() {
  return cambio_de_cuenta(std::nullopt);
}

bool hay_token_guardado() {
  return con_token.load();
}

std::uint64_t generacion_nube() {
  return generacion.load();
}

void olvidar_estado_nube() {
  std::lock_guard l(cerrojo);
  cache.reset();
  con_token.store(false);
}

}  // namespace zidivur::nube
