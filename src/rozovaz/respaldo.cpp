/*
 * Makes, prunes and pins a game's archives. respaldar_juego is the centre: under
 * bloqueo_operaciones it collects the locations, holds back a large automatic copy as a question,
 * has hacer_copia write the archive, pins or prunes, then emits an event and hands the copy to the
 * cloud. The copy command, an accepted large-save question and the periodic thread all end there.
 * Pending questions live in memory under their own mutex, while pins and limits live in the copy
 * settings. hacer_copia, podar_copias and fijar_copia do not take the operation lock, so callers
 * that need them kept in order must hold it.
 */
#include "rozovaz/respaldo.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "comandos/comandos.h"
#include "graficos/prefijo.h"
#include "nucleo/disco.h"
#include "nucleo/fechas.h"
#include "nucleo/reloj.h"
#include "nucleo/tareas.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "ubicaciones/ajustes_copias.h"
#include "rozovaz/carpeta_juego.h"
#include "ubicaciones/eventos.h"
#include "rozovaz/exclusiones.h"
#include "rozovaz/huecos.h"
#include "rozovaz/nube_entregas.h"
#include "rozovaz/operaciones.h"
#include "rozovaz/partidas.h"
#include "ubicaciones/ubicaciones.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::rozovaz {
namespace {

namespace fs = std::filesystem;

// Replaces a setting of 0 and caps larger ones, so the limit used by podar_copias lies between 1
// and 1000.
constexpr std::uint64_t copias_maximas = 1000;
// Applies separately to the copies made during play and to those made before a restore, whatever
// limit the user has set.
constexpr std::size_t guardadas_por_grupo_corto = 3;

struct Grande {
  std::string id;
  std::string nombre;
  std::uint64_t tamano = 0;
};

// Guards grandes, and is held just for the list operation. respaldar_juego takes it while holding
// bloqueo_operaciones, so code that holds this one must not start a copy.
std::mutex bloqueo_grandes;
std::vector<Grande> grandes;

// hacer_copia compares an error's text with this message to tell a game without saves from a
// failed write, and restaurar_copia compares against the same wording. A change here must be made
// there too.
std::string sin_partidas() {
  return std::string(tr("No se han encontrado partidas de este juego"));
}

// Seconds east of UTC of the local clock at that moment.
std::int64_t desfase_local(std::int64_t utc) {
  const std::time_t t = static_cast<std::time_t>(utc);
  std::tm local{};
  if (!::localtime_r(&t, &local))
    return 0;
  return local.tm_gmtoff;
}

// "2024-05-01 18-30-05" as seconds on the local clock.
std::optional<std::int64_t> momento_del_nombre(std::string_view archivo) {
  // The 19 characters are the date and time; the motive and slot that follow are ignored.
  if (archivo.size() < 19)
    return std::nullopt;
  std::string texto(archivo.substr(0, 19));
  if (texto[13] != '-' || texto[16] != '-')
    return std::nullopt;
  texto[13] = ':';
  texto[16] = ':';
  // Reading it as UTC applies no zone, so the result compares directly with utc + desfase in
  // hacer_copia.
  return fechas::leer_fecha_hora_utc(texto);
}

// Uses lstat, so a link whose target is gone still counts: its name is taken all the same.
bool existe(const fs::path& ruta) {
  struct stat st{};
  return ::lstat(ruta.c_str(), &st) == 0;
}

bool contiene(const std::vector<std::string>& lista, std::string_view x) {
  return std::ranges::find(lista, x) != lista.end();
}

OpcionesCopia opciones_de(const std::optional<Registro>& registro) {
  OpcionesCopia o;
  o.nivel = ubicaciones::nivel_compresion();
  // The exclusion set is built once for each folder asked about. The returned test shares its
  // ownership, so it stays valid after this call ends and can be copied cheaply.
  o.exclusiones = [](const fs::path& carpeta) -> Excluye {
    auto ex = std::make_shared<ExclusionesCarpeta>(exclusiones_de_carpeta(carpeta));
    return [ex](std::string_view nombre, bool es_carpeta) { return esta_excluido(*ex, nombre, es_carpeta); };
  };
  o.registro = registro;
  o.omitir = ubicaciones::carpetas_propias();
  return o;
}

std::optional<Registro> registro_del_juego(const tiendas::Juego& juego) {
  auto prefijo = graficos::prefijo_del_juego(juego);
  if (!prefijo)
    return std::nullopt;
  return Registro{.prefijo = *prefijo};
}

// The slot a listed copy belongs to.
std::uint32_t hueco_de(const Copia& c) {
  // A copy without a slot number counts as slot 1, so copies made while slots were off share a
  // group with those of slot 1.
  return c.hueco.value_or(1);
}

// Keeps one question per game: when the same game comes up again, the first entry and its size
// stay.
void anadir_grande(const tiendas::Juego& juego, std::uint64_t total) {
  std::lock_guard l(bloqueo_grandes);
  if (std::ranges::none_of(grandes, [&](const Grande& g) { return g.id == juego.id; }))
    grandes.push_back({juego.id, juego.nombre, total});
}

void quitar_grande(const std::string& id) {
  std::lock_guard l(bloqueo_grandes);
  std::erase_if(grandes, [&](const Grande& g) { return g.id == id; });
}

}  // namespace

bool es_automatico(Motivo m) {
  return m == Motivo::al_cerrar || m == Motivo::durante_la_partida || m == Motivo::cierre_inesperado;
}

// With a previous copy of 100,000 bytes the bound is 99,999 / 2 = 49,999, so a new copy of 49,999
// bytes is suspicious and one of 50,000 is not. The first test also keeps anterior - 1 from
// wrapping when anterior is 0.
bool copia_sospechosa(std::uint64_t anterior, std::uint64_t nueva) {
  // anterior > 2 × nueva, without overflow.
  return anterior > minimo_sospecha && nueva <= (anterior - 1) / 2;
}

// The moment already includes the local offset, so gmtime_r is used to split it without adding the
// zone again. The date goes first, largest unit first, so names sort by time as plain text. Slot 2
// adds " [Hueco 2]" before ".zip".
std::string nombre_de_copia(std::int64_t local, Motivo motivo, bool huecos_en_uso, std::uint32_t hueco_actual) {
  const std::time_t t = static_cast<std::time_t>(local);
  std::tm partes{};
  ::gmtime_r(&t, &partes);
  char fecha[32]{};
  std::strftime(fecha, sizeof fecha, "%Y-%m-%d %H-%M-%S", &partes);
  std::string nombre = std::string(fecha) + " " + std::string(palabras_motivo(motivo));
  if (huecos_en_uso)
    nombre += " [Hueco " + std::to_string(hueco_actual) + "]";
  return nombre + ".zip";
}

// The order matters: clear leftovers, choose a free name, write the partial, rename it, then flush
// the folder. No archive carries its final name until the writer has finished it.
Resultado<Copia> hacer_copia(const fs::path& copias, std::string_view nombre, std::string_view id,
                             const std::vector<std::string>& ubicaciones, Motivo motivo, bool huecos_en_uso,
                             std::uint32_t hueco_actual, Modo modo, const std::optional<Registro>& registro) {
  if (ubicaciones.empty())
    return fallo(sin_partidas());
  const auto carpeta = carpeta_del_juego(copias, nombre);
  if (!disco::crear_carpetas(carpeta))
    return fallo(std::strerror(errno));

  // Partial archives are only ever left by a copy that was cut short (every copy holds the one operation
  // lock): they are no one's copy, and would otherwise pile up.
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec))
    if (it->path().filename().native().ends_with(".zip.parcial"))
      (void)disco::borrar(it->path());

  const std::int64_t utc = reloj::unix_segundos();
  const std::int64_t desfase = desfase_local(utc);
  std::int64_t local = utc + desfase;
  // A clock set back must not give a name that sorts before the newest copy.
  const auto lista = lista_de_copias(copias, nombre);
  // If the newest copy is named 18-30-05 and the clock now says 18-29-00, the new one is named
  // 18-30-06. A copy within the same second also moves on by one. A newest name that cannot be
  // read leaves the clock's time as it is.
  if (!lista.empty())
    if (auto ultimo = momento_del_nombre(lista.front().archivo); ultimo && *ultimo >= local)
      local = *ultimo + 1;

  std::string archivo = nombre_de_copia(local, motivo, huecos_en_uso, hueco_actual);
  // The first clash gives "… (2).zip", the next "… (3).zip"; the 4 characters cut off are ".zip".
  // The partial name is tested as well, because a leftover that could not be deleted may still be
  // there.
  for (int k = 2; existe(carpeta / archivo) || existe(carpeta / (archivo + ".parcial")); ++k) {
    const auto base = nombre_de_copia(local, motivo, huecos_en_uso, hueco_actual);
    archivo = base.substr(0, base.size() - 4) + " (" + std::to_string(k) + ").zip";
  }
  const auto destino = carpeta / archivo;
  const auto parcial = carpeta / (archivo + ".parcial");

  auto escrito = escribir_indice_copia(parcial, nombre, id, ubicaciones, motivo, modo, opciones_de(registro));
  // Strict mode writes an index even when no location exists; that is still a game without saves.
  if (escrito && escrito->partes == 0)
    escrito = std::unexpected(ErrorCopia{ErrorCopia::Tipo::no_encontrado, sin_partidas()});
  if (!escrito) {
    (void)disco::borrar(parcial);
    // The message for a game without saves goes out bare so that restaurar_copia can recognise it;
    // other errors are wrapped in the general text.
    if (escrito.error().tipo == ErrorCopia::Tipo::no_encontrado && escrito.error().mensaje == sin_partidas())
      return fallo(sin_partidas());
    return fallo(texto::rellenar_plantilla(tr("No se pudo hacer la copia: {e}"), {{"e", escrito.error().mensaje}}));
  }
  // The writer flushed the archive; the rename and the folder are made durable before anyone prunes.
  if (disco::renombrar(parcial, destino) != 0) {
    // Saved first, since deleting the partial can overwrite errno.
    const int e = errno;
    (void)disco::borrar(parcial);
    return fallo(std::strerror(e));
  }
  // On failure the archive keeps its final name but the call reports an error, so respaldar_juego
  // returns before it prunes older copies.
  if (disco::sincronizar_carpeta(carpeta) != 0)
    return fallo(std::strerror(errno));

  Copia c;
  c.archivo = archivo;
  // Takes the offset off the moment used in the name, so a second moved on above shows here too.
  // Moments before 1970 become 0.
  c.fecha = static_cast<std::uint64_t>(std::max<std::int64_t>(0, local - desfase));
  c.motivo = motivo;
  struct stat st{};
  // A size that cannot be read is recorded as 0, which copia_sospechosa treats as a shrunken copy
  // when the previous one is above minimo_sospecha.
  c.tamano = ::stat(destino.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (huecos_en_uso)
    c.hueco = hueco_actual;
  c.omitidos = escrito->omitidos;
  c.enlaces = escrito->enlaces;
  return c;
}

Resultado<fs::path> ruta_copia_del_juego(const fs::path& copias, std::string_view nombre, std::string_view archivo) {
  return ubicaciones::ruta_de_copia(carpeta_del_juego(copias, nombre), archivo);
}

// Pinned copies, the spared one and those that es_de_otro_juego reports are set aside first: they
// are neither deleted nor counted. With a limit of 5, two pinned copies and seven ordinary ones in
// a slot, the two oldest ordinary ones go.
void podar_copias(const tiendas::Juego& juego, std::optional<std::string_view> conservar) {
  const auto ajustes = ubicaciones::leer_ajustes_copias();
  std::uint64_t n = ajustes.copias_por_juego;
  // A limit set for this game replaces the general one, even when it is higher.
  if (const auto it = ajustes.copias_juego.find(juego.id); it != ajustes.copias_juego.end())
    n = it->second;
  if (n == 0 || n > copias_maximas)
    n = copias_maximas;
  std::vector<std::string> fijadas;
  if (const auto it = ajustes.fijadas.find(juego.id); it != ajustes.fijadas.end())
    fijadas = it->second;

  const auto copias = fs::path(ajustes.carpeta);
  const auto carpeta = carpeta_del_juego(copias, juego.nombre);
  std::vector<Copia> quedan;
  for (auto& c : lista_de_copias(copias, juego.nombre)) {
    if (contiene(fijadas, c.archivo) || (conservar && c.archivo == *conservar))
      continue;
    if (es_de_otro_juego(carpeta / c.archivo, juego.id))
      continue;
    quedan.push_back(std::move(c));
  }
  std::set<std::uint32_t> huecos;
  for (const auto& c : quedan)
    huecos.insert(hueco_de(c));
  // Each slot is counted on its own, so playing in one slot does not push out the copies of
  // another.
  for (const auto h : huecos) {
    std::size_t ordinarias = 0, periodicas = 0, previas = 0;
    // The list runs from newest to oldest and each counter rises before it is compared. With a
    // limit of 2 the newest two count 1 and 2 and stay; the third counts 3 and goes.
    for (const auto& c : quedan) {
      if (hueco_de(c) != h)
        continue;
      bool borrar = false;
      // Three separate counters, so frequent copies made during play or before restores cannot use
      // up the places of the ordinary ones.
      switch (c.motivo) {
        case Motivo::manual:
        case Motivo::al_cerrar:
        case Motivo::cierre_inesperado:
          borrar = ++ordinarias > n;
          break;
        case Motivo::durante_la_partida:
          borrar = ++periodicas > guardadas_por_grupo_corto;
          break;
        case Motivo::antes_de_restaurar:
          borrar = ++previas > guardadas_por_grupo_corto;
          break;
      }
      if (borrar)
        (void)disco::borrar(carpeta / c.archivo);
    }
  }
}

Resultado<void> fijar_copia(const tiendas::Juego& juego, std::string_view archivo, bool fijar) {
  const auto copias = fs::path(ubicaciones::carpeta_de_copias());
  // Checked before the settings are touched, for unpinning as well, so a bad name or a missing
  // copy is never recorded.
  auto ruta = ruta_copia_del_juego(copias, juego.nombre, archivo);
  if (!ruta)
    return fallo(ruta.error());
  const auto carpeta = ruta->parent_path();
  const std::string nombre(archivo);
  auto r = ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
    auto lista = a.fijadas.contains(juego.id) ? a.fijadas[juego.id] : std::vector<std::string>{};
    // Removing the name first means that pinning twice leaves a single entry and that unpinning
    // needs no other step. Pins whose archive no longer exists are dropped in the same pass.
    std::erase_if(lista, [&](const std::string& x) { return x == nombre || !existe(carpeta / x); });
    if (fijar)
      lista.push_back(nombre);
    if (lista.empty())
      a.fijadas.erase(juego.id);
    else
      a.fijadas[juego.id] = std::move(lista);
  });
  if (!r)
    return fallo(r.error());
  // Reached just when the settings were saved, so a failed save does not pass the pin on.
  nube::fijar_en_nube(juego.id, nombre, fijar);
  return {};
}

Resultado<Copia> respaldar_juego(const tiendas::Juego& juego, Motivo motivo, Cierre cierre) {
  // Held to the end, so that the previous copy chosen below is still the right one when it is
  // compared, pinned or spared. The next call is told that the lock is already taken.
  std::lock_guard operacion(bloqueo_operaciones());
  mantener_carpeta_del_juego(juego, Registrar::si, Bloqueo::ya_tomado);

  std::vector<std::string> ubicaciones;
  for (auto& u : ubicaciones::ubicaciones_a_copiar(juego))
    ubicaciones.push_back(std::move(u.ruta));

  const bool automatico = es_automatico(motivo);
  // The walk that measures the locations is skipped for manual copies and for games the user has
  // already accepted as large.
  if (automatico && !ubicaciones.empty() && !contiene(ubicaciones::leer_ajustes_copias().grandes_si, juego.id)) {
    std::uint64_t total = 0;
    for (const auto& u : ubicaciones)
      total += medir_ubicacion(u).bytes;
    // Compares the size on disk before compression, and strictly: exactly 262,144,000 bytes is
    // still copied. Above that nothing is written, the question waits in grandes and the caller
    // gets a failure.
    if (total > limite_grandes) {
      anadir_grande(juego, total);
      json::Valor datos = json::Valor::object();
      datos["id"] = juego.id;
      datos["nombre"] = juego.nombre;
      datos["tamano"] = total;
      ubicaciones::emitir_evento("rozovaz_grande", datos);
      return fallo(std::string(tr("Las partidas de este juego son muy grandes: ZidiVur te pregunta antes de copiarlas")));
    }
  }

  const auto copias = fs::path(ubicaciones::carpeta_de_copias());
  const auto uso = uso_de_huecos(carpeta_huecos(copias, juego.nombre));
  // Matches hueco_de, which gives 1 to copies without a slot, so the search below works with slots
  // off.
  const auto actual = uso.en_uso ? uso.actual : 1u;
  // Chosen before the new archive exists, because afterwards the newest entry would be the new
  // copy itself. Copies made before a restore are passed over, and so are other slots, whose size
  // says nothing about this one.
  std::optional<Copia> anterior;
  for (auto& c : lista_de_copias(copias, juego.nombre))
    if (c.motivo != Motivo::antes_de_restaurar && hueco_de(c) == actual) {
      anterior = std::move(c);
      break;
    }

  auto nueva = hacer_copia(copias, juego.nombre, juego.id, ubicaciones, motivo, uso.en_uso, uso.actual, Modo::normal,
                           registro_del_juego(juego));
  if (!nueva)
    return nueva;

  bool sospechosa = false;
  // A suspicious copy is kept, but the previous one is pinned and nothing is pruned, so a save
  // that has suddenly shrunk cannot push out older copies. The sizes compared are those of the
  // archives.
  if (automatico && anterior && ubicaciones::leer_ajustes_copias().anti_corrupcion &&
      copia_sospechosa(anterior->tamano, nueva->tamano)) {
    sospechosa = true;
    (void)fijar_copia(juego, anterior->archivo, true);
  } else {
    // After a crash the last good copy is pinned before pruning; when that pin could not be recorded,
    // pruning could delete the one copy known to be good, so nothing is pruned this time.
    bool podar = true;
    if (cierre != Cierre::ninguno && anterior)
      if (auto fijada = fijar_copia(juego, anterior->archivo, true); !fijada) {
        std::fprintf(stderr, "[saveqor] no se pudo fijar %s (%s); no se borra ninguna copia\n",
                     anterior->archivo.c_str(), fijada.error().c_str());
        podar = false;
      }
    if (podar)
      podar_copias(juego);
  }

  json::Valor datos = json::Valor::object();
  datos["id"] = juego.id;
  datos["nombre"] = juego.nombre;
  datos["motivo"] = nombre_motivo(motivo);
  datos["sospechosa"] = sospechosa;
  datos["omitidos"] = nueva->omitidos;
  datos["enlaces"] = nueva->enlaces;
  datos["cierre"] = cierre == Cierre::crasheo   ? json::Valor("crasheo")
                    : cierre == Cierre::colgado ? json::Valor("colgado")
                                                : json::Valor(nullptr);
  datos["anterior"] = anterior ? json::Valor(anterior->archivo) : json::Valor(nullptr);
  ubicaciones::emitir_evento("rozovaz", datos);

  // A copy made after a crash or a hang, or one that looks suspicious, is not handed over here.
  // The pins are read at this point so that they include those made above.
  if (cierre == Cierre::ninguno && motivo != Motivo::antes_de_restaurar && !sospechosa)
    nube::sincronizar_nube(juego.id, juego.nombre, (carpeta_del_juego(copias, juego.nombre) / nueva->archivo).string(),
                           copias_fijadas(juego.id));
  return nueva;
}

json::Valor grandes_pendientes() {
  std::lock_guard l(bloqueo_grandes);
  json::Valor lista = json::Valor::array();
  for (const auto& g : grandes) {
    json::Valor e = json::Valor::object();
    e["id"] = g.id;
    e["nombre"] = g.nombre;
    e["tamano"] = g.tamano;
    lista.push_back(std::move(e));
  }
  return lista;
}

void olvidar_grandes() {
  std::lock_guard l(bloqueo_grandes);
  grandes.clear();
}

Resultado<void> decidir_grande(const tiendas::Juego& juego, std::string_view decision) {
  // Another answer just drops the question and stores nothing, so the next large automatic copy
  // asks again.
  if (decision != "no" && decision != "copiar") {
    quitar_grande(juego.id);
    return {};
  }
  const bool copiar = decision == "copiar";
  auto r = ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
    // "copiar" lets later automatic copies skip the size test; "no" puts the game on the list that
    // the periodic thread passes over.
    auto& lista = copiar ? a.grandes_si : a.sin_auto;
    if (!contiene(lista, juego.id))
      lista.push_back(juego.id);
  });
  // Unsaved, the answer would be forgotten at the next start: the question stays pending.
  if (!r)
    return fallo(r.error());
  quitar_grande(juego.id);
  if (!copiar) {
    ubicaciones::emitir_rozovaz(juego.id);
    return {};
  }
  // The game is captured by value because the detached thread outlives the caller's reference. The
  // id is already in grandes_si, so this copy does not raise the question again.
  std::thread([juego] { (void)respaldar_juego(juego, Motivo::al_cerrar, Cierre::ninguno); }).detach();
  return {};
}

void hilo_copias_periodicas(const FuentesPeriodicas& fuentes) {
  // For each running game, the moment its period counts from: when it was first seen or when its
  // last copy was attempted.
  std::map<std::string, reloj::Monotono> vistos;
  for (;;) {
    reloj::dormir(std::chrono::seconds(60));
    const auto ajustes = ubicaciones::leer_ajustes_copias();
    std::vector<std::string> jugando;
    // No answer counts as no game running, which clears the times below and starts each period
    // afresh.
    if (fuentes.jugando)
      jugando = fuentes.jugando().value_or(std::vector<std::string>{});
    // A game that has closed is forgotten, so its next session waits a full period before the
    // first copy.
    std::erase_if(vistos, [&](const auto& e) { return !contiene(jugando, e.first); });
    if (ajustes.periodica_min == 0) {
      vistos.clear();
    } else {
      // Widened to 64 bits before multiplying, so a large number of minutes cannot overflow. With
      // 10 minutes the period is 600 s, and the first copy comes at the first tick at least 600 s
      // after the game was first seen.
      const auto periodo = std::chrono::seconds(std::uint64_t{ajustes.periodica_min} * 60);
      for (const auto& id : jugando) {
        const auto ahora = reloj::monotono();
        auto [it, nuevo] = vistos.try_emplace(id, ahora);
        if (std::chrono::duration_cast<std::chrono::seconds>(ahora - it->second) < periodo)
          continue;
        if (contiene(ajustes.sin_auto, id))
          continue;
        // Set before the attempt, so a copy that fails or asks its question waits a whole period
        // instead of repeating every minute.
        it->second = ahora;
        auto* biblioteca = comandos::estado_registrado<tiendas::Biblioteca>();
        if (!biblioteca)
          continue;
        auto juego = tiendas::buscar_juego(*biblioteca, id);
        if (!juego)
          continue;
        (void)respaldar_juego(*juego, Motivo::durante_la_partida, Cierre::ninguno);
      }
    }
    if (fuentes.seguir && !fuentes.seguir())
      return;
  }
}

namespace {

tareas::Tarea<Resultado<json::Valor>> rozovaz_respaldar(tiendas::Biblioteca& biblioteca, std::string id) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    co_return std::unexpected(juego.error());
  // The lambda's reference to juego holds because the coroutine's frame lives until the awaited
  // work ends. The copy runs on the blocking pool since it may wait for another operation and then
  // walk and compress the saves.
  auto r = co_await tareas::en_bloqueante([&juego]() -> Resultado<json::Valor> {
    auto c = respaldar_juego(*juego, Motivo::manual, Cierre::ninguno);
    if (!c)
      return std::unexpected(c.error());
    json::Valor j;
    to_json(j, *c);
    return j;
  });
  co_return r;
}

// Under bloqueo_operaciones, as deleting a copy is: a pin is never recorded for a copy that pruning is
// deleting. That lock may wait for a whole copy or restore, so the command runs on the blocking pool.
tareas::Tarea<Resultado<void>> rozovaz_fijar(tiendas::Biblioteca& biblioteca, std::string id, std::string archivo,
                                             bool fijar) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    co_return std::unexpected(juego.error());
  auto r = co_await tareas::en_bloqueante([&juego, &archivo, fijar] {
    std::lock_guard operacion(bloqueo_operaciones());
    return fijar_copia(*juego, archivo, fijar);
  });
  if (!r)
    co_return r;
  // Emitted after a successful change only, and once the operation lock has been released.
  ubicaciones::emitir_rozovaz(id);
  co_return Resultado<void>{};
}

json::Valor rozovaz_grandes() {
  return grandes_pendientes();
}

// The settings are saved within this call, but an accepted copy runs on its own thread, so the
// answer does not wait for it.
Resultado<void> rozovaz_grande_decidir(tiendas::Biblioteca& biblioteca, std::string id, std::string decision) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    return std::unexpected(juego.error());
  return decidir_grande(*juego, decision);
}

}  // namespace

void registrar_comandos_respaldo() {
  comandos::registrar<"rozovaz_respaldar">(rozovaz_respaldar);
  comandos::registrar<"rozovaz_fijar">(rozovaz_fijar);
  comandos::registrar<"rozovaz_grandes">(rozovaz_grandes);
  comandos::registrar<"rozovaz_grande_decidir">(rozovaz_grande_decidir);
}

}  // namespace zidivur::rozovaz
