// The compute mode on a real device (lavapipe, allowed for the test) under the validation layer: its shaders
// one step at a time, and the program's whole compute mode read line by line.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "../comun/arbol.h"
#include "bench_gpu/calculo.h"
#include "nucleo/proceso.h"

namespace zidivur::bench_gpu {
namespace {

class CalculoVulkan : public testing::Test {
 protected:
  static inline Banco banco;
  static void SetUpTestSuite() {
    auto a = abrir_banco(true, [](const BancoAbierto&) {});
    ASSERT_TRUE(std::holds_alternative<BancoAbierto>(a)) << std::get<std::string>(a);
    banco = std::move(std::get<BancoAbierto>(a).banco);
  }
  static void TearDownTestSuite() { banco.reset(); }
};

TEST_F(CalculoVulkan, RondasDeErrores) {
  const auto n = static_cast<std::uint32_t>(bytes_de(*banco) / 16);
  // A clean block, then one element changed between the pattern and the four checks: counted by each check.
  EXPECT_EQ(ronda_errores(*banco, 0x12345678u, n), 0u);
  EXPECT_EQ(ronda_errores(*banco, 0x12345678u ^ 0x9E3779B9u, n, 12345), 4u);
  EXPECT_EQ(ronda_errores(*banco, 0x12345678u, n, n - 1), 4u);
  // With no elements nothing is read, so the plant is not seen and the cleared counters stay 0.
  EXPECT_EQ(ronda_errores(*banco, 0x12345678u, 0, 0), 0u);
}

TEST_F(CalculoVulkan, Saltos) {
  // Two lines of 128 bytes pointing at each other.
  std::vector<std::uint32_t> cadena(64, 0);
  cadena[0] = 32;
  cadena[32] = 0;
  EXPECT_EQ(saltar(*banco, cadena, 0, 32), std::vector<std::uint32_t>(32, 32));
  EXPECT_EQ(saltar(*banco, cadena, 3, 0), std::vector<std::uint32_t>(32, 32));
  EXPECT_EQ(saltar(*banco, cadena, 4, 0), std::vector<std::uint32_t>(32, 0));
}

std::vector<std::string> lineas(const std::string& texto) {
  std::vector<std::string> r;
  std::istringstream f(texto);
  for (std::string l; std::getline(f, l);)
    r.push_back(l);
  return r;
}

proceso::Orden orden(bool permitir_cpu) {
  proceso::Orden o{.argumentos = {ZIDIVUR_PROGRAMA, "--bench-gpu-calculo"}, .limite = std::chrono::minutes(20)};
  if (permitir_cpu)
    o.entorno.emplace_back("ZIDIVUR_BENCH_PERMITIR_CPU", "1");
  return o;
}

TEST(CalculoPrograma, SinElPermisoNoUsaElProcesador) {
  const auto s = proceso::ejecutar(orden(false));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->codigo, 0);
  EXPECT_EQ(s->salida, "{\"error\":\"sin_vulkan\"}\n");
}

TEST(CalculoPrograma, CorridaEntera) {
  const auto s = proceso::ejecutar(orden(true));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->codigo, 0) << s->error;
  EXPECT_EQ(s->error.find("vulkan: "), std::string::npos) << s->error;
  const auto l = lineas(s->salida);
  ASSERT_EQ(l.size(), 1u + 4 + 14 + 1) << s->salida;
  EXPECT_TRUE(std::regex_match(l[0], std::regex(R"(\{"info":\{"adaptador":"[^"]+","driver":"[^"]*",)"
                                                R"("tipo":"dedicada","version":1\}\})")))
      << l[0];
  EXPECT_EQ(l[1], R"({"avance":0.050})");
  EXPECT_EQ(l[2], R"({"avance":0.200})");
  EXPECT_EQ(l[3], R"({"avance":0.300})");
  EXPECT_EQ(l[4], R"({"avance":0.400})");
  for (int k = 1; k <= 14; ++k)
    EXPECT_DOUBLE_EQ(std::stod(l[4 + k].substr(10)), std::round((0.4 + k * 0.6 / 15) * 1000) / 1000) << l[4 + k];
  EXPECT_EQ(l[18], R"({"avance":0.960})");
  const std::regex forma(
      R"(\{"calculo":\{"lectura":[0-9]+\.[0-9]{2},"escritura":[0-9]+\.[0-9]{2},"copia":[0-9]+\.[0-9]{2},)"
      R"("errores_vram":0,"tflops":[0-9]+\.[0-9]{3},"subida":[0-9]+\.[0-9]{2},"bajada":[0-9]+\.[0-9]{2},)"
      R"("visible_mb":2048,"vram_mb":2048,"bloque_mb":128,"curva":\[(.*)\]\}\})");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(l[19], m, forma)) << l[19];
  const std::string curva = m[1];
  const std::regex punto(R"(\[([0-9]+),([0-9.]+)\])");
  std::vector<std::uint32_t> tamanos;
  for (auto i = std::sregex_iterator(curva.begin(), curva.end(), punto); i != std::sregex_iterator(); ++i)
    tamanos.push_back(static_cast<std::uint32_t>(std::stoul((*i)[1])));
  ASSERT_EQ(tamanos.size(), 14u) << curva;
  for (std::size_t i = 0; i < tamanos.size(); ++i)
    EXPECT_EQ(tamanos[i], 16u << i);
}

}  // namespace
}  // namespace zidivur::bench_gpu
