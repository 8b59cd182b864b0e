// The five CPU workloads: their data, their check values, the compression's format and the sort.
#include "medidas/cpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "nucleo/proceso.h"

namespace zidivur::medidas {
namespace {

constexpr std::array<TipoCpu, 4> sin_particulas = {TipoCpu::compresion, TipoCpu::sha256, TipoCpu::cuerpos,
                                                   TipoCpu::rejilla};

std::array<std::uint64_t, 4> comprobaciones(DatosCpu& d) {
  std::array<std::uint64_t, 4> r{};
  for (std::size_t k = 0; k < sin_particulas.size(); ++k)
    r[k] = carga_cpu(sin_particulas[k], d);
  return r;
}

TEST(CargaCpu, DosObrerosYDosPasadasDanLasMismasComprobaciones) {
  std::array<std::uint64_t, 4> a{}, b{};
  std::thread([&] {
    auto d = crear_datos_cpu();
    a = comprobaciones(d);
  }).join();
  std::thread([&] {
    auto d = crear_datos_cpu();
    b = comprobaciones(d);
    EXPECT_EQ(comprobaciones(d), b);  // the same data again: a second call repeats the first
  }).join();
  EXPECT_EQ(a, b);
  for (auto v : a)
    EXPECT_NE(v, 0u);
}

// The values these kernels give with the fixed seeds. Any change of the data or of the order of a float
// operation (fusing, reassociating) changes them, and a result would no longer compare with older ones.
TEST(CargaCpu, LasComprobacionesSonLasDeSiempre) {
  auto d = crear_datos_cpu();
  const auto v = comprobaciones(d);
  EXPECT_EQ(v[0], 8330807103124605214u);
  EXPECT_EQ(v[1], 13183838356199036813u);
  EXPECT_EQ(v[2], 4644215441543609060u);
  EXPECT_EQ(v[3], 825874729236303467u);
  const auto p = datos_particulas(2);
  EXPECT_EQ(p->hashes[0], 5953527608676980031u);
  EXPECT_EQ(p->hashes[1], 7083050582236306998u);
}

TEST(CargaCpu, ElTextoTieneExactamente65536Bytes) {
  const auto d = crear_datos_cpu();
  EXPECT_EQ(d.texto.size(), 65'536u);
  EXPECT_EQ(d.texto.find('\0'), std::string::npos);
  // Made of the syllables and the separators only.
  EXPECT_EQ(d.texto.find_first_not_of("abcdefghijklmnopqrstuvwxyz .,\n"), std::string::npos);
  EXPECT_EQ(d.rejilla.size(), 96u * 96u);
  EXPECT_EQ(d.rejilla[0], 1);
}

TEST(CargaCpu, ElResumenEsElSha256DelTexto) {
  auto d = crear_datos_cpu();
  const auto ruta = std::filesystem::temp_directory_path() / ("zidivur-texto-" + std::to_string(::getpid()));
  std::ofstream(ruta, std::ios::binary) << d.texto;
  const auto s = proceso::ejecutar({.argumentos = {"sha256sum", ruta.string()}});
  std::filesystem::remove(ruta);
  ASSERT_TRUE(s && s->exito());
  // The first eight digest bytes as a little-endian number.
  std::uint64_t esperado = 0;
  for (int k = 7; k >= 0; --k)
    esperado = esperado << 8 | std::stoul(s->salida.substr(static_cast<std::size_t>(2 * k), 2), nullptr, 16);
  EXPECT_EQ(carga_cpu(TipoCpu::sha256, d), esperado);
}

TEST(CargaCpu, LaCompresionRestauraElTextoDentroDeSusLimites) {
  auto d = crear_datos_cpu();
  ASSERT_NE(carga_cpu(TipoCpu::compresion, d), 0u);
  EXPECT_EQ(std::string(d.descomprimido.begin(), d.descomprimido.end()), d.texto);
  // Walk the format: literal runs of 1..128, matches of 4..131 bytes at distances 1..65,535 that point
  // into what was already written.
  const auto& c = d.comprimido;
  std::size_t p = 0, escrito = 0, coincidencias = 0;
  while (p < c.size()) {
    const auto control = c[p++];
    if (control < 0x80) {
      p += control + 1u;
      escrito += control + 1u;
    } else {
      const std::size_t largo = (control & 0x7Fu) + 4u;
      const std::size_t distancia = c[p] | std::size_t{c[p + 1]} << 8;
      p += 2;
      EXPECT_LE(largo, 131u);
      EXPECT_GE(distancia, 1u);
      EXPECT_LE(distancia, escrito);
      escrito += largo;
      ++coincidencias;
    }
  }
  EXPECT_EQ(p, c.size());
  EXPECT_EQ(escrito, 65'536u);
  EXPECT_GT(coincidencias, 1000u);  // pseudo-words repeat: the text does compress
  EXPECT_LT(c.size(), d.texto.size());
  // A restore that differs is check 0, a mismatch against any good reference.
  d.texto[100] ^= 1;
  const auto otra = carga_cpu(TipoCpu::compresion, d);
  EXPECT_NE(otra, 0u);  // still a text that restores: it compresses to other bytes
}

TEST(CargaCpu, UnConjuntoDeUnMbProcesaSiempreElBloqueCero) {
  auto d = crear_datos_cpu(datos_particulas(1));
  ASSERT_EQ(d.particulas->hashes.size(), 1u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(carga_cpu(TipoCpu::particulas, d), 1u);
    EXPECT_EQ(d.siguiente_bloque, 0u);
  }
  auto e = crear_datos_cpu(datos_particulas(3));
  for (std::size_t esperado : {1u, 2u, 0u, 1u}) {
    EXPECT_EQ(carga_cpu(TipoCpu::particulas, e), 1u);
    EXPECT_EQ(e.siguiente_bloque, esperado);
  }
  EXPECT_EQ(paso_particulas(*e.particulas, 3), 0u);  // no such block
}

TEST(CargaCpu, LosDatosDeParticulasCumplenSusRangos) {
  const auto p = datos_particulas(1);
  ASSERT_EQ(p->lista.size(), 16'384u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p->lista.data()) % 64, 0u);
  for (const auto& q : p->lista) {
    ASSERT_LE(std::abs(q.x), 100.0F);
    ASSERT_GE(q.vida, 50u);
    ASSERT_LT(q.vida, 100u);
    ASSERT_LT(q.objetivo, 16'384u);
    ASSERT_LT(q.grupo, 4u);
  }
}

TEST(OrdenarU32, OrdenaComoStdSort) {
  std::mt19937 azar(7);
  std::vector<std::vector<std::uint32_t>> casos = {{}, {5}, {2, 1}, {3, 3, 3}};
  for (std::size_t n : {16u, 17u, 100u, 8192u}) {
    std::vector<std::uint32_t> v(n);
    for (auto& x : v)
      x = azar();
    casos.push_back(v);
    std::sort(v.begin(), v.end());
    casos.push_back(v);                                  // sorted
    casos.emplace_back(v.rbegin(), v.rend());            // reversed
    casos.emplace_back(n, 42u);                          // all equal
    std::vector<std::uint32_t> pocos(n);
    for (auto& x : pocos)
      x = azar() % 3;
    casos.push_back(pocos);                              // many repeats
    std::vector<std::uint32_t> organo(n);                // up then down
    for (std::size_t i = 0; i < n; ++i)
      organo[i] = static_cast<std::uint32_t>(i < n / 2 ? i : n - i);
    casos.push_back(organo);
  }
  for (auto c : casos) {
    auto esperado = c;
    std::sort(esperado.begin(), esperado.end());
    ordenar_u32(c);
    EXPECT_EQ(c, esperado) << c.size();
  }
}

TEST(ProbarCpu, CadaTipoCuentaLlamadasSinErrores) {
  const auto p = datos_particulas(1);
  for (int k = 0; k < 5; ++k) {
    const auto r = probar_cpu(static_cast<TipoCpu>(k), k == 4 ? p : nullptr, 2, {}, 0.01);
    ASSERT_TRUE(r) << k;
    EXPECT_GT(r->tasa, 0) << k;
    EXPECT_EQ(r->errores, 0u) << k;
  }
  // No size is 1 MiB.
  const auto r = probar_juego_cache(0, 1, {}, 0.01);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->errores, 0u);
}

}  // namespace
}  // namespace zidivur::medidas
