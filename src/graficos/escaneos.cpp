/*
 * Searches folder trees depth first, for a file name or for a frame-generation library, and turns
 * the second search into a verdict on a measured play. generacion_de_la_partida weighs the frame
 * counts first and the settings next, and reaches the disk through hay_complemento_generacion only
 * when neither settles it. Both recursive walks hand one counter by reference to every level, so
 * the entry limit covers the whole tree, not each folder. A folder that cannot be listed counts as
 * holding no match, so false means "not found", not "proven absent".
 */
#include "graficos/escaneos.h"

#include <dirent.h>
#include <sys/stat.h>

#include <set>
#include <utility>
#include <vector>

#include "graficos/texto_ajustes.h"
#include "nucleo/disco.h"

namespace zidivur::graficos {
namespace fs = std::filesystem;
namespace {

// Compared with names already lower-cased, so an entry written with a capital would never match.
constexpr std::string_view saltadas[] = {"paks",         "saved",        "movies",        "content",
                                         "shaders",      "__installer",  "localization",  "_commonredist"};

bool es_saltada(std::string_view minusculas) {
  for (const auto s : saltadas)
    if (s == minusculas)
      return true;
  return false;
}

bool dll_contador(const fs::path& carpeta, unsigned profundidad, std::size_t& contador) {
  std::vector<disco::Entrada> entradas;
  if (disco::listar(carpeta, entradas) != 0)
    return false;
  for (const auto& e : entradas) {
    // Once the counter is full, each outer level stops at its next entry too, because all of them
    // read the same counter.
    if (contador >= limite_entradas_escaneo)
      return false;
    ++contador;
    const auto ruta = carpeta / e.nombre;
    unsigned char tipo = e.tipo;
    if (tipo == DT_UNKNOWN) {
      struct stat st{};
      // lstat does not follow links, so a link of unknown type becomes DT_REG here: its name is
      // still tested, but it is never entered.
      if (::lstat(ruta.c_str(), &st) != 0)
        continue;
      tipo = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    const auto nombre = minusculas_ascii(e.nombre);
    if (tipo == DT_DIR) {
      // The start folder has depth 0 when callers pass 0, so folders at depths 0 to 9 open their
      // children and the tenth level is the last one listed.
      if (profundidad < 10 && !es_saltada(nombre) && dll_contador(ruta, profundidad + 1, contador))
        return true;
    } else if (nombre.ends_with(".dll") && menciona_generacion_frames(nombre)) {
      return true;
    }
  }
  return false;
}

struct Busqueda {
  std::string_view nombre;
  std::size_t& contador;
  // Device and inode identify a folder whatever path or link led to it.
  std::set<std::pair<dev_t, ino_t>> vistas;
};

bool buscar(const fs::path& carpeta, unsigned profundidad, Busqueda& b) {
  std::vector<disco::Entrada> entradas;
  if (disco::listar(carpeta, entradas) != 0)
    return false;
  for (const auto& e : entradas) {
    if (b.contador >= limite_entradas_escaneo)
      return false;
    ++b.contador;
    const auto ruta = carpeta / e.nombre;
    struct stat st{};
    // stat follows links, so a link to a folder counts as a folder. Entries the listing already
    // gives another type skip the call, and a broken link goes on to the name comparison.
    const bool carpeta_hija = (e.tipo == DT_DIR || e.tipo == DT_LNK || e.tipo == DT_UNKNOWN) &&
                              ::stat(ruta.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (carpeta_hija && profundidad < 4) {
      // emplace reports false for a folder already entered, which ends cycles made by links.
      if (b.vistas.emplace(st.st_dev, st.st_ino).second && buscar(ruta, profundidad + 1, b))
        return true;
      continue;
    }
    if (igual_sin_caso(e.nombre, b.nombre))
      return true;
  }
  return false;
}

}  // namespace

bool menciona_generacion_frames(std::string_view texto) {
  const auto m = minusculas_ascii(texto);
  for (const std::string_view p : {"dlssg", "dlss_g", "frameinterpolation", "framegeneration", "xess_fg", "xefg"})
    if (m.find(p) != std::string::npos)
      return true;
  return false;
}

bool hay_dll_generacion(const fs::path& carpeta, unsigned profundidad, std::size_t& contador) {
  return dll_contador(carpeta, profundidad, contador);
}

bool buscar_archivo_en_carpeta(const fs::path& carpeta, std::string_view nombre, unsigned profundidad) {
  std::size_t contador = 0;
  return buscar_archivo_en_carpeta(carpeta, nombre, profundidad, contador);
}

bool buscar_archivo_en_carpeta(const fs::path& carpeta, std::string_view nombre, unsigned profundidad,
                               std::size_t& contador) {
  Busqueda b{.nombre = nombre, .contador = contador, .vistas = {}};
  struct stat st{};
  // The start folder is recorded as well, or a link back to it would walk it a second time.
  if (::stat(carpeta.c_str(), &st) == 0)
    b.vistas.emplace(st.st_dev, st.st_ino);
  return buscar(carpeta, profundidad, b);
}

GeneracionPartida generacion_de_la_partida(std::uint64_t generados, std::uint64_t frames,
                                           const std::optional<ResumenGraficos>& resumen,
                                           const std::optional<fs::path>& carpeta_juego) {
  // More than a tenth must be generated: of 1000 frames, 101 are enough and 100 are not. The
  // division is whole, so below 10 frames a single generated one decides.
  if (generados > frames / 10)
    return {.detectada = true, .desconocida = false};
  if (resumen && resumen->generacion_frames && !resumen->generacion_frames->empty())
    return {.detectada = true, .desconocida = false};
  // The settings were read and named no technique, so the answer is a plain no without touching
  // the disk.
  if (resumen && resumen->generacion_leida)
    return {};
  return {.detectada = false,
          .desconocida = hay_complemento_generacion(
              resumen ? std::optional(fs::path(resumen->origen).parent_path()) : std::nullopt, carpeta_juego)};
}

bool hay_complemento_generacion(const std::optional<fs::path>& carpeta_ajustes,
                                const std::optional<fs::path>& carpeta_juego) {
  if (carpeta_ajustes) {
    std::vector<disco::Entrada> entradas;
    if (disco::listar(*carpeta_ajustes, entradas) == 0)
      for (const auto& e : entradas) {
        const auto nombre = minusculas_ascii(e.nombre);
        if (nombre.ends_with(".ini") && menciona_generacion_frames(nombre))
          return true;
      }
  }
  std::size_t contador = 0;
  return carpeta_juego && hay_dll_generacion(*carpeta_juego, 0, contador);
}

}  // namespace zidivur::graficos
