#include "sensores/instalacion.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "nucleo/incrustado.h"
#include "nucleo/proceso.h"
#include "nucleo/protegido.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "sensores/servicio.h"

extern "C" const zidivur_incrustado zidivur_servicio_sensores[];

namespace zidivur::sensores {
namespace {

namespace fs = std::filesystem;

// The root script's folder and the program's name in it, as the service program itself installs them.
constexpr std::string_view carpeta_instalada = "/usr/local/libexec/corvalen";
constexpr std::string_view nombre_programa = "corvalen-sensores";

// Run by pkexec as root: $1 is the user's copy of the program, $2 its digest. The copy root makes is checked,
// not the user's file, which the user could change between the check and the copy.
std::string guion_instalar() {
  return "set -e; d=" + std::string(carpeta_instalada) +
         "; install -d -m 755 -o root -g root \"$d\"; t=$(mktemp \"$d/.nuevo.XXXXXX\"); cat -- \"$1\" > \"$t\"; "
         "if ! echo \"$2  $t\" | sha256sum -c --status; then rm -f \"$t\"; exit 3; fi; chmod 755 \"$t\"; "
         "mv -f \"$t\" \"$d/corvalen-sensores\"; exec \"$d/corvalen-sensores\" --instalar";
}

std::string guion_desinstalar() {
  return "exec " + std::string(carpeta_instalada) + "/" + std::string(nombre_programa) + " --desinstalar";
}

Protegido<std::optional<EstadoSensores>>& ultimo() {
  static Protegido<std::optional<EstadoSensores>> u;
  return u;
}

// "fabricante:familia:modelo" in ZIDIVUR_PROCESADOR stands for this machine's processor: the end-to-end tests
// run the program on machines that are not AMD.
servicio_sensores::Procesador procesador_del_entorno() {
  const char* v = std::getenv("ZIDIVUR_PROCESADOR");
  if (!v || !*v)
    return servicio_sensores::identificar_procesador();
  const std::string_view t(v);
  const auto a = t.find(':'), b = t.find(':', a == t.npos ? a : a + 1);
  servicio_sensores::Procesador p;
  p.fabricante = std::string(t.substr(0, a));
  if (a != t.npos && b != t.npos) {
    std::from_chars(t.data() + a + 1, t.data() + b, p.familia);
    std::from_chars(t.data() + b + 1, t.data() + t.size(), p.modelo);
  }
  return p;
}

std::function<servicio_sensores::Procesador()>& fuente_procesador() {
  static std::function<servicio_sensores::Procesador()> f = procesador_del_entorno;
  return f;
}

std::string error_sistema(int codigo) {
  return std::strerror(codigo);
}

// Exclusive, write-only, 0600; all the bytes and the close, or the system's error text.
Resultado<void> escribir_programa(const fs::path& ruta, std::string_view bytes) {
  const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return fallo(error_sistema(errno));
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : EIO;
      ::close(fd);
      return fallo(error_sistema(e));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0)
    return fallo(error_sistema(errno));
  return {};
}

Resultado<void> resultado_de(int estado) {
  switch (estado) {
    case 0:
      return {};
    case 3:
      return fallo(std::string(tr("No se ha podido preparar el instalador de los sensores. Prueba otra vez.")));
    case 4:
      return fallo(std::string(
          tr("No se ha podido instalar el driver ryzen_smu (en Fedora y Nobara viene del repositorio Terra).")));
    case 126:
    case 127:
      return fallo(std::string(tr("Cancelado: hace falta tu contraseña para instalarlo.")));
    default:
      return fallo(texto::rellenar_plantilla(tr("No se ha podido instalar el servicio de sensores ({n})."),
                                             {{"n", std::to_string(estado)}}));
  }
}

// Everything between making the folder and pkexec's end; `creada` tells the caller what to remove.
Resultado<void> preparar_y_ejecutar(bool instalando, const fs::path& carpeta, bool& creada) {
  std::vector<std::string> argumentos = {"pkexec", "/bin/sh", "-c",
                                         instalando ? guion_instalar() : guion_desinstalar(),
                                         std::string(nombre_programa)};
  if (instalando) {
    if (::mkdir(carpeta.c_str(), 0700) != 0)
      return fallo(error_sistema(errno));
    creada = true;
    const auto programa = carpeta / nombre_programa;
    if (auto r = escribir_programa(programa, servicio_incluido()); !r)
      return r;
    // The path's bytes as they are: a name with invalid UTF-8 replaced would be another file.
    argumentos.push_back(programa.string());
    argumentos.push_back(huella_sha256(servicio_incluido()));
  }
  const auto r = proceso::ejecutar({.argumentos = std::move(argumentos), .heredar_flujos = true});
  if (!r)
    return fallo(std::string(tr("Falta pkexec (polkit) para pedir la contraseña.")));
  return resultado_de(r->senal != 0 ? 1 : r->codigo);
}

}  // namespace

std::string_view servicio_incluido() {
  return {zidivur_servicio_sensores[0].datos, zidivur_servicio_sensores[0].tam};
}

std::string huella_sha256(std::string_view bytes) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, h, sizeof h);
  return hex;
}

fs::path carpeta_del_instalador() {
  // A relative or empty value would put the file under our working folder, where root's script, started by
  // pkexec elsewhere, does not find it.
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* v = std::getenv(variable); v && v[0] == '/')
      return v;
  return "/tmp";
}

Resultado<void> instalar_servicio_sensores(std::string_view modo) {
  const bool instalando = modo == "--instalar";
  const auto ahora = std::chrono::duration_cast<std::chrono::nanoseconds>(
      reloj::ahora().time_since_epoch()).count();
  const auto carpeta = carpeta_del_instalador() / ("corvalen-sensores-" + std::to_string(::getpid()) + "-" +
                                                   std::to_string(ahora > 0 ? ahora : 0));
  bool creada = false;
  auto r = preparar_y_ejecutar(instalando, carpeta, creada);
  // Only a folder this call made: a name that was taken is someone else's.
  if (creada) {
    std::error_code ec;
    fs::remove_all(carpeta, ec);
  }
  olvidar_lectura_servicio();
  return r;
}

EstadoSensores sensores_compatibles() {
  const auto datos = leer_servicio_sensores();
  EstadoSensores e;
  e.compatible = servicio_sensores::procesador_medido(fuente_procesador()());
  if (datos) {
    e.activo = true;
    e.pawnio = datos->pawnio;
    e.version = datos->version;
    e.actualizar = datos->version < version_servicio_incluida;
    e.bloqueado = datos->bloqueado;
    e.cpu = datos->cpu;
  }
  *ultimo().tomar() = e;
  return e;
}

std::optional<EstadoSensores> ultimo_estado_sensores() {
  return *ultimo().tomar();
}

void fijar_procesador(std::function<servicio_sensores::Procesador()> procesador) {
  fuente_procesador() = procesador ? std::move(procesador) : procesador_del_entorno;
}

void olvidar_estado_sensores() {
  ultimo().tomar()->reset();
}

}  // namespace zidivur::sensores
