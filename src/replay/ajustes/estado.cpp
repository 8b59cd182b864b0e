/*
 * Turns the recorder's reported state into JSON and holds the process-wide slots through which
 * other code reaches a recorder. Senders and readers lock a slot for one call; an empty slot drops
 * the message or yields the idle state. Stopping alone waits for an answer, on a one-off reply
 * channel sent inside the message.
 */
#include "replay/ajustes/estado.h"

namespace zidivur::replay {

void to_json(json::Valor& j, const BufferReplay& b) {
  j = json::Valor::object();
  j["juego"] = b.juego;
  j["nombre"] = b.nombre;
  j["desde"] = b.desde;
  j["segundos"] = b.segundos;
  j["pistas"] = b.pistas;
  j["codificador"] = b.codificador;
  j["formato"] = b.formato;
  j["mb"] = b.mb;
}

void to_json(json::Valor& j, const GrabacionReplay& g) {
  j = json::Valor::object();
  j["nombre"] = g.nombre;
  j["ruta"] = g.ruta;
  j["segundos"] = g.segundos;
  j["mb"] = g.mb;
  j["pausada"] = g.pausada;
}

// Adds to `j` without resetting it, unlike the `to_json` pair, because `vista_replay` has already
// put its own entries there.
void anadir_estado(json::Valor& j, const EstadoReplay& e) {
  j["grabando"] = e.grabando;
  j["grabacion"] = e.grabacion;
  j["error"] = e.error;
  j["tecla_ocupada"] = e.tecla_ocupada;
  j["tecla_grabar_ocupada"] = e.tecla_grabar_ocupada;
  j["tecla_pausa_ocupada"] = e.tecla_pausa_ocupada;
  j["ultimo_clip"] = e.ultimo_clip;
  j["probando"] = e.probando;
}

Protegido<std::optional<Canal<MensajeReplay>::Emisor>>& canal_replay() {
  static Protegido<std::optional<Canal<MensajeReplay>::Emisor>> canal;
  return canal;
}

Protegido<std::optional<EstadoReplay>>& estado_replay() {
  static Protegido<std::optional<EstadoReplay>> estado;
  return estado;
}

void enviar_replay(MensajeReplay mensaje) {
  auto g = canal_replay().bloquear();
  if (!g || !**g)
    return;
  (**g)->enviar(std::move(mensaje));
}

EstadoReplay leer_estado_replay() {
  auto g = estado_replay().bloquear();
  if (!g || !**g)
    return {};
  return ***g;
}

void detener_replay() {
  // The sender is moved into the message: a copy left here would keep the channel's count above
  // zero, and with no recorder the wait would last the full 5 s.
  auto [emisor, receptor] = Canal<Acuse>::crear();
  // A message nobody takes is dropped here with its sender, which ends the wait below at once.
  enviar_replay(Detener{std::move(emisor)});
  receptor.recibir_hasta(std::chrono::steady_clock::now() + std::chrono::seconds(5));
}

void orden_replay_juegos(const std::vector<std::string>& en_marcha) {
  enviar_replay(Juegos{en_marcha});
}

Protegido<std::optional<std::pair<std::string, reloj::Monotono>>>& ultimo_clip() {
  static Protegido<std::optional<std::pair<std::string, reloj::Monotono>>> clip;
  return clip;
}

}  // namespace zidivur::replay
