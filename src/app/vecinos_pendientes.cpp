// Bodies of neighbours' operations whose modules are not built yet. Each answers what holds without its
// module; none pretends to have done work it cannot do.
#include <algorithm>
#include <array>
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

namespace rozovaz {
// Until the save-locations module brings its engine-aware picker, a folder's game is its largest ".exe"
// whose name is not an installer's, an uninstaller's or a runtime's. Only the folder itself is looked at.
std::optional<std::filesystem::path> exe_principal(const std::filesystem::path& carpeta) {
  static constexpr std::array<std::string_view, 26> excluidos = {
      "unins",    "setup",     "crash",      "report",    "redist",     "helper",   "cleanup",
      "touchup",  "vc_",       "dxsetup",    "installer", "workshop",   "prereq",   "anticheat",
      "battleye", "prelauncher", "uploader", "eaclaunch", "rapidcrc",   "dxwebsetup", "vcredist",
      "dotnet",   "physx",     "oalinst",    "ue4prereq", "launcherpatcher"};
  std::optional<std::filesystem::path> mejor;
  std::uintmax_t tamano_mejor = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(carpeta, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    std::error_code e2;
    if (it->is_directory(e2))
      continue;
    std::string nombre = it->path().filename().string();
    std::transform(nombre.begin(), nombre.end(), nombre.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (!nombre.ends_with(".exe") ||
        std::any_of(excluidos.begin(), excluidos.end(), [&](std::string_view x) { return nombre.find(x) != std::string::npos; }))
      continue;
    const auto tamano = it->file_size(e2);
    if (!mejor || (e2 ? 0 : tamano) >= tamano_mejor) {
      mejor = it->path();
      tamano_mejor = e2 ? 0 : tamano;
    }
  }
  return mejor;
}
}  // namespace rozovaz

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
