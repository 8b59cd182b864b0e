// What the HUD thread decides each cycle, as pure functions of what it copied: which look (if any), where
// its surface goes, on which output, and whether to draw again. Clocks are passed in.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "horas/wine.h"
#include "hud/ajustes/ajustes.h"
#include "hud/salidas.h"
#include "nucleo/reloj.h"

namespace zidivur::hud {

// The anchor bits of the layer-shell protocol and the margins (top, right, bottom, left).
struct Anclaje {
  std::uint32_t bits = 0;
  std::int32_t arriba = 0, derecha = 0, abajo = 0, izquierda = 0;
  bool operator==(const Anclaje&) const = default;
};
inline constexpr std::uint32_t ancla_arriba = 1, ancla_abajo = 2, ancla_izquierda = 4, ancla_derecha = 8;
Anclaje anclaje_hud(const Hud& h);

// `intervalo_ms` limited to 250..5000.
std::chrono::milliseconds periodo_redibujo(const Hud& h);

// The last saved clip (its name and when it was saved) while younger than 5 s.
using UltimoClip = std::optional<std::pair<std::string, reloj::Monotono>>;
std::optional<std::string> clip_reciente(const UltimoClip& clip, reloj::Monotono ahora);

struct Mostrar {
  Hud aspecto;
  bool forzado = false;  // shown without the window test
  bool operator==(const Mostrar&) const = default;
};

struct Situacion {
  std::optional<Hud> prueba;              // the look under test, when in use this cycle
  const Ajustes* documento = nullptr;     // the cached hud.json
  std::vector<std::string> juegos;        // the running games
  bool oculto = false;                    // the hotkey's switch
  std::optional<std::string> clip;        // clip_reciente of the last clip
  bool alarma = false;                    // the connector alarm holds something
};

// The small look that carries only a clip notice and the connector alarm; nothing when it has neither.
std::optional<Hud> aspecto_insignia(const Elemento& grabacion, const std::optional<std::string>& clip, bool alarma);
// What is shown, or nothing.
std::optional<Mostrar> que_mostrar(const Situacion& s);

// The output for a look: the one `pantalla` names, else (not forced) the one holding the window's centre.
std::optional<SalidaLogica> elegir_salida(const std::vector<SalidaLogica>& salidas, std::string_view pantalla,
                                          bool forzado, const std::optional<Rectangulo>& ventana);

// What the thread remembers of the last draw.
struct UltimoDibujo {
  std::optional<Hud> aspecto;             // none since the last hide
  std::optional<std::string> salida;      // of the current surface
  reloj::Monotono momento{};
};
bool hay_que_redibujar(const UltimoDibujo& u, const Hud& aspecto, const std::optional<std::string>& salida,
                       reloj::Monotono ahora);

// The page's list of outputs: (name, "n · make model · name (W×H)").
std::vector<std::pair<std::string, std::string>> etiquetas_pantallas(const std::vector<Salida>& salidas);

// The roots of the running games: each game's folder with "/" separators, lower case, ending in "/".
std::vector<horas::Raiz> raices_de_juegos(const std::vector<std::pair<std::string, std::string>>& carpetas);

}  // namespace zidivur::hud
