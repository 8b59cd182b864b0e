// Bodies of neighbours' operations whose modules are not built yet. Each answers what holds without its
// module; none pretends to have done work it cannot do.
#include <iostream>

#include "app/vecinos.h"

namespace zidivur {

namespace hw {
// No battery source is read yet: the machine reports no batteries.
std::vector<Bateria> listar_baterias() {
  return {};
}
bool baterias_disponibles() {
  return false;
}
}  // namespace hw

namespace hud {
std::string nombre_dispositivo_bateria(const hw::Bateria& b) {
  return b.nombre;
}
}  // namespace hud

namespace fps {
// No frame-time session can be in progress without the receiver.
void registrar_sesion_fps() {}
}  // namespace fps

namespace replay {
// No recorder runs without the clip module, so there is nothing to stop.
void detener_replay() {}
}  // namespace replay

namespace potato {
// No native window can stand in for the webview without its module.
void salir_potato_temporal() {}
void lanzar_potato() {
  std::cerr << "[potato] la ventana ligera no está disponible en esta versión\n";
}
int ejecutar_potato_ui(const std::vector<std::string>&) {
  std::cerr << "[potato] la ventana ligera no está disponible en esta versión\n";
  return 0;
}
}  // namespace potato

namespace bench_gpu {
Resultado<void> ejecutar_bench_calculo() {
  return fallo("la prueba de cálculo de GPU no está disponible en esta versión");
}
void ejecutar_bench_gpu() {
  emitir_linea(R"({"error":"la prueba de GPU no está disponible en esta versión"})");
}
}  // namespace bench_gpu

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
Resultado<int> contribuir_catalogo(const std::vector<json::Valor>&, bool) {
  return fallo("servidor no disponible");
}
// Without the community module there is nowhere to send a record.
std::optional<Destino> destinos_contribucion() {
  return std::nullopt;
}
Resultado<void> enviar_registro(const Destino&, const json::Valor&) {
  return fallo("servidor no disponible");
}
void enviar_contribuciones(std::vector<json::Valor>) {}
}  // namespace contribuir

namespace requisitos {
// No requirements cache exists before the system-tools module.
void refrescar_requisitos(std::vector<json::Valor>) {}
}  // namespace requisitos

namespace vigilante {
// The session watcher is not built yet: it has nothing to follow, so its thread ends at once.
bool disponible() {
  return false;
}
void vigilar_sesion() {}
bool hay_juego_en_marcha() {
  return false;
}
// No presence thread runs before the voice-chat module: nobody to wake.
void despertar_presencia() {}
}  // namespace vigilante

namespace chat {
// No chat window exists before the chat module: nothing to place or update.
void colocar_ventanas_chat() {}
void actualizar_ventanas_chat() {}
}  // namespace chat

}  // namespace zidivur
