// Bodies of neighbours' operations whose modules are not built yet. Each answers what holds without its
// module; none pretends to have done work it cannot do.
#include <iostream>
#include <mutex>

#include "vecinos/vecinos.h"

namespace zidivur {
namespace {
std::string unir(const std::vector<std::string>& ids) {
  std::string r;
  for (const auto& id : ids)
    r += (r.empty() ? "" : ",") + id;
  return r.empty() ? "-" : r;
}
}  // namespace
}  // namespace zidivur

namespace zidivur {

namespace replay {
// No recorder runs without the clip module, so there is nothing to stop.
void detener_replay() {}
// No recorder has installed its channel: the order is dropped, as it is then, and recorded.
void orden_replay_juegos(const std::vector<std::string>& en_marcha) {
  pendientes::anotar("orden_replay_juegos " + unir(en_marcha));
}
}  // namespace replay

namespace lootqor {
// No offers module yet: nothing to refresh.
bool disponible() {
  return false;
}
void actualizar_ofertas() {}
}  // namespace lootqor

namespace contribuir {
bool disponible() {
  return false;
}
// The failure-report queue belongs to the community module; until it exists the top-of-thread line on
// standard error is the only record, and there is nothing to upload.
void registrar_fallo_panico(std::string_view, std::string_view) {}
void registrar_fallo() {}
void enviar_contribuciones(std::vector<json::Valor> juegos) {
  pendientes::anotar("enviar_contribuciones " + std::to_string(juegos.size()));
}
// No cycle to start without the community module: the hand-off is only recorded.
void contribuir_en_segundo_plano(std::vector<json::Valor> extras, bool sin_esperas) {
  pendientes::anotar("contribuir_en_segundo_plano " + std::to_string(extras.size()) + (sin_esperas ? " true" : " false"));
}
std::string enviar_contribuciones(std::vector<json::Valor> juegos, bool tras_jugar) {
  pendientes::anotar("enviar_contribuciones " + std::to_string(juegos.size()) + (tras_jugar ? " true" : " false"));
  return "servidor no disponible";
}
}  // namespace contribuir

namespace requisitos {
// The requirements refresher (the cache's writer) is still to come; the read side lives in requisitos/.
void refrescar_requisitos(std::vector<json::Valor>) {}
}  // namespace requisitos

namespace chat {
// No chat window exists before the chat module: nothing to place or update.
void colocar_ventanas_chat() {}
void actualizar_ventanas_chat() {}
std::vector<std::string> chats_cargados() {
  return {};
}
AjustesChat leer_ajustes_chat() {
  return {};
}
// No chat window to put away: the hand-off is only recorded.
void ventanas_chat() {
  pendientes::anotar("ventanas_chat");
}
}  // namespace chat

}  // namespace zidivur
