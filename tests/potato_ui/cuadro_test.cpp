#include "potato_ui/cuadro.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace zidivur::potato_ui {
namespace {

using namespace std::chrono_literals;
using reloj::Monotono;

const Monotono t0 = Monotono{} + 1000s;

// The event loop as far as timing goes: it handles events at given instants, and whenever it runs out of
// events it asks al_esperar what to do. A redraw it asks for comes straight back and runs a frame, which
// takes no time here. The loop is driven to a given instant and records when frames ran.
struct Bucle {
  Entrada entrada;
  Cuadros cuadros;
  std::vector<Monotono> cuadros_dibujados;
  std::optional<reloj::Duracion> repintado_ui;  // what the UI asks for in each frame
  Monotono ahora = t0;

  void evento(Monotono t, const nativa::EventoVentana& e) {
    esperar_hasta(t);
    if (atender_evento_ventana(entrada, cuadros, e, 1, ahora) == Despacho::presentar)
      dibujar();
  }

  // Lets time pass with no events: the loop sleeps, waking only at the instants al_esperar names.
  void esperar_hasta(Monotono fin) {
    for (int vueltas = 0; vueltas < 100000; ++vueltas) {
      const auto espera = al_esperar(cuadros, ahora);
      if (espera.redibujar) {
        dibujar();
        continue;
      }
      if (!espera.hasta || *espera.hasta > fin)
        break;
      ASSERT_GE(*espera.hasta, ahora) << "the loop would wake in the past and spin";
      ahora = *espera.hasta;
    }
    ahora = fin;
  }

  void dibujar() {
    cuadros_dibujados.push_back(ahora);
    cuadro_terminado(cuadros, ahora, repintado_pedido(repintado_ui), false);
  }
};

TEST(ProgramarCuadro, CincuentaMovimientosEnCincoMsDanUnCuadro) {
  Bucle bucle;
  bucle.dibujar();  // the previous frame finished at t0
  for (int i = 0; i < 50; ++i)
    bucle.evento(t0 + i * 100us, nativa::CursorMovido{static_cast<double>(i), 0});
  EXPECT_EQ(bucle.cuadros.proximo_cuadro, t0 + 16'667'000ns);
  bucle.esperar_hasta(t0 + 1s);
  EXPECT_EQ(bucle.cuadros_dibujados, (std::vector<Monotono>{t0, t0 + 16'667'000ns}));
  // The frame got all fifty moves.
  EXPECT_EQ(bucle.entrada.eventos.size(), 50u);
}

TEST(ProgramarCuadro, LaPeticionMasTempranaGanaYNadaSeAplaza) {
  Cuadros cuadros;
  cuadros.ultimo_cuadro = t0 - 1s;
  programar_cuadro(cuadros, 500ms, t0);
  programar_cuadro(cuadros, 2s, t0 + 1ms);
  EXPECT_EQ(cuadros.proximo_cuadro, t0 + 500ms);
  programar_cuadro(cuadros, 0s, t0 + 2ms);
  EXPECT_EQ(cuadros.proximo_cuadro, t0 + 2ms);  // the previous frame is long past: now

  Cuadros reciente;
  reciente.ultimo_cuadro = t0;
  programar_cuadro(reciente, 500ms, t0 + 1ms);
  programar_cuadro(reciente, 0s, t0 + 2ms);
  EXPECT_EQ(reciente.proximo_cuadro, t0 + 16'667'000ns);  // not sooner than 16.667 ms after the last frame
}

TEST(ProgramarCuadro, SinFrameAnteriorElCuadroEsInmediato) {
  Cuadros cuadros;
  programar_cuadro(cuadros, 0s, t0);
  EXPECT_EQ(cuadros.proximo_cuadro, t0);
  programar_cuadro(cuadros, -5s, t0);  // a negative delay is no earlier than now
  EXPECT_EQ(cuadros.proximo_cuadro, t0);
}

TEST(ProgramarCuadro, UnRedibujadoDelSistemaSeDibujaAlInstante) {
  Bucle bucle;
  bucle.dibujar();
  bucle.evento(t0 + 1ms, nativa::CursorMovido{1, 1});
  bucle.evento(t0 + 2ms, nativa::RedibujadoPedido{});
  ASSERT_EQ(bucle.cuadros_dibujados.size(), 2u);
  EXPECT_EQ(bucle.cuadros_dibujados[1], t0 + 2ms);
}

TEST(ProgramarCuadro, LosEventosDescartadosYElCierreNoPidenCuadro) {
  using D = nativa::EventoDescartado::Clase;
  for (auto clase : {D::token_activacion, D::doble_toque, D::movimiento_eje}) {
    Bucle bucle;
    bucle.evento(t0, nativa::EventoDescartado{clase});
    EXPECT_FALSE(bucle.cuadros.proximo_cuadro) << static_cast<int>(clase);
  }
  Bucle bucle;
  EXPECT_EQ(atender_evento_ventana(bucle.entrada, bucle.cuadros, nativa::CierrePedido{}, 1, t0), Despacho::cerrar);
  EXPECT_FALSE(bucle.cuadros.proximo_cuadro);
}

TEST(ProgramarCuadro, LosEventosSinEfectoSiPidenCuadro) {
  Bucle bucle;
  bucle.evento(t0, nativa::EventoSinEfecto{nativa::EventoSinEfecto::Clase::redimensionada});
  EXPECT_EQ(bucle.cuadros.proximo_cuadro, t0);
}

TEST(AlEsperar, SinCuadroPendienteDuermeHastaElSiguienteEvento) {
  Cuadros cuadros;
  cuadros.ultimo_cuadro = t0;
  const auto espera = al_esperar(cuadros, t0 + 1h);
  EXPECT_FALSE(espera.redibujar);
  EXPECT_FALSE(espera.hasta);  // no wake-up at all: the loop never polls
}

TEST(AlEsperar, DuermeHastaElCuadroYLuegoPideUnSoloRedibujado) {
  Cuadros cuadros;
  cuadros.proximo_cuadro = t0 + 10ms;
  const auto antes = al_esperar(cuadros, t0);
  EXPECT_FALSE(antes.redibujar);
  EXPECT_EQ(antes.hasta, t0 + 10ms);
  const auto llegado = al_esperar(cuadros, t0 + 10ms);
  EXPECT_TRUE(llegado.redibujar);
  EXPECT_FALSE(cuadros.proximo_cuadro);
  EXPECT_FALSE(al_esperar(cuadros, t0 + 11ms).redibujar);
}

TEST(RepintadoDelUi, CadaCienMsDaUnCuadroCadaCienMs) {
  Bucle bucle;
  bucle.repintado_ui = 100ms;
  bucle.dibujar();
  bucle.esperar_hasta(t0 + 1s);
  ASSERT_EQ(bucle.cuadros_dibujados.size(), 11u);
  for (std::size_t i = 0; i < bucle.cuadros_dibujados.size(); ++i)
    EXPECT_EQ(bucle.cuadros_dibujados[i], t0 + i * 100ms);
}

TEST(RepintadoDelUi, UnRepintadoLejanoNoProgramaNada) {
  Bucle bucle;
  bucle.repintado_ui = 2h;
  bucle.dibujar();
  bucle.esperar_hasta(t0 + 3h);
  EXPECT_EQ(bucle.cuadros_dibujados.size(), 1u);
  EXPECT_EQ(repintado_pedido(3599s), 3599s);
  EXPECT_EQ(repintado_pedido(3600s), std::nullopt);
  EXPECT_EQ(repintado_pedido(std::nullopt), std::nullopt);
}

TEST(RepintadoDelUi, UnRepintadoInmediatoRespetaLaSeparacion) {
  Bucle bucle;
  bucle.repintado_ui = 0s;
  bucle.dibujar();
  bucle.esperar_hasta(t0 + 100ms);
  // 0, 16.667, 33.334, 50.001, 66.668, 83.335 ms: never closer together.
  EXPECT_EQ(bucle.cuadros_dibujados.size(), 6u);
  for (std::size_t i = 1; i < bucle.cuadros_dibujados.size(); ++i)
    EXPECT_EQ(bucle.cuadros_dibujados[i] - bucle.cuadros_dibujados[i - 1], separacion_cuadros);
}

TEST(CuadroTerminado, LaEntradaQueEsperaPideElCuadroSiguiente) {
  Cuadros cuadros;
  cuadro_terminado(cuadros, t0, std::nullopt, true);
  EXPECT_EQ(cuadros.ultimo_cuadro, t0);
  EXPECT_EQ(cuadros.proximo_cuadro, t0 + separacion_cuadros);

  Cuadros lejano;
  cuadro_terminado(lejano, t0, 10s, true);  // waiting input wins over the UI's later repaint
  EXPECT_EQ(lejano.proximo_cuadro, t0 + separacion_cuadros);

  Cuadros quieto;
  cuadro_terminado(quieto, t0, std::nullopt, false);
  EXPECT_FALSE(quieto.proximo_cuadro);
}

TEST(AvisarRepintado, SoloLasPeticionesInmediatasDespiertanElBucle) {
  EXPECT_TRUE(despierta_bucle(0s));
  EXPECT_FALSE(despierta_bucle(1ns));
  EXPECT_FALSE(despierta_bucle(100ms));
}

TEST(CamposCuadro, ElRectanguloEnPuntosYElTiempoDesdeLaEntrada) {
  Entrada entrada;
  entrada.creada = t0;
  struct Caso {
    TamanoFisico interior;
    double escala, zoom;
    std::optional<RectanguloPuntos> pantalla;
  };
  const Caso casos[] = {
      {{2360, 1520}, 2, 1, RectanguloPuntos{{0, 0}, {1180, 760}}},  // 1180 × 760 points at scale 2
      {{1180, 760}, 1, 1, RectanguloPuntos{{0, 0}, {1180, 760}}},
      {{1200, 800}, 1, 2, RectanguloPuntos{{0, 0}, {600, 400}}},    // the GUI's zoom counts too
      {{1180, 0}, 1, 1, std::nullopt},                              // minimised: no area
      {{0, 760}, 1, 1, std::nullopt},
  };
  for (const auto& c : casos) {
    const auto campos = campos_cuadro(entrada, t0 + 1500ms, c.interior, c.escala, c.zoom);
    EXPECT_EQ(campos.pantalla, c.pantalla) << c.interior.ancho << "x" << c.interior.alto;
    EXPECT_DOUBLE_EQ(campos.tiempo, 1.5);
    EXPECT_EQ(campos.ppp_nativo, c.escala);
  }
}

}  // namespace
}  // namespace zidivur::potato_ui
