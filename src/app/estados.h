// The shell's shared states, and the process-wide flags of the shell. Every shared state is reached by
// type through the command table's open registry (comandos/estados.h); each is declared by its module.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <unordered_map>

#include "comandos/estados.h"
#include "horas/comandos.h"
#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "tiendas/comandos.h"

namespace zidivur::app {

// The library in memory: a game's id to its entry; refilled by every listing.
using Biblioteca = tiendas::Biblioteca;

// The voice-chat client's connection; absent until the voice-chat code opens one.
class TeamSpeak : public Protegido<std::optional<int>> {};

// Play time per game, registered once "horas.json" is loaded.
using Horas = horas::Horas;

using comandos::estado_registrado;
using comandos::registrar_estado;

// Process-wide flags of the shell's windows (the native window's modes are potato::banderas()).
struct Banderas {
  std::atomic<bool> mostrar_al_volver{true};     // the main window is shown when the native window hands back
  std::atomic<bool> ventana_oculta{false};       // main window hidden to the tray or minimised
  std::atomic<std::uint64_t> cambios_ventana_oculta{0};
};
Banderas& banderas();

// Any thread. Whether the lightweight native window stands for the program: it was started in it, or a lab
// test runs. Not while it only stands in for the main window during play: learning save folders stops while
// this holds, and with the default "cerrar_ventana_al_jugar" no game would ever be learned from.
bool ventana_ligera_activa();

// The view the page shows after coming back from the native window: a name and an optional detail.
void fijar_vista_pendiente(std::string vista, std::optional<std::string> detalle);
std::optional<std::pair<std::string, std::optional<std::string>>> tomar_vista_pendiente();

// Sets ventana_oculta, counting real changes only.
void fijar_ventana_oculta(bool oculta);

}  // namespace zidivur::app

template <>
inline constexpr std::string_view zidivur::comandos::nombre_estado<zidivur::app::TeamSpeak> = "ts";
