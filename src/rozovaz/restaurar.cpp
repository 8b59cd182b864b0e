/*
 * Puts an archive back over a game's live saves. restaurar_copia works under bloqueo_operaciones
 * in a fixed order: check the archive, gather the places it touches, clear staged leftovers,
 * refuse if a shared folder may be in use, switch slot, write and read back a safety copy, apply
 * the archive, delete files it does not have. If applying fails after changes began, the safety
 * copy is applied in turn. The command refuses a running game beforehand and starts a cloud sync
 * afterwards. Whether a game runs comes from callbacks set through fijar_juegos_en_marcha; until
 * they are set, none counts as running.
 */
#include "rozovaz/restaurar.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "comandos/comandos.h"
#include "graficos/prefijo.h"
#include "nucleo/disco.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "rozovaz/cambio_hueco.h"
#include "rozovaz/exclusiones.h"
#include "rozovaz/huecos.h"
#include "rozovaz/nube_entregas.h"
#include "rozovaz/operaciones.h"
#include "rozovaz/partidas.h"
#include "rozovaz/respaldo.h"
#include "rozovaz/restaurar_aplicar.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/eventos.h"
#include "ubicaciones/plantillas.h"
#include "ubicaciones/ubicaciones.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace {

// Held while the callbacks in en_marcha run, so they must not call esta_jugando,
// hay_juego_en_marcha or fijar_juegos_en_marcha: a std::mutex cannot be taken twice by one thread.
std::mutex bloqueo_en_marcha;
JuegosEnMarcha en_marcha;

std::string con_e(std::string_view plantilla, const std::string& e) {
  return texto::rellenar_plantilla(plantilla, {{"e", e}});
}

// What would make the restore refuse the archive at `ruta` once it is put in place: read whole, its index, the
// plan of its destinations in the game's places, no link on the way. Nothing when it can be restored.
std::optional<std::string> comprobar_para_restaurar(const fs::path& ruta, const ubicaciones::DestinosDelJuego& destinos,
                                                    const fs::path& copias) {
  // A check that answers with a value has found a problem, here and for the links below; opening,
  // index and plan answer the other way round, with an error when they fail.
  if (auto e = abrir_zip(ruta))
    return con_e(tr("La copia está dañada y no se puede restaurar ({e}). Prueba con otra."), *e);
  auto zip = ZipLeido::abrir(ruta);
  if (!zip)
    return con_e(tr("La copia está dañada y no se puede restaurar ({e}). Prueba con otra."), zip.error());
  auto indice = leer_indice_copia(*zip);
  if (!indice)
    return con_e(tr("No se pudo restaurar ({e})."), indice.error());
  if (auto plan = planificar_aplicacion(*zip, *indice, destinos, copias); !plan)
    return con_e(tr("No se pudo restaurar ({e})."), plan.error());
  if (auto enlace = comprobar_enlaces(*indice, destinos))
    return con_e(tr("No se pudo restaurar ({e})."), *enlace);
  return std::nullopt;
}

// Paths compared without regard to letter case, a key's separator "\" and a path's "/".
bool cubierta(const std::vector<std::string>& lista, const std::string& nueva) {
  const bool clave = ubicaciones::es_clave_hkcu(nueva);
  const std::string n = texto::minusculas(nueva);
  const char separador = clave ? '\\' : '/';
  return std::ranges::any_of(lista, [&](const std::string& e) {
    const std::string m = texto::minusculas(e);
    // The separator must follow the shared start: "/a/Saves" covers "/a/saves/slot1" but not
    // "/a/saves2". It works one way only, so a parent of a listed folder is not covered.
    return n == m || (n.size() > m.size() && n.starts_with(m) && n[m.size()] == separador);
  });
}

}  // namespace

void fijar_juegos_en_marcha(JuegosEnMarcha juegos) {
  std::lock_guard l(bloqueo_en_marcha);
  en_marcha = std::move(juegos);
}

bool esta_jugando(std::string_view id) {
  std::lock_guard l(bloqueo_en_marcha);
  return en_marcha.esta_jugando && en_marcha.esta_jugando(id);
}

bool hay_juego_en_marcha() {
  std::lock_guard l(bloqueo_en_marcha);
  return en_marcha.alguno && en_marcha.alguno();
}

std::optional<Registro> registro_de(const tiendas::Juego& juego) {
  auto prefijo = graficos::prefijo_del_juego(juego);
  if (!prefijo)
    return std::nullopt;
  return Registro{.prefijo = *prefijo};
}

// Archive entries and files on disk both pass through here so that their sets can be compared:
// "/Saves/Slot1.sav" becomes "\saves\slot1.sav". Two files that differ only in letter case share a
// key.
std::string clave_de_archivo(std::string_view ruta) {
  std::string t = texto::reparar_utf8(ruta);
  std::ranges::replace(t, '/', '\\');
  return texto::minusculas(t);
}

bool toca_carpeta_compartida(const std::vector<std::string>& compartidas, std::string_view ruta) {
  return compartida_aprendida(ruta) || toca_compartida(ruta, compartidas);
}

Resultado<std::variant<ContenidoCopia, Desconocido>> contenido_de_copia(const fs::path& archivo) {
  auto zip = ZipLeido::abrir(archivo);
  if (!zip)
    return fallo(zip.error());
  auto indice = leer_indice_copia(*zip);
  if (!indice)
    return fallo(indice.error());
  // When the count of files left out is absent or above 0, a file missing from the archive may
  // simply not have been copied, so its absence proves nothing and no list is given.
  if (!indice->omitidos || *indice->omitidos != 0)
    return Desconocido{};
  ContenidoCopia c;
  for (const auto& e : zip->entradas()) {
    std::string_view nombre = e.nombre;
    if (!nombre.starts_with("partes/") || nombre.ends_with('/'))
      continue;
    // Cuts off "partes/". From "partes/0/slot/a.sav" this leaves "0/slot/a.sav": the text before
    // the first slash is the part's number, the rest the path inside it. If that part was copied
    // from "/saves", the key is "\saves\slot\a.sav".
    nombre.remove_prefix(7);
    const auto barra = nombre.find('/');
    if (barra == std::string_view::npos || barra + 1 == nombre.size())
      continue;
    const auto n = numero_de_parte(nombre.substr(0, barra), indice->partes.size());
    if (!n)
      continue;
    const auto& parte = indice->partes[*n];
    // Single files and registry keys add no key, as archivos_sobrantes looks for leftovers in
    // folders alone.
    if (!parte.es_carpeta || parte.registro)
      continue;
    c.claves.insert(clave_de_archivo((fs::path(parte.original) / std::string(nombre.substr(barra + 1))).string()));
  }
  // Moved after the loop, which reads the parts from indice up to its last turn.
  c.indice = std::move(*indice);
  return c;
}

// Adds to lista without clearing it and goes down through subfolders, each with its own exclusion
// set.
void listar_archivos(const fs::path& carpeta, std::vector<fs::path>& lista) {
  const auto exclusiones = exclusiones_de_carpeta(carpeta);
  std::vector<disco::Entrada> entradas;
  // A folder that cannot be read adds nothing, so its files are not candidates for deletion.
  if (disco::listar(carpeta, entradas) != 0)
    return;
  for (const auto& e : entradas) {
    const fs::path ruta = carpeta / e.nombre;
    struct stat st{};
    // Links are skipped, so the walk cannot lead to files outside the folder that would then be
    // deleted.
    if (::lstat(ruta.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
      continue;
    const bool es_carpeta = S_ISDIR(st.st_mode);
    // Excluded files are not expected in a copy, so their absence from one must not mark them as
    // leftovers.
    if (esta_excluido(exclusiones, texto::reparar_utf8(e.nombre), es_carpeta))
      continue;
    if (es_carpeta)
      listar_archivos(ruta, lista);
    else
      lista.push_back(ruta);
  }
}

// A file is chosen when the safety copy holds it, so it can be recovered, and the restored copy
// does not. With a, b and c on disk, a and b in the safety copy and a in the restored one, only b
// is chosen, unless it is a program or script. A file created since, like c, stays.
std::vector<fs::path> elegir_sobrantes(const std::vector<fs::path>& lista, const std::set<std::string>& restaurada,
                                       const std::set<std::string>& seguridad) {
  std::vector<fs::path> r;
  for (const auto& p : lista) {
    const auto clave = clave_de_archivo(p.string());
    if (seguridad.contains(clave) && !restaurada.contains(clave) && !ubicaciones::es_programa_o_script(p))
      r.push_back(p);
  }
  return r;
}

Resultado<std::vector<fs::path>> archivos_sobrantes(const fs::path& restaurada, const fs::path& seguridad,
                                                    const std::vector<std::string>& compartidas,
                                                    const ubicaciones::DestinosDelJuego& destinos) {
  auto r = contenido_de_copia(restaurada);
  if (!r)
    return fallo(r.error());
  auto s = contenido_de_copia(seguridad);
  if (!s)
    return fallo(s.error());
  std::vector<fs::path> sobrantes;
  // If either archive is incomplete the answer is an empty list, not an error: the restore stands
  // and nothing is deleted.
  if (std::holds_alternative<Desconocido>(*r) || std::holds_alternative<Desconocido>(*s))
    return sobrantes;
  const auto& cr = std::get<ContenidoCopia>(*r);
  const auto& cs = std::get<ContenidoCopia>(*s);
  for (const auto& parte : cr.indice.partes) {
    if (!parte.es_carpeta || parte.registro)
      continue;
    // A shared folder can hold other games' files, so leftovers there stay. A destination that the
    // check objects to is passed over too.
    if (toca_carpeta_compartida(compartidas, parte.original) ||
        ubicaciones::comprobar_destino_restauracion(parte.original, destinos))
      continue;
    std::vector<fs::path> lista;
    listar_archivos(parte.original, lista);
    auto elegidos = elegir_sobrantes(lista, cr.claves, cs.claves);
    sobrantes.insert(sobrantes.end(), elegidos.begin(), elegidos.end());
  }
  return sobrantes;
}

// Runs the same checks as restaurar_copia without writing, under the lock so that no copy or
// restore changes the archives meanwhile. A slot record that cannot be read counts as having no
// further paths.
std::optional<std::string> comprobar_copia(const tiendas::Juego& juego, const fs::path& archivo) {
  std::lock_guard bloqueo(bloqueo_operaciones());
  const fs::path copias = ubicaciones::carpeta_de_copias();
  const auto diario = leer_huecos(carpeta_huecos(copias, juego.nombre));
  return comprobar_para_restaurar(
      archivo, ubicaciones::destinos_del_juego(juego, diario ? diario->rutas : std::vector<std::string>{}), copias);
}

std::optional<std::string> restaurar_copia(const tiendas::Juego& juego, std::string_view archivo,
                                           std::vector<std::string>* omitidos) {
  std::lock_guard bloqueo(bloqueo_operaciones());
  const fs::path copias = ubicaciones::carpeta_de_copias();
  auto ruta = ruta_copia_del_juego(copias, juego.nombre, archivo);
  if (!ruta)
    return ruta.error();

  const auto huecos = carpeta_huecos(copias, juego.nombre);
  const auto diario = leer_huecos(huecos);
  const auto destinos = ubicaciones::destinos_del_juego(juego, diario ? diario->rutas : std::vector<std::string>{});
  // Everything that would refuse the copy when it is put in place is checked before anything is written: a
  // refused restore leaves no safety copy behind and prunes none of the game's copies.
  if (auto e = comprobar_para_restaurar(*ruta, destinos, copias))
    return e;
  std::vector<std::string> objetivos;
  for (auto& u : ubicaciones::ubicaciones_a_copiar(juego))
    objetivos.push_back(std::move(u.ruta));
  // The archive can write to places that are not among the game's present locations. They join the
  // list so that the safety copy covers them as well, except those already inside a listed one.
  if (auto de_copia = destinos_de_copia(*ruta, destinos))
    for (auto& d : *de_copia)
      if (!cubierta(objetivos, d))
        objetivos.push_back(std::move(d));

  // What an earlier restore or switch cut short left staged is no save: it goes before the safety copy.
  {
    auto donde = objetivos;
    if (diario)
      for (const auto& r : diario->rutas)
        if (!cubierta(donde, r))
          donde.push_back(r);
    quitar_restos_parciales(donde);
  }

  const auto contexto = ubicaciones::resolver_prefijo_juego(juego);
  const auto compartidas = carpetas_compartidas(juego, contexto);
  // Asks about any game, not just this one, since another game may be writing to a shared folder.
  // Registry keys are not part of this test.
  if (hay_juego_en_marcha())
    for (const auto& o : objetivos)
      if (!ubicaciones::es_clave_hkcu(o) && toca_carpeta_compartida(compartidas, o))
        return std::string(tr("Cierra los juegos abiertos antes de restaurar: esta carpeta de partidas la usan también "
                              "otros juegos."));

  if (uso_de_huecos(huecos).en_uso) {
    // A name without a slot number belongs to slot 1, as hueco_de has it for pruning.
    const auto n = hueco_del_nombre(archivo).value_or(1);
    const auto estado = estado_huecos(juego);
    // The switch is made only to a slot that is still listed and not active. A copy from a slot no
    // longer listed is restored into the active one.
    if (n != estado.activo && std::ranges::any_of(estado.lista, [&](const Hueco& h) { return h.n == n; }))
      if (auto cambio = cambiar_hueco(juego, n, ModoCambio::normal); !cambio)
        return cambio.error();
  }

  // The safety copy must hold everything the restore will overwrite, so it is written in strict mode: a
  // file that cannot be read or a registry key that cannot be exported refuses the restore before anything
  // changes, and leaves no archive under a final name. The writer makes it durable; it is read back whole
  // before the first live file changes.
  const auto uso = uso_de_huecos(huecos);
  std::optional<fs::path> seguridad;
  auto copia = hacer_copia(copias, juego.nombre, juego.id, objetivos, Motivo::antes_de_restaurar, uso.en_uso,
                           uso.actual, Modo::estricto, registro_de(juego));
  if (!copia) {
    // A game with no saves yet has nothing to protect: the restore goes on, and seguridad stays
    // empty.
    if (copia.error() != tr("No se han encontrado partidas de este juego"))
      return copia.error();
  } else {
    const auto hecha = carpeta_del_juego(copias, juego.nombre) / copia->archivo;
    if (auto mal = abrir_zip(hecha)) {
      (void)disco::borrar(hecha);
      return con_e(tr("No se pudo guardar bien lo que hay ahora ({e}): no se restaura nada."), *mal);
    }
    // The copy being restored is spared, since pruning could otherwise delete it before it is
    // applied.
    podar_copias(juego, archivo);
    seguridad = hecha;
  }

  OpcionesAplicar opciones{.destinos = destinos, .registro = registro_de(juego)};
  bool cambiada = false;
  // The restore has its own options, so that putting the safety copy back later does not alter
  // cambiada or add to the caller's list of omitted files.
  OpcionesAplicar opciones_copia = opciones;
  opciones_copia.cambio = &cambiada;
  opciones_copia.omitidos = omitidos;
  // Looked up again because the slot switch and the pruning have run since the first lookup.
  auto otra_vez = ruta_copia_del_juego(copias, juego.nombre, archivo);
  std::optional<std::string> fallo_aplicar = otra_vez ? aplicar_copia(*otra_vez, opciones_copia) : otra_vez.error();
  if (fallo_aplicar) {
    if (!seguridad)
      return con_e(tr("No se pudo restaurar ({e})."), *fallo_aplicar);
    // Staging failed before any save was replaced: there is nothing to put back (and on a full disk putting
    // it back would fail the same way).
    if (!cambiada)
      return con_e(tr("No se pudo restaurar ({e}). Se ha dejado tu partida como estaba."), *fallo_aplicar);
    // No answer from aplicar_copia means success, so this branch reports that the old saves are
    // back. Otherwise the message sends the user to the safety copy, which is still in the folder.
    if (!aplicar_copia(*seguridad, opciones))
      return con_e(tr("No se pudo restaurar ({e}). Se ha dejado tu partida como estaba."), *fallo_aplicar);
    return con_e(tr("No se pudo restaurar ({e}). Lo que había está en la copia «Antes de restaurar»."), *fallo_aplicar);
  }

  // Leftovers are deleted only when a safety copy holds them. Failures here are ignored, because
  // the chosen copy is already in place.
  if (seguridad)
    if (auto final = ruta_copia_del_juego(copias, juego.nombre, archivo))
      if (auto sobrantes = archivos_sobrantes(*final, *seguridad, compartidas, destinos))
        for (const auto& s : *sobrantes)
          (void)disco::borrar(s);

  json::Valor datos = json::Valor::object();
  datos["id"] = juego.id;
  datos["nombre"] = juego.nombre;
  datos["restaurada"] = true;
  ubicaciones::emitir_evento("rozovaz", datos);
  return std::nullopt;
}

// The restore's answer names the files it left out (a program, a link's inside…): the page says so beside
// "restored", since the user may be counting on them.
tareas::Tarea<Resultado<json::Valor>> rozovaz_restaurar(tiendas::Biblioteca& biblioteca, std::string id,
                                                        std::string archivo) {
  auto juego = tiendas::buscar_juego(biblioteca, id);
  if (!juego)
    co_return std::unexpected(juego.error());
  // Asked before the blocking work starts, so a refusal does not wait for the operation lock.
  if (esta_jugando(id))
    co_return fallo(std::string(tr("Cierra el juego antes de restaurar una copia")));
  std::vector<std::string> omitidos;
  auto r = co_await tareas::en_bloqueante([&juego, &archivo, &omitidos] {
    return restaurar_copia(*juego, archivo, &omitidos);
  });
  // A value here is the error message; an empty answer means the restore succeeded.
  if (r)
    co_return fallo(std::move(*r));
  // Started after restaurar_copia has released the operation lock, and not after a failed restore.
  nube::lanzar_sincronizacion(*juego, std::nullopt);
  json::Valor respuesta = json::Valor::object();
  respuesta["omitidos"] = json::Valor::array();
  for (auto& o : omitidos)
    respuesta["omitidos"].push_back(std::move(o));
  co_return respuesta;
}

void registrar_comandos_restaurar() {
  comandos::registrar<"rozovaz_restaurar">(rozovaz_restaurar);
}

}  // namespace zidivur::rozovaz
