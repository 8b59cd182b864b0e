#include "app/autoarranque.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "nucleo/archivos.h"
#include "plataforma/aplicacion.h"

namespace zidivur::app::autoarranque {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> carpeta_config_usuario() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
    return fs::path(x);
  auto casa = archivos::carpeta_personal();
  if (!casa)
    return std::nullopt;
  return *casa / ".config";
}

bool necesita_comillas(std::string_view ruta) {
  for (const char c : ruta)
    if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos)
      return true;
  return false;
}

}  // namespace

std::optional<fs::path> ruta_entrada() {
  auto c = carpeta_config_usuario();
  if (!c)
    return std::nullopt;
  return *c / "autostart" / "Corvalen ZidiVur.desktop";
}

std::string ejecutable() {
  if (const char* a = std::getenv("APPIMAGE"); a && *a)
    return a;
  return plataforma::ejecutable_propio();
}

std::string linea_exec(std::string_view ruta) {
  std::string argumento;
  for (const char c : ruta) {
    if (c == '%')
      argumento += "%%";  // field codes start with %, a literal one is doubled
    else
      argumento += c;
  }
  if (!necesita_comillas(ruta))
    return argumento;
  // Inside quotes ", `, $ and \ take a backslash; then the whole value is a desktop-entry string, in
  // which every backslash is itself escaped.
  std::string citado = "\"";
  for (const char c : argumento) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      citado += '\\';
    citado += c;
  }
  citado += '"';
  std::string valor;
  for (const char c : citado) {
    if (c == '\\')
      valor += "\\\\";
    else
      valor += c;
  }
  return valor;
}

Resultado<bool> activo() {
  const auto ruta = ruta_entrada();
  if (!ruta)
    return fallo("no se encuentra la carpeta de configuración");
  std::error_code ec;
  return fs::is_regular_file(*ruta, ec);
}

// A line break (or any control character) in the program's path would end the Exec line and start a line of
// its own in the entry: such a path is never written there.
bool con_control(std::string_view ruta) {
  return std::ranges::any_of(ruta, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

Resultado<void> activar() {
  const auto ruta = ruta_entrada();
  if (!ruta)
    return fallo("no se encuentra la carpeta de configuración");
  const auto programa = ejecutable();
  if (programa.empty())
    return fallo("no se encuentra el ejecutable");
  if (con_control(programa))
    return fallo("la ruta del programa tiene caracteres de control: no se puede arrancar con el sistema");
  const std::string nombre = "Corvalen ZidiVur";
  const std::string texto = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + nombre + "\nComment=" + nombre +
                            "startup script\nExec=" + linea_exec(programa) +
                            " --minimizado\nStartupNotify=false\nTerminal=false\n";
  if (!archivos::escribir_atomico(*ruta, texto))
    return fallo("no se pudo escribir " + ruta->string());
  return {};
}

Resultado<void> desactivar() {
  const auto ruta = ruta_entrada();
  if (!ruta)
    return fallo("no se encuentra la carpeta de configuración");
  std::error_code ec;
  fs::remove(*ruta, ec);
  if (ec)
    return fallo(ec.message());
  return {};
}

void autoarranque_escribir() {
  const auto programa = ejecutable();
  const auto ruta = ruta_entrada();
  if (programa.empty() || !ruta || programa.find(' ') == std::string::npos || con_control(programa))
    return;
  std::ifstream f(*ruta, std::ios::binary);
  if (!f)
    return;
  std::stringstream s;
  s << f.rdbuf();
  std::string texto = s.str();
  const std::string suelto = "Exec=" + programa + " ";
  const std::string citado = "Exec=" + linea_exec(programa) + " ";
  if (texto.find(suelto) == std::string::npos)
    return;
  for (auto pos = texto.find(suelto); pos != std::string::npos; pos = texto.find(suelto, pos + citado.size()))
    texto.replace(pos, suelto.size(), citado);
  f.close();
  // The entry is rewritten whole or not at all: a half-written one would not start the program.
  archivos::escribir_atomico(*ruta, texto);
}

}  // namespace zidivur::app::autoarranque
