/*
 * Checks how one sensor sample is turned into JSON and how tomar_lectura builds it from machine
 * files, the frame-rate report, the game session and the sensor service. The first two tests need
 * only a Muestra. The fixture's tests run on a fake clock and a copied machine tree, and what
 * tomar_lectura remembers between calls (held values, counters, the service's answer) lives
 * outside the fixture. SetUp therefore clears that state before each test and TearDown clears it
 * again.
 */
#include "sensores/muestra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>

#include "maquina.h"
#include "fps/estado/estado.h"
#include "nucleo/reloj.h"
#include "sensores/servicio.h"
#include "servicio_prueba.h"

namespace zidivur::sensores {
namespace {

using namespace std::chrono_literals;

// Pins the exact text, so key order, number format and nulls are all part of the contract. NaN and
// infinity become null just like metrics that were not set, and 215 / 355 * 100 is printed as
// 60.56338, the short form of the float.
TEST(MuestraEnJson, Tiene36ClavesEnSuOrdenConNuloParaLoQueNoEsFinito) {
  Muestra m;
  m.fps = std::numeric_limits<float>::quiet_NaN();
  m.cpu_uso = 15.6f;
  m.cpu_mhz = 4651;
  m.gpu_temp = std::numeric_limits<float>::infinity();
  m.gpu_consumo = 215.0f / 355.0f * 100;
  m.ram_total_gb = 15.6f;
  m.cpu_temp = 45.0f;
  // The largest 32-bit unsigned value must come out whole: a signed 32-bit conversion would make
  // it negative.
  m.cpu_fclk = 4294967295u;
  m.programas = {"ryzen_smu"};
  // Inserted out of order on purpose: the output is sorted by byte value, so the capital "Z" comes
  // before "cpu_temp".
  m.fuentes = {{"placa_vrm", "ryzen_smu"}, {"cpu_temp", "Linux"}, {"Z", "x"}};
  m.bateria_equipo = BateriaEquipo{87, false, false, std::nullopt};
  const std::string esperado =
      R"({"fps":null,"frametime_ms":null,"cpu_uso":15.6,"cpu_mhz":4651,"gpu_uso":null,"gpu_mhz":null,)"
      R"("gpu_mem_mhz":null,"gpu_temp":null,"gpu_ventilador":null,"gpu_consumo":60.56338,"vram_gb":null,)"
      R"("vram_total_gb":null,"ram_gb":null,"ram_total_gb":15.6,"cpu_temp":45.0,"cpu_consumo_w":null,"ram_temp":null,)"
      R"("gpu_hotspot":null,"gpu_vram_temp":null,"gpu_consumo_w":null,"cpu_vcore":null,"cpu_ventilador":null,)"
      R"("placa_vrm":null,"placa_chipset":null,"placa_sistema":null,"placa_bomba":null,"cpu_ppt":null,"cpu_tdc":null,)"
      R"("cpu_edc":null,"cpu_soc_v":null,"cpu_fclk":4294967295,"programas":["ryzen_smu"],)"
      R"("fuentes":{"Z":"x","cpu_temp":"Linux","placa_vrm":"ryzen_smu"},"alerta_conector":null,"baterias":[],)"
      R"("bateria_equipo":{"nivel":87,"enchufado":false,"cargando":false,"minutos":null}})";
  EXPECT_EQ(json::compacto(a_json(m)), esperado);
  EXPECT_EQ(a_json(m).size(), 36u);
}

// The lists and the source map stay an empty array or object instead of null, so a reader of the
// JSON can iterate over them without a check.
TEST(MuestraEnJson, LaMuestraVaciaEsTodoNulo) {
  const auto j = a_json(Muestra{});
  ASSERT_EQ(j.size(), 36u);
  for (const auto& [clave, v] : j.items()) {
    if (clave == "programas" || clave == "baterias")
      EXPECT_EQ(v, json::Valor::array()) << clave;
    else if (clave == "fuentes")
      EXPECT_EQ(v, json::Valor::object()) << clave;
    else
      EXPECT_TRUE(v.is_null()) << clave;
  }
}

class TomarLectura : public ::testing::Test {
 protected:
  // The members are built before this runs, so the clock is already fake and the roots already
  // point into the machine's folder.
  void SetUp() override {
    olvidar_tomar_lectura();
    olvidar_lectura_servicio();
    *fps_propios().tomar() = std::nullopt;
  }
  void TearDown() override { SetUp(); }
  reloj::RelojFalso reloj;
  prueba::Maquina maquina{"escritorio-amd"};
  const std::string temp_cpu = "sys/class/hwmon/hwmon1/temp1_input";
};

// SetUp has forgotten earlier samples, so there is no good value to hold and the failure shows at
// once. The graphics card's temperature is unaffected.
TEST_F(TomarLectura, UnaTemperaturaQueFallaDesdeElPrincipioEsNula) {
  maquina.escribir(temp_cpu, "x");
  const auto m = tomar_lectura(false);
  EXPECT_FALSE(m.cpu_temp);
  EXPECT_TRUE(m.gpu_temp);
}

TEST_F(TomarLectura, UnValorQueFaltaSeMantiene15Segundos) {
  struct Paso {
    std::chrono::milliseconds despues;
    const char* archivo;  // the processor temperature's file, millidegrees
    std::optional<float> esperado;
  };
  const Paso pasos[] = {
      {0ms, "65000", 65.f},       // read at t
      {1ms, "x", 65.f},           // t + 0.001
      {14'998ms, "x", 65.f},      // t + 14.999
      {1ms, "x", std::nullopt},   // t + 15: gone
      {1s, "70000", 70.f},        // back at t + 16, and seen again from then on
      {10s, "x", 70.f},           // t + 26
      {4'999ms, "x", 70.f},       // t + 30.999
      {1ms, "x", std::nullopt},   // t + 31
  };
  // The hold counts from the last good reading, not from the last call: the failed readings in
  // between return 65 but do not renew it. Hence 1 + 14,998 ms still holds and one more
  // millisecond ends it.
  for (const auto& p : pasos) {
    reloj.avanzar(p.despues);
    maquina.escribir(temp_cpu, p.archivo);
    EXPECT_EQ(tomar_lectura(false).cpu_temp, p.esperado) << p.archivo;
  }
}

TEST_F(TomarLectura, LaTasaDeFotogramasNoSeMantiene) {
  *fps_propios().tomar() = FpsPropios{60, 16.7f, reloj::monotono()};
  auto m = tomar_lectura(false);
  EXPECT_EQ(m.fps, 60.f);
  EXPECT_EQ(m.frametime_ms, 16.7f);
  // Fake time only: 1.999 s after the report it still counts.
  reloj.avanzar(1999ms);
  EXPECT_EQ(tomar_lectura(false).fps, 60.f);
  reloj.avanzar(1ms);  // a report 2.0 s old is stale
  m = tomar_lectura(false);
  EXPECT_FALSE(m.fps);
  EXPECT_FALSE(m.frametime_ms);
}

TEST_F(TomarLectura, LaTasaDelJuegoGanaALaDeLaPagina) {
  *fps_propios().tomar() = FpsPropios{60, 16.7f, reloj::monotono()};
  fps::MedicionFps sesion;
  auto& p = (*sesion.procesos->tomar())[77];
  // A full second of frames: 144 frames of 6.944 ms add up to the 1000 ms in suma_ventana, which
  // must be kept equal to the window's sum by hand. That gives 144 fps and, to one decimal, 6.9
  // ms.
  p.ventana.assign(144, 1000.0 / 144);
  p.suma_ventana = 1000;
  p.ultima = reloj::monotono();
  *fps::medicion_fps().tomar() = std::move(sesion);
  const auto m = tomar_lectura(false);
  // The session is global and would reach later tests, so it is dropped before the expectations.
  fps::medicion_fps().tomar()->reset();
  EXPECT_EQ(m.fps, 144.f);
  EXPECT_EQ(m.frametime_ms, 6.9f);
}

TEST_F(TomarLectura, NingunaMuestraLlevaAlertaNiPierdeLasListas) {
  const auto m = tomar_lectura(true);
  EXPECT_FALSE(m.alerta_conector);
  EXPECT_TRUE(m.baterias.empty());
  EXPECT_EQ(a_json(m).size(), 36u);
}

TEST_F(TomarLectura, LaCargaSaleDeLaDiferenciaEntreLlamadas) {
  EXPECT_FALSE(tomar_lectura(false).cpu_uso);  // detection's baseline and the first reading agree
  // These counters go on from the fixture's own line, which served as the baseline; half of the
  // added ticks are busy, hence 50.
  maquina.escribir("proc/stat", "cpu  637452 129975 89772 1179131 3187 0 1485 38796 0 0\n");
  EXPECT_EQ(tomar_lectura(false).cpu_uso, 50.f);
}

// The second call waits while the first holds the sources (here, while the service is slow to answer), and
// its hold decisions see the first one's sample: the temperature that failed in between is held.
TEST_F(TomarLectura, DosLlamadasALaVezVanUnaTrasOtra) {
  prueba::ServicioPrueba servicio(ruta_socket_sensores(), "{}", prueba::ServicioPrueba::Modo::responder, 1s);
  auto primera = std::async(std::launch::async, [] { return tomar_lectura(false); });
  // A request received proves that the first call is inside and has already read the temperature,
  // so the failure written next can touch only the second call.
  while (servicio.peticiones().empty())
    std::this_thread::sleep_for(1ms);
  maquina.escribir(temp_cpu, "x");
  auto segunda = std::async(std::launch::async, [] { return tomar_lectura(false); });
  // The wait must stay well below the service's 1 s delay, or the second call could finish in
  // time.
  EXPECT_EQ(segunda.wait_for(200ms), std::future_status::timeout);
  const auto a = primera.get();
  const auto b = segunda.get();
  EXPECT_EQ(a.cpu_temp, 65.25f);
  EXPECT_EQ(b.cpu_temp, 65.25f);
  EXPECT_EQ(servicio.intercambios(), 1);
}

}  // namespace
}  // namespace zidivur::sensores
