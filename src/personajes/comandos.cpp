/*
 * Answers the page's character requests from the shared character state or from the public
 * database. Work on the characters follows one order: take the lock, refresh from disk, check the
 * request, change the lists in memory, save. A server proposal takes another path: it is validated
 * and marked as under way, then a background thread sends it and stores its key in a file. The
 * proposals have a mutex of their own, separate from the character lock.
 */
#include "personajes/comandos.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <iostream>
#include <mutex>
#include <set>

#include "bd_publica/sqlite.h"
#include "comandos/comandos.h"
#include "contribuir/ajustes.h"
#include "contribuir/backend.h"
#include "contribuir/transporte.h"
#include "nucleo/archivos.h"
#include "nucleo/fechas.h"
#include "nucleo/hilos.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "personajes/personajes.h"

namespace zidivur::personajes {
namespace {
namespace fs = std::filesystem;

constexpr std::size_t largo_maximo_servidor = 40;

// A failure with its text already translated (the literal stays in the tr call, where the tables' check
// finds it).
Resultado<void> fallo_tr(std::string_view traducido) {
  return fallo(std::string(traducido));
}

// --- The proposals already sent from this machine ("servidores_enviados.json").

constexpr std::string_view archivo_enviados = "servidores_enviados.json";

// A file that cannot be read or parsed counts as an empty set. Callers hold the mutex of
// Propuestas around this read.
std::set<std::string> leer_enviados(const fs::path& ruta) {
  auto r = archivos::leer_con_regla<std::set<std::string>>(ruta, servidores_enviados_de_texto, std::set<std::string>{});
  return r ? std::move(*r) : std::set<std::string>{};
}

// The file's mutex guards the file and the keys whose send is under way: a second proposal of the same key
// while the first is still on the network is not sent twice.
struct Propuestas {
  std::mutex m;
  std::set<std::string> en_curso;
  // Goes up before the thread is launched and down when the send ends or the launch fails, so a
  // wait for zero cannot slip in between.
  std::size_t activas = 0;
  std::condition_variable terminada;
};

Propuestas& propuestas() {
  static auto* p = new Propuestas;  // detached senders may outlive static destruction
  return *p;
}


json::Valor registro_propuesta(const std::string& juego, const std::string& nombre) {
  const std::string version = ZIDIVUR_VERSION;
  json::Valor v = json::Valor::object();
  v["format"] = "corvalen.contribution";
  v["v"] = 2;
  v["id"] = contribuir::nuevo_uuid();
  v["created_at"] = fechas::escribir_utc(reloj::unix_segundos());
  v["installation"] = contribuir::id_instalacion();
  v["app"] = json::Valor{{"version", version},
                         {"channel", version.find("beta") != std::string::npos ? "beta" : "stable"},
                         {"os", "linux"}};
  v["game_server"] = json::Valor{{"game", juego}, {"name", nombre}};
  return v;
}

// Runs on the sender's thread. The key is stored only once the record reached the backend, so a failed
// send is proposed again later.
void enviar_propuesta(const fs::path& ruta, const std::string& clave, const json::Valor& registro) {
  // The network call runs before the mutex is taken, so a slow send does not hold up other
  // proposals.
  const auto r = contribuir::hilo_envio_servidor(registro);
  auto& p = propuestas();
  std::lock_guard l(p.m);
  if (r) {
    // Read again under the lock, since another sender may have added its key after this one was
    // launched; writing an older set would drop it.
    auto claves = leer_enviados(ruta);
    claves.insert(clave);
    json::Valor lista = json::Valor::array();
    for (const auto& c : claves)
      lista.push_back(c);
    (void)archivos::escribir_atomico(ruta, json::compacto(lista));
  }
  // Released after the file is written and under the same lock, so there is no moment in which a
  // stored key looks new. After a failed send this is what lets the name be proposed again.
  p.en_curso.erase(clave);
  --p.activas;
  p.terminada.notify_all();
}

// The key of a proposal: white space runs as one space, lower case.
std::string clave_propuesta(std::string_view juego, std::string_view nombre) {
  // Expects a trimmed name: a leading run would leave one space at the front, while a trailing run
  // adds nothing, because the space is written only before a following character. With a game id
  // without "retro", "Gran   Sur" gives "dofus#gran sur".
  std::string junto;
  bool espacio = false;
  for (std::size_t i = 0; i < nombre.size();) {
    const char32_t c = texto::siguiente_caracter(nombre, i);
    if (texto::es_espacio(c)) {
      espacio = true;
      continue;
    }
    if (espacio)
      junto += ' ';
    espacio = false;
    texto::anadir_utf8(junto, c);
  }
  return clave_juego_servidores(juego) + "#" + texto::minusculas(junto);
}

// --- Moving.

Personaje* buscar(std::vector<Personaje>& lista, const std::string& nombre, const std::string& clase,
                  const std::string& servidor) {
  const auto it = std::find_if(lista.begin(), lista.end(), [&](const Personaje& p) {
    return p.nombre == nombre && p.clase == clase && p.servidor == servidor;
  });
  return it == lista.end() ? nullptr : &*it;
}

// Splits the sessions in proportion to the time. With 5 sessions over 10800 s, moving 3600 s gives
// 1.67, rounded to 2; moving 600 s gives 0.28, rounded to 0 and raised to 1. The last min keeps
// the result within the origin's own count, so the caller's subtraction cannot wrap.
std::uint32_t sesiones_movidas(std::uint64_t movidos, const Personaje& origen) {
  const double x = static_cast<double>(movidos) * static_cast<double>(origen.sesiones) /
                   static_cast<double>(std::max<std::uint64_t>(origen.segundos, 1));
  // Clamped before the cast, because converting a double outside the range of the integer type is
  // undefined.
  const double r = std::clamp(std::round(x), 0.0, 4294967295.0);
  auto n = static_cast<std::uint32_t>(r);
  if (n == 0)
    n = 1;
  return std::min(n, origen.sesiones);
}

// Without `dias` the whole entry leaves the list; with them a second entry is built from the
// chosen days and its amounts are taken off the first. Either way the result is then added to the
// entry on the destination server, or becomes that entry. Each refusal comes before the stored
// character changes.
Resultado<json::Valor> mover_dias_personaje(const std::string& juego, const std::string& nombre,
                                            const std::string& clase, const std::string& desde,
                                            const std::string& hacia_dado,
                                            const std::optional<std::vector<std::string>>& dias) {
  auto hacia = validar_nombre_servidor(hacia_dado);
  if (!hacia)
    return std::unexpected(hacia.error());
  auto g = bloqueo_personajes();
  refrescar_personajes(*g);
  const auto juego_it = g->listas.find(juego);
  if (juego_it == g->listas.end())
    return std::unexpected(fallo_tr(tr("Ese personaje ya no está")).error());
  auto& lista = juego_it->second;
  if (desde == *hacia)
    return std::unexpected(fallo_tr(tr("Elige otro servidor")).error());
  Personaje* origen = buscar(lista, nombre, clase, desde);
  if (!origen)
    return std::unexpected(fallo_tr(tr("Ese personaje ya no está")).error());

  Personaje movido;
  if (!dias) {
    // Copied first, because after the erase `origen` no longer points at this character.
    movido = *origen;
    lista.erase(lista.begin() + (origen - lista.data()));
  } else {
    if (dias->empty())
      return std::unexpected(fallo_tr(tr("Esos días no tienen horas")).error());
    movido.nombre = origen->nombre;
    movido.clase = origen->clase;
    movido.ultima_vez = origen->ultima_vez;
    // Taken from a copy: a refusal below must leave the stored character as it was.
    auto restantes = origen->dias;
    // Days the character does not have are skipped, and a day listed twice counts once, since the
    // first pass has already removed it from `restantes`.
    for (const auto& dia : *dias) {
      const auto it = restantes.find(dia);
      if (it == restantes.end())
        continue;
      movido.dias[dia] = it->second;
      movido.segundos += it->second;
      restantes.erase(it);
    }
    if (movido.segundos == 0)
      return std::unexpected(fallo_tr(tr("Esos días no tienen horas")).error());
    movido.sesiones = sesiones_movidas(movido.segundos, *origen);
    // Decided by seconds, not by the days left, and before the subtraction below changes the
    // origin's total. Time that belongs to no stored day keeps the entry in the list with an empty
    // `dias`.
    const bool entero = movido.segundos >= origen->segundos;
    origen->dias = std::move(restantes);
    origen->sesiones -= movido.sesiones;
    // The day totals of an edited file may add up to more than `segundos`; the min stops the
    // unsigned total from wrapping.
    origen->segundos -= std::min(origen->segundos, movido.segundos);
    if (entero)
      lista.erase(lista.begin() + (origen - lista.data()));
  }
  if (Personaje* destino = buscar(lista, nombre, clase, *hacia)) {
    sumar_personaje(*destino, movido);
  } else {
    movido.servidor = *hacia;
    lista.push_back(std::move(movido));
  }
  guardar_personajes(*g);
  return a_json(g->listas);
}

}  // namespace

Resultado<std::string> validar_nombre_servidor(std::string_view texto) {
  const auto recortado = texto::recortar(texto);
  // UTF-8 validity is tested before the length and before the loop below decodes the characters,
  // so both work on well-formed text.
  if (recortado.empty() || !texto::utf8_valido(recortado) || texto::longitud(recortado) > largo_maximo_servidor)
    return std::unexpected(fallo_tr(tr("Ese nombre de servidor no vale")).error());
  for (std::size_t i = 0; i < recortado.size();) {
    const char32_t c = texto::siguiente_caracter(recortado, i);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
      return std::unexpected(fallo_tr(tr("Ese nombre de servidor no vale")).error());
  }
  return std::string(recortado);
}

std::string clave_juego_servidores(std::string_view juego) {
  return texto::minusculas(juego).find("retro") != std::string::npos ? "retro" : "dofus";
}

json::Valor personajes_juegos() {
  auto g = bloqueo_personajes();
  refrescar_personajes(*g);
  return a_json(g->listas);
}

json::Valor personajes_preguntas() {
  // Copied under the lock and turned into JSON after it is released.
  std::vector<Sesion> cerradas;
  {
    auto g = bloqueo_personajes();
    refrescar_personajes(*g);
    for (const auto& s : *g->sesiones)
      if (s.cerrada)
        cerradas.push_back(s);
  }
  return a_json(cerradas);
}

Resultado<void> personajes_asignar(std::uint64_t id, const std::string& juego, const json::Valor& servidores) {
  auto g = bloqueo_personajes();
  refrescar_personajes(*g);
  auto& sesiones = *g->sesiones;
  // An id is the second in which the session was opened, so two games first seen in the same tick
  // share one; that is why the game is compared too.
  const auto it = std::find_if(sesiones.begin(), sesiones.end(),
                               [&](const Sesion& s) { return s.id == id && s.juego == juego && s.cerrada; });
  if (it == sesiones.end())
    return fallo_tr(tr("Esa sesión ya está asignada"));
  // Every answer is checked before the state is touched, so one bad name leaves the session
  // waiting as it was.
  std::vector<std::string> elegidos;
  for (const auto& p : it->personajes) {
    // Stays empty when the answer is missing or is not text, and the validation below then refuses
    // it.
    std::string valor;
    if (servidores.is_object())
      if (const auto v = servidores.find(p.nombre + "#" + p.clase); v != servidores.end() && v->is_string())
        valor = v->get<std::string>();
    auto servidor = validar_nombre_servidor(valor);
    if (!servidor)
      return std::unexpected(servidor.error());
    elegidos.push_back(std::move(*servidor));
  }
  // Moved out before the erase, as the loop below still needs the characters; elegidos[i] belongs
  // to personajes[i].
  const Sesion sesion = std::move(*it);
  sesiones.erase(it);
  auto& lista = g->listas[juego];
  for (std::size_t i = 0; i < sesion.personajes.size(); ++i)
    asignar_personaje(lista, sesion.personajes[i], elegidos[i]);
  guardar_personajes(*g);
  return {};
}

Resultado<json::Valor> personajes_mover(const std::string& juego, const std::string& nombre, const std::string& clase,
                                        const std::string& desde, const std::string& hacia,
                                        const std::optional<std::vector<std::string>>& dias) {
  return mover_dias_personaje(juego, nombre, clase, desde, hacia, dias);
}

json::Valor personajes_servidores_publicos(const std::string& juego) {
  json::Valor r = {{"multi", json::Valor::array()}, {"mono", json::Valor::array()}, {"otros", json::Valor::array()}};
  // Returned on an error in the middle of the rows, so the page does not get a partial list.
  const auto vacio = r;
  const auto carpeta = archivos::carpeta_datos();
  if (!carpeta)
    return r;
  const auto bd = bd_publica::abrir_bd_publica(*carpeta);
  if (!bd)
    return r;
  auto consulta = bd->preparar("SELECT name, kind FROM game_servers WHERE game = ?1 ORDER BY name");
  if (!consulta || !consulta->ligar(1, clave_juego_servidores(juego)))
    return r;
  while (true) {
    const auto paso = consulta->paso();
    if (paso == bd_publica::Paso::fin)
      return r;
    if (paso == bd_publica::Paso::error)
      return vacio;
    const auto nombre = consulta->texto(0);
    const auto tipo = consulta->texto(1);
    if (!nombre || !tipo)
      return vacio;
    const char* grupo = *tipo == "multi" ? "multi" : *tipo == "mono" ? "mono" : "otros";
    r[grupo].push_back(std::string(*nombre));
  }
}

bool personajes_proponer_servidor(const std::string& juego, const std::string& nombre) {
  const auto valido = validar_nombre_servidor(nombre);
  if (!valido)
    return false;
  if (!contribuir::activado() || !contribuir::metricas_leer().rutas)
    return false;
  const auto clave = clave_propuesta(juego, *valido);
  const auto ruta = archivos::ruta_datos(archivo_enviados);
  if (!ruta)
    return false;
  auto& p = propuestas();
  {
    std::lock_guard l(p.m);
    // The test and the insert share one lock, so two calls with the same key at the same time
    // cannot both pass.
    if (p.en_curso.contains(clave) || leer_enviados(*ruta).contains(clave))
      return false;
    p.en_curso.insert(clave);
    ++p.activas;
  }
  auto registro = registro_propuesta(clave_juego_servidores(juego), *valido);
  // Everything is captured by value, since this function returns while the thread may still be
  // running.
  const bool lanzado = hilos::lanzar("propuesta", [ruta = *ruta, clave, registro = std::move(registro)] {
    enviar_propuesta(ruta, clave, registro);
  });
  // Without a thread nothing else would undo the reservation: the key would stay blocked and
  // esperar_propuestas would not return.
  if (!lanzado) {
    std::lock_guard l(p.m);
    p.en_curso.erase(clave);
    --p.activas;
    p.terminada.notify_all();
  }
  return lanzado;
}

void esperar_propuestas() {
  auto& p = propuestas();
  std::unique_lock l(p.m);
  // The predicate covers a count already at zero and spurious wake-ups. Proposals started during
  // the wait are waited for as well.
  p.terminada.wait(l, [&] { return p.activas == 0; });
}

void registrar_comandos() {
  comandos::registrar<"personajes_juegos">(personajes_juegos);
  comandos::registrar<"personajes_preguntas">(personajes_preguntas);
  comandos::registrar<"personajes_asignar">(personajes_asignar);
  comandos::registrar<"personajes_mover">(personajes_mover);
  comandos::registrar<"personajes_servidores_publicos">(personajes_servidores_publicos);
  comandos::registrar<"personajes_proponer_servidor">(personajes_proponer_servidor);
}

}  // namespace zidivur::personajes
