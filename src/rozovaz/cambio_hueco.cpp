/*
 * Keeps several sets of saves for one game and swaps the live one, with each set stored as a
 * numbered zip beside a record that doubles as a journal. A switch first stores the live saves in
 * the active slot's zip, then writes its intention to the record, sets the live places aside,
 * fills them from the target zip or leaves them empty, and commits by writing the new active
 * number. A failure after the intention is written goes through the undo, so that write must stay
 * ahead of the first change to the saves. The commands at the end look up the game, run the
 * blocking work on the pool under the operations lock, and start a cloud sync once a change
 * succeeds.
 */
#include "rozovaz/cambio_hueco.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>

#include "comandos/comandos.h"
#include "nucleo/disco.h"
#include "nucleo/hilos.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "rozovaz/copias.h"
#include "rozovaz/exclusiones.h"
#include "rozovaz/nube_entregas.h"
#include "rozovaz/operaciones.h"
#include "rozovaz/partidas.h"
#include "rozovaz/restaurar.h"
#include "rozovaz/restaurar_aplicar.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/eventos.h"
#include "ubicaciones/filtro.h"
#include "ubicaciones/plantillas.h"
#include "ubicaciones/ubicaciones.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace {

std::string sin_partidas() {
  return std::string(tr("No se han encontrado partidas de este juego"));
}

// If either side is a registry key the texts must match exactly; the path rules of misma_ruta
// apply only when both are file paths.
bool misma(const std::string& a, const std::string& b) {
  return ubicaciones::es_clave_hkcu(a) || ubicaciones::es_clave_hkcu(b) ? a == b : ubicaciones::misma_ruta(a, b);
}

// Keeps the order and the first spelling of each path. Each candidate is compared with the list as
// it grows, so repeats inside `mas` are dropped too.
void anadir_sin_repetir(std::vector<std::string>& lista, const std::vector<std::string>& mas) {
  for (const auto& m : mas)
    if (std::ranges::none_of(lista, [&](const std::string& x) { return misma(x, m); }))
      lista.push_back(m);
}

// Walks from the root down, so for /a/b/c it checks or creates /a, then /a/b, then /a/b/c. On
// false the callers build their message from errno, so nothing that may change it belongs between
// the failure and their reading it.
bool crear_carpetas(const fs::path& ruta) {
  std::error_code ec;
  if (fs::is_directory(ruta, ec))
    return true;
  fs::path actual;
  for (const auto& parte : ruta) {
    actual /= parte;
    if (fs::is_directory(actual, ec))
      continue;
    // EEXIST on a folder is success: something else may have created it between the check above
    // and this call.
    if (disco::crear_carpeta(actual, 0777) != 0 && !(errno == EEXIST && fs::is_directory(actual, ec)))
      return false;
  }
  return true;
}

OpcionesCopia opciones_de_copia(const tiendas::Juego& juego) {
  OpcionesCopia o;
  o.nivel = ubicaciones::nivel_compresion();
  o.registro = registro_de(juego);
  o.omitir = ubicaciones::carpetas_propias();
  return o;
}

// Stores the live saves of every destination into the active slot's archive, durably, or says why not;
// nothing of the game's saves changes here.
Resultado<void> guardar_hueco_puesto(const tiendas::Juego& juego, const fs::path& carpeta, const Archivo& archivo,
                                     const std::vector<std::string>& destinos) {
  // The new archive grows under a name of its own, so the slot's earlier zip is not written over
  // while this one may still fail.
  const auto parcial = ruta_parcial_hueco(carpeta, archivo.activo);
  auto no_guardado = [&](const std::string& e) {
    (void)disco::borrar(parcial);
    return fallo(texto::rellenar_plantilla(tr("No se pudo guardar el hueco puesto (no se ha cambiado nada): {e}"),
                                           {{"e", e}}));
  };
  auto escrito = escribir_indice_copia(parcial, juego.nombre, juego.id, destinos, Motivo::manual, Modo::estricto,
                                       opciones_de_copia(juego));
  if (!escrito)
    return no_guardado(escrito.error().mensaje);
  // A value here is the error text, the reverse of a Resultado. The fresh archive must open again
  // before it may take the slot's place.
  if (auto e = abrir_zip(parcial))
    return no_guardado(*e);
  return colocar_zip_hueco(carpeta, archivo, archivo.activo, parcial);
}

// What a restore or switch cut short left staged in the game's save folders (its places and the paths its
// journal remembers) goes before the slots are read or changed.
void quitar_restos_del_juego(const tiendas::Juego& juego, const std::vector<std::string>& rutas) {
  std::vector<std::string> donde;
  for (auto& u : ubicaciones::ubicaciones_del_juego(juego))
    donde.push_back(std::move(u.ruta));
  anadir_sin_repetir(donde, rutas);
  quitar_restos_parciales(donde);
}

std::string como_texto(const fs::path& p) {
  return texto::reparar_utf8(p.string());
}

}  // namespace

ModoCambio modo_de_cambio(std::string_view modo) {
  if (modo == "vacio")
    return ModoCambio::vacio;
  if (modo == "copia")
    return ModoCambio::copia;
  return ModoCambio::normal;
}

json::Valor a_json(const EstadoHuecos& estado) {
  json::Valor j = json::Valor::object();
  j["activo"] = estado.activo;
  j["lista"] = json::Valor::array();
  for (const auto& h : estado.lista)
    j["lista"].push_back({{"n", h.n}, {"nombre", h.nombre}, {"fecha", h.fecha}, {"tamano", h.tamano}});
  // The key is present either way: null means the saves can be put in slots, text says why they
  // cannot.
  j["aviso"] = estado.aviso ? json::Valor(*estado.aviso) : json::Valor(nullptr);
  j["maximo"] = estado.maximo;
  return j;
}

// The three actions capture their data by value, so they may outlive the arguments. The allowed
// destinations are fixed at this call: when the game's recorded paths change, the actions must be
// built again, as cambiar_hueco does halfway through. Each one turns an optional error text into a
// Resultado.
AccionesHuecos acciones_del_juego(const tiendas::Juego& juego, const ubicaciones::DestinosDelJuego& destinos) {
  const auto registro = registro_de(juego);
  AccionesHuecos a;
  a.comprobar = [destinos](std::string_view d) -> Resultado<void> {
    if (auto r = ubicaciones::comprobar_destino_restauracion(d, destinos))
      return fallo(std::move(*r));
    return {};
  };
  a.borrar_clave = [registro](std::string_view clave) -> Resultado<void> {
    if (auto r = borrar_clave_registro(clave, registro))
      return fallo(std::move(*r));
    return {};
  };
  a.aplicar = [destinos, registro](const fs::path& archivo) -> Resultado<void> {
    if (auto r = aplicar_copia(archivo, {.destinos = destinos, .registro = registro}))
      return fallo(std::move(*r));
    return {};
  };
  return a;
}

Resultado<std::vector<std::string>> comprobar_hueco_posible(const tiendas::Juego& juego,
                                                            const std::vector<std::string>& rutas) {
  // One merely probable place refuses the whole game, because a switch sets aside whatever lies in
  // the places it is given.
  const auto candidatas = ubicaciones::ubicaciones_a_copiar(juego);
  if (std::ranges::any_of(candidatas, [](const ubicaciones::RutaConOrigen& c) {
        return c.origen == ubicaciones::OrigenRuta::Probable;
      }))
    return fallo(std::string(tr("Aún no se sabe seguro dónde guarda este juego. Juega una vez con ZidiVur abierto o "
                                "añade su carpeta de partidas a mano.")));
  const auto compartidas = carpetas_compartidas(juego, ubicaciones::resolver_prefijo_juego(juego));
  for (const auto& c : candidatas)
    if (c.origen != ubicaciones::OrigenRuta::Config && c.origen != ubicaciones::OrigenRuta::Registro &&
        (compartida_aprendida(c.ruta) || toca_compartida(c.ruta, compartidas)))
      return fallo(std::string(tr("Este juego guarda en una carpeta que usan también otros juegos: cambiar de hueco "
                                  "cambiaría también sus partidas.")));
  // Config places stay out, so they are not swapped for their own sake. Paths recorded by earlier
  // switches are added even if the game's lookup no longer gives them: with candidates A (Config)
  // and B (another origin) and recorded paths B and C, the result is B, C.
  std::vector<std::string> r;
  for (const auto& c : candidatas)
    if (c.origen != ubicaciones::OrigenRuta::Config)
      r.push_back(c.ruta);
  anadir_sin_repetir(r, rutas);
  if (r.empty())
    return fallo(sin_partidas());
  return r;
}

// A single refused part fails the whole list. cambiar_hueco calls this before it stores anything,
// so an archive with a refused destination stops the switch while the saves are still untouched.
Resultado<std::vector<std::string>> destinos_de_copia(const fs::path& archivo,
                                                      const ubicaciones::DestinosDelJuego& destinos) {
  auto zip = ZipLeido::abrir(archivo);
  if (!zip)
    return fallo(zip.error());
  auto indice = leer_indice_copia(*zip);
  if (!indice)
    return fallo(indice.error());
  std::vector<std::string> r;
  for (const auto& p : indice->partes) {
    if (auto rechazo = ubicaciones::comprobar_destino_restauracion(p.original, destinos))
      return fallo(std::move(*rechazo));
    r.push_back(p.original);
  }
  return r;
}

EstadoHuecos estado_huecos(const tiendas::Juego& juego) {
  const auto carpeta = carpeta_huecos(juego);
  {
    // The recorded paths are read before cargar_huecos because its actions need them among the
    // allowed destinations. Its error is dropped here, so the page still gets a state to show;
    // cambiar_hueco stops on the same error.
    const auto antes = leer_huecos(carpeta);
    (void)cargar_huecos(
        carpeta, acciones_del_juego(
                     juego, ubicaciones::destinos_del_juego(juego, antes ? antes->rutas : std::vector<std::string>{})));
    quitar_restos_del_juego(juego, antes ? antes->rutas : std::vector<std::string>{});
  }
  // Read anew, so that the answer shows the record as cargar_huecos left it.
  const auto archivo = huecos_o_defecto(carpeta);
  EstadoHuecos e;
  e.activo = archivo.activo;
  e.lista = archivo.lista;
  // Only the warning is set; the list is returned all the same.
  if (auto posible = comprobar_hueco_posible(juego, archivo.rutas); !posible)
    e.aviso = posible.error();
  return e;
}

Resultado<void> cambiar_hueco(const tiendas::Juego& juego, std::uint32_t n, ModoCambio modo) {
  const auto carpeta = carpeta_huecos(juego);
  const auto antes = leer_huecos(carpeta);
  const auto destinos_juego = ubicaciones::destinos_del_juego(juego, antes ? antes->rutas : std::vector<std::string>{});
  const auto acciones = acciones_del_juego(juego, destinos_juego);
  if (auto r = cargar_huecos(carpeta, acciones); !r)
    return r;
  Archivo archivo = huecos_o_defecto(carpeta);
  quitar_restos_del_juego(juego, archivo.rutas);
  // Asking for the active slot succeeds without storing anything or emitting an event. This comes
  // before the mode checks, so it holds for the empty and copy modes too.
  if (archivo.activo == n)
    return {};
  auto posible = comprobar_hueco_posible(juego, archivo.rutas);
  if (!posible)
    return fallo(posible.error());
  std::vector<std::string> destinos = std::move(*posible);
  const bool listado = std::ranges::any_of(archivo.lista, [&](const Hueco& h) { return h.n == n; });
  const auto zip_destino = ruta_zip_hueco(carpeta, n);
  // The empty and copy modes create a slot, so the number must be unlisted and between 1 and 10: 0
  // and 11 are refused. A plain switch needs the opposite, a listed slot whose zip is a regular
  // file.
  if (modo != ModoCambio::normal) {
    if (listado)
      return fallo(std::string(tr("Ese hueco ya existe")));
    if (n < 1 || n > maximo_huecos)
      return fallo(std::string(tr("Hueco no válido")));
  } else {
    struct stat st{};
    if (!listado || ::stat(zip_destino.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      return fallo(std::string(tr("Ese hueco no tiene partida guardada")));
  }
  anadir_sin_repetir(destinos, archivo.rutas);
  if (!crear_carpetas(carpeta))
    return fallo(std::strerror(errno));
  // Every place the target's archive writes to is known before the live saves are stored, so that the
  // stored archive holds all that the commit will delete.
  if (modo == ModoCambio::normal) {
    auto de_copia = destinos_de_copia(zip_destino, destinos_juego);
    if (!de_copia)
      return fallo(de_copia.error());
    anadir_sin_repetir(destinos, *de_copia);
  }
  if (auto r = guardar_hueco_puesto(juego, carpeta, archivo, destinos); !r)
    return r;
  const auto fecha = static_cast<std::uint64_t>(reloj::unix_segundos());
  std::uint64_t tamano = 0;
  if (struct stat st{}; ::stat(ruta_zip_hueco(carpeta, archivo.activo).c_str(), &st) == 0)
    tamano = static_cast<std::uint64_t>(st.st_size);
  // An entry already listed keeps its name and only gets the new date and size; an active slot not
  // listed yet is added under its default name.
  if (auto it = std::ranges::find_if(archivo.lista, [&](const Hueco& h) { return h.n == archivo.activo; });
      it != archivo.lista.end()) {
    it->fecha = fecha;
    it->tamano = tamano;
  } else {
    archivo.lista.push_back({archivo.activo, nombre_de_hueco(archivo.activo), fecha, tamano});
  }
  std::ranges::sort(archivo.lista, {}, &Hueco::n);
  // The record remembers the union of places. If slot 1 uses A and slot 2's archive writes A and
  // B, B stays in the record, so leaving slot 2 stores and sets aside B as well, even if the
  // game's lookup gives only A.
  archivo.rutas = destinos;

  // The live saves already are what the new slot should hold, so only the zip is duplicated and
  // the active number moves. Nothing is set aside, and no pending switch is written.
  if (modo == ModoCambio::copia) {
    if (auto r = copiar_zip_hueco(carpeta, archivo, n, ruta_zip_hueco(carpeta, archivo.activo)); !r)
      return r;
    archivo.lista.push_back({n, nombre_de_hueco(n), fecha, tamano});
    std::ranges::sort(archivo.lista, {}, &Hueco::n);
    archivo.activo = n;
    if (auto r = guardar_huecos(carpeta, archivo); !r)
      return r;
    ubicaciones::emitir_evento("rozovaz", {{"id", juego.id}, {"hueco", n}});
    return {};
  }

  // Noted before the places are set aside, while the disk can still tell folders from files. The
  // entries run parallel to `destinos`; registry keys count as false.
  std::vector<bool> eran_carpetas;
  for (const auto& d : destinos) {
    std::error_code ec;
    eran_carpetas.push_back(!ubicaciones::es_clave_hkcu(d) && fs::is_directory(d, ec));
  }
  // The pending number reaches the disk before the first save moves, so an interrupted switch can
  // be recognised from the record. The set-aside list starts empty, to hold this switch's items
  // alone.
  archivo.cambiando = n;
  archivo.apartados.clear();
  if (auto r = guardar_huecos(carpeta, archivo); !r)
    return r;
  // Everything set aside now is in the archive just stored; from here the journal describes the disk.
  const auto con_acciones = acciones_del_juego(juego, ubicaciones::destinos_del_juego(juego, archivo.rutas));
  // The actions were built again just above because archivo.rutas now includes the target
  // archive's places, which the first set did not take from the record.
  Resultado<void> hecho = apartar_destinos(carpeta, archivo, destinos, con_acciones);
  if (hecho) {
    if (modo == ModoCambio::normal) {
      hecho = con_acciones.aplicar(zip_destino);
    } else {
      // An empty slot gets back the folders that existed, without content; places that were files
      // or registry keys stay absent. The loop ends at the first folder that fails.
      for (std::size_t i = 0; i < destinos.size() && hecho; ++i)
        if (eran_carpetas[i] && !crear_carpetas(destinos[i]))
          hecho = fallo(std::strerror(errno));
    }
  }
  // archivo.activo still holds the old slot, as it changes only after success, so the path in the
  // message is the zip stored a moment ago.
  if (!hecho) {
    if (auto atras = deshacer_cambio_pendiente(carpeta, archivo, con_acciones); !atras)
      return fallo(texto::rellenar_plantilla(
          tr("No se pudo cambiar de hueco ({e}) ni dejarlo como estaba ({e2}). Tu partida está guardada en {zip}"),
          {{"e", hecho.error()}, {"e2", atras.error()}, {"zip", como_texto(ruta_zip_hueco(carpeta, archivo.activo))}}));
    return fallo(texto::rellenar_plantilla(tr("No se pudo cambiar de hueco; tu partida sigue como estaba: {e}"),
                                           {{"e", hecho.error()}}));
  }
  // Only the empty mode arrives here unlisted. Date and size stay 0 and the slot has no zip from
  // this switch; both are filled in when the user switches away from it.
  if (!listado) {
    archivo.lista.push_back({n, nombre_de_hueco(n), 0, 0});
    std::ranges::sort(archivo.lista, {}, &Hueco::n);
  }
  // The commit: the new active number and the end of the pending state go to disk in one write.
  // Until then the set-aside saves are needed for an undo, so they must not be deleted earlier.
  archivo.activo = n;
  archivo.cambiando.reset();
  if (auto r = guardar_huecos(carpeta, archivo); !r)
    return r;
  // The list is cleared in the record only after the deletion, so an interruption in between
  // leaves the leftovers still named there.
  borrar_apartados(archivo.apartados);
  archivo.apartados.clear();
  if (auto r = guardar_huecos(carpeta, archivo); !r)
    return r;
  ubicaciones::emitir_evento("rozovaz", {{"id", juego.id}, {"hueco", n}});
  return {};
}

std::string limpiar_nombre_de_hueco(std::string_view nombre) {
  const std::string valido = texto::reparar_utf8(nombre);
  std::u32string u;
  // Decoding to code points makes the limit below count characters, not bytes: fifty "ñ" become
  // forty, which take 80 bytes.
  for (std::size_t pos = 0; pos < valido.size();)
    u.push_back(texto::siguiente_caracter(valido, pos));
  std::size_t inicio = 0, fin = u.size();
  while (inicio < fin && texto::es_espacio(u[inicio]))
    ++inicio;
  while (fin > inicio && texto::es_espacio(u[fin - 1]))
    --fin;
  std::string r;
  std::size_t guardados = 0;
  for (std::size_t i = inicio; i < fin && guardados < 40; ++i) {
    const char32_t c = u[i];
    // Drops the codes below 32, 127 and 128 to 159. They are skipped before the counter, so they
    // use up none of the 40.
    if (c < 32 || (c >= 127 && c <= 159))
      continue;
    texto::anadir_utf8(r, c);
    ++guardados;
  }
  return r;
}

Resultado<void> renombrar_hueco(const tiendas::Juego& juego, std::uint32_t n, std::string_view nombre) {
  const auto carpeta = carpeta_huecos(juego);
  Archivo archivo = huecos_o_defecto(carpeta);
  auto it = std::ranges::find_if(archivo.lista, [&](const Hueco& h) { return h.n == n; });
  if (it == archivo.lista.end())
    return fallo(std::string(tr("Ese hueco no existe")));
  const auto limpio = limpiar_nombre_de_hueco(nombre);
  // A name with nothing left after cleaning, such as three spaces, returns the slot to its default
  // name.
  it->nombre = limpio.empty() ? nombre_de_hueco(n) : limpio;
  if (auto r = guardar_huecos(carpeta, archivo); !r)
    return r;
  ubicaciones::emitir_rozovaz(juego.id);
  return {};
}

Resultado<void> borrar_hueco(const tiendas::Juego& juego, std::uint32_t n) {
  const auto carpeta = carpeta_huecos(juego);
  auto archivo = leer_huecos(carpeta);
  if (!archivo)
    return fallo(std::string(tr("Ese hueco no existe")));
  // The active number must keep naming a listed slot, and the live saves belong to it.
  if (n == archivo->activo)
    return fallo(std::string(tr("No se puede borrar el hueco puesto: cambia antes a otro")));
  auto it = std::ranges::find_if(archivo->lista, [&](const Hueco& h) { return h.n == n; });
  if (it == archivo->lista.end())
    return fallo(std::string(tr("Ese hueco no existe")));
  const auto zip = ruta_zip_hueco(carpeta, n);
  // The zip goes before the record entry, so a zip that cannot be deleted keeps its slot listed. A
  // missing zip is accepted, which lets a second try finish if the record could not be written the
  // first time.
  if (disco::borrar(zip) != 0 && errno != ENOENT)
    return fallo(std::strerror(errno));
  archivo->lista.erase(it);
  if (auto r = guardar_huecos(carpeta, *archivo); !r)
    return r;
  ubicaciones::emitir_rozovaz(juego.id);
  return {};
}

namespace {

// The cloud fetch of a game's slots starts at most once every 300 s per game: the Unix time of its last start.
bool toca_traer_huecos(const std::string& id) {
  // Asking also marks the time, at the start of a fetch and not at its success, so a failed one
  // waits as well. With a start at 1000, calls up to 1299 are refused and 1300 passes. The map is
  // shared between threads, hence the mutex.
  static std::mutex m;
  static std::map<std::string, std::int64_t> ultimas;
  std::lock_guard l(m);
  const auto ahora = reloj::unix_segundos();
  const auto it = ultimas.find(id);
  if (it != ultimas.end() && ahora - it->second < 300)
    return false;
  ultimas[id] = ahora;
  return true;
}

}  // namespace

// The drive is checked before the interval, so calls made without a connected drive do not use up
// the 300 s.
tareas::Tarea<Resultado<json::Valor>> huecos_estado(tiendas::Biblioteca& biblioteca, std::string id) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    co_return std::unexpected(juego.error());
  // Slots made on another machine come from the connected drive; the answer does not wait for them.
  if (nube::unidad_conectada() && toca_traer_huecos(juego->id)) {
    (void)hilos::lanzar("nube-huecos", [juego = *juego] {
      // The thread has its own copy of the game, since the coroutine may have finished before the
      // fetch does.
      if (auto r = nube::traer_huecos(juego); !r)
        std::cerr << "nube: no se pudieron traer los huecos de " << juego.nombre << ": " << r.error() << '\n';
    });
  }
  auto r = co_await tareas::en_bloqueante([&juego] {
    // Taken inside the pool's work, so the same thread locks and unlocks and the lock is not held
    // across a suspension. The reference to `juego` stays valid because the coroutine's frame
    // waits for this work.
    std::lock_guard l(bloqueo_operaciones());
    return a_json(estado_huecos(*juego));
  });
  co_return r;
}

tareas::Tarea<Resultado<void>> huecos_cambiar(tiendas::Biblioteca& biblioteca, std::string id, std::uint32_t n,
                                              std::string modo) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    co_return std::unexpected(juego.error());
  // A running game could write the old slot's progress over the new slot's files.
  if (esta_jugando(id))
    co_return fallo(std::string(tr("Cierra el juego antes de cambiar de hueco")));
  const auto m = modo_de_cambio(modo);
  auto r = co_await tareas::en_bloqueante([&juego, n, m] {
    std::lock_guard l(bloqueo_operaciones());
    return cambiar_hueco(*juego, n, m);
  });
  if (r)
    nube::lanzar_sincronizacion(*juego, std::nullopt);
  co_return r;
}

tareas::Tarea<Resultado<void>> huecos_renombrar(tiendas::Biblioteca& biblioteca, std::string id, std::uint32_t n,
                                                std::string nombre) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    co_return std::unexpected(juego.error());
  // The lock waits for any running copy: on the blocking pool, never on the window's thread.
  auto r = co_await tareas::en_bloqueante([&juego, n, &nombre] {
    std::lock_guard l(bloqueo_operaciones());
    return renombrar_hueco(*juego, n, nombre);
  });
  if (r)
    nube::lanzar_sincronizacion(*juego, std::nullopt);
  co_return r;
}

tareas::Tarea<Resultado<void>> huecos_borrar(tiendas::Biblioteca& biblioteca, std::string id, std::uint32_t n) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    co_return std::unexpected(juego.error());
  auto r = co_await tareas::en_bloqueante([&juego, n] {
    std::lock_guard l(bloqueo_operaciones());
    return borrar_hueco(*juego, n);
  });
  // The deleted number goes along, where the other commands pass nullopt, because the record no
  // longer lists that slot.
  if (r)
    nube::lanzar_sincronizacion(*juego, n);
  co_return r;
}

// These texts are the names the page calls the commands by, so renaming a function must leave them
// as they are.
void registrar_comandos_huecos() {
  comandos::registrar<"huecos_estado">(huecos_estado);
  comandos::registrar<"huecos_cambiar">(huecos_cambiar);
  comandos::registrar<"huecos_renombrar">(huecos_renombrar);
  comandos::registrar<"huecos_borrar">(huecos_borrar);
}

}  // namespace zidivur::rozovaz
