/*
 * Decides whether a game that has just closed ended normally or crashed, and has its saves copied
 * with the matching motive. The game's program names, from the closed session or the play-time
 * records, are compared first with a short list of crash reporters and then with the executables
 * in the core-dump journal. A query that gives no answer counts as a normal end, so a copy is
 * requested either way. The replaceable copier is shared between threads under its own mutex.
 */
#include "sesiones/cierre_anomalo.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "horas/comandos.h"
#include "nucleo/proceso.h"
#include "nucleo/reloj.h"
#include "sesiones/vigilante.h"
#include "sesiones/vigilante_datos.h"

namespace zidivur::sesiones {
namespace {

// Compared with names already in lower case, so an entry with a capital letter would match
// nothing.
constexpr std::array<std::string_view, 3> informes_de_fallos = {"crashreportclient.exe", "crashreporter.exe",
                                                                "crashsender.exe"};

std::string nombre_de(std::string_view ruta, std::string_view separadores) {
  const auto p = ruta.find_last_of(separadores);
  return std::string(p == std::string_view::npos ? ruta : ruta.substr(p + 1));
}

std::string minusculas_ascii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::vector<std::string> orden_volcados(std::uint64_t segundos) {
  // The window reaches a minute further back than the session, which also covers the wait before
  // the query: 3600 s gives "--since=-3660s".
  return {"coredumpctl", "--json=short", "--no-pager", "--quiet",
          "--since=-" + std::to_string(segundos + 60) + "s", "list"};
}

std::vector<std::string> programas_del_juego(const std::string& id) {
  std::vector<std::string> r;
  // Nothing that can fail runs under this slot's lock; were it poisoned, the play-time state answers.
  (void)exes_cerrados().con([&](auto& cerrados) {
    if (cerrados)
      if (const auto it = cerrados->find(id); it != cerrados->end())
        r = it->second;
  });
  // An entry without programs falls through to the play-time records, just as a missing one does.
  if (!r.empty())
    return r;
  if (auto* h = comandos::estado_registrado<horas::Horas>())
    (void)h->con([&](horas::DatosHoras& d) {
      if (const auto it = d.juegos.find(id); it != d.juegos.end())
        r = it->second.exes;
    });
  return r;
}

Final decidir_final(const std::vector<std::string>& programas, std::uint64_t segundos, std::uint64_t uid,
                    std::chrono::milliseconds limite) {
  std::vector<std::string> nombres;
  // Both separators count here: "Bin\Game.exe" gives "game.exe".
  for (const auto& p : programas)
    nombres.push_back(minusculas_ascii(nombre_de(p, "/\\")));
  // With no name nothing could match, so the query is not run.
  if (nombres.empty())
    return Final::normal;
  for (const auto& n : nombres)
    if (std::find(informes_de_fallos.begin(), informes_de_fallos.end(), n) != informes_de_fallos.end())
      return Final::crasheo;
  auto r = proceso::ejecutar({.argumentos = orden_volcados(segundos), .limite = limite});
  // Not installed, or ended at its limit: nothing is known of a dump.
  if (!r || r->agotado)
    return Final::normal;
  for (const auto& v : volcados_de_salida(r->salida)) {
    if (v.uid != uid)
      continue;
    // Only "/" separates here, since a backslash in a Linux path is part of the name.
    const auto nombre = minusculas_ascii(nombre_de(v.exe, "/"));
    if (std::find(nombres.begin(), nombres.end(), nombre) != nombres.end())
      return Final::crasheo;
  }
  return Final::normal;
}

namespace {
std::mutex bloqueo_copiador;
Copiador copiador_actual;

void pedir_copia(const tiendas::Juego& juego, rozovaz::Motivo motivo, rozovaz::Cierre cierre) {
  Copiador copiador;
  {
    std::lock_guard l(bloqueo_copiador);
    // Copied under the lock and called outside it, so a long copy does not hold up fijar_copiador
    // and a copier may call that function without deadlock.
    copiador = copiador_actual;
  }
  if (copiador) {
    copiador(juego, motivo, cierre);
    return;
  }
  // The copy reports its own outcome (its event and its line on standard error).
  (void)rozovaz::respaldar_juego(juego, motivo, cierre);
}
}  // namespace

void fijar_copiador(Copiador copiador) {
  std::lock_guard l(bloqueo_copiador);
  copiador_actual = std::move(copiador);
}

void detectar_cierre_anomalo(const tiendas::Juego& juego, std::uint64_t segundos) {
  reloj::dormir(std::chrono::seconds(4));
  const auto final = decidir_final(programas_del_juego(juego.id), segundos, ::getuid());
  // The copy reports its own outcome.
  if (final == Final::crasheo)
    pedir_copia(juego, rozovaz::Motivo::cierre_inesperado, rozovaz::Cierre::crasheo);
  else
    pedir_copia(juego, rozovaz::Motivo::al_cerrar, rozovaz::Cierre::ninguno);
}

}  // namespace zidivur::sesiones
