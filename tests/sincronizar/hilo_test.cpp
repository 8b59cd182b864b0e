// The "configuracion" thread: its cycle (local snapshot, then the drive only when connected and no choice
// waits) and its rhythm on the injected sleep.
#include <gtest/gtest.h>

#include "dos_equipos.h"

namespace zidivur::app::prueba_sincronizar {
namespace {

using general::EstadoNube;

class Hilo : public DosEquipos {
 protected:
  void SetUp() override {
    DosEquipos::SetUp();
    d.limpiar_registro();
  }
  void general_json(std::string_view texto) {
    fs::create_directories(datos());
    prueba::escribir(datos() / "general.json", std::string(texto));
    general::general_olvidar_cache();
  }
  fs::path instantanea() const { return datos() / "configuracion.json"; }
};

TEST_F(Hilo, AntesDeLaBienvenidaNoHaceNada) {
  general_json(R"({"bienvenida":false})");
  poner_estado(EstadoNube{});
  ciclo_configuracion();
  EXPECT_FALSE(fs::exists(instantanea()));
  EXPECT_TRUE(d.registro().empty());
}

TEST_F(Hilo, SinNubeOConLaEleccionPendienteSoloSeEscribeLaInstantanea) {
  general_json(R"({"bienvenida":true,"bandeja":false})");
  // Connected, no state yet: the default state waits for the choice.
  ciclo_configuracion();
  EXPECT_TRUE(d.registro().empty());
  const auto escrita = J(prueba::leer(instantanea()));
  EXPECT_EQ(escrita["equipo"], "Equipo A");
  EXPECT_EQ(escrita["archivos"]["general.json"], J(R"({"bienvenida":true,"bandeja":false})"));
  EXPECT_TRUE(escrita.contains("con_windows"));
  EXPECT_EQ(prueba::leer(instantanea()).substr(0, 16), "{\n  \"version\": 1");
  EXPECT_FALSE(fs::exists(datos() / "configuracion_nube.json"));

  // Not connected, no choice waiting: still no transfer.
  poner_estado(EstadoNube{});
  ASSERT_TRUE(nube::desconectar_estado_nube());
  ciclo_configuracion();
  EXPECT_TRUE(d.registro().empty());
}

TEST_F(Hilo, ConNubeSubeUnaVezYSinCambiosNoHaceNingunaPeticion) {
  general_json(R"({"bienvenida":true})");
  poner_estado(EstadoNube{});
  prueba::escribir(datos() / "horas.json", R"({"steam:1":{"segundos":5,"ultima_vez":1,"sesiones":1,"meses":{}}})");
  ciclo_configuracion();
  EXPECT_EQ(J(d.contenido("configuracion.json").value())["archivos"]["general.json"], J(R"({"bienvenida":true})"));
  EXPECT_TRUE(d.existe("configuracion-linux.json"));
  EXPECT_EQ(J(d.contenido("historial.json").value())["archivos"]["horas.json"]["steam:1"]["segundos"], 5);

  // Unchanged settings and play history: not one request, and the snapshot is not written again.
  d.limpiar_registro();
  fs::remove(instantanea());
  ahora += 120;
  ciclo_configuracion();
  EXPECT_TRUE(d.registro().empty());
  EXPECT_FALSE(fs::exists(instantanea()));

  // A changed setting: the snapshot and the common half.
  general_json(R"({"bienvenida":true,"bandeja":true})");
  ciclo_configuracion();
  EXPECT_EQ(J(prueba::leer(instantanea()))["archivos"]["general.json"]["bandeja"], true);
  EXPECT_EQ(J(d.contenido("configuracion.json").value())["archivos"]["general.json"]["bandeja"], true);
  EXPECT_TRUE(pedidas("", "configuracion-linux").empty());
}

TEST_F(Hilo, LaHistoriaQueFallaSeAnotaYElCicloSigue) {
  general_json(R"({"bienvenida":true})");
  poner_estado(EstadoNube{});
  d.fallar({.metodo = "GET", .ruta = "historial.json", .estado = 500, .cuerpo = {}});
  testing::internal::CaptureStderr();
  ciclo_configuracion();
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("[configuracion] lo jugado no se pudo juntar con la nube: "), 0u) << err;
  EXPECT_TRUE(d.existe("configuracion.json"));
}

// The A/B case on real data folders, through the gathering: A changes only its crosshair, B only its chat
// settings after A; the drive holds both. A settings file that cannot be read for a cycle (a folder in its
// place) holds its half back for that cycle and costs nothing afterwards.
TEST_F(Hilo, DosEquiposConSusCarpetasDeDatos) {
  for (char e : {'A', 'B'}) {
    usar(e);
    general_json(R"({"bienvenida":true})");
    prueba::escribir(datos() / "mirilla.json", R"({"color":"rojo"})");
    prueba::escribir(datos() / "chat.json", R"({"x":1,"y":2})");
    poner_estado(EstadoNube{});
    ciclo_configuracion();
  }
  usar('A');
  prueba::escribir(datos() / "mirilla.json", R"({"color":"verde"})");
  ciclo_configuracion();
  usar('B');
  prueba::escribir(datos() / "chat.json", R"({"x":1,"y":3})");
  fs::remove(datos() / "mirilla.json");
  fs::create_directory(datos() / "mirilla.json");
  testing::internal::CaptureStderr();
  ciclo_configuracion();
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[configuracion] configuracion.json no se sube: no se pudo leer mirilla.json"), std::string::npos)
      << err;
  EXPECT_EQ(J(d.contenido("configuracion.json").value())["archivos"]["chat.json"]["y"], 2);

  fs::remove(datos() / "mirilla.json");
  prueba::escribir(datos() / "mirilla.json", R"({"color":"rojo"})");
  ciclo_configuracion();
  const auto nube = J(d.contenido("configuracion.json").value());
  EXPECT_EQ(nube["archivos"]["mirilla.json"]["color"], "verde");
  EXPECT_EQ(nube["archivos"]["chat.json"], J(R"({"x":1,"y":3})"));
  EXPECT_EQ(nube["equipo"], "Equipo B");
}

struct Fin {};

TEST_F(Hilo, VeinteSegundosYLuegoUnCicloCadaDosMinutos) {
  general_json(R"({"bienvenida":true})");
  poner_estado(EstadoNube{});
  std::vector<std::chrono::seconds> esperas;
  std::vector<std::size_t> peticiones;
  fijar_reloj_configuracion({.dormir =
                                 [&](std::chrono::seconds s) {
                                   esperas.push_back(s);
                                   peticiones.push_back(d.registro().size());
                                   ahora += s.count();
                                   if (esperas.size() == 3)
                                     throw Fin{};
                                 },
                             .ahora = [this] { return ahora; }});
  EXPECT_THROW(configuracion_al_iniciar(), Fin);
  using std::chrono::seconds;
  EXPECT_EQ(esperas, (std::vector<seconds>{seconds(20), seconds(120), seconds(120)}));
  // Nothing before the first wait; the first cycle sends the settings; the second finds nothing to send.
  ASSERT_EQ(peticiones.size(), 3u);
  EXPECT_EQ(peticiones[0], 0u);
  EXPECT_GT(peticiones[1], 0u);
  EXPECT_EQ(peticiones[2], peticiones[1]);
}

}  // namespace
}  // namespace zidivur::app::prueba_sincronizar
