#include "hud/comandos.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "comandos/comandos.h"
#include "hud/ajustes/ajustes.h"
#include "hud/ajustes/codigo.h"
#include "hud/hilo.h"
#include "hud/overlay.h"
#include "nucleo/reloj.h"
#include "sensores/muestra.h"

namespace zidivur::hud {
namespace {

std::uint64_t ahora() {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(reloj::unix_segundos(), 0));
}

// A write of the current look tells the HUD thread to read the file again at its next cycle.
Resultado<Ajustes> guardar_y_avisar(const std::function<void(Ajustes&)>& cambio) {
  auto r = modificar_hud(cambio);
  if (r)
    hud_releer().store(true, std::memory_order_release);
  return r;
}

Ajustes hud_estado() {
  return almacen_hud();
}

// The look is stored as given: its rows are not completed, nothing is bounded.
Resultado<Ajustes> hud_guardar(Hud hud, bool activo, std::optional<std::vector<std::string>> juegos, bool siempre,
                               std::optional<std::string> pantalla) {
  return guardar_y_avisar([&](Ajustes& a) {
    registrar_anterior(a, a.hud, hud, ahora());
    a.hud = hud;
    a.activo = activo;
    a.juegos = juegos;
    a.siempre = siempre;
    a.pantalla = pantalla.value_or("");
  });
}

// Taking the look off the screen always works; trying one says why when this session cannot draw it.
Resultado<void> hud_probar(std::optional<Hud> hud) {
  if (hud)
    if (auto r = se_puede_probar(); !r)
      return r;
  *hud_prueba().tomar() = std::move(hud);
  hud_releer().store(true, std::memory_order_release);
  return {};
}

std::vector<std::pair<std::string, std::string>> hud_pantallas_cmd() {
  return *hud_pantallas().tomar();
}

// A number of a game the page draws itself; anything but a plausible rate and time is dropped.
void hud_fps_propios(double fps, double ms) {
  const auto valido = [](double v) { return std::isfinite(v) && v > 0 && v < 10000; };
  if (!valido(fps) || !valido(ms))
    return;
  *sensores::fps_propios().tomar() =
      sensores::FpsPropios{static_cast<float>(fps), static_cast<float>(ms), reloj::monotono()};
}

Resultado<Ajustes> hud_guardar_nombre(std::string nombre, Hud hud) {
  return modificar_hud([&](Ajustes& a) { guardar_con_nombre(a, nombre, hud, ahora()); });
}

// Written in every case, also when the position names no entry.
Resultado<Ajustes> hud_borrar(std::string lista, std::size_t indice) {
  return modificar_hud([&](Ajustes& a) { borrar_guardado(a, lista, indice); });
}

Resultado<Ajustes> hud_renombrar(std::string lista, std::size_t indice, std::string nombre) {
  return modificar_hud([&](Ajustes& a) { renombrar_guardado(a, lista, indice, nombre); });
}

std::string hud_exportar(Hud hud) {
  return codigo_hud(hud);
}

Resultado<Hud> hud_importar(std::string codigo) {
  return hud_de_codigo(codigo);
}

}  // namespace

void registrar_comandos() {
  comandos::registrar<"hud_estado">(hud_estado);
  comandos::registrar<"hud_guardar">(hud_guardar);
  comandos::registrar<"hud_probar">(hud_probar);
  comandos::registrar<"hud_pantallas">(hud_pantallas_cmd);
  comandos::registrar<"hud_fps_propios">(hud_fps_propios);
  comandos::registrar<"hud_guardar_nombre">(hud_guardar_nombre);
  comandos::registrar<"hud_borrar">(hud_borrar);
  comandos::registrar<"hud_renombrar">(hud_renombrar);
  comandos::registrar<"hud_exportar">(hud_exportar);
  comandos::registrar<"hud_importar">(hud_importar);
}

}  // namespace zidivur::hud
