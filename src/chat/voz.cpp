/*
 * Runs the TeamSpeak client on its own thread and passes it orders through a channel.
 * iniciar_teamspeak puts the channel's sender in the shared TeamSpeak struct and moves the
 * receiver into the new thread; the ts_ commands then queue orders through that sender. Status
 * goes the other way: states are emitted to listeners as "teamspeak" events, and ts_estado reads
 * the last stored one.
 */
#include "chat/voz.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "chat/ajustes.h"
#include "nucleo/hilos.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::chat {
namespace {

// Guards parametros. Readers take a copy, so a thread already started keeps the values it was
// launched with.
std::mutex m_parametros;
teamspeak::Parametros parametros;

teamspeak::Parametros parametros_actuales() {
  std::lock_guard l(m_parametros);
  return parametros;
}

void emitir_teamspeak(const json::Valor& estado) {
  emitir_evento("teamspeak", estado);
}

bool hay_carpeta_ts3() {
  const char* appdata = std::getenv("APPDATA");
  std::error_code ec;
  // The error_code overload reports a failed lookup as false instead of throwing; an unset APPDATA
  // also gives false.
  return appdata && std::filesystem::is_directory(std::filesystem::path(appdata) / "TS3Client", ec);
}

}  // namespace

void fijar_parametros_teamspeak(teamspeak::Parametros p) {
  std::lock_guard l(m_parametros);
  parametros = p;
}

void fijar_estado_teamspeak(std::string estado) {
  const auto e = teamspeak::solo_estado(std::move(estado));
  // The guard ends with this if, so the event goes out with the lock released and after the store.
  // If the lock fails, only the store is skipped.
  if (auto g = teamspeak::ultimo_estado_teamspeak().bloquear())
    **g = e;
  emitir_teamspeak(json::Valor(e));
}

Resultado<void> iniciar_teamspeak(TeamSpeak& ts, std::optional<std::string> clave) {
  if (!leer_ajustes_chat().teamspeak) {
    {
      // The inner block releases the sender before the state is announced.
      auto g = ts.emisor.bloquear();
      if (!g)
        return std::unexpected(g.error());
      (*g)->reset();
    }
    fijar_estado_teamspeak("desactivado");
    return {};
  }
  // "  abc " becomes "abc", while "   " leaves this empty, the same as passing no key.
  std::optional<std::string> recortada;
  if (clave)
    if (auto t = texto::recortar(*clave); !t.empty())
      recortada = std::string(t);
  auto [emisor, receptor] = teamspeak::CanalOrdenes::crear();
  {
    auto g = ts.emisor.bloquear();
    if (!g)
      return std::unexpected(g.error());
    **g = std::move(emisor);
  }
  if (teamspeak::claves_teamspeak(recortada).empty()) {
    if (hay_carpeta_ts3()) {
      // The receiver goes here: the sender stays held, so orders now fail as sent to a closed channel.
      fijar_estado_teamspeak("sin_clave");
      return {};
    }
    // Unlike "sin_clave", this case goes on and starts the thread even though no key was found.
    fijar_estado_teamspeak("sin_teamspeak");
  }
  // The shared_ptr keeps the closure copyable even if the receiver can only be moved. The body
  // moves the receiver out, so it must run once.
  auto cuerpo = [r = std::make_shared<teamspeak::CanalOrdenes::Receptor>(std::move(receptor)), recortada,
                 p = parametros_actuales()]() mutable {
    teamspeak::hilo_teamspeak(std::move(*r), emitir_teamspeak, recortada, p);
  };
  if (!hilos::lanzar("teamspeak", std::move(cuerpo)))
    return fallo(std::strerror(EAGAIN));  // the system refused a thread
  return {};
}

Resultado<void> enviar_orden_teamspeak(TeamSpeak& ts, teamspeak::OrdenTeamSpeak orden) {
  // The lock is held through enviar, so iniciar_teamspeak cannot swap the sender halfway through
  // an order.
  auto g = ts.emisor.bloquear();
  if (!g)
    return std::unexpected(g.error());
  if (!**g)
    return fallo(std::string(tr("TeamSpeak no está conectado")));
  return (**g)->enviar(std::move(orden));
}

Resultado<void> ts_iniciar(std::optional<std::string> clave, TeamSpeak& ts) {
  return iniciar_teamspeak(ts, std::move(clave));
}

Resultado<json::Valor> ts_estado() {
  auto g = teamspeak::ultimo_estado_teamspeak().bloquear();
  // A failed lock and a state not yet stored both answer null. Here *g is the guard, **g the
  // optional and ***g its value.
  if (!g || !**g)
    return json::Valor(nullptr);
  return json::Valor(***g);
}

Resultado<void> ts_enviar(std::string texto, TeamSpeak& ts) {
  return enviar_orden_teamspeak(ts, teamspeak::Texto{std::move(texto)});
}

Resultado<void> ts_micro(bool silenciado, TeamSpeak& ts) {
  return enviar_orden_teamspeak(ts, teamspeak::Micro{silenciado});
}

Resultado<void> ts_cascos(bool silenciados, TeamSpeak& ts) {
  return enviar_orden_teamspeak(ts, teamspeak::Cascos{silenciados});
}

}  // namespace zidivur::chat
