/*
 * Keeps a shared index on the user's drive consistent through a cycle of download, change and
 * conditional upload, and builds copy deletion on that cycle. borrar_pendientes_nube hands each
 * queued deletion to borrar_copia_nube, which removes the file first and then mends the index
 * through editar_indice_nube. A retry runs the change again on a newly downloaded index, so a
 * change must decide from the index it receives. The substitute sleeper and random source are
 * shared between threads under one mutex.
 */
#include "nube/sincronizacion/sincronizacion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>

#include "nube/estado.h"
#include "nube/proveedores/archivos.h"
#include "nucleo/hilos.h"
#include "nucleo/json.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::nube {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t intentos_indice = 5;

// Guards both substitutes. Readers copy the function out under the lock and call it after
// releasing it, so a long sleep blocks no one and a substitute may itself call a setter.
std::mutex m_sustitutos;
Dormir dormir_sustituto;
Azar azar_sustituto;

// A local date at the start of a copy's name ("%Y-%m-%d %H-%M-%S") in Unix seconds; none when the name does
// not start with one, or when that local time is ambiguous or does not exist in this computer's time zone.
std::optional<std::int64_t> fecha_de_nombre(std::string_view nombre) {
  // 19 is the length of "2024-03-10 18-05-09"; whatever follows it in the name is ignored.
  if (nombre.size() < 19)
    return std::nullopt;
  constexpr std::string_view forma = "dddd-dd-dd dd-dd-dd";
  // The digits must be checked before `num` runs, because it subtracts '0' without looking at the
  // character.
  for (std::size_t i = 0; i < forma.size(); ++i) {
    const char c = nombre[i];
    if (forma[i] == 'd' ? (c < '0' || c > '9') : c != forma[i])
      return std::nullopt;
  }
  const auto num = [&](std::size_t desde, std::size_t largo) {
    int n = 0;
    for (std::size_t i = desde; i < desde + largo; ++i)
      n = n * 10 + (nombre[i] - '0');
    return n;
  };
  std::tm base{};
  // std::tm counts years from 1900 and months from 0: "2024-03" gives tm_year 124 and tm_mon 2.
  base.tm_year = num(0, 4) - 1900;
  base.tm_mon = num(5, 2) - 1;
  base.tm_mday = num(8, 2);
  base.tm_hour = num(11, 2);
  base.tm_min = num(14, 2);
  base.tm_sec = num(17, 2);
  // mktime normalises a time that does not exist (or fields out of range): the fields then come back moved.
  const auto probar = [&](int horario) -> std::optional<std::int64_t> {
    std::tm t = base;
    t.tm_isdst = horario;
    const std::time_t r = std::mktime(&t);
    // "2024-02-30" comes back from mktime as 1 March, so tm_mon is 2 against the 1 asked for and
    // the date is refused.
    if (t.tm_year != base.tm_year || t.tm_mon != base.tm_mon || t.tm_mday != base.tm_mday ||
        t.tm_hour != base.tm_hour || t.tm_min != base.tm_min || t.tm_sec != base.tm_sec)
      return std::nullopt;
    return static_cast<std::int64_t>(r);
  };
  const auto cualquiera = probar(-1);
  if (!cualquiera)
    return std::nullopt;
  // The same fields are read as standard time and as summer time. In an hour that happens twice
  // both readings hold but give different instants, so neither can be preferred.
  const auto invierno = probar(0);
  const auto verano = probar(1);
  if (invierno && verano && *invierno != *verano)
    return std::nullopt;  // the hour a clock goes back through twice
  return cualquiera;
}

}  // namespace

// --- Substitutes.

void fijar_dormir(Dormir dormir) {
  std::lock_guard l(m_sustitutos);
  dormir_sustituto = std::move(dormir);
}

void dormir_nube(std::chrono::milliseconds espera) {
  Dormir d;
  {
    std::lock_guard l(m_sustitutos);
    d = dormir_sustituto;
  }
  if (d)
    d(espera);
  else
    reloj::dormir(espera);
}

void fijar_azar(Azar azar) {
  std::lock_guard l(m_sustitutos);
  azar_sustituto = std::move(azar);
}

std::uint32_t azar_nube() {
  Azar a;
  {
    std::lock_guard l(m_sustitutos);
    a = azar_sustituto;
  }
  if (a)
    return a();
  // One generator per thread, seeded on that thread's first use, so drawing a number needs no
  // lock.
  thread_local std::mt19937 generador{std::random_device{}()};
  return static_cast<std::uint32_t>(generador());
}

// --- This computer.

std::string nombre_del_equipo() {
  // A value that is not valid UTF-8 counts as unset, and the host name file is tried instead.
  if (const char* variable = std::getenv("COMPUTERNAME"); variable && texto::utf8_valido(variable)) {
    const auto nombre = texto::recortar(variable);
    // Set but blank: the user named this computer nothing, and the host name is not asked.
    return nombre.empty() ? std::string(tr("Este equipo")) : std::string(nombre);
  }
  std::ifstream archivo("/proc/sys/kernel/hostname", std::ios::binary);
  std::ostringstream leido;
  // Inserting an empty file's buffer sets the stream's failure bit, so an empty file also ends in
  // the translated fallback.
  if (archivo && (leido << archivo.rdbuf())) {
    const auto texto_leido = leido.str();
    const auto nombre = texto::recortar(texto_leido);
    if (!nombre.empty() && texto::utf8_valido(nombre))
      return std::string(nombre);
  }
  return std::string(tr("Este equipo"));
}

Resultado<void> registrar_equipo(Indice& indice, const std::string& equipo_id, std::size_t limite,
                                 std::uint64_t sello) {
  // The limit holds back newcomers only: a computer already listed has its name and stamp
  // refreshed even when the index is full. With a limit of 99, a new one enters when 98 are listed
  // and is refused at 99.
  if (indice.equipos.contains(equipo_id) || indice.equipos.size() < limite) {
    indice.equipos[equipo_id] = Equipo{nombre_del_equipo(), sello};
    return {};
  }
  std::string otros;
  for (const auto& [id, equipo] : indice.equipos) {
    if (!otros.empty())
      otros += ", ";
    otros += equipo.nombre;
  }
  return fallo(texto::rellenar_plantilla(
      tr("ZidiVur sincroniza hasta {max} equipos y ya están {otros}. Quita uno en RozoVaz → Nube para usar este."),
      {{"max", std::to_string(limite)}, {"otros", otros}}));
}

std::uint64_t sello_de(const ConexionNube& conexion) {
  // `desfase` can outweigh the clock: 100 with an offset of -300 gives -200, which would become a
  // huge number if cast without the test below.
  const auto suma = reloj::unix_segundos() + conexion.desfase;
  return suma > 0 ? static_cast<std::uint64_t>(suma) : 0;
}

// --- The index edit.

Resultado<void> editar_indice_nube(ConexionNube& conexion, const CambioIndice& cambio,
                                   std::optional<IndiceDescargado> primero) {
  for (std::uint32_t k = 1; k <= intentos_indice; ++k) {
    IndiceDescargado descargado;
    // `primero` serves the first attempt alone. After a conflict its tag is out of date, so later
    // attempts must download again.
    if (k == 1 && primero) {
      descargado = std::move(*primero);
    } else {
      auto d = descargar_indice_nube(conexion);
      if (!d)
        return std::unexpected(std::move(d.error()));
      descargado = std::move(*d);
    }
    // Runs once per attempt, each time with a new stamp, so a change that captures state from
    // outside must tolerate being repeated.
    auto cambiado = cambio(descargado.indice, sello_de(conexion));
    if (!cambiado)
      return std::unexpected(std::move(cambiado.error()));
    if (!*cambiado)
      return {};
    std::string bytes;
    try {
      bytes = serializar_indice_nube(descargado.indice);
    } catch (const std::exception& e) {
      return fallo(e.what());
    }
    // Two outcomes are nested here: an error ends the edit, while a false value means the tag no
    // longer matched and the loop tries again.
    auto escrito = subir_indice_nube(conexion, bytes, descargado.etiqueta);
    if (!escrito)
      return std::unexpected(std::move(escrito.error()));
    // The wait after attempt 1 lies between 400 and 1199 ms, and after attempt 4 between 1600 and
    // 2399 ms.
    if (*escrito)
      return {};
    // Random on top of a growing base, so two computers in conflict do not come back in step.
    dormir_nube(std::chrono::milliseconds(k * 400 + azar_nube() % 800));
  }
  return fallo(std::string(tr("Otro equipo está cambiando tu nube a la vez: se volverá a intentar más tarde.")));
}

// --- Files.

Resultado<void> subir_archivo_local(ConexionNube& conexion, std::string_view nombre, const fs::path& ruta) {
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return fallo(std::strerror(errno));
  // The read function below holds a share of this descriptor, so it stays open as long as a copy
  // of that function lives, and the early returns close it too.
  auto descriptor = std::shared_ptr<int>(new int(fd), [](int* d) {
    ::close(*d);
    delete d;
  });
  struct stat st{};
  if (::fstat(fd, &st) != 0)
    return fallo(std::strerror(errno));
  // Opening a directory read-only succeeds, so it has to be turned away here.
  if (!S_ISREG(st.st_mode))
    return fallo(std::strerror(EISDIR));
  // The size and the bytes come from the same open file: a copy replaced meanwhile is sent whole or not at all.
  http::FuenteBytes fuente{[descriptor](std::uint64_t offset, std::span<char> destino) -> Resultado<std::size_t> {
    for (;;) {
      // pread takes its own offset, so a block can be asked for again without moving a shared file
      // position. An interrupted call is repeated, and 0 means the end of the file.
      const auto n = ::pread(*descriptor, destino.data(), destino.size(), static_cast<off_t>(offset));
      if (n >= 0)
        return static_cast<std::size_t>(n);
      if (errno != EINTR)
        return fallo(std::strerror(errno));
    }
  }};
  return subir_archivo_nube(conexion, nombre, fuente, static_cast<std::uint64_t>(st.st_size));
}

namespace {

// Removes every occurrence of `archivo` from the game's pins, and the game's entry when none is left.
bool quitar_fijada(Indice& indice, const std::string& juego_id, const std::string& archivo) {
  const auto it = indice.fijadas.find(juego_id);
  if (it == indice.fijadas.end())
    return false;
  const auto quitadas = std::erase(it->second, archivo);
  if (it->second.empty())
    indice.fijadas.erase(it);
  return quitadas > 0;
}

// Folder and file must both match. If another computer has since recorded a newer copy, this is
// false and that entry is left alone.
bool apunta_a(const Indice& indice, const Pendiente& p) {
  const auto it = indice.juegos.find(p.juego_id);
  return it != indice.juegos.end() && it->second.carpeta == p.carpeta && it->second.archivo == p.archivo;
}

}  // namespace

Resultado<void> borrar_copia_nube(ConexionNube& conexion, const Pendiente& pendiente) {
  // A failure in a later step is returned with the file already gone; the queue then keeps the
  // entry and the whole sequence runs again.
  if (auto b = borrar_archivo_nube(conexion, pendiente.carpeta + "/" + pendiente.archivo); !b)
    return b;
  auto indice = leer_indice_nube(conexion);
  if (!indice)
    return std::unexpected(std::move(indice.error()));
  bool reapuntar = false;
  std::vector<ArchivoRemoto> candidatas;
  // The listing is needed only when the index names the deleted copy, and it is made once, outside
  // the edit, so conflicts do not repeat it.
  if (apunta_a(*indice, pendiente)) {
    auto listado = listar_archivos_nube(conexion, pendiente.carpeta);
    if (!listado)
      return std::unexpected(std::move(listado.error()));
    candidatas = copias_restantes(*listado, pendiente.archivo);
    reapuntar = true;
  }
  return editar_indice_nube(conexion, [&](Indice& i, std::uint64_t) -> Resultado<bool> {
    const bool soltada = quitar_fijada(i, pendiente.juego_id, pendiente.archivo);
    // Both tests matter: `reapuntar` tells that a listing was made, since an empty `candidatas`
    // without one would drop the game, and apunta_a checks this attempt's own index.
    if (reapuntar && apunta_a(i, pendiente)) {
      if (candidatas.empty()) {
        i.juegos.erase(pendiente.juego_id);
        return true;
      }
      // Names begin with year, month and day, so the greatest name is the newest copy:
      // "2024-03-10" sorts after "2024-03-09".
      const auto mayor = std::max_element(candidatas.begin(), candidatas.end(),
                                          [](const ArchivoRemoto& a, const ArchivoRemoto& b) {
                                            return a.nombre < b.nombre;  // std::string compares bytes unsigned
                                          });
      auto& entrada = i.juegos[pendiente.juego_id];
      entrada.archivo = mayor->nombre;
      entrada.tamano = mayor->tamano;
      // When the name gives no clear date, the entry keeps the date it had.
      if (const auto fecha = fecha_de_nombre(mayor->nombre))
        entrada.fecha = *fecha > 0 ? static_cast<std::uint64_t>(*fecha) : 0;
      return true;
    }
    return soltada;
  });
}

void borrar_pendientes_nube(ConexionNube& conexion) {
  // A snapshot: the network work runs over this list, and the stored queue is touched once at the
  // end.
  const auto pendientes = leer_estado_nube().pendientes;
  std::vector<Pendiente> hechos;
  for (const auto& p : pendientes) {
    if (borrar_copia_nube(conexion, p))
      hechos.push_back(p);
  }
  if (hechos.empty())
    return;
  const auto r = modificar_estado_nube([&](Local& l) {
    // Finished entries are removed by value from the current state, so deletions queued in the
    // meantime are kept.
    std::erase_if(l.pendientes, [&](const Pendiente& p) { return std::ranges::find(hechos, p) != hechos.end(); });
  });
  if (!r)
    std::cerr << "[nube] no se pudo guardar la cola de borrados: " << r.error() << '\n';
}

}  // namespace zidivur::nube
