/*
 * Keeps one shared record of what was learned about each game's folders and registry keys, and
 * answers which of them count for a game. The record is loaded from disk on first use and then
 * served from memory under one mutex; bloquear_aprendido hands it out together with the lock.
 * Queries go through con_juego, build copies while the lock is held and sort them after it is
 * released. Changes made through the locked record reach the disk only when guardar_aprendido is
 * called.
 */
#include "ubicaciones/aprendido.h"

#include <algorithm>
#include <unordered_set>

#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "bd_publica/reglas.h"
#include "ubicaciones/filtro.h"
#include "ubicaciones/motores.h"

namespace zidivur::ubicaciones {

namespace fs = std::filesystem;

namespace {

// Guards aprendido_cache, both its loading and its reset. It isn't recursive: a thread that
// already holds the record must not call a function here that locks it again.
std::mutex candado_aprendido;
std::optional<Aprendido> aprendido_cache;

// A set read from the file keeps each text once (the first place wins).
void sin_repetidos(std::vector<std::string>& lista) {
  // The set holds views into the strings of lista, so the loop copies each string; moving one out
  // would break the views already stored.
  std::unordered_set<std::string_view> vistos;
  std::vector<std::string> r;
  r.reserve(lista.size());
  for (auto& s : lista)
    if (vistos.insert(s).second)
      r.push_back(s);
  lista = std::move(r);
}

// Compares exact bytes, so the caller must pass the text in the list's own form: lower case for
// no_son, the original text for the other lists.
bool contiene(const std::vector<std::string>& lista, std::string_view texto) {
  return std::ranges::find(lista, texto) != lista.end();
}

// Gives the form used to look up duenos, ruido and no_son; whatever fills them must lower-case the
// same way or the lookups miss.
std::string en_minusculas(std::string_view texto) {
  return texto::minusculas(texto::reparar_utf8(texto));
}

// The folder's own name: the text after its last "/", trailing separators left out.
std::string_view ultimo_componente(std::string_view ruta) {
  // The size test keeps a lone "/" from being emptied here; its last component then comes out
  // empty. "/a/b//" gives "b".
  while (ruta.size() > 1 && ruta.back() == '/')
    ruta.remove_suffix(1);
  const auto barra = ruta.rfind('/');
  return barra == std::string_view::npos ? ruta : ruta.substr(barra + 1);
}

// An error while checking counts as no folder, so nothing is thrown while the lock is held.
bool existe_carpeta(const std::string& ruta) {
  std::error_code ec;
  return fs::is_directory(ruta, ec);
}

std::size_t cuantos(const std::map<std::string, std::vector<std::string>>& mapa, const std::string& clave) {
  const auto it = mapa.find(clave);
  return it == mapa.end() ? 0 : it->second.size();
}

// Either key may contain the other, so "hades" matches "hadesdemo" both ways. Both need more than
// three characters, since very short keys would turn up inside unrelated names.
bool acepta_por_nombre(std::string_view carpeta, const std::vector<std::string>& variantes) {
  const std::string propio = bd_publica::clave_de_nombre(ultimo_componente(carpeta));
  if (texto::longitud(propio) <= 3)
    return false;
  return std::ranges::any_of(variantes, [&](const std::string& v) {
    return texto::longitud(v) > 3 && (propio.find(v) != std::string::npos || v.find(propio) != std::string::npos);
  });
}

// Runs f with the lock held and returns its list by value. f must not keep references to the
// record or lock it again.
template <class F>
auto con_juego(std::string_view id, F&& f) -> std::vector<std::string> {
  auto a = bloquear_aprendido();
  const auto it = a->juegos.find(std::string(id));
  if (it == a->juegos.end())
    return {};
  return std::forward<F>(f)(it->second, *a);
}

}  // namespace

Resultado<Aprendido> aprendido_de_texto(std::string_view texto) {
  auto r = json::leer_registro<Aprendido>(texto);
  if (!r)
    return r;
  // Repeats are removed right after parsing because later code relies on it: the sizes of the
  // duenos and ruido lists are used as counts of distinct games and days.
  for (auto& [id, datos] : r->juegos) {
    for (auto* lista : {&datos.con_partida, &datos.no_son, &datos.por_proceso, &datos.solo_config,
                        &datos.archivos_config, &datos.claves})
      sin_repetidos(*lista);
  }
  for (auto* mapa : {&r->duenos, &r->ruido})
    for (auto& [carpeta, lista] : *mapa)
      sin_repetidos(lista);
  return r;
}

std::string aprendido_a_texto(const Aprendido& a) {
  json::Valor j = a;
  return json::compacto(j);
}

std::optional<fs::path> ruta_aprendido() {
  return archivos::ruta_datos("aprendido.json");
}

Aprendido aprendido_de_lectura(const fs::path& ruta, const archivos::Lectura& lectura) {
  switch (lectura.estado) {
    case archivos::Estado::falta:
      return {};
    case archivos::Estado::ilegible:
    case archivos::Estado::danado:
      // Still someone's knowledge: an empty record written over it would lose it all.
      archivos::apartar_danado(ruta, lectura.motivo);
      return {};
    case archivos::Estado::leido:
      break;
  }
  auto a = aprendido_de_texto(lectura.texto);
  if (!a) {
    // Text that was read but doesn't parse is treated like a damaged file: set aside, with an
    // empty record in its place.
    archivos::apartar_danado(ruta, a.error());
    return {};
  }
  return std::move(*a);
}

Aprendido leer_aprendido(const fs::path& ruta) {
  return aprendido_de_lectura(ruta, archivos::leer_texto_con_reintentos(ruta));
}

AprendidoBloqueado bloquear_aprendido() {
  std::unique_lock l(candado_aprendido);
  // Without a data folder an empty record is cached, so learning still works in memory although
  // saving fails.
  if (!aprendido_cache) {
    const auto ruta = ruta_aprendido();
    aprendido_cache = ruta ? leer_aprendido(*ruta) : Aprendido{};
  }
  // The lock moves into the returned object, so the pointer stays valid for that object's life:
  // resetting the cache needs the same mutex.
  return AprendidoBloqueado(std::move(l), &*aprendido_cache);
}

Resultado<void> guardar_aprendido(const Aprendido& a) {
  const auto ruta = ruta_aprendido();
  if (!ruta || !archivos::escribir_atomico(*ruta, aprendido_a_texto(a)))
    return fallo(std::string(tr("No se pudieron guardar los cambios en el disco.")));
  return {};
}

std::vector<std::string> filtro_aprendidas(const DatosJuego& juego, const Aprendido& todo,
                                           const std::vector<std::string>& variantes) {
  std::vector<std::string> r;
  for (const auto& [carpeta, veces] : juego.carpetas) {
    const std::string baja = en_minusculas(carpeta);
    // Vetoes come first, so a folder with two owners or a generic name is refused even if its name
    // matches or the process wrote there.
    if (cuantos(todo.duenos, baja) > 1 || es_nombre_generico_de_carpeta(en_minusculas(ultimo_componente(carpeta))))
      continue;
    if (contiene(juego.no_son, baja) || contiene(juego.solo_config, carpeta))
      continue;
    // A match by name or process skips both the session test and the noise test below.
    bool aceptada = acepta_por_nombre(carpeta, variantes) || contiene(juego.por_proceso, carpeta);
    if (!aceptada) {
      // With 6 sessions, 3 writes pass (6 >= 6); with 7 they fail (6 < 7), and 2 of 2 fail for
      // being too few. The 64-bit cast keeps the doubling from overflowing.
      const bool fuerte = contiene(juego.con_partida, carpeta) ||
                          (veces > 2 && 2 * static_cast<std::uint64_t>(veces) >= juego.sesiones);
      // A folder written on several days while no game ran belongs to something else that runs.
      aceptada = fuerte && cuantos(todo.ruido, baja) < 2;
    }
    // The disk is asked last, so rejected folders cost no access.
    if (aceptada && existe_carpeta(carpeta))
      r.push_back(carpeta);
  }
  return r;
}

std::vector<std::string> claves_aprendidas(std::string_view id) {
  auto r = con_juego(id, [](const DatosJuego& d, const Aprendido&) {
    std::vector<std::string> claves;
    for (const auto& c : d.claves)
      if (!contiene(d.no_son, en_minusculas(c)))
        claves.push_back(c);
    return claves;
  });
  std::ranges::sort(r);
  return r;
}

std::vector<std::string> ubicaciones_aprendidas(const tiendas::Juego& juego) {
  // Outside the lock: the lock is held only for the pass over the game's own sets.
  const auto variantes = normalizar_titulo_guardado(juego);
  // A game without an entry gives an empty list, even if a folder on disk carries its name: only
  // recorded folders are candidates.
  auto r = con_juego(juego.id, [&](const DatosJuego& d, const Aprendido& todo) {
    return filtro_aprendidas(d, todo, variantes);
  });
  std::ranges::sort(r);
  return r;
}

std::vector<std::string> solo_config_aprendidas(std::string_view id) {
  auto r = con_juego(id, [](const DatosJuego& d, const Aprendido& todo) {
    std::vector<std::string> carpetas;
    for (const auto& c : d.solo_config) {
      const std::string baja = en_minusculas(c);
      // Refused and shared folders are left out as in filtro_aprendidas, but generic names and
      // background noise aren't tested here.
      if (!contiene(d.no_son, baja) && cuantos(todo.duenos, baja) < 2 && existe_carpeta(c))
        carpetas.push_back(c);
    }
    return carpetas;
  });
  std::ranges::sort(r);
  return r;
}

void olvidar_aprendido() {
  std::lock_guard l(candado_aprendido);
  aprendido_cache.reset();
}

}  // namespace zidivur::ubicaciones
