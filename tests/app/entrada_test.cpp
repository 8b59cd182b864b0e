/*
 * Checks how the start mode is chosen from the argument list and what uninstalling accepts,
 * records and identifies itself with. Arguments are compared whole and case-sensitively, and some
 * cases hold two known switches to fix which one wins. The uninstall tests go from the accepted
 * reasons, through the exact JSON of the record, to the installation id, which is read from a file
 * under APPDATA or made up.
 */
#include "app/entrada.h"

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "nucleo/texto.h"

namespace zidivur::app {
namespace {

TEST(Entrada, LaPrimeraReglaQueCoincideDecide) {
  using M = ModoArranque;
  struct Caso {
    std::vector<std::string> args;
    M modo;
  };
  // The order of precedence shows in the mixed rows: --potato-ui wins from any position,
  // --bench-gpu-calculo beats --bench-gpu, and --baja counts only straight after the program name,
  // with or without a reason.
  const Caso casos[] = {
      {{"zv", "--baja", "lento", "--potato-ui"}, M::ventana_ligera},
      {{"zv", "--bench-gpu", "--potato-ui"}, M::ventana_ligera},
      {{"--potato-ui"}, M::ventana_ligera},  // the program name counts too
      {{"zv", "--bench-gpu", "--bench-gpu-calculo"}, M::bench_calculo},
      {{"zv", "--bench-gpu"}, M::bench_gpu},
      {{"zv", "--bench-gpu-calculox"}, M::aplicacion},
      {{"zv", "--BENCH-GPU"}, M::aplicacion},
      {{"zv", "--baja"}, M::baja},
      {{"zv", "--minimizado", "--baja", "lento"}, M::aplicacion},
      {{"zv"}, M::aplicacion},
      {{}, M::aplicacion},
  };
  for (const auto& c : casos)
    EXPECT_EQ(elegir_modo(c.args), c.modo) << (c.args.size() > 1 ? c.args[1] : "");
}

TEST(Baja, SoloLosSeisMotivosExactos) {
  for (const auto* m : {"no_lo_uso", "lento", "falta", "otro_programa", "reinstalar", "otro"})
    EXPECT_TRUE(motivo_de_baja_valido(m)) << m;
  for (const auto* m : {"", "LENTO", "lento ", "otros"})
    EXPECT_FALSE(motivo_de_baja_valido(m)) << m;
}

TEST(Baja, ElRegistroTieneSusClavesEnOrdenYSusLimites) {
  const std::string largo = "  " + std::string(600, 'x') + "  ";
  // Each limit is exceeded on purpose: 600 x's lose their outer spaces and are cut to 500, and the
  // 16-character language is cut to 10, "es-ES-vale".
  const auto r = registro_de_baja("otro", largo, "es-ES-valenciano", "u", std::string(32, 'a'), 1740848649);
  EXPECT_EQ(json::compacto(r),
            R"({"format":"corvalen.contribution","v":2,"id":"u","created_at":"2025-03-01T17:04:09Z",)"
            R"("installation":")" + std::string(32, 'a') + R"(","app":{"version":"26.11.0-beta.6","channel":"beta",)"
            R"("os":"linux"},"uninstall":{"reason":"otro","text":")" + std::string(500, 'x') + R"(","lang":"es-ES-vale"}})");
  // 500 letters of two bytes each make 1000 bytes and must survive whole, so the limit counts
  // characters, not bytes.
  std::string multibyte;
  for (int i = 0; i < 500; ++i)
    multibyte += "ñ";
  const auto m = registro_de_baja("otro", "\u3000" + multibyte + "\n", "", "u", "i", 0);
  EXPECT_EQ(m["uninstall"]["text"], multibyte);
  const auto vacio = registro_de_baja("otro", "", "", "u", "i", 0);
  EXPECT_EQ(vacio["uninstall"]["text"], "");
  EXPECT_EQ(vacio["uninstall"]["lang"], "");
}

TEST(Baja, LaInstalacionSaleDeAppdataSoloConTreintaYDosCaracteres) {
  prueba::CarpetaTemporal t;
  const auto carpeta = t / "com.corvalen.zidivur";
  std::filesystem::create_directories(carpeta);
  prueba::Variable v("APPDATA", t.ruta().string());
  prueba::escribir(carpeta / "contribuir.json", R"({"activado":false,"instalacion":")" + std::string(32, 'b') + "\"}");
  EXPECT_EQ(instalacion_para_baja(), std::string(32, 'b'));
  prueba::escribir(carpeta / "contribuir.json", R"({"instalacion":")" + std::string(31, 'b') + "\"}");
  const auto nueva = instalacion_para_baja();
  EXPECT_EQ(nueva.size(), 32u);
  EXPECT_NE(nueva, std::string(31, 'b') + "b");
  EXPECT_EQ(nueva.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(instalacion_para_baja(), nueva);  // fresh each time, stored nowhere
}

}  // namespace
}  // namespace zidivur::app
