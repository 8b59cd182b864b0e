// The two roots driven frame by frame through the toolkit without a window: a click is three frames (the
// pointer arrives, the button goes down, it comes up), as the window's input reaches the toolkit.
#include "potato_ui/vistas.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "potato_ui/reglas.h"
#include "ventana_prueba.h"

namespace zidivur::potato_ui {
namespace {
using namespace std::chrono_literals;

std::shared_ptr<EstadoPotato> estado_con(std::vector<JuegoPotato> juegos, std::vector<std::string> jugando) {
  auto e = std::make_shared<EstadoPotato>();
  aplicar(*e, Mensaje{std::move(juegos), std::move(jugando), std::nullopt});
  return e;
}

TEST(VistaPotato, JugarPideElJuegoYElAvisoSeVaSoloALosTresSegundos) {
  Ventana v;
  AppPotato app{estado_con({{"steam:1", "Celeste", "steam", "Steam", "#1b2838", 50},
                            {"steam:2", "Portal 2", "steam", "Steam", "#1b2838", 40}},
                           {"steam:2"})};
  auto raiz = [&] { return ui_potato(app, v.entorno); };
  v.cuadro(raiz);
  // The running game's button does nothing.
  v.clic(v.sitio("jugar steam:2"), raiz);
  EXPECT_TRUE(v.respuestas.empty());
  v.clic(v.sitio("jugar steam:1"), raiz);
  EXPECT_EQ(v.respuestas, std::vector<std::string>{R"({"lanzar":"steam:1"})"});
  EXPECT_EQ(app.abriendo, "Abriendo Celeste…");
  // The notice asks for the frame that removes it, and is gone from that frame on.
  v.ahora += 2999ms;
  EXPECT_EQ(v.cuadro(raiz).repintar, repintado_aviso);
  v.ahora += 1ms;
  EXPECT_FALSE(v.cuadro(raiz).repintar);
  EXPECT_FALSE(app.abriendo);
}

TEST(VistaPotato, IntroEnLaBusquedaLanzaElPrimeroVisible) {
  Ventana v;
  AppPotato app{estado_con({{"a:1", "Dota 2", "a", "A", "#ff0000", 10}, {"a:2", "Doom", "a", "A", "#ff0000", 20}},
                           {"a:1"})};
  auto raiz = [&] { return ui_potato(app, v.entorno); };
  v.cuadro(raiz);
  v.clic(v.sitio("buscar"), raiz);
  for (const char c : std::string("DOTA"))
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
  v.cuadro(raiz);
  EXPECT_EQ(app.busqueda, "DOTA");
  EXPECT_TRUE(v.respuestas.empty());
  // Enter launches the first visible game even though it runs.
  v.tecla(tecla_intro, raiz);
  EXPECT_EQ(v.respuestas, std::vector<std::string>{R"({"lanzar":"a:1"})"});
}

TEST(VistaPotato, ElDialogoDeSalidaSoloContestaConSuBoton) {
  Ventana v;
  AppPotato app{estado_con({}, {})};
  auto raiz = [&] { return ui_potato(app, v.entorno); };
  v.cuadro(raiz);
  const auto salir = v.sitio("salir");
  v.clic(salir, raiz);
  ASSERT_TRUE(app.salir_abierto);
  v.tecla(tecla_escape, raiz);
  EXPECT_FALSE(app.salir_abierto);
  v.clic(salir, raiz);
  ASSERT_TRUE(app.salir_abierto);
  v.clic({20, 700}, raiz);  // beside the dialog
  EXPECT_FALSE(app.salir_abierto);
  v.clic(salir, raiz);
  v.clic(v.sitio("cancelar"), raiz);
  EXPECT_FALSE(app.salir_abierto);
  EXPECT_TRUE(v.respuestas.empty());
  v.clic(salir, raiz);
  v.clic(v.sitio("confirmar"), raiz);
  EXPECT_EQ(v.respuestas, std::vector<std::string>{R"({"salir":true})"});
  EXPECT_FALSE(app.salir_abierto);
}

TEST(VistaPotato, SinEntradaLaVentanaSeCierraSinDibujar) {
  Ventana v;
  AppPotato app{estado_con({}, {})};
  BenchVentana bench{app.estado};
  {
    std::lock_guard l(app.estado->m);
    app.estado->entrada_cerrada = true;
  }
  EXPECT_TRUE(v.cuadro([&] { return ui_potato(app, v.entorno); }).cerrar);
  EXPECT_TRUE(v.cuadro([&] { return panel_bench_potato(bench, v.entorno); }).cerrar);
}

TEST(VistaPotato, CancelarElBenchEsDeUnaSolaVez) {
  Ventana v;
  BenchVentana bench{std::make_shared<EstadoPotato>()};
  aplicar(*bench.estado, Mensaje{std::nullopt, std::nullopt, AvanceBench{"ram", 0.5f}});
  auto raiz = [&] { return panel_bench_potato(bench, v.entorno); };
  v.cuadro(raiz);
  const auto cancelar = v.sitio("cancelar");
  v.clic(cancelar, raiz);
  EXPECT_TRUE(bench.cancelando);
  aplicar(*bench.estado, Mensaje{std::nullopt, std::nullopt, AvanceBench{"ram", 0.75f}});
  v.clic(cancelar, raiz);
  EXPECT_TRUE(bench.cancelando);
  EXPECT_EQ(v.respuestas, std::vector<std::string>{R"({"bench_cancelar":true})"});
}

// The bar of the run: the panel's whole width, 8 high; its done part the progress of it, clamped, and never
// narrower than its two round ends.
TEST(VistaPotato, LaBarraDelBench) {
  Ventana v;
  BenchVentana bench{std::make_shared<EstadoPotato>()};
  auto raiz = [&] { return panel_bench_potato(bench, v.entorno); };
  const std::pair<float, float> casos[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {1.7f, 1.0f}, {0.0f, -1}, {-3.0f, -1}};
  for (const auto& [avance, parte] : casos) {
    aplicar(*bench.estado, Mensaje{std::nullopt, std::nullopt, AvanceBench{"lab_cpu", avance}});
    v.cuadro(raiz);
    v.cuadro(raiz);
    const auto [b0, b1] = v.rectangulo("barra");
    const auto [h0, h1] = v.rectangulo("hecho");
    const float ancho = b1.x - b0.x;
    EXPECT_GE(ancho, 96.0f) << avance;
    EXPECT_FLOAT_EQ(b1.y - b0.y, 8.0f) << avance;
    EXPECT_FLOAT_EQ(h0.x, b0.x) << avance;
    EXPECT_FLOAT_EQ(h1.x - h0.x, parte < 0 ? 8.0f : ancho * parte) << avance;
  }
}

}  // namespace
}  // namespace zidivur::potato_ui
