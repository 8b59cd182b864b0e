#include "nube/traer/traer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "nube/traer/adaptar.h"
#include "nube/estado.h"
#include "nucleo/disco.h"
#include "nucleo/tr.h"
#include "rozovaz/cambio_hueco.h"
#include "rozovaz/copias.h"
#include "rozovaz/huecos.h"
#include "rozovaz/nube_entregas.h"
#include "rozovaz/operaciones.h"
#include "rozovaz/restaurar.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/eventos.h"
#include "ubicaciones/seguro.h"

namespace zidivur::nube {
namespace fs = std::filesystem;

namespace {

std::string error_sistema(int e = errno) {
  return std::strerror(e);
}

bool existe(const fs::path& ruta) {
  struct stat st{};
  return ::lstat(ruta.c_str(), &st) == 0;
}

// A game's folder as the shared index names it, which any computer of the account writes: one plain name, so
// that a remote name built from it stays inside the game's folder of the application's area.
bool carpeta_valida(std::string_view carpeta) {
  return !carpeta.empty() && carpeta != "." && carpeta != ".." && carpeta.find_first_of("/\\") == std::string_view::npos;
}

// Held, shared, by every pull and restore while a download of theirs lies on disk under its temporary name;
// taken alone by the start-up clean-up, which may then take every such name for a leftover of a dead run.
// Taken before bloqueo_nube and bloqueo_operaciones, never while holding either.
std::shared_mutex& bloqueo_bajadas() {
  static std::shared_mutex m;
  return m;
}

constexpr std::string_view sufijo_bajando = ".bajando";
constexpr std::string_view sufijo_adaptando = ".adaptando";

// The temporary name of one download of `final`, beside it: the process and a counter make it its own, so two
// pulls or restores of one game (or two programs) never write, adapt or install each other's file. The
// adaptation writes its rewrite under the same name ending in ".adaptando".
fs::path nombre_de_bajada(const fs::path& final) {
  static std::atomic<std::uint64_t> cuenta{0};
  auto ruta = final;
  ruta += "." + std::to_string(::getpid()) + "-" + std::to_string(cuenta.fetch_add(1) + 1);
  ruta += sufijo_bajando;
  return ruta;
}

fs::path nombre_adaptando(const fs::path& bajando) {
  auto ruta = bajando;
  return ruta.replace_extension(sufijo_adaptando.substr(1));
}

std::string nombre_remoto_hueco(const std::string& carpeta, std::uint32_t n) {
  return carpeta + "/Huecos/Hueco " + std::to_string(n) + ".zip";
}

// "%Y-%m-%d %H-%M-%S" in local time, or "sin fecha" when the value is no date the calendar can write.
std::string texto_de_fecha(std::uint64_t fecha) {
  if (fecha > static_cast<std::uint64_t>(INT64_MAX))
    return "sin fecha";
  const auto t = static_cast<std::time_t>(fecha);
  std::tm tm{};
  char texto[64];
  if (!::localtime_r(&t, &tm) || std::strftime(texto, sizeof texto, "%Y-%m-%d %H-%M-%S", &tm) == 0)
    return "sin fecha";
  return texto;
}

// A name in "Anteriores" that nothing holds yet: a set-aside archive is never written over, not even one of
// the same slot and date left by a pull that was cut short.
fs::path nombre_libre(const fs::path& carpeta, const std::string& base) {
  auto ruta = carpeta / (base + ".zip");
  for (int i = 2; existe(ruta); ++i)
    ruta = carpeta / (base + " (" + std::to_string(i) + ").zip");
  return ruta;
}

// Whether two files hold the same bytes.
bool mismo_contenido(const fs::path& a, const fs::path& b) {
  struct stat sa{}, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || sa.st_size != sb.st_size)
    return false;
  const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
  bool igual = fa >= 0 && fb >= 0;
  std::vector<char> ba(1u << 16), bb(1u << 16);
  while (igual) {
    const auto na = ::read(fa, ba.data(), ba.size());
    const auto nb = na > 0 ? ::read(fb, bb.data(), static_cast<std::size_t>(na)) : na;
    if (na < 0 || nb != na)
      igual = false;
    else if (na == 0)
      break;
    else
      igual = std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) == 0;
  }
  if (fa >= 0)
    ::close(fa);
  if (fb >= 0)
    ::close(fb);
  return igual;
}

// Under bloqueo_operaciones. Installs the downloaded archive `bajado` as slot r.n; false when the slot is not
// one to overwrite now (out of range, in use, or a switch is under way).
//
// The order keeps a slot's previous archive whatever moment a crash picks: the archive in place gets a second
// name in "Anteriores" (a name never used before), then the download is renamed over it, then the journal is
// written, and only then are the slot's older set-aside archives removed. A crash before the journal leaves
// the journal listing an archive that exists; the next pull does the work again and, finding the new
// archive already in place, sets nothing aside a second time.
Resultado<bool> instalar_hueco(const tiendas::Juego& juego, const fs::path& carpeta, const HuecoRemoto& r,
                               const fs::path& bajado) {
  {
    const auto antes = rozovaz::leer_huecos(carpeta);
    const auto acciones = rozovaz::acciones_del_juego(
        juego, ubicaciones::destinos_del_juego(juego, antes ? antes->rutas : std::vector<std::string>{}));
    if (auto c = rozovaz::cargar_huecos(carpeta, acciones); !c)
      return fallo(c.error());
  }
  auto archivo = rozovaz::leer_huecos(carpeta).value_or(rozovaz::huecos_por_defecto());
  if (r.n < 1 || r.n > rozovaz::maximo_huecos || r.n == archivo.activo || archivo.cambiando)
    return false;
  if (auto roto = rozovaz::abrir_zip(bajado))
    return fallo(std::move(*roto));

  const auto destino = rozovaz::ruta_zip_hueco(carpeta, r.n);
  // Another pull of the game installed this slot, or a newer one, while this one was downloading: an older
  // download never goes over it.
  if (const auto h = std::ranges::find(archivo.lista, r.n, &rozovaz::Hueco::n);
      h != archivo.lista.end() && h->fecha >= r.fecha && existe(destino))
    return false;
  const auto anteriores = rozovaz::carpeta_anteriores(carpeta);
  const std::string prefijo = "Hueco " + std::to_string(r.n) + " ";
  std::optional<fs::path> apartado;
  if (existe(destino) && !mismo_contenido(destino, bajado)) {
    if (!disco::crear_carpetas(anteriores))
      return fallo(error_sistema());
    const auto local = std::ranges::find(archivo.lista, r.n, &rozovaz::Hueco::n);
    apartado = nombre_libre(anteriores, prefijo + texto_de_fecha(local == archivo.lista.end() ? 0 : local->fecha));
    if (disco::enlazar(destino, *apartado) != 0) {
      // A file system without hard links (a copies folder on a memory card): a copy does the same.
      if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK)
        return fallo(error_sistema());
      if (auto c = rozovaz::copiar_archivo_sincronizado(destino, *apartado, O_EXCL); !c)
        return fallo(c.error());
    }
    if (disco::sincronizar_carpeta(anteriores) != 0 || disco::sincronizar_carpeta(carpeta) != 0)
      return fallo(error_sistema());
  }
  if (disco::renombrar(bajado, destino) != 0)
    return fallo(error_sistema());
  if (disco::sincronizar_carpeta(carpeta) != 0)
    return fallo(error_sistema());

  struct stat st{};
  const std::uint64_t tamano = ::stat(destino.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  auto nombre = rozovaz::limpiar_nombre_de_hueco(r.nombre);
  if (nombre.empty())
    nombre = rozovaz::nombre_de_hueco(r.n);
  if (auto h = std::ranges::find(archivo.lista, r.n, &rozovaz::Hueco::n); h != archivo.lista.end()) {
    h->nombre = std::move(nombre);
    h->fecha = r.fecha;
    h->tamano = tamano;
  } else {
    archivo.lista.push_back({.n = r.n, .nombre = std::move(nombre), .fecha = r.fecha, .tamano = tamano});
    std::ranges::stable_sort(archivo.lista, {}, &rozovaz::Hueco::n);
  }
  if (auto g = rozovaz::guardar_huecos(carpeta, archivo); !g)
    return fallo(g.error());

  // One previous archive per slot: the one just set aside. Without one (nothing was in place, or the new
  // archive already was) the earlier ones stay, as nothing newer stands for them.
  if (apartado) {
    std::vector<disco::Entrada> entradas;
    if (disco::listar(anteriores, entradas) == 0)
      for (const auto& e : entradas)
        if (e.nombre.starts_with(prefijo) && e.nombre != apartado->filename().string())
          (void)disco::borrar(anteriores / e.nombre);
  }
  return true;
}

// Under the connection lock: the index through the retry on rejection.
Resultado<Indice> indice_de_la_nube() {
  auto guardia = abrir_conexion_nube();
  if (!guardia)
    return fallo(guardia.error());
  return con_reintento_por_rechazo(guardia->conexion(), [](ConexionNube& c) { return leer_indice_nube(c); });
}

// Writes one cloud file to `ruta` under its own hold of the connection lock.
Resultado<void> bajar(std::string_view nombre, const fs::path& ruta) {
  auto guardia = abrir_conexion_nube();
  if (!guardia)
    return fallo(guardia.error());
  return con_reintento_por_rechazo(guardia->conexion(),
                                   [&](ConexionNube& c) { return descargar_copia_nube(c, nombre, ruta); });
}

}  // namespace

Resultado<void> descargar_copia_nube(ConexionNube& conexion, std::string_view nombre, const fs::path& ruta) {
  int fd = -1;
  int error = 0;
  // The file is made when the first bytes come, so that a file the drive lacks leaves nothing behind.
  const auto abrir = [&] {
    if (fd >= 0 || error != 0)
      return fd >= 0;
    if (!disco::crear_carpetas(ruta.parent_path()) ||
        (fd = disco::abrir(ruta, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) < 0)
      error = errno;
    return fd >= 0;
  };
  auto bajado = descargar_archivo_nube(conexion, nombre, [&](std::string_view trozo) {
    if (!abrir())
      return false;
    if (!disco::escribir_todo(fd, trozo.data(), trozo.size())) {
      error = errno;
      return false;
    }
    return true;
  });
  if (error == 0 && bajado && *bajado)
    abrir();  // an empty file sends no bytes
  if (fd >= 0 && error == 0 && bajado && *bajado && disco::sincronizar(fd) != 0)
    error = errno;
  if (fd >= 0 && ::close(fd) != 0 && error == 0 && bajado && *bajado)
    error = errno;
  if (error != 0)
    return fallo(error_sistema(error));
  if (!bajado)
    return fallo(bajado.error());
  if (!*bajado)
    return fallo(std::string(tr("Ese archivo ya no está en la nube")));
  return {};
}

Resultado<std::uint32_t> traer_huecos_nube(const tiendas::Juego& juego) {
  if (!leer_estado_nube().token)
    return 0u;
  auto indice = indice_de_la_nube();
  if (!indice)
    return fallo(indice.error());
  const auto entrada = indice->huecos.find(juego.id);
  if (entrada == indice->huecos.end())
    return 0u;
  const auto& remotos = entrada->second;
  if (!carpeta_valida(remotos.carpeta))
    return fallo(std::string(tr("Copia no válida")));

  const auto carpeta = rozovaz::carpeta_huecos(juego);
  const auto local = rozovaz::leer_huecos(carpeta).value_or(rozovaz::Archivo{});  // slot 1 in use, none listed
  const auto rutas = rutas_del_juego(juego);

  std::shared_lock bajadas(bloqueo_bajadas());
  std::uint32_t instalados = 0;
  for (const auto& r : remotos.lista) {
    const auto h = std::ranges::find(local.lista, r.n, &rozovaz::Hueco::n);
    if (r.n == local.activo || (h != local.lista.end() && h->fecha >= r.fecha))
      continue;
    if (!disco::crear_carpetas(carpeta))
      return fallo(error_sistema());
    const auto bajado = nombre_de_bajada(rozovaz::ruta_zip_hueco(carpeta, r.n));
    const auto adaptando = nombre_adaptando(bajado);
    Resultado<bool> hecho = false;
    if (auto b = bajar(nombre_remoto_hueco(remotos.carpeta, r.n), bajado); !b)
      hecho = fallo(b.error());
    else if (auto a = adaptar_copia(bajado, rutas); !a)
      hecho = fallo(a.error());
    else {
      std::lock_guard bloqueo(rozovaz::bloqueo_operaciones());
      hecho = instalar_hueco(juego, carpeta, r, bajado);
    }
    // Whatever the outcome; a pull cut short by a kill leaves them to the next start (quitar_bajadas_cortadas).
    (void)disco::borrar(bajado);
    (void)disco::borrar(adaptando);
    // Slots installed before a failure stay installed; the failure is the answer, without an event.
    if (!hecho)
      return fallo(hecho.error());
    if (*hecho)
      ++instalados;
  }
  if (instalados > 0)
    ubicaciones::emitir_evento("rozovaz", {{"id", juego.id}});
  return instalados;
}

void fijar_como_en_la_nube(const Indice& indice, const std::string& juego_id, std::string_view carpeta) {
  const auto fijadas = indice.fijadas.find(juego_id);
  rozovaz::nube::registrar_carpeta_juego(
      fijadas == indice.fijadas.end() ? std::nullopt : std::optional<std::vector<std::string>>(fijadas->second),
      juego_id, carpeta);
}

Resultado<std::optional<Remota>> estado_remoto_nube(const std::string& juego_id) {
  if (!leer_estado_nube().token)
    return std::optional<Remota>{};
  auto guardia = abrir_conexion_nube();
  if (!guardia)
    return fallo(guardia.error());
  auto indice = con_reintento_por_rechazo(guardia->conexion(), [](ConexionNube& c) { return leer_indice_nube(c); });
  if (!indice)
    return fallo(indice.error());
  const auto entrada = indice->juegos.find(juego_id);
  if (entrada == indice->juegos.end())
    return std::optional<Remota>{};
  // Copies pinned on another computer stay pinned here too, before this one's copies are trimmed.
  fijar_como_en_la_nube(*indice, juego_id, entrada->second.carpeta);
  return std::optional<Remota>{entrada->second};
}

Resultado<void> restaurar_copia_nube(const tiendas::Juego& juego) {
  auto remota = estado_remoto_nube(juego.id);
  if (!remota)
    return fallo(remota.error());
  if (!*remota)
    return fallo(std::string(tr("Este juego no tiene copias en la nube")));
  const auto& copia = **remota;
  // The name comes from the shared index, which any computer of the account writes: it is checked before it
  // takes part in any path or request.
  if (!ubicaciones::es_nombre_de_copia(copia.archivo) || !carpeta_valida(copia.carpeta))
    return fallo(std::string(tr("Copia no válida")));
  if (rozovaz::hueco_del_nombre(copia.archivo))
    if (auto h = traer_huecos_nube(juego); !h)
      return fallo(h.error());
  const auto carpeta = rozovaz::carpeta_del_juego(ubicaciones::carpeta_de_copias(), juego.nombre);
  if (!disco::crear_carpetas(carpeta))
    return fallo(error_sistema());
  const auto rutas = rutas_del_juego(juego);
  const auto final = carpeta / copia.archivo;
  if (!existe(final)) {
    std::shared_lock bajadas(bloqueo_bajadas());
    const auto bajando = nombre_de_bajada(final);
    auto hecho = bajar(copia.carpeta + "/" + copia.archivo, bajando);
    if (hecho)
      hecho = adaptar_copia(bajando, rutas);
    // A copy the restore would refuse never takes a copy's name: among the game's copies it would push one of
    // the user's own out at the next pruning, and be offered again and again.
    if (hecho)
      if (auto rechazo = rozovaz::comprobar_copia(juego, bajando))
        hecho = fallo(std::move(*rechazo));
    if (!hecho) {
      (void)disco::borrar(bajando);
      (void)disco::borrar(nombre_adaptando(bajando));
      return hecho;
    }
    // Another restore of the same copy may have brought it meanwhile: the copy in place is the same one, and is
    // never written over while that restore may be reading it.
    if (disco::renombrar_sin_reemplazar(bajando, final) != 0) {
      const int e = errno;
      (void)disco::borrar(bajando);
      if (e != EEXIST)
        return fallo(error_sistema(e));
    } else if (disco::sincronizar_carpeta(carpeta) != 0) {
      return fallo(error_sistema());
    }
  }
  if (auto r = rozovaz::restaurar_copia(juego, copia.archivo))
    return fallo(std::move(*r));
  return {};
}

void quitar_bajadas_cortadas() {
  std::unique_lock bajadas(bloqueo_bajadas());
  // The copies lock too: a move of the copies folder walks these folders.
  std::lock_guard operaciones(rozovaz::bloqueo_operaciones());
  const fs::path copias = ubicaciones::carpeta_de_copias();
  const auto limpiar = [](const fs::path& carpeta) {
    std::vector<disco::Entrada> entradas;
    if (disco::listar(carpeta, entradas) != 0)
      return;
    for (const auto& e : entradas) {
      if (!e.nombre.ends_with(sufijo_bajando) && !e.nombre.ends_with(sufijo_adaptando))
        continue;
      const auto ruta = carpeta / e.nombre;
      struct stat st{};
      if (::lstat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode) && disco::borrar(ruta) == 0)
        std::cerr << "[nube] quitado lo que dejó una descarga cortada: " << ruta.string() << '\n';
    }
  };
  std::vector<disco::Entrada> juegos;
  if (disco::listar(copias, juegos) != 0)
    return;
  for (const auto& j : juegos) {
    const auto carpeta = copias / j.nombre;
    struct stat st{};
    if (::lstat(carpeta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      continue;
    limpiar(carpeta);
    limpiar(carpeta / "Huecos");
  }
}

}  // namespace zidivur::nube
