/*
 * Holds the state that the session watcher shares with other threads, and runs the watcher's
 * endless loop of scan and wait. Each slot is a static inside its function, built on first use, so
 * callers depend on no start-up order. The presence thread sleeps on a flag and a condition
 * variable that other threads can raise.
 */
#include "sesiones/vigilante.h"

#include <condition_variable>
#include <iostream>
#include <mutex>

#include "fps/capa.h"
#include "nucleo/archivos.h"
#include "sesiones/vigilante_sesion.h"

namespace zidivur::sesiones {
namespace {

struct Despertador {
  std::mutex m;
  std::condition_variable cv;
  // Remembers a wake-up that comes while nobody waits; without it that notification would be lost.
  bool despierto = false;
};
Despertador& despertador() {
  static Despertador d;
  return d;
}

}  // namespace

Protegido<std::vector<std::string>>& juegos_en_marcha() {
  static Protegido<std::vector<std::string>> s;
  return s;
}

Protegido<std::map<std::string, std::uint64_t>>& inicios_sesion() {
  static Protegido<std::map<std::string, std::uint64_t>> i;
  return i;
}

Protegido<std::optional<std::map<std::string, std::uint64_t>>>& sesiones_en_curso() {
  static Protegido<std::optional<std::map<std::string, std::uint64_t>>> s;
  return s;
}

Protegido<std::optional<std::set<std::string>>>& jugando_al_arrancar() {
  static Protegido<std::optional<std::set<std::string>>> s;
  return s;
}

Protegido<std::optional<std::map<std::string, std::vector<std::string>>>>& exes_cerrados() {
  static Protegido<std::optional<std::map<std::string, std::vector<std::string>>>> s;
  return s;
}

bool hay_juego_en_marcha() {
  return juegos_en_marcha().con([](const auto& l) { return !l.empty(); }).value_or(false);
}

bool esta_jugando(std::string_view id) {
  return juegos_en_marcha()
      .con([id](const auto& l) { return std::find(l.begin(), l.end(), id) != l.end(); })
      .value_or(false);
}

void despertar_presencia() {
  auto& d = despertador();
  {
    std::lock_guard l(d.m);
    d.despierto = true;
  }
  d.cv.notify_all();
}

bool esperar_presencia(std::chrono::milliseconds limite) {
  auto& d = despertador();
  std::unique_lock l(d.m);
  // The flag, not the notification, ends the wait early, so spurious wake-ups are ignored.
  const bool despierto = d.cv.wait_for(l, limite, [&] { return d.despierto; });
  // Cleared under the lock: several wake-ups before this point count as one.
  d.despierto = false;
  return despierto;
}

void vigilar_sesion() {
  // The frame-time layer's files are renewed at each start while measuring is on.
  if (fps::leer_fps_ajustes().activado)
    if (const auto datos = archivos::carpeta_datos())
      (void)fps::instalar_capa_vulkan(*datos);
  // The installed effects are copied into the environment once, here, so fijar_efectos_partida has
  // to run earlier to count.
  Vigilante v(entorno_real());
  v.empezar();
  for (;;) {
    try {
      v.tick();
    } catch (const std::exception& e) {
      // One failed scan is not the end of watching: the next one starts from the world as it is then.
      std::cerr << "[vigilante] " << e.what() << '\n';
    }
    // Outside the try, so a failed scan is also followed by the wait instead of an immediate
    // retry.
    v.esperar();
  }
}

}  // namespace zidivur::sesiones
