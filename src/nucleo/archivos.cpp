#include "nucleo/archivos.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "nucleo/reloj.h"
#include "nucleo/texto.h"

namespace zidivur::archivos {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::atomic<std::uint64_t> contador_temporales{0};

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
    ::mkdir(it->c_str(), datos && *it == *datos ? 0700 : 0777);
}

bool escribir_todo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

enum class Lectura { bien, falta, fallo };

Lectura leer_una_vez(const fs::path& ruta, std::string& texto) {
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT ? Lectura::falta : Lectura::fallo;
  texto.clear();
  char buf[16384];
  while (true) {
    const auto n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      ::close(fd);
      return Lectura::fallo;
    }
    if (n == 0)
      break;
    texto.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return texto::utf8_valido(texto) ? Lectura::bien : Lectura::fallo;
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
  if (destino.has_parent_path())
    crear_carpetas(destino.parent_path());

  const auto numero = contador_temporales.fetch_add(1);
  fs::path temporal = destino;
  temporal += "." + std::to_string(::getpid()) + "." + std::to_string(numero) + ".tmp";

  const mode_t modo = permisos == Permisos::privados ? 0600 : 0666;
  const int fd = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, modo);
  if (fd < 0)
    return false;
  // A leftover temporary file of the same name keeps its old mode through O_CREAT; a secret must not.
  bool bien = (permisos != Permisos::privados || ::fchmod(fd, 0600) == 0) && escribir_todo(fd, bytes) &&
              ::fsync(fd) == 0;
  bien = ::close(fd) == 0 && bien;
  if (bien) {
    for (int intento = 0; intento < 3; ++intento) {
      if (intento > 0)
        reloj::dormir(150ms);
      if (::rename(temporal.c_str(), destino.c_str()) == 0)
        return true;
    }
  }
  ::unlink(temporal.c_str());
  return false;
}

std::optional<json::Valor> leer_objeto_json(const fs::path& ruta) {
  std::string texto;
  if (leer_una_vez(ruta, texto) != Lectura::bien)
    return std::nullopt;
  auto valor = json::parsear(texto);
  if (!valor)
    return std::nullopt;
  return std::move(*valor);
}

std::optional<std::string> leer_texto_con_reintentos(const fs::path& ruta) {
  std::string texto;
  for (int intento = 0; intento < 4; ++intento) {
    if (intento > 0)
      reloj::dormir(150ms);
    switch (leer_una_vez(ruta, texto)) {
      case Lectura::bien:
        return texto;
      case Lectura::falta:
        return std::nullopt;
      case Lectura::fallo:
        break;
    }
  }
  return std::nullopt;
}

void apartar_danado(const fs::path& ruta, std::string_view motivo, std::optional<fs::path> apartado) {
  std::cerr << "[datos] " << ruta.string() << " dañado: " << motivo << '\n';
  fs::path destino = apartado ? *apartado : fs::path(ruta.string() + ".dañado");
  std::error_code ec;
  fs::rename(ruta, destino, ec);
}

}  // namespace zidivur::archivos
