#include "nucleo/archivos.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <set>
#include <vector>

#include "nucleo/disco.h"
#include "nucleo/protegido.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"

namespace zidivur::archivos {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Quarantined copies of one file kept side by side before a new damage is refused instead.
constexpr int maximo_apartados = 1000;

std::atomic<std::uint64_t> contador_temporales{0};

// Files that exist, hold data we could not read and could not be moved aside: not written this run.
Protegido<std::set<std::string>>& vetados() {
  static Protegido<std::set<std::string>> v;
  return v;
}

// Files moved aside in this run.
Protegido<std::set<std::string>>& apartados() {
  static Protegido<std::set<std::string>> a;
  return a;
}

std::string clave_veto(const fs::path& ruta) {
  return ruta.lexically_normal().string();
}

std::optional<fs::path> variable_absoluta(const char* nombre) {
  const char* v = std::getenv(nombre);
  // Relative XDG values are invalid and must be ignored.
  if (v && *v == '/')
    return fs::path(v);
  return std::nullopt;
}

std::optional<fs::path> base_xdg(const char* variable, const char* por_defecto) {
  if (auto v = variable_absoluta(variable))
    return v;
  auto casa = carpeta_personal();
  if (!casa)
    return std::nullopt;
  return *casa / por_defecto;
}

// Creates the missing folders down to `carpeta`; the data folder gets 0700 whoever creates it.
void crear_carpetas(const fs::path& carpeta) {
  std::vector<fs::path> faltan;
  for (fs::path p = carpeta; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
    struct stat st{};
    if (::stat(p.c_str(), &st) == 0)
      break;
    faltan.push_back(p);
  }
  const auto datos = carpeta_datos();
  for (auto it = faltan.rbegin(); it != faltan.rend(); ++it)
    disco::crear_carpeta(*it, datos && *it == *datos ? 0700 : 0777);
}

bool escribir_todo(int fd, std::string_view bytes) {
  return disco::escribir_todo(fd, bytes.data(), bytes.size());
}

// The rename lives in the folder's entries: until the folder is flushed a power cut may bring back the old
// file, or none. File systems that cannot flush a folder (EINVAL) keep their entries by other means.
bool sincronizar_carpeta_de(const fs::path& destino) {
  return disco::sincronizar_carpeta(destino.parent_path()) == 0 || errno == EINVAL;
}

enum class Intento { bien, falta, fallo };

Intento leer_una_vez(const fs::path& ruta, std::string& texto, int& error) {
  const int fd = disco::abrir(ruta, O_RDONLY);
  if (fd < 0) {
    error = errno;
    return errno == ENOENT ? Intento::falta : Intento::fallo;
  }
  texto.clear();
  char buf[16384];
  while (true) {
    const auto n = disco::leer(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      error = errno;
      ::close(fd);
      return Intento::fallo;
    }
    if (n == 0)
      break;
    texto.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return Intento::bien;
}

}  // namespace

std::optional<fs::path> carpeta_personal() {
  if (const char* casa = std::getenv("HOME"); casa && *casa)
    return fs::path(casa);
  struct passwd pw{};
  struct passwd* resultado = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &resultado) == 0 && resultado && pw.pw_dir &&
      *pw.pw_dir)
    return fs::path(pw.pw_dir);
  return std::nullopt;
}

std::optional<fs::path> carpeta_datos() {
  auto base = base_xdg("XDG_DATA_HOME", ".local/share");
  if (!base)
    return std::nullopt;
  return *base / identificador;
}

std::optional<fs::path> carpeta_configuracion() {
  auto base = base_xdg("XDG_CONFIG_HOME", ".config");
  if (!base)
    return std::nullopt;
  return *base / identificador;
}

std::optional<fs::path> carpeta_datos_creada() {
  auto datos = carpeta_datos();
  if (!datos)
    return std::nullopt;
  crear_carpetas(*datos);
  std::error_code ec;
  if (!fs::is_directory(*datos, ec))
    return std::nullopt;
  return datos;
}

std::optional<fs::path> ruta_datos(std::string_view nombre) {
  auto datos = carpeta_datos();
  if (!datos)
    return std::nullopt;
  return *datos / nombre;
}

bool escribir_atomico(const fs::path& destino, std::string_view bytes, Permisos permisos) {
  if (escritura_vetada(destino)) {
    errno = 0;
    return false;
  }
  if (destino.has_parent_path())
    crear_carpetas(destino.parent_path());

  const auto numero = contador_temporales.fetch_add(1);
  fs::path temporal = destino;
  temporal += "." + std::to_string(::getpid()) + "." + std::to_string(numero) + ".tmp";

  const mode_t modo = permisos == Permisos::privados ? 0600 : 0666;
  const int fd = disco::abrir(temporal, O_WRONLY | O_CREAT | O_TRUNC, modo);
  if (fd < 0)
    return false;
  // A leftover temporary file of the same name keeps its old mode through O_CREAT; a secret must not.
  bool bien = (permisos != Permisos::privados || ::fchmod(fd, 0600) == 0) && escribir_todo(fd, bytes) &&
              disco::sincronizar(fd) == 0;
  bien = ::close(fd) == 0 && bien;
  if (bien) {
    for (int intento = 0; intento < 3; ++intento) {
      if (intento > 0)
        reloj::dormir(150ms);
      if (disco::renombrar(temporal, destino) == 0) {
        // The new bytes are in place whatever the folder's flush says: reporting a failure now would leave
        // the caller's memory on the old value while the file holds the new one.
        if (!sincronizar_carpeta_de(destino))
          std::cerr << "[archivos] " << destino.string() << " escrito sin poder asegurar su carpeta en disco: "
                    << std::strerror(errno) << '\n';
        return true;
      }
    }
  }
  // The caller may tell the failing step's error: the clean-up keeps it.
  const int error = errno;
  disco::borrar(temporal);
  errno = error;
  return false;
}

std::optional<json::Valor> leer_objeto_json(const fs::path& ruta) {
  std::string texto;
  int error = 0;
  if (leer_una_vez(ruta, texto, error) != Intento::bien || !texto::utf8_valido(texto))
    return std::nullopt;
  auto valor = json::parsear(texto);
  if (!valor)
    return std::nullopt;
  return std::move(*valor);
}

Lectura leer_texto_con_reintentos(const fs::path& ruta, Reintentos reintentos) {
  Lectura l;
  int error = 0;
  const int lecturas = reintentos == Reintentos::si ? 4 : 1;
  for (int intento = 0; intento < lecturas; ++intento) {
    if (intento > 0)
      reloj::dormir(150ms);
    switch (leer_una_vez(ruta, l.texto, error)) {
      case Intento::bien:
        if (texto::utf8_valido(l.texto)) {
          l.estado = Estado::leido;
        } else {
          // The bytes are what they are: reading again would give the same invalid text.
          l.estado = Estado::danado;
          l.motivo = "no es UTF-8 válido";
          l.texto.clear();
        }
        return l;
      case Intento::falta:
        l.estado = Estado::falta;
        l.texto.clear();
        return l;
      case Intento::fallo:
        break;
    }
  }
  l.estado = Estado::ilegible;
  l.texto.clear();
  l.motivo = std::string("no se puede leer: ") + std::strerror(error);
  return l;
}

bool apartar_danado(const fs::path& ruta, std::string_view motivo, std::optional<fs::path> apartado) {
  std::cerr << "[datos] " << ruta.string() << " dañado: " << motivo << '\n';
  // An older quarantined file may be the only copy of what an earlier failure kept: the new one takes a free
  // name beside it ("x.json (2).dañado", …) and never replaces it.
  const fs::path base = apartado ? *apartado : fs::path(ruta.string() + ".dañado");
  std::error_code ec;
  for (int i = 1; i <= maximo_apartados; ++i) {
    const fs::path destino = i == 1 ? base
                                    : base.parent_path() / (base.stem().string() + " (" + std::to_string(i) + ")" +
                                                            base.extension().string());
    if (disco::renombrar_sin_reemplazar(ruta, destino) == 0) {
      (void)apartados().con([&](auto& a) { a.insert(clave_veto(ruta)); });
      return true;
    }
    ec.assign(errno, std::generic_category());
    if (ec != std::errc::file_exists)
      break;
  }
  // Gone already (another reader moved it): nothing is left to protect.
  if (ec == std::errc::no_such_file_or_directory)
    return false;
  std::cerr << "[datos] " << ruta.string() << " no se pudo apartar (" << ec.message()
            << "); no se escribirá encima en esta sesión\n";
  (void)vetados().con([&](auto& v) { v.insert(clave_veto(ruta)); });
  return false;
}

bool escritura_vetada(const fs::path& ruta) {
  auto r = vetados().con([&](auto& v) { return v.contains(clave_veto(ruta)); });
  return r.value_or(true);
}

bool apartado_en_esta_sesion(const fs::path& ruta) {
  // A lock that cannot be had says yes: taking the file for one the user kept could undo someone's values.
  auto r = apartados().con([&](auto& a) { return a.contains(clave_veto(ruta)); });
  return r.value_or(true);
}

void olvidar_apartados() {
  (void)apartados().con([](auto& a) { a.clear(); });
}

std::optional<json::Valor> leer_json_datos(const fs::path& ruta, Reintentos reintentos) {
  auto l = leer_texto_con_reintentos(ruta, reintentos);
  if (l.estado == Estado::falta)
    return std::nullopt;
  if (l.estado != Estado::leido) {
    apartar_danado(ruta, l.motivo);
    return std::nullopt;
  }
  auto valor = json::parsear_estricto(l.texto);
  if (!valor) {
    apartar_danado(ruta, valor.error());
    return std::nullopt;
  }
  return std::move(*valor);
}

namespace {

// When a process started, in Unix nanoseconds: the wall clock at boot plus its start in clock ticks since
// boot. Nothing when it does not exist.
std::optional<std::int64_t> inicio_proceso(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string linea;
  if (!std::getline(stat, linea))
    return std::nullopt;
  // The command name may hold blanks and parentheses: fields are counted after its last ')'.
  const auto cierre = linea.rfind(')');
  if (cierre == std::string::npos)
    return std::nullopt;
  std::string_view resto(linea);
  resto.remove_prefix(cierre + 1);
  std::int64_t ticks = 0;
  for (int campo = 3; campo <= 22; ++campo) {
    const auto i = resto.find_first_not_of(' ');
    if (i == std::string_view::npos)
      return std::nullopt;
    resto.remove_prefix(i);
    const auto fin = std::min(resto.find(' '), resto.size());
    if (campo == 22)
      std::from_chars(resto.data(), resto.data() + fin, ticks);
    resto.remove_prefix(fin);
  }
  auto ns = [](clockid_t reloj) {
    timespec ts{};
    ::clock_gettime(reloj, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
  };
  const std::int64_t arranque = ns(CLOCK_REALTIME) - ns(CLOCK_BOOTTIME);
  const std::int64_t por_tick = 1'000'000'000 / ::sysconf(_SC_CLK_TCK);
  return arranque + ticks * por_tick;
}

// "<name>.<pid>.<n>.tmp" → pid.
std::optional<pid_t> pid_de_temporal(std::string_view nombre) {
  if (!nombre.ends_with(".tmp"))
    return std::nullopt;
  nombre.remove_suffix(4);
  auto numero_final = [&]() -> std::optional<std::string_view> {
    const auto punto = nombre.rfind('.');
    if (punto == std::string_view::npos || punto == 0 || punto + 1 == nombre.size())
      return std::nullopt;
    const auto n = nombre.substr(punto + 1);
    if (n.find_first_not_of("0123456789") != std::string_view::npos)
      return std::nullopt;
    nombre = nombre.substr(0, punto);
    return n;
  };
  if (!numero_final())
    return std::nullopt;
  const auto p = numero_final();
  pid_t pid = 0;
  if (!p || p->size() > 9 || std::from_chars(p->data(), p->data() + p->size(), pid).ec != std::errc{} || pid <= 0)
    return std::nullopt;
  return pid;
}

}  // namespace

std::size_t quitar_temporales_huerfanos(const fs::path& carpeta, std::optional<std::int64_t> antes_de) {
  constexpr std::int64_t segundo = 1'000'000'000;
  const auto yo = antes_de ? std::optional(*antes_de * segundo) : inicio_proceso(::getpid());
  if (!yo)
    return 0;
  std::size_t quitados = 0;
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
    const auto pid = pid_de_temporal(it->path().filename().native());
    if (!pid || *pid == ::getpid())
      continue;
    struct stat st{};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    const std::int64_t escrito = std::int64_t{st.st_mtim.tv_sec} * segundo + st.st_mtim.tv_nsec;
    // A start time is known to a clock tick and the boot time to the clocks' skew: a second of slack.
    if (escrito > *yo + segundo)
      continue;
    // A writer that still runs may be about to rename it; a pid reused since does not count.
    const auto escritor = inicio_proceso(*pid);
    if (escritor && *escritor <= escrito)
      continue;
    if (::unlink(it->path().c_str()) == 0)
      ++quitados;
  }
  return quitados;
}

std::size_t quitar_temporales_de(const fs::path& archivo) {
  constexpr std::int64_t segundo = 1'000'000'000;
  const auto nombre = archivo.filename().native();
  std::size_t quitados = 0;
  std::error_code ec;
  for (fs::directory_iterator it(archivo.parent_path(), ec), fin; !ec && it != fin; it.increment(ec)) {
    const auto entrada = it->path().filename().native();
    // Exactly the file's name, a dot, the pid, a dot, the count and ".tmp": another file's are not looked at.
    if (entrada.size() < nombre.size() + 8 || !entrada.starts_with(nombre + ".") || !entrada.ends_with(".tmp"))
      continue;
    const std::string_view medio = std::string_view(entrada).substr(nombre.size() + 1, entrada.size() - nombre.size() - 5);
    const auto punto = medio.find('.');
    if (punto == std::string_view::npos || medio.find('.', punto + 1) != std::string_view::npos)
      continue;
    const auto pid = pid_de_temporal(entrada);
    if (!pid)
      continue;
    struct stat st{};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      continue;
    const std::int64_t escrito = std::int64_t{st.st_mtim.tv_sec} * segundo + st.st_mtim.tv_nsec;
    const auto escritor = inicio_proceso(*pid);
    if (escritor && *escritor <= escrito + segundo)
      continue;
    if (disco::borrar(it->path()) == 0)
      ++quitados;
  }
  return quitados;
}

void preparar_carpeta_datos() {
  const auto datos = carpeta_datos();
  if (!datos)
    return;
  crear_carpetas(*datos);
  struct stat st{};
  // Whoever created it first (WebKit does, with 0755 after the umask), it holds private data.
  if (::lstat(datos->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
      (st.st_mode & 07777) != 0700)
    ::chmod(datos->c_str(), 0700);
  const auto quitados = quitar_temporales_huerfanos(*datos);
  const auto config = carpeta_configuracion();
  const auto quitados_config = config ? quitar_temporales_huerfanos(*config) : 0;
  if (quitados + quitados_config > 0)
    std::cerr << "[datos] " << quitados + quitados_config << " archivos temporales huérfanos quitados\n";
}

}  // namespace zidivur::archivos
