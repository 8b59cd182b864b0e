// This PC against a game's requirements: the test of one level, the level word, and the two commands over a
// stored inventory and a cache file.
#include <gtest/gtest.h>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "comandos/comandos.h"
#include "hw/hw.h"
#include "requisitos/comandos/comandos.h"
#include "requisitos/niveles.h"

namespace zidivur::requisitos {
namespace {
namespace fs = std::filesystem;

// A level can hold, fail or stay undecided. The PC passes with 0.95 of the memory, 0.9 of the
// graphics score and 0.85 of the processor's: 10001 graphics points ask for 9000.9 and fail
// against 9000. Video memory counts when the requirement has no graphics score, so a demand for 64
// GB beside 9000 points still passes.
TEST(Niveles, PruebaDeUnNivel) {
  const PuntosEquipo pc{.gpu = 9000, .cpu = 8500, .ram_gb = 8, .vram_gb = 4};
  const PuntosEquipo siete{.gpu = 9000, .cpu = 8500, .ram_gb = 7, .vram_gb = 4};
  // An absent graphics score and 0 GB of video memory both mean unknown, so requirements on them
  // end undecided, not failed.
  const PuntosEquipo sin_grafica{.cpu = 8500, .ram_gb = 8, .vram_gb = 0};
  struct Caso {
    const char* que;
    PuntosEquipo pc;
    Req req;
    Cumple esperado;
  };
  // The 7.6 row rests on float arithmetic: 0.95f times 8 is exactly 7.6f, while the same product
  // in double lies slightly above 7.6f. Video memory has a margin too: at 0.95, 4.2 asks for 3.99
  // and passes with 4, and 4.3 asks for 4.085 and fails.
  const std::vector<Caso> casos = {
      {"8 GB pide 8", pc, {.ram_gb = 8.0f}, Cumple::si},
      {"7 GB no llega a 0.95 × 8", siete, {.ram_gb = 8.0f}, Cumple::no},
      {"7.6 es justo 0.95 × 8", {.ram_gb = 7.6f}, {.ram_gb = 8.0f}, Cumple::si},
      {"gráfica justo 0.9×", pc, {.gpu = 10000}, Cumple::si},
      {"gráfica por debajo de 0.9×", pc, {.gpu = 10001}, Cumple::no},
      {"procesador justo 0.85×", pc, {.cpu = 10000}, Cumple::si},
      {"procesador por debajo", pc, {.cpu = 10001}, Cumple::no},
      {"solo textos", pc, {.gpu_texto = "GTX 970", .cpu_texto = "i5"}, Cumple::indeciso},
      {"puntos que el PC no tiene", sin_grafica, {.gpu = 100}, Cumple::indeciso},
      {"VRAM sin puntos de gráfica", pc, {.vram_gb = 4.2f}, Cumple::si},
      {"VRAM que no llega", pc, {.vram_gb = 4.3f}, Cumple::no},
      {"VRAM con la memoria fallando", siete, {.ram_gb = 8.0f, .vram_gb = 2.0f}, Cumple::no},
      {"VRAM de un PC sin VRAM", sin_grafica, {.vram_gb = 1.0f}, Cumple::indeciso},
      {"VRAM no cuenta con puntos de gráfica", pc, {.gpu = 9000, .vram_gb = 64.0f}, Cumple::si},
  };
  for (const auto& c : casos)
    EXPECT_EQ(cumple_requisito(c.pc, c.req), c.esperado) << c.que;
}

TEST(Niveles, PalabraDelJuego) {
  const PuntosEquipo pc{.gpu = 9000, .cpu = 8500, .ram_gb = 8};
  const Req alcanza{.ram_gb = 8.0f}, no_alcanza{.ram_gb = 16.0f}, indeciso{.cpu_texto = "algo"};
  struct Caso {
    std::optional<Req> minimo, recomendado;
    const char* nivel;
  };
  // A recommended level that holds decides the word, even with no minimum. When it fails, a
  // failing minimum gives no, but an undecided or absent one still gives minimo. When neither
  // level can be decided, the word is sin_datos.
  const std::vector<Caso> casos = {
      {alcanza, alcanza, "recomendado"},      {{}, alcanza, "recomendado"},
      {alcanza, no_alcanza, "minimo"},        {no_alcanza, no_alcanza, "no"},
      {indeciso, no_alcanza, "minimo"},       {indeciso, indeciso, "sin_datos"},
      {{}, {}, "sin_datos"},                  {indeciso, {}, "sin_datos"},
      {no_alcanza, indeciso, "no"},           {{}, no_alcanza, "minimo"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(nivel_requisitos(pc, Entrada{.minimo = c.minimo, .recomendado = c.recomendado, .fecha = 1}), c.nivel);
}

// The machine's names score as the best part they name; the edges of the four tolerances.
TEST(Niveles, PuntosYTolerancias) {
  struct Nombre {
    const char* nombre;
    bool gpu;
    std::optional<std::uint32_t> puntos;
  };
  // Laptop and Max-Q names score 0.8 of the desktop card: 17000 becomes 13600.
  const std::vector<Nombre> nombres = {
      {"NVIDIA GeForce RTX 3060", true, 17000u},
      {"NVIDIA GeForce RTX 3060 Laptop GPU", true, 13600u},
      {"NVIDIA GeForce RTX 3060 Max-Q", true, 13600u},
      {"GeForce GTX 1060 / RTX 3060", true, 17000u},  // the best part named, not the weakest
      {"Intel Core i7-8750H", false, 11550u},
      {"Processor", false, std::nullopt},
  };
  for (const auto& n : nombres)
    EXPECT_EQ(n.gpu ? puntuar_gpu_requisito(n.nombre) : puntuar_cpu_requisito(n.nombre), n.puntos) << n.nombre;

  // The square root of 4000 × 16000 is 8000. A zero score gives 1, and an empty list gives no
  // value rather than a number.
  EXPECT_EQ(media_geometrica_puntos({4000, 16000}), 8000u);
  EXPECT_EQ(media_geometrica_puntos({0}), 1u);
  EXPECT_EQ(media_geometrica_puntos({}), std::nullopt);

  struct Borde {
    const char* que;
    PuntosEquipo pc;
    Req req;
    Cumple esperado;
  };
  const std::vector<Borde> bordes = {
      {"16 GB pide 16.5", {.ram_gb = 16}, {.ram_gb = 16.5f}, Cumple::si},
      {"15 GB pide 16", {.ram_gb = 15}, {.ram_gb = 16.0f}, Cumple::no},
      {"gráfica 9000 de 10000", {.gpu = 9000}, {.gpu = 10000}, Cumple::si},
      {"gráfica 8999 de 10000", {.gpu = 8999}, {.gpu = 10000}, Cumple::no},
      {"procesador 8500 de 10000", {.cpu = 8500}, {.cpu = 10000}, Cumple::si},
      {"procesador 8499 de 10000", {.cpu = 8499}, {.cpu = 10000}, Cumple::no},
      {"VRAM 4 de 4", {.vram_gb = 4}, {.vram_gb = 4.0f}, Cumple::si},
      {"VRAM sin valor", {.vram_gb = 0}, {.vram_gb = 4.0f}, Cumple::indeciso},
      {"VRAM no mira con puntos", {.gpu = 5000, .vram_gb = 1}, {.gpu = 5000, .vram_gb = 8.0f}, Cumple::si},
  };
  for (const auto& b : bordes)
    EXPECT_EQ(cumple_requisito(b.pc, b.req), b.esperado) << b.que;
}

TEST(Niveles, PerfilDeLosNombresDelInventario) {
  const auto p = puntos_equipo("NVIDIA GeForce RTX 3060", "AMD Ryzen 5 5600X 6-Core Processor", 16, 12.0f);
  EXPECT_EQ(p.gpu, 17000u);
  EXPECT_EQ(p.cpu, 21600u);
  EXPECT_EQ(p.ram_gb, 16.0f);
  // llvmpipe is Mesa's software renderer; it matches no model, so the profile carries no graphics
  // score.
  EXPECT_FALSE(puntos_equipo("llvmpipe", "Processor", 4, 0).gpu);
}

class Comandos : public testing::Test {
 protected:
  // The requirement cache and the inventory slot outlive a test, so both are emptied on the way in
  // and on the way out; otherwise a test could see the machine of the one before. The data folder
  // must exist and the commands must be registered before a test uses them.
  void SetUp() override {
    olvidar_cache_requisitos();
    (void)hw::slot_hw().con([](std::optional<hw::Hw>& h) { h.reset(); });
    fs::create_directories(datos);
    registrar_comandos();
  }
  void TearDown() override {
    comandos::olvidar_comandos();
    olvidar_cache_requisitos();
    (void)hw::slot_hw().con([](std::optional<hw::Hw>& h) { h.reset(); });
  }
  // Writes an inventory whose card scores 10000, with the memory as the one thing that varies. The
  // fatal check leaves this helper, not the test that called it.
  void con_hw(std::uint32_t ram) {
    hw::Hw h;
    h.gpu_modelo = "NVIDIA GeForce GTX 1060 6GB";
    h.cpu_modelo = "Intel(R) Core(TM) i5-8400 CPU @ 2.80GHz";
    h.ram_gb = ram;
    h.gpu_vram_gb = 6;
    ASSERT_TRUE(hw::escribir_hw_json(h));
  }

  // Members are built in this order: the folder comes first because the two variables and the data
  // path are made from it.
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  fs::path datos = casa / "datos/com.corvalen.zidivur";
};

constexpr const char* cache = R"({
  "steam:1": {"appid": 1, "minimo": {"ram_gb": 8.0, "gpu": 9700, "cpu_texto": "i5"}, "recomendado": null, "fecha": 5},
  "steam:2": {"appid": 2, "minimo": {"cpu_texto": "algo"}, "recomendado": {"ram_gb": 16.0}, "fecha": 5},
  "gog:3": {"minimo": {"ram_gb": 4.0}, "fecha": 0},
  "epic:4": {"fecha": 9}})";

// No inventory is written here, and the answers are an empty object and null, not errors.
TEST_F(Comandos, SinInventarioNadaQueComparar) {
  prueba::escribir(datos / "requisitos.json", cache);
  EXPECT_EQ(*prueba::invocar("requisitos_niveles"), json::Valor::object());
  EXPECT_EQ(*prueba::invocar("requisitos_detalle", {{"id", "steam:1"}}), json::Valor(nullptr));
}

TEST_F(Comandos, NivelesYDetalle) {
  con_hw(8);
  prueba::escribir(datos / "requisitos.json", cache);
  // GTX 1060 scores 10000 against 9700 × 0.9; 8 GB against 8: the minimum holds. fecha 0 is left out.
  const auto niveles = prueba::invocar("requisitos_niveles");
  ASSERT_TRUE(niveles) << niveles.error();
  // steam:2 recommends 16 GB, 15.2 after the margin, which 8 GB fails; its minimum holds just a
  // text, so the word is still minimo.
  EXPECT_TRUE(json::iguales(*niveles, json::Valor{{"steam:1", "minimo"}, {"steam:2", "minimo"}, {"epic:4", "sin_datos"}}))
      << niveles->dump();
  // The detail answers for gog:3 although its date of 0 keeps it out of the list of levels.
  const auto detalle = prueba::invocar("requisitos_detalle", {{"id", "gog:3"}});
  ASSERT_TRUE(detalle);
  EXPECT_EQ(json::compacto(*detalle),
            R"({"nivel":"minimo","minimo":{"ram_gb":4.0,"gpu":null,"cpu":null,"vram_gb":null,"gpu_texto":null,"cpu_texto":null},"recomendado":null})");
  EXPECT_EQ(*prueba::invocar("requisitos_detalle", {{"id", "steam:9"}}), json::Valor(nullptr));
}

TEST_F(Comandos, NivelDeUnParSinCache) {
  const std::optional<Req> minimo = Req{.ram_gb = 8.0f}, recomendado = Req{.ram_gb = 16.0f};
  EXPECT_EQ(requisitos_con_hw(minimo, recomendado), "sin_datos");
  // The first call found no inventory, and that finding must not stick once one is written.
  con_hw(8);
  EXPECT_EQ(requisitos_con_hw(minimo, recomendado), "minimo");
  EXPECT_EQ(requisitos_con_hw(std::nullopt, minimo), "recomendado");
}

// One failing measure is enough: 7 GB is below 7.6, although the card passes with 10000 against
// 8730.
TEST_F(Comandos, SieteGigasNoLlegan) {
  con_hw(7);
  prueba::escribir(datos / "requisitos.json", cache);
  EXPECT_EQ((*prueba::invocar("requisitos_niveles"))["steam:1"], "no");
}

}  // namespace
}  // namespace zidivur::requisitos
