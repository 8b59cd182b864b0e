#include "nucleo/memoria.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace zidivur {
namespace {
using namespace std::chrono_literals;

// Resident bytes of this process.
std::size_t residente() {
  std::ifstream f("/proc/self/statm");
  std::size_t total = 0, paginas = 0;
  f >> total >> paginas;
  return paginas * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

bool esperar_pasadas(std::uint64_t n) {
  const auto limite = std::chrono::steady_clock::now() + 20s;
  while (memoria::pasadas_hechas() < n && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(10ms);
  return memoria::pasadas_hechas() >= n;
}

// 64 MiB of small blocks freed beneath one still in use: the allocator keeps them (it gives back only what
// lies above its last block in use) until a pass hands them back. A burst of calls makes one pass.
TEST(Memoria, LoLiberadoVuelveAlSistemaEnUnaPasadaPorRafaga) {
  constexpr std::size_t bloque = 1024, cuantos = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> bloques(cuantos);
  for (auto& b : bloques) {
    b.reset(new char[bloque]);
    std::fill_n(b.get(), bloque, 'x');
  }
  auto encima = std::make_unique<char[]>(bloque);
  const auto lleno = residente();
  bloques.clear();
  bloques.shrink_to_fit();
  ASSERT_GT(residente() + 32u * 1024 * 1024, lleno) << "the allocator gave them back by itself";

  const auto iniciadas = memoria::pasadas_iniciadas(), hechas = memoria::pasadas_hechas();
  for (int i = 0; i < 5; ++i)
    memoria::soltar_libre_pronto();
  ASSERT_TRUE(esperar_pasadas(hechas + 1));
  EXPECT_EQ(memoria::pasadas_iniciadas(), iniciadas + 1);
  EXPECT_LT(residente() + 32u * 1024 * 1024, lleno);

  // A call after the pass began makes another.
  memoria::soltar_libre_pronto();
  EXPECT_TRUE(esperar_pasadas(hechas + 2));
  EXPECT_EQ(memoria::pasadas_iniciadas(), iniciadas + 2);
}

}  // namespace
}  // namespace zidivur
