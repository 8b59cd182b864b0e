/*
 * Keeps a game's slot journal and slot archives on disk and carries out the file side of a slot
 * switch so that it can be undone. The in-memory Archivo that callers pass by reference is written
 * out by guardar_huecos before each path it describes is touched. A switch goes through
 * apartar_destinos, which renames destinations to a sibling name; deshacer_cambio_pendiente
 * renames them back, and cargar_huecos chooses between that and deleting the set-aside copies from
 * what the journal says. Archives take their final name through colocar_zip_hueco, which asks the
 * journal whether the one already there may be replaced.
 */
#include "rozovaz/huecos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <ranges>

#include "nucleo/archivos.h"
#include "nucleo/disco.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "ubicaciones/ajustes_copias.h"
#include "rozovaz/copias.h"
#include "ubicaciones/filtro.h"
#include "ubicaciones/seguro.h"
#include "tiendas/juego.h"

namespace zidivur::rozovaz {
namespace {

namespace fs = std::filesystem;

// 4 × 1,048,576 = 4,194,304 bytes; a text of exactly that size is still accepted.
constexpr std::size_t diario_maximo = 4u << 20;
// A journal written here nests three deep (the object, a list, an entry), so the limit leaves room
// for unknown keys with content of their own.
constexpr std::size_t profundidad_maxima = 16;

// The default argument is evaluated at each call, so it reads errno at that moment. Where a close
// or a delete comes between the failure and the message, callers save errno first and pass it in.
std::string error_sistema(int e = errno) {
  return std::strerror(e);
}


// An optional key that is missing leaves `destino` untouched, so the default in the struct stands.
// A conversion that throws becomes an error naming the key, which keeps exceptions out of the
// readers below.
template <class T>
Resultado<void> campo(const json::Valor& o, const char* clave, T& destino, bool requerido) {
  const auto it = o.find(clave);
  if (it == o.end()) {
    if (requerido)
      return fallo(std::string("missing field `") + clave + "`");
    return {};
  }
  try {
    json::convertir(*it, destino);
  } catch (const std::exception& e) {
    return fallo(std::string(clave) + ": " + e.what());
  }
  return {};
}

// An entry without `fecha` keeps 0, and respaldado_por_el_diario then does not count that slot's
// archive as known.
Resultado<Hueco> leer_hueco(const json::Valor& j) {
  if (!j.is_object())
    return fallo("invalid type: expected struct Hueco");
  Hueco h;
  if (auto r = campo(j, "n", h.n, true); !r)
    return fallo(r.error());
  if (auto r = campo(j, "nombre", h.nombre, true); !r)
    return fallo(r.error());
  if (auto r = campo(j, "fecha", h.fecha, false); !r)
    return fallo(r.error());
  if (auto r = campo(j, "tamano", h.tamano, false); !r)
    return fallo(r.error());
  return h;
}

// `existia` has no usable default: it decides whether a rollback expects a set-aside copy or
// merely deletes what is at the path.
Resultado<Apartado> leer_apartado(const json::Valor& j) {
  if (!j.is_object())
    return fallo("invalid type: expected struct Apartado");
  Apartado a;
  if (auto r = campo(j, "original", a.original, true); !r)
    return fallo(r.error());
  if (auto r = campo(j, "existia", a.existia, true); !r)
    return fallo(r.error());
  return a;
}

// lstat does not follow links, so a dangling link counts as something. A path that cannot be
// examined for whatever reason counts as nothing.
bool hay_algo(const fs::path& ruta) {
  struct stat st{};
  return ::lstat(ruta.c_str(), &st) == 0;
}

// Writes bytes to a new file, flushed; the partial file is removed on failure.
Resultado<void> escribir_sincronizado(const fs::path& ruta, const char* datos, std::size_t n) {
  // O_TRUNC lets a partial file left by an interrupted write be reused.
  const int fd = disco::abrir(ruta, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return fallo(error_sistema());
  if (!disco::escribir_todo(fd, datos, n) || disco::sincronizar(fd) != 0) {
    const int e = errno;
    ::close(fd);
    (void)disco::borrar(ruta);
    return fallo(error_sistema(e));
  }
  // close can still report a write error, so its result counts as part of the write.
  if (::close(fd) != 0) {
    const int e = errno;
    (void)disco::borrar(ruta);
    return fallo(error_sistema(e));
  }
  return {};
}

// Renames and makes the new name durable.
Resultado<void> renombrar_durable(const fs::path& desde, const fs::path& hacia) {
  // When the two folders differ both are flushed, the one that gains the name first. An error from
  // a flush comes after the rename, so the caller cannot take it to mean that nothing moved.
  if (disco::renombrar(desde, hacia) != 0)
    return fallo(error_sistema());
  if (disco::sincronizar_carpeta(hacia.parent_path()) != 0)
    return fallo(error_sistema());
  if (desde.parent_path() != hacia.parent_path() && disco::sincronizar_carpeta(desde.parent_path()) != 0)
    return fallo(error_sistema());
  return {};
}

// Programs and scripts in what was just set aside go back to their place as copies: putting a slot back
// refuses them, so emptying the folder would leave them only inside an archive (a game's executable in a
// folder taken for its saves). The set-aside originals stay until the switch is committed, so undoing it
// brings back exactly what was there.
Resultado<void> devolver_programas(const fs::path& apartado, const fs::path& original) {
  std::error_code ec;
  const auto estado = fs::symlink_status(apartado, ec);
  if (ec)
    return {};
  if (fs::is_regular_file(estado)) {
    // The question is put to `original` because the set-aside file's own name now ends in the
    // added suffix. Files inside a set-aside folder keep their names, so the walk below can ask
    // about them directly.
    if (!ubicaciones::es_programa_o_script(original))
      return {};
    return copiar_archivo_sincronizado(apartado, original, O_EXCL, estado.permissions());
  }
  if (!fs::is_directory(estado))
    return {};
  // The walk finishes before the first copy, so a folder that cannot be read to the end fails with
  // nothing copied back. Symbolic links are neither entered nor collected, since symlink_status
  // describes the link itself.
  std::vector<std::pair<fs::path, fs::perms>> programas;
  for (auto it = fs::recursive_directory_iterator(apartado, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code e2;
    const auto de_entrada = it->symlink_status(e2);
    if (!e2 && fs::is_regular_file(de_entrada) && ubicaciones::es_programa_o_script(it->path()))
      programas.emplace_back(it->path(), de_entrada.permissions());
  }
  if (ec)
    return fallo(ec.message());
  for (const auto& [p, modo] : programas) {
    // The path inside the set-aside folder is kept: with /g/Saves set aside as
    // /g/Saves.corvalen-apartado, the file bin/a.exe in it goes back to /g/Saves/bin/a.exe.
    const auto hacia = original / p.lexically_relative(apartado);
    if (!disco::crear_carpetas(hacia.parent_path()))
      return fallo(error_sistema());
    // The original was just moved away, so a file already at this path was put there by something
    // else; O_EXCL fails instead of overwriting it.
    if (auto r = copiar_archivo_sincronizado(p, hacia, O_EXCL, modo); !r)
      return r;
  }
  if (!programas.empty() && disco::sincronizar_carpeta(original) != 0)
    return fallo(error_sistema());
  return {};
}

// Being listed is not enough: a slot created empty has `fecha` 0, so an archive found under its
// name is unknown to the journal.
bool respaldado_por_el_diario(const Archivo& archivo, std::uint32_t n) {
  return std::ranges::any_of(archivo.lista, [n](const Hueco& h) { return h.n == n && h.fecha > 0; });
}

// A free name in "Anteriores" for an archive set aside there.
fs::path nombre_libre(const fs::path& carpeta, const fs::path& nombre) {
  // Numbering starts at 2 and goes before the last extension: "Hueco 3.zip", then "Hueco 3
  // (2).zip", then "Hueco 3 (3).zip"; a second "huecos.json.dañado" becomes "huecos.json
  // (2).dañado".
  auto ruta = carpeta / nombre;
  for (int i = 2; hay_algo(ruta); ++i)
    ruta = carpeta / (nombre.stem().string() + " (" + std::to_string(i) + ")" + nombre.extension().string());
  return ruta;
}

// The destinations that are moved aside: a path inside another destination moves with it. Moving both
// would record the inner one as absent once the outer had gone, and undoing that would delete what the
// outer's return had just put back. Keys are kept as they are.
std::vector<std::string> sin_anidados(const std::vector<std::string>& destinos) {
  // Given /g/Saves, /g/Saves/a and /g/Saves again, only the first stays: the second lies inside
  // it, and the third equals an entry at a lower index. The order of those kept is unchanged.
  std::vector<std::string> r;
  for (std::size_t i = 0; i < destinos.size(); ++i) {
    const auto& d = destinos[i];
    if (es_clave_de_registro(d)) {
      r.push_back(d);
      continue;
    }
    bool cubierto = false;
    for (std::size_t j = 0; j < destinos.size() && !cubierto; ++j) {
      if (j == i || es_clave_de_registro(destinos[j]))
        continue;
      // An equal path counts once, at its first place.
      cubierto = ubicaciones::misma_ruta(d, destinos[j]) ? j < i : ubicaciones::dentro_por_componentes(d, destinos[j]);
    }
    if (!cubierto)
      r.push_back(d);
  }
  return r;
}

}  // namespace

// `cambiando` is tested first because a running switch also has entries in `apartados`; only
// without it do those entries mean a committed switch.
EstadoDiario estado_del_diario(const Archivo& archivo) {
  if (archivo.cambiando)
    return EstadoDiario::cambiando;
  return archivo.apartados.empty() ? EstadoDiario::inactivo : EstadoDiario::confirmado;
}

std::string huecos_a_texto(const Archivo& archivo) {
  json::Valor j = json::Valor::object();
  j["activo"] = archivo.activo;
  j["lista"] = json::Valor::array();
  for (const auto& h : archivo.lista) {
    json::Valor e = json::Valor::object();
    e["n"] = h.n;
    e["nombre"] = texto::reparar_utf8(h.nombre);
    e["fecha"] = h.fecha;
    e["tamano"] = h.tamano;
    j["lista"].push_back(std::move(e));
  }
  j["rutas"] = json::Valor::array();
  for (const auto& r : archivo.rutas)
    j["rutas"].push_back(texto::reparar_utf8(r));
  j["cambiando"] = archivo.cambiando ? json::Valor(*archivo.cambiando) : json::Valor(nullptr);
  j["apartados"] = json::Valor::array();
  for (const auto& a : archivo.apartados) {
    json::Valor e = json::Valor::object();
    e["original"] = texto::reparar_utf8(a.original);
    e["existia"] = a.existia;
    j["apartados"].push_back(std::move(e));
  }
  return json::bonito(j);
}

// Size and nesting are checked before parsing, so an oversized or very deep text does not reach
// the parser. The keys `rutas`, `cambiando` and `apartados` may be missing and then stay empty.
Resultado<Archivo> leer_huecos_texto(std::string_view texto) {
  if (texto.size() > diario_maximo)
    return fallo("journal too large");
  if (json::anida_mas_de(texto, profundidad_maxima))
    return fallo("recursion limit exceeded");
  auto valor = json::parsear_estricto(texto);
  if (!valor)
    return fallo(valor.error());
  const auto& o = *valor;
  if (!o.is_object())
    return fallo("invalid type: expected struct Archivo");
  Archivo a;
  if (auto r = campo(o, "activo", a.activo, true); !r)
    return fallo(r.error());
  const auto lista = o.find("lista");
  if (lista == o.end())
    return fallo("missing field `lista`");
  if (!lista->is_array())
    return fallo("lista: se esperaba una lista");
  for (const auto& e : *lista) {
    auto h = leer_hueco(e);
    if (!h)
      return fallo(h.error());
    a.lista.push_back(std::move(*h));
  }
  if (auto r = campo(o, "rutas", a.rutas, false); !r)
    return fallo(r.error());
  if (auto r = campo(o, "cambiando", a.cambiando, false); !r)
    return fallo(r.error());
  if (const auto ap = o.find("apartados"); ap != o.end()) {
    if (!ap->is_array())
      return fallo("apartados: se esperaba una lista");
    for (const auto& e : *ap) {
      auto x = leer_apartado(e);
      if (!x)
        return fallo(x.error());
      a.apartados.push_back(std::move(*x));
    }
  }
  // Restores the order by `n` that the struct promises, whatever order the file had. Repeated
  // numbers are not refused; they keep their order in the file.
  std::ranges::stable_sort(a.lista, {}, &Hueco::n);
  return a;
}

std::string nombre_de_hueco(std::uint32_t n) {
  return texto::rellenar_plantilla(tr("Hueco {n}"), {{"n", std::to_string(n)}});
}

// The slot's `fecha` stays 0, so if the journal was lost while "Hueco 1.zip" survived,
// colocar_zip_hueco moves that archive to "Anteriores" instead of replacing it.
Archivo huecos_por_defecto() {
  Archivo a;
  a.lista.push_back({.n = 1, .nombre = nombre_de_hueco(1)});
  return a;
}

fs::path carpeta_huecos(const fs::path& copias, std::string_view nombre_juego) {
  return carpeta_del_juego(copias, nombre_juego) / "Huecos";
}

fs::path carpeta_huecos(const tiendas::Juego& juego) {
  return carpeta_huecos(ubicaciones::carpeta_de_copias(), juego.nombre);
}

fs::path ruta_zip_hueco(const fs::path& carpeta, std::uint32_t n) {
  return carpeta / ("Hueco " + std::to_string(n) + ".zip");
}

fs::path ruta_parcial_hueco(const fs::path& carpeta, std::uint32_t n) {
  return carpeta / ("Hueco " + std::to_string(n) + ".zip.parcial");
}

fs::path carpeta_anteriores(const fs::path& carpeta) {
  return carpeta / "Anteriores";
}

// The name depends on the path alone, so the journal stores just the original and the rollback and
// the clean-up work out the same place again. Being a sibling, it is reached by a rename within
// one folder: /g/Saves/ gives /g/Saves.corvalen-apartado.
fs::path carpeta_apartado(const fs::path& ruta) {
  auto limpia = ruta;
  // "Saves/" names the folder Saves: its last component is Saves.
  while (limpia.has_relative_path() && limpia.filename().empty())
    limpia = limpia.parent_path();
  const auto nombre = limpia.filename();
  // There is no name to extend here, so the fixed name goes below the path: /g/.. gives
  // /g/../.corvalen-apartado.
  if (nombre.empty() || nombre == "." || nombre == "..")
    return limpia / ".corvalen-apartado";
  return limpia.parent_path() / (nombre.string() + ".corvalen-apartado");
}

std::optional<Archivo> leer_huecos(const fs::path& carpeta) {
  const auto ruta = carpeta / "huecos.json";
  auto l = archivos::leer_texto_con_reintentos(ruta);
  if (l.estado == archivos::Estado::falta)
    return std::nullopt;
  // Holds the reader's reason when the file could not be read, and is replaced by the parser's
  // when it was read but refused; both cases then share the path that moves the file aside.
  std::string motivo = l.motivo;
  if (l.estado == archivos::Estado::leido) {
    auto a = leer_huecos_texto(l.texto);
    if (a)
      return std::move(*a);
    motivo = a.error();
  }
  // Someone's slots may be recorded only here: the file is kept aside, never replaced by the default.
  const auto apartado = nombre_libre(carpeta, "huecos.json.dañado");
  std::cerr << "[saveqor] el diario de huecos " << ruta.string() << " no se puede leer (" << motivo
            << "); se aparta como " << apartado.filename().string() << '\n';
  archivos::apartar_danado(ruta, motivo, apartado);
  return std::nullopt;
}

// The default is only returned, not written, and the caller cannot tell a missing journal from a
// damaged one.
Archivo huecos_o_defecto(const fs::path& carpeta) {
  auto a = leer_huecos(carpeta);
  return a ? std::move(*a) : huecos_por_defecto();
}

Resultado<void> guardar_huecos(const fs::path& carpeta, const Archivo& archivo) {
  const auto ruta = carpeta / "huecos.json";
  // Tested before anything is created: a damaged journal that leer_huecos could not move away must
  // not be overwritten by the rename below.
  if (archivos::escritura_vetada(ruta))
    return fallo(std::string(tr("No se puede reemplazar un diario de huecos que no se pudo apartar")));
  if (!disco::crear_carpetas(carpeta))
    return fallo(error_sistema());
  const auto texto = huecos_a_texto(archivo);
  const auto parcial = carpeta / "huecos.json.parcial";
  // The partial file is complete and flushed before the rename, so a crash leaves either the old
  // journal or the new one under the real name, not a mixture.
  if (auto r = escribir_sincronizado(parcial, texto.data(), texto.size()); !r)
    return r;
  if (disco::renombrar(parcial, ruta) != 0) {
    const int e = errno;
    (void)disco::borrar(parcial);
    return fallo(error_sistema(e));
  }
  if (disco::sincronizar_carpeta(carpeta) != 0)
    return fallo(error_sistema());
  return {};
}

// One slot with `activo` 1 is not in use, while one slot with `activo` 2 is. Reading goes through
// leer_huecos, so even this query can move a damaged journal aside.
UsoHuecos uso_de_huecos(const fs::path& carpeta) {
  const auto a = leer_huecos(carpeta);
  if (!a || (a->lista.size() < 2 && a->activo == 1))
    return {};
  return {.en_uso = true, .actual = a->activo};
}

bool es_clave_de_registro(std::string_view destino) {
  // The length test also covers the read of destino[4] below. "hkcu\Software" passes; "HKCU" alone
  // and "HKCU/Software" do not.
  if (destino.size() < 5)
    return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (static_cast<char>(std::tolower(static_cast<unsigned char>(destino[i]))) != "hkcu"[i])
      return false;
  return destino[4] == '\\';
}

Resultado<void> borrar_ruta(const fs::path& ruta) {
  struct stat st{};
  if (::lstat(ruta.c_str(), &st) != 0)
    return {};
  // A link is only a name: removing it leaves what it points to alone.
  if (S_ISDIR(st.st_mode)) {
    std::error_code ec;
    fs::remove_all(ruta, ec);
    if (ec)
      return fallo(ec.message());
    return {};
  }
  // ENOENT means the file went away after the lstat, which is the result wanted.
  if (disco::borrar(ruta) != 0 && errno != ENOENT)
    return fallo(error_sistema());
  return {};
}

// A copy that cannot be removed stays on disk, and the next apartar_destinos for that destination
// refuses to start over it.
void borrar_apartados(const std::vector<Apartado>& apartados) {
  for (const auto& a : apartados)
    if (a.existia && !es_clave_de_registro(a.original))
      (void)borrar_ruta(carpeta_apartado(a.original));
}

Resultado<void> apartar_destinos(const fs::path& carpeta, Archivo& archivo, const std::vector<std::string>& destinos,
                                 const AccionesHuecos& acciones) {
  // All destinations are checked before the first one moves, so a refusal leaves the disk and the
  // journal as they were.
  for (const auto& d : destinos)
    if (acciones.comprobar)
      if (auto r = acciones.comprobar(d); !r)
        return r;
  for (const auto& d : sin_anidados(destinos)) {
    if (es_clave_de_registro(d)) {
      // A key has no set-aside copy: it is deleted, and a rollback gets its content back from the
      // active slot's archive through `aplicar`.
      archivo.apartados.push_back({.original = d, .existia = true});
      if (auto r = guardar_huecos(carpeta, archivo); !r)
        return r;
      if (acciones.borrar_clave)
        (void)acciones.borrar_clave(d);
      continue;
    }
    const fs::path p(d);
    const auto s = carpeta_apartado(p);
    // What is there may be the only copy of someone's saves. Refusing before the entry is recorded
    // also keeps a rollback from taking it for something this switch set aside.
    if (hay_algo(s))
      return fallo(texto::rellenar_plantilla(
          tr("Quedan restos de un cambio anterior en {destino}. Revísalo antes de cambiar de hueco."),
          {{"destino", s.string()}}));
    // A dangling link is something at the path too: it is moved aside, never left for the apply to follow.
    const bool existia = hay_algo(p);
    // Recorded before the rename, so a crash between the two leaves an entry with `existia` true
    // and no copy, which deshacer_cambio_pendiente recognises. Errors from here on undo nothing:
    // earlier destinations stay moved and journalled until that rollback runs.
    archivo.apartados.push_back({.original = d, .existia = existia});
    if (auto r = guardar_huecos(carpeta, archivo); !r)
      return r;
    if (existia) {
      if (auto r = renombrar_durable(p, s); !r)
        return fallo(texto::rellenar_plantilla(tr("No se pudo apartar {r}: {e}"), {{"r", d}, {"e", r.error()}}));
      if (auto r = devolver_programas(s, p); !r)
        return fallo(texto::rellenar_plantilla(tr("No se pudo apartar {r}: {e}"), {{"r", d}, {"e", r.error()}}));
    }
  }
  return {};
}

Resultado<void> deshacer_cambio_pendiente(const fs::path& carpeta, Archivo& archivo, const AccionesHuecos& acciones) {
  bool clave_vista = false;
  // Newest first: a path set aside after another that contained it (a journal written before nested
  // destinations were reduced) comes back only once its container has.
  for (const auto& a : std::views::reverse(archivo.apartados)) {
    if (es_clave_de_registro(a.original)) {
      if (acciones.borrar_clave)
        (void)acciones.borrar_clave(a.original);
      clave_vista = true;
      continue;
    }
    const fs::path original(a.original);
    const auto s = carpeta_apartado(original);
    // Either the rename was never reached or an earlier rollback already put the path back. The
    // original is then in its place, and going on would delete it.
    if (a.existia && !hay_algo(s))
      continue;
    // Clears what the switch put there, including program copies from devolver_programas. When
    // nothing existed before, this deletion is the whole undo.
    if (auto r = borrar_ruta(original); !r)
      return r;
    if (a.existia)
      if (auto r = renombrar_durable(s, original); !r)
        return r;
  }
  // Runs once, after the paths are back, however many keys were deleted. It relies on `activo`
  // still naming the slot in use before the switch, so `activo` must not change while `cambiando`
  // is set.
  if (clave_vista && acciones.aplicar)
    if (auto r = acciones.aplicar(ruta_zip_hueco(carpeta, archivo.activo)); !r)
      return r;
  // Reached only when each step above succeeded. After an earlier failure the journal on disk
  // still says switching, and the next cargar_huecos repeats the rollback, skipping paths already
  // returned.
  archivo.apartados.clear();
  archivo.cambiando.reset();
  return guardar_huecos(carpeta, archivo);
}

Resultado<void> cargar_huecos(const fs::path& carpeta, const AccionesHuecos& acciones) {
  auto a = leer_huecos(carpeta);
  if (!a)
    return {};
  if (a->cambiando)
    return deshacer_cambio_pendiente(carpeta, *a, acciones);
  if (!a->apartados.empty()) {
    // Deleting comes before the journal is cleared: a crash in between just repeats the deletion,
    // for which missing paths are no error. The other order could leave copies that no journal
    // mentions.
    borrar_apartados(a->apartados);
    a->apartados.clear();
    return guardar_huecos(carpeta, *a);
  }
  return {};
}

Resultado<void> colocar_zip_hueco(const fs::path& carpeta, const Archivo& archivo, std::uint32_t n,
                                  const fs::path& terminado) {
  const auto destino = ruta_zip_hueco(carpeta, n);
  if (hay_algo(destino) && !respaldado_por_el_diario(archivo, n)) {
    // The journal does not vouch for this archive (lost or older journal): it may be the slot's only copy.
    const auto anteriores = carpeta_anteriores(carpeta);
    if (!disco::crear_carpetas(anteriores))
      return fallo(error_sistema());
    // Makes a newly created "Anteriores" durable before an archive is moved into it.
    if (disco::sincronizar_carpeta(carpeta) != 0)
      return fallo(error_sistema());
    if (auto r = renombrar_durable(destino, nombre_libre(anteriores, destino.filename())); !r)
      return r;
  }
  // An archive the journal vouches for is replaced by this single rename, so slot n is not left
  // without a file under its name in between.
  return renombrar_durable(terminado, destino);
}

Resultado<void> copiar_archivo_sincronizado(const fs::path& desde, const fs::path& hacia, int crear, fs::perms modo) {
  const int entrada = disco::abrir(desde, O_RDONLY | O_CLOEXEC);
  if (entrada < 0)
    return fallo(error_sistema());
  // A failed open returns without deleting `hacia`: with O_EXCL the usual cause is a file already
  // there, which is not this function's to remove.
  const int salida = disco::abrir(hacia, O_WRONLY | O_CREAT | O_CLOEXEC | crear, static_cast<mode_t>(modo));
  if (salida < 0) {
    const int e = errno;
    ::close(entrada);
    return fallo(error_sistema(e));
  }
  std::vector<char> bloque(1u << 20);
  int error = 0;
  for (;;) {
    const auto leidos = disco::leer(entrada, bloque.data(), bloque.size());
    if (leidos < 0) {
      // A signal interrupted the read before it got data; nothing is lost by trying again.
      if (errno == EINTR)
        continue;
      error = errno;
      break;
    }
    if (leidos == 0)
      break;
    if (!disco::escribir_todo(salida, bloque.data(), static_cast<std::size_t>(leidos))) {
      error = errno;
      break;
    }
  }
  // Flushing is attempted only after a complete copy, and `error` keeps the first failure, so the
  // message names the cause and not a later consequence.
  if (error == 0 && disco::sincronizar(salida) != 0)
    error = errno;
  ::close(entrada);
  if (::close(salida) != 0 && error == 0)
    error = errno;
  if (error != 0) {
    (void)disco::borrar(hacia);
    return fallo(error_sistema(error));
  }
  return {};
}

Resultado<void> copiar_zip_hueco(const fs::path& carpeta, const Archivo& archivo, std::uint32_t n,
                                 const fs::path& origen) {
  if (!disco::crear_carpetas(carpeta))
    return fallo(error_sistema());
  const auto parcial = ruta_parcial_hueco(carpeta, n);
  // O_TRUNC because an interrupted copy may have left a partial file under this name. The slot's
  // real archive is not touched until the new one is complete and flushed.
  if (auto c = copiar_archivo_sincronizado(origen, parcial, O_TRUNC); !c)
    return c;
  auto r = colocar_zip_hueco(carpeta, archivo, n, parcial);
  if (!r)
    (void)disco::borrar(parcial);
  return r;
}

}  // namespace zidivur::rozovaz
