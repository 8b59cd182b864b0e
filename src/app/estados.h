// The long-lived shared states that commands and threads reach by type, and the process-wide flags of
// the shell.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <unordered_map>

#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "horas/horas.h"
#include "tiendas/biblioteca.h"

namespace zidivur::app {

// The library in memory: a game's id to its entry; refilled by every listing.
using Biblioteca = tiendas::Biblioteca;

// The voice-chat client's connection; absent until the voice-chat code opens one.
class TeamSpeak : public Protegido<std::optional<int>> {};

// Play time per game, registered once "horas.json" is loaded.
using Horas = horas::Horas;

// Registered states live as long as the application. nullptr before registration.
template <class T>
T* estado_registrado();
void registrar_estado(Biblioteca& b);
void registrar_estado(TeamSpeak& t);
void registrar_estado(Horas& h);

// Process-wide flags of the shell.
struct Banderas {
  std::atomic<bool> potato_activo{false};        // the lightweight native window replaces the webview
  std::atomic<bool> potato_plus_activo{false};
  std::atomic<bool> potato_temporal{false};      // ... only while a game runs
  std::atomic<bool> interfaz_oculta{false};
  std::atomic<bool> oculta_por_temporal{false};
  std::atomic<bool> mostrar_al_volver{true};
  std::atomic<bool> bench_en_curso{false};       // a lab test runs with the main window closed
  std::atomic<bool> ventana_oculta{false};       // main window hidden to the tray or minimised
  std::atomic<std::uint64_t> cambios_ventana_oculta{0};
};
Banderas& banderas();

// Sessions in progress inherited across a restart or a crash: a game's id to its start (Unix seconds).
Protegido<std::map<std::string, std::uint64_t>>& inicios_sesion();

// The view the page shows after coming back from the native window: a name and an optional detail.
void fijar_vista_pendiente(std::string vista, std::optional<std::string> detalle);
std::optional<std::pair<std::string, std::optional<std::string>>> tomar_vista_pendiente();

// Sets ventana_oculta, counting real changes only.
void fijar_ventana_oculta(bool oculta);

}  // namespace zidivur::app
