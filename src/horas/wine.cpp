#include "horas/wine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "nucleo/raices.h"
#include "nucleo/texto.h"

namespace zidivur::horas {
namespace {

namespace fs = std::filesystem;

// A Windows path is at most 32767 UTF-16 units, so its UTF-8 fits well inside this; an environment
// block is at most a few MiB (the kernel's argument limit).
constexpr std::size_t limite_cmdline = std::size_t{128} << 10;
constexpr std::size_t limite_environ = std::size_t{4} << 20;

// The first `limite` bytes of a /proc file (they report no size, so it is read until its end).
std::optional<std::string> leer_principio(const fs::path& ruta, std::size_t limite) {
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return std::nullopt;
  std::string r;
  char buf[8192];
  bool bien = true;
  while (r.size() < limite) {
    const auto n = ::read(fd, buf, std::min(sizeof buf, limite - r.size()));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      bien = false;
      break;
    }
    if (n == 0)
      break;
    r.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!bien)
    return std::nullopt;
  return r;
}

std::string_view nombre_de(std::string_view ruta) {
  const auto barra = ruta.find_last_of('/');
  return barra == std::string_view::npos ? ruta : ruta.substr(barra + 1);
}

bool es_letra_ascii(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string normalizar_ruta(std::string_view ruta) {
  std::string r(ruta);
  for (auto& c : r)
    if (c == '\\')
      c = '/';
  return texto::minusculas(r);
}

std::optional<RutaWindows> ruta_windows_de_cmdline(std::string_view cmdline) {
  const auto primero = texto::reparar_utf8(cmdline.substr(0, cmdline.find('\0')));
  if (primero.size() < 4 || !es_letra_ascii(primero[0]) || primero[1] != ':' ||
      (primero[2] != '\\' && primero[2] != '/'))
    return std::nullopt;
  RutaWindows r;
  r.unidad = static_cast<char>(primero[0] | 0x20);
  r.resto = primero.substr(3);
  for (auto& c : r.resto)
    if (c == '\\')
      c = '/';
  // The rest lies below the drive's folder: a doubled separator must not make it a path of its own.
  r.resto.erase(0, r.resto.find_first_not_of('/'));
  return r;
}

std::optional<std::string> wineprefix_de_environ(std::string_view environ) {
  constexpr std::string_view clave = "WINEPREFIX=";
  for (std::size_t inicio = 0; inicio < environ.size();) {
    auto fin = environ.find('\0', inicio);
    if (fin == std::string_view::npos)
      fin = environ.size();
    const auto entrada = environ.substr(inicio, fin - inicio);
    if (entrada.size() >= clave.size() && entrada.starts_with(clave))
      return texto::reparar_utf8(entrada.substr(clave.size()));
    inicio = fin + 1;
  }
  return std::nullopt;
}

bool es_cargador_wine(std::string_view exe) {
  // Replacing invalid UTF-8 never makes a name begin with "wine" nor stop it: the bytes are compared as
  // they are.
  return nombre_de(exe).starts_with("wine");
}

std::string ruta_host_de_proceso(std::int32_t pid, std::string_view exe) {
  if (!es_cargador_wine(exe))
    return std::string(exe);
  const auto carpeta = raices::proc() / std::to_string(pid);
  const auto cmdline = leer_principio(carpeta / "cmdline", limite_cmdline);
  if (!cmdline)
    return std::string(exe);
  const auto windows = ruta_windows_de_cmdline(*cmdline);
  if (!windows)
    return std::string(exe);
  if (const auto entorno = leer_principio(carpeta / "environ", limite_environ)) {
    if (const auto prefijo = wineprefix_de_environ(*entorno)) {
      std::error_code ec;
      const auto unidad = fs::canonical(fs::path(*prefijo) / "dosdevices" / std::string{windows->unidad, ':'}, ec);
      if (!ec)
        return (unidad / windows->resto).string();
    }
  }
  if (windows->unidad == 'z')
    return (fs::path("/") / windows->resto).string();
  return std::string(exe);
}

std::optional<EnRaiz> raiz_de_ruta(std::string_view ruta, const std::vector<Raiz>& raices) {
  const auto normalizada = normalizar_ruta(ruta);
  const Raiz* mejor = nullptr;
  for (const auto& r : raices)
    if (normalizada.starts_with(r.prefijo) && (!mejor || r.prefijo.size() >= mejor->prefijo.size()))
      mejor = &r;
  if (!mejor)
    return std::nullopt;
  return EnRaiz{mejor->etiqueta, normalizada.substr(mejor->prefijo.size())};
}

IndiceRaices::IndiceRaices(const std::vector<Raiz>& raices) {
  // In list order, so that of two equal prefixes the later one's label stays.
  for (const auto& r : raices)
    por_prefijo_[r.prefijo] = r.etiqueta;
}

std::optional<EnRaiz> IndiceRaices::buscar_normalizada(std::string_view normalizada) const {
  if (por_prefijo_.empty())
    return std::nullopt;
  // Every prefix ends in "/", so only the path's own prefixes that end at a "/" can match; the longest is
  // tried first. A root may be empty too ("" never comes from a game, but the list may hold it).
  for (auto fin = normalizada.size(); fin > 0; --fin) {
    if (normalizada[fin - 1] != '/')
      continue;
    if (const auto it = por_prefijo_.find(normalizada.substr(0, fin)); it != por_prefijo_.end())
      return EnRaiz{it->second, std::string(normalizada.substr(fin))};
  }
  if (const auto it = por_prefijo_.find(std::string_view{}); it != por_prefijo_.end())
    return EnRaiz{it->second, std::string(normalizada)};
  return std::nullopt;
}

}  // namespace zidivur::horas
