/*
 * Gathers what is known of a game's saves: where they are, how much they hold, whether other games
 * share them, and which copies exist. ubicaciones_de_partidas drives it: it resolves the game's
 * paths, rules and shared folders once, then measures and labels each location against them, and
 * last lists the copies and marks the pinned ones. a_json turns that result into JSON. Paths are
 * compared in normalised forms, while the disk is read with the path as it was found.
 */
#include "rozovaz/partidas.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "bd_publica/reglas.h"
#include "rozovaz/config_juego.h"
#include "nucleo/texto.h"
#include "rozovaz/carpeta_juego.h"
#include "rozovaz/exclusiones.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/aprendido.h"
#include "ubicaciones/carpeta_elegida.h"
#include "ubicaciones/filtro.h"
#include "ubicaciones/motores.h"
#include "ubicaciones/plantillas.h"
#include "ubicaciones/reglas_nube.h"
#include "ubicaciones/ubicaciones.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace {

// The match is exact, case included: a path with another root or spelling is treated as a file
// path.
bool es_clave_registro(std::string_view ruta) {
  return ruta.starts_with("HKCU\\");
}

}  // namespace

std::vector<std::pair<std::string, std::uint8_t>> rozovaz_config_juego(const tiendas::Juego& juego) {
  std::vector<std::pair<std::string, std::uint8_t>> r;
  // Only a Probable origin is marked doubtful; every other origin counts as sure.
  for (auto& u : ubicaciones::ubicaciones_a_copiar(juego))
    r.emplace_back(std::move(u.ruta),
                   u.origen == ubicaciones::OrigenRuta::Probable ? ubicacion_dudosa : ubicacion_segura);
  return r;
}

Medida medir_ubicacion(const fs::path& ruta) {
  Medida total;
  // A registry key has nothing to measure on disk: 0 bytes in 0 files.
  if (es_clave_registro(ruta.native()))
    return total;
  std::error_code ec;
  // Follows links, so a location that is itself a link to a folder is measured, unlike folder
  // links met further down.
  const auto estado = fs::status(ruta, ec);
  if (fs::is_regular_file(estado)) {
    const auto tam = fs::file_size(ruta, ec);
    // A file whose size cannot be read still counts as one file, of 0 bytes.
    return {ec ? 0 : tam, 1};
  }
  if (!fs::is_directory(estado))
    return total;
  // The walk keeps its own stack: a deep tree must not exhaust a pool thread's. Each folder is opened once
  // and its entries are looked at relative to it, with the type the listing gives: one stat per file, no
  // walk of the whole path (the copies summary measures every game's saves this way, like `du`).
  std::vector<fs::path> pendientes{ruta};
  while (!pendientes.empty()) {
    const fs::path carpeta = std::move(pendientes.back());
    pendientes.pop_back();
    const int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened adds nothing and the walk goes on, so the total may fall
    // short of what is there.
    if (fd < 0)
      continue;
    // On success the stream owns `fd` and closedir closes it; only a failed fdopendir leaves it to
    // be closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      continue;
    }
    const auto exclusiones = exclusiones_de_carpeta(carpeta);
    while (const dirent* e = ::readdir(dir)) {
      const std::string_view nombre = e->d_name;
      if (nombre == "." || nombre == "..")
        continue;
      // What the entry is, following a link; a link to a folder is never walked.
      struct stat st{};
      unsigned char tipo = e->d_type;
      // Some file systems give no type in the listing, so it is asked for. Either branch leaves
      // `st` filled for a regular file, which the size below relies on.
      if (tipo == DT_UNKNOWN) {
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
          continue;
        tipo = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      } else if (tipo == DT_REG && ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        continue;
      }
      const bool es_carpeta = tipo == DT_DIR;
      bool regular = tipo == DT_REG;
      if (tipo == DT_LNK) {
        // Without AT_SYMLINK_NOFOLLOW `st` now describes the target, so a link to a file adds the
        // target's size. A dangling link counts as nothing, and skipping folder links keeps a
        // cycle from looping forever.
        const bool destino = ::fstatat(fd, e->d_name, &st, 0) == 0;
        if (destino && S_ISDIR(st.st_mode))
          continue;
        regular = destino && S_ISREG(st.st_mode);
      }
      // Tested before a folder is queued, so an excluded folder leaves out everything beneath it.
      if (esta_excluido(exclusiones, std::string(nombre), es_carpeta))
        continue;
      if (es_carpeta) {
        pendientes.push_back(carpeta / nombre);
      } else if (regular) {
        total.bytes += static_cast<std::uint64_t>(st.st_size);
        total.archivos += 1;
      }
    }
    ::closedir(dir);
  }
  return total;
}

// For comparing only, never for opening: "C:\Games\X" and "c:/games/x" give the same text.
std::string forma_comparable(std::string_view ruta) {
  std::string t = texto::reparar_utf8(ruta);
  std::replace(t.begin(), t.end(), '\\', '/');
  return texto::minusculas(t);
}

std::vector<std::string> carpetas_compartidas(const tiendas::Juego& juego, const ubicaciones::ContextoRutas& contexto) {
  std::vector<std::string> plantillas{"<winDocuments>/Call of Duty"};
  for (auto& p : bd_publica::rutas_comunes())
    plantillas.push_back(std::move(p));
  std::vector<std::string> r;
  for (const auto& p : plantillas) {
    // A template that cannot be expanded for this game is skipped; one that can may match several
    // folders, and each is added.
    const auto ruta = ubicaciones::expandir_plantilla_steam(p, juego, contexto);
    if (!ruta)
      continue;
    for (const auto& encontrada : ubicaciones::resolver_plantillas_glob(*ruta))
      r.push_back(forma_comparable(encontrada.string()));
  }
  return r;
}

bool toca_compartida(std::string_view ruta, const std::vector<std::string>& compartidas) {
  const auto c = forma_comparable(ruta);
  // Touching goes both ways: with "/a/b" shared, "/a/b/c" inside it and "/a" above it both match.
  // The added "/" keeps "/a/bc" from matching.
  for (const auto& s : compartidas)
    if (c == s || c.starts_with(s + "/") || s.starts_with(c + "/"))
      return true;
  return false;
}

std::vector<std::string> copias_fijadas(const std::string& id) {
  const auto a = ubicaciones::leer_ajustes_copias();
  const auto it = a.fijadas.find(id);
  return it == a.fijadas.end() ? std::vector<std::string>{} : it->second;
}

bool compartida_aprendida(std::string_view ruta) {
  // Unlike forma_comparable, this key keeps its backslashes, so the two forms are not
  // interchangeable.
  const auto clave = texto::minusculas(texto::reparar_utf8(ruta));
  auto a = ubicaciones::bloquear_aprendido();
  const auto it = a->duenos.find(clave);
  // One owner is just the game that uses the path; it takes two or more to make it shared. An
  // unknown path is not shared.
  return it != a->duenos.end() && it->second.size() > 1;
}

Partidas ubicaciones_de_partidas(const tiendas::Juego& juego) {
  mantener_carpeta_del_juego(juego, Registrar::si);
  const auto contexto = ubicaciones::resolver_prefijo_juego(juego);
  const auto reglas = ubicaciones::reglas_nube(juego, contexto);
  const auto unity = ubicaciones::rutas_por_motor(juego, contexto.variables).clave_registro;
  const auto compartidas = carpetas_compartidas(juego, contexto);
  const auto ajustes = ubicaciones::leer_ajustes_copias();
  const auto sc = ajustes.sin_copiar.find(juego.id);
  const std::vector<std::string> sin_copiar = sc == ajustes.sin_copiar.end() ? std::vector<std::string>{} : sc->second;

  Partidas r;
  for (const auto& c : ubicaciones::ubicaciones_del_juego(juego)) {
    Ubicacion u;
    const auto medida = medir_ubicacion(c.ruta);
    u.tamano = medida.bytes;
    u.archivos = medida.archivos;
    u.compartida = compartida_aprendida(c.ruta) || toca_compartida(c.ruta, compartidas);
    u.tipo = std::string(ubicaciones::etiqueta_origen(c.origen));
    u.origen = u.tipo;
    // `tipo` keeps the general label while `origen` gets more precise: "comunidad" unless a cloud
    // rule names the same path, in which case the first such rule gives its own origin.
    if (c.origen == ubicaciones::OrigenRuta::Partida) {
      u.origen = "comunidad";
      for (const auto& regla : reglas)
        if (ubicaciones::misma_ruta(regla.ruta, c.ruta)) {
          u.origen = regla.origen;
          break;
        }
    } else if (c.origen == ubicaciones::OrigenRuta::Registro && unity && ubicaciones::misma_ruta(*unity, c.ruta)) {
      u.origen = "unity";
    }
    // Repaired only now: the measuring above needs the raw bytes, since a repaired path might name
    // no file.
    u.ruta = texto::reparar_utf8(c.ruta);
    // Copied unless the game's exclusion list names this path, ignoring ASCII case; a game without
    // a list has every location copied.
    u.copiar = std::none_of(sin_copiar.begin(), sin_copiar.end(),
                            [&](const std::string& x) { return ubicaciones::igual_sin_mayusculas_ascii(x, u.ruta); });
    r.ubicaciones.push_back(std::move(u));
  }
  const auto fijadas = copias_fijadas(juego.id);
  // Copies are looked up by the game's name, but pins by its id; a pin then matches on the exact
  // archive name.
  r.copias = lista_de_copias(ajustes.carpeta, juego.nombre);
  for (auto& copia : r.copias)
    copia.fijada = std::find(fijadas.begin(), fijadas.end(), copia.archivo) != fijadas.end();
  return r;
}

json::Valor a_json(const Partidas& p) {
  json::Valor r = json::Valor::object();
  // Both arrays are created before filling, so a game with no locations or copies still yields []
  // and not a missing key.
  r["ubicaciones"] = json::Valor::array();
  for (const auto& u : p.ubicaciones)
    r["ubicaciones"].push_back(json::Valor(u));
  r["copias"] = json::Valor::array();
  for (const auto& c : p.copias)
    r["copias"].push_back(json::Valor(c));
  return r;
}

}  // namespace zidivur::rozovaz
