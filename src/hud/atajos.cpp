/*
 * Binds two global shortcuts and turns each activation into a flip of an atomic hide switch.
 * iniciar_atajos starts one thread, whose body calls atajos_en; that fills in the request and
 * blocks in escuchar_atajos, with al_activar_atajo as the handler. The ids in atajos_de_overlays
 * and in al_activar_atajo must match, or a bound key changes nothing.
 */
#include "hud/atajos.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "hud/ajustes/ajustes.h"
#include "mirilla/ajustes/ajustes.h"
#include "nucleo/hilos.h"
#include "nucleo/tr.h"

namespace zidivur::hud {
namespace {

// The switches are flipped in one read-modify-write, so two activations in a row always cancel out.
void alternar(std::atomic<bool>& interruptor) {
  bool antes = interruptor.load();
  // A failed exchange reloads antes with the current value, so the next try negates that one. The
  // weak form may also fail for no reason, which the loop absorbs.
  while (!interruptor.compare_exchange_weak(antes, !antes)) {
  }
}

}  // namespace

std::string id_aplicacion() {
  const char* casa = std::getenv("HOME");
  if (casa) {
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as absent instead of throwing.
    if (std::filesystem::is_regular_file(
            std::filesystem::path(casa) / ".local/share/applications/corvalen-zidivur.desktop", ec))
      return "corvalen-zidivur";
  }
  return "com.corvalen.zidivur";
}

std::vector<plataforma::AtajoPortal> atajos_de_overlays() {
  return {
      {"ocultar-hud", std::string(tr("Esconder o enseñar el HUD de Corvalen")), "CTRL+ALT+h"},
      {"ocultar-mirilla", std::string(tr("Esconder o enseñar la mirilla de Corvalen")), "CTRL+ALT+x"},
  };
}

void al_activar_atajo(std::string_view id) {
  if (id == "ocultar-hud")
    alternar(hud_oculto());
  else if (id == "ocultar-mirilla")
    alternar(mirilla::mirilla_oculta());
}

std::optional<std::string> atajos_en(const std::string& direccion, std::function<void()> escuchando) {
  plataforma::PeticionAtajos p;
  p.direccion = direccion;
  p.id_aplicacion = id_aplicacion();
  p.pid = static_cast<long>(::getpid());
  p.atajos = atajos_de_overlays();
  p.al_activar = al_activar_atajo;
  p.escuchando = std::move(escuchando);
  return plataforma::escuchar_atajos(p);
}

void hilo_atajos() {
  if (const auto fallo = atajos_en(""))
    std::fprintf(stderr, "[hud] sin Ctrl+Alt+H ni Ctrl+Alt+X: %s\n", fallo->c_str());
}

void iniciar_atajos() {
  static std::once_flag una;
  std::call_once(una, [] { (void)hilos::lanzar("hud-atajo", hilo_atajos); });
}

}  // namespace zidivur::hud
