// The native window's two roots, one frame each: the game list (top bar, filter row, store sections of
// cards, the launch notice, the exit dialog) and the bench window. They read the shared state through a
// short lock and a copy, keep their own state between frames, and answer the parent through a responder.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "potato_ui/fuentes.h"
#include "potato_ui/lector.h"

struct ImVec2;

namespace zidivur::potato_ui {

using Reloj = std::chrono::steady_clock;

// What the roots need of the process: where answers go, the clock, the fonts of the last bake and the
// code points it covers. Tests replace the responder and the clock.
struct EntornoVistas {
  std::function<void(const json::Valor&)> responder = potato_responder;
  std::function<Reloj::time_point()> ahora = [] { return Reloj::now(); };
  const FuentesPotato* fuentes = nullptr;
  Glifos* glifos = nullptr;
  // Where each control of interest landed this frame (screen rectangle, points), by name: tests click there.
  std::function<void(std::string_view, const ImVec2&, const ImVec2&)> situar;
};

// What a root asks of the window after its frame.
struct PeticionesVentana {
  bool cerrar = false;                                // the parent's input ended
  std::optional<std::chrono::milliseconds> repintar;  // a frame again after this delay
  bool rehornear = false;                             // names brought characters the fonts lack
};

// The game-list window's own state; a new window starts with an empty search, every store and the order
// "Jugado hace poco".
struct AppPotato {
  std::shared_ptr<EstadoPotato> estado;
  std::string busqueda;
  std::string plataforma;
  bool orden_nombre = false;
  std::optional<std::string> abriendo;
  Reloj::time_point abriendo_desde{};
  bool salir_abierto = false;
};

// The bench window's state: `cancelando` never goes back, one cancel per window.
struct BenchVentana {
  std::shared_ptr<EstadoPotato> estado;
  bool cancelando = false;
};

// Every text the two roots pass through tr (the bench phases included), in Spanish: the fonts are baked for
// their translations before the first frame.
const std::vector<std::string_view>& textos_potato();

// Between the toolkit's NewFrame and Render, on the window's thread.
PeticionesVentana ui_potato(AppPotato& app, const EntornoVistas& entorno);
PeticionesVentana panel_bench_potato(BenchVentana& bench, const EntornoVistas& entorno);

}  // namespace zidivur::potato_ui
