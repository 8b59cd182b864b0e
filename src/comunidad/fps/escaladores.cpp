/*
 * Walks an install folder depth first and turns the names of its .dll and .ini files into flags
 * for upscalers and frame generators. detectar_escaladores opens the root and hands its descriptor
 * to recorrer, which recurses through openat and gives marcar the lower-cased name of each regular
 * file; one Recorrido carries the flags and the entry count through the whole walk.
 * cache_escaladores keeps the results by path in one process-wide table, whose mutex also guards
 * the limit that new walks use.
 */
#include "comunidad/fps/escaladores.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string_view>

#include "nucleo/texto.h"

namespace zidivur::comunidad {
namespace {

// Folders with many files and no libraries.
constexpr std::array<std::string_view, 8> saltadas = {"paks",    "saved",        "movies",       "content",
                                                      "shaders", "__installer", "localization", "_commonredist"};
// The install folder is level 0; a folder at level 9 may still open its children, and one at level
// 10 only has its files looked at.
constexpr unsigned max_nivel = 9;  // the deepest folder read is 10 levels below the install folder

std::string minusculas(std::string_view nombre) {
  std::string n(nombre);
  bool ascii = true;
  for (char& c : n) {
    // Without the cast, a signed char would make bytes above 0x7F negative and they would pass for
    // ASCII.
    if (static_cast<unsigned char>(c) >= 0x80)
      ascii = false;
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  // A name outside ASCII may still lower-case into one of the names looked for (the Kelvin sign into "k").
  return ascii || !texto::utf8_valido(nombre) ? n : texto::minusculas(nombre);
}

bool tiene(std::string_view n, std::string_view parte) {
  return n.find(parte) != std::string_view::npos;
}

// Expects a lower-cased name. In each family the generation test goes first because its names can
// contain the upscaler's: "nvngx_dlssg.dll" also holds "nvngx_dlss" and must set dlss_generacion
// alone.
void marcar(std::string_view n, Escaladores& e) {
  if (!(n.ends_with(".dll") || n.ends_with(".ini")))
    return;
  if (tiene(n, "dlssg") || tiene(n, "dlss_g"))
    e.dlss_generacion = true;
  else if (tiene(n, "nvngx_dlss") || n.starts_with("sl.dlss"))
    e.dlss = true;
  if (tiene(n, "frameinterpolation") || tiene(n, "ffx_framegeneration"))
    e.fsr_generacion = true;
  else if (tiene(n, "fsr") || tiene(n, "fidelityfx") || n.starts_with("ffx_"))
    e.fsr = true;
  if (tiene(n, "xess_fg") || tiene(n, "xefg"))
    e.xess_generacion = true;
  else if (tiene(n, "libxess"))
    e.xess = true;
}

struct Recorrido {
  std::size_t limite = 0, entradas = 0;
  Escaladores e;
};

// `dir` is an open folder; it is closed here.
void recorrer(int dir, unsigned nivel, Recorrido& r) {
  DIR* d = ::fdopendir(dir);
  // fdopendir owns the descriptor only when it succeeds, so a failure has to close it here;
  // otherwise closedir does.
  if (!d) {
    ::close(dir);
    return;
  }
  while (const dirent* ent = ::readdir(d)) {
    const std::string_view nombre(ent->d_name);
    if (nombre == "." || nombre == "..")
      continue;
    // Files and skipped folders count too. The counter is shared, so past the limit each folder
    // still open further up stops at its next entry, and the flags found so far are kept.
    if (++r.entradas > r.limite)
      break;
    unsigned char tipo = ent->d_type;
    // Some file systems leave d_type unset. The stat does not follow links, so a link stays
    // DT_UNKNOWN and is passed over.
    if (tipo == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(d), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        continue;
      tipo = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    const auto n = minusculas(nombre);
    if (tipo == DT_DIR) {
      if (nivel > max_nivel || std::find(saltadas.begin(), saltadas.end(), n) != saltadas.end())
        continue;
      const int hijo = ::openat(::dirfd(d), ent->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (hijo >= 0)
        recorrer(hijo, nivel + 1, r);
    } else if (tipo == DT_REG) {
      marcar(n, r.e);
    }
  }
  ::closedir(d);
}

struct Tabla {
  std::mutex m;
  std::map<std::string, Escaladores> carpetas;
  std::size_t limite = 50000;
  std::atomic<std::size_t> recorridos{0};
};
Tabla& tabla() {
  static Tabla t;
  return t;
}

}  // namespace

Escaladores detectar_escaladores(const std::string& carpeta, std::size_t limite) {
  Recorrido r;
  r.limite = limite;
  const int dir = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0)
    recorrer(dir, 0, r);
  return r.e;
}

Escaladores cache_escaladores(const std::string& carpeta) {
  auto& t = tabla();
  std::lock_guard l(t.m);
  if (const auto it = t.carpetas.find(carpeta); it != t.carpetas.end())
    return it->second;
  t.recorridos.fetch_add(1);
  const auto e = detectar_escaladores(carpeta, t.limite);
  // A folder that could not be opened is kept as well, with all flags false.
  t.carpetas.emplace(carpeta, e);
  return e;
}

// Affects later walks only; folders already in the table keep their flags.
void fijar_limite_escaladores(std::size_t limite) {
  auto& t = tabla();
  std::lock_guard l(t.m);
  t.limite = limite;
}

void olvidar_cache_escaladores() {
  auto& t = tabla();
  std::lock_guard l(t.m);
  t.carpetas.clear();
  t.recorridos = 0;
}

std::size_t recorridos_escaladores() {
  return tabla().recorridos.load();
}

}  // namespace zidivur::comunidad
