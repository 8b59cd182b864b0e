/*
 * Turns the text of the XDG user-dirs file into a map from short names to folders. A lookup by
 * name goes through carpetas_de_usuario, which finds the home and configuration folders and reads
 * the file, and then through leer_user_dirs, which takes it line by line. A line that does not fit
 * is skipped without an error, so one bad entry does not cost the others. Nothing is kept between
 * calls: each lookup reads and parses the file again.
 */
#include "nucleo/carpetas_usuario.h"

#include <cstdlib>

#include "nucleo/ajenos.h"
#include "nucleo/archivos.h"

namespace zidivur::carpetas_usuario {
namespace fs = std::filesystem;

namespace {

// A real file holds about ten lines; anything far larger is not one.
constexpr std::size_t limite_archivo = 64 * 1024;
constexpr std::size_t limite_lineas = 4096;

std::string_view sin_blancos(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  // The "\r" goes too, so a line ended by "\r\n" still has its closing quote last.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The quoted value with shell backslash escapes undone; nothing when it is not one quoted word.
std::optional<std::string> valor_entre_comillas(std::string_view v) {
  if (v.size() < 2 || v.front() != '"' || v.back() != '"')
    return std::nullopt;
  v = v.substr(1, v.size() - 2);
  std::string r;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '"')
      return std::nullopt;
    if (v[i] == '\\') {
      // The character after a backslash is taken as it is; a backslash with nothing after it
      // refuses the value.
      if (++i == v.size())
        return std::nullopt;
    }
    r.push_back(v[i]);
  }
  return r;
}

}  // namespace

std::map<std::string, fs::path> leer_user_dirs(std::string_view texto, const std::optional<fs::path>& home) {
  std::map<std::string, fs::path> r;
  std::size_t lineas = 0;
  while (!texto.empty() && lineas++ < limite_lineas) {
    const auto fin = texto.find('\n');
    auto linea = sin_blancos(texto.substr(0, fin));
    texto = fin == std::string_view::npos ? std::string_view() : texto.substr(fin + 1);
    if (linea.empty() || linea.front() == '#')
      continue;
    const auto igual = linea.find('=');
    if (igual == std::string_view::npos)
      continue;
    const auto clave = sin_blancos(linea.substr(0, igual));
    // "XDG_DIR" passes both tests by sharing its underscore; the length test drops it, and with it
    // an empty name.
    if (!clave.starts_with("XDG_") || !clave.ends_with("_DIR") || clave.size() <= 8)
      continue;
    const auto valor = valor_entre_comillas(sin_blancos(linea.substr(igual + 1)));
    if (!valor)
      continue;
    fs::path carpeta;
    if (*valor == "$HOME" || valor->starts_with("$HOME/")) {
      if (!home)
        continue;
      carpeta = *home;
      // Skips the six characters of "$HOME/": with the slash kept, "/=" would see an absolute path
      // and replace the home.
      if (valor->size() > 6)
        carpeta /= valor->substr(6);
    } else if (valor->starts_with('/')) {
      carpeta = *valor;
    } else {
      continue;
    }
    if (carpeta.string().find('$') != std::string::npos)
      continue;
    // A later line for the same name wins. XDG_MUSIC_DIR has 13 characters, so 5 are taken from
    // position 4: "MUSIC".
    r.insert_or_assign(std::string(clave.substr(4, clave.size() - 8)), carpeta.lexically_normal());
  }
  return r;
}

std::map<std::string, fs::path> carpetas_de_usuario() {
  const auto home = archivos::carpeta_personal();
  fs::path config;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
    config = x;
  else if (home)
    config = *home / ".config";
  else
    return {};
  const auto texto = ajenos::leer_texto(config / "user-dirs.dirs", limite_archivo);
  if (!texto)
    return {};
  return leer_user_dirs(*texto, home);
}

std::optional<fs::path> carpeta_de_usuario(std::string_view nombre) {
  const auto todas = carpetas_de_usuario();
  const auto it = todas.find(std::string(nombre));
  if (it == todas.end())
    return std::nullopt;
  return it->second;
}

}  // namespace zidivur::carpetas_usuario
