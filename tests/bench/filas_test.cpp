// The contribution rows of results and runs: their golden form, their edge cases, and the walks that
// keep their place.
#include "bench/comunidad/filas.h"

#include <gtest/gtest.h>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"

namespace zidivur::bench::comunidad {
namespace {
using zidivur::prueba::leer;

// Turns bench results and lab runs into JSON rows and checks the outcome. Reference inputs are
// read from the directory given by ZIDIVUR_DATOS_BENCH, parsed, converted and compared as text
// with stored rows; the other tests build a Resultado or Lab in memory and look at single keys.
// The walking functions take a Posiciones that remembers how far it has been used, so the order of
// calls on one object is part of what is tested.
std::string dato(const char* nombre) {
  return leer(std::filesystem::path(ZIDIVUR_DATOS_BENCH) / nombre);
}

TEST(Filas, LasFilasDeReferencia) {
  const auto resultados = resultados_bench_de_texto(dato("bench.json")).value();
  const auto fila = filas_envio_bench(resultados[0], "  Lunara  ");
  ASSERT_TRUE(fila);
  EXPECT_EQ(json::bonito(*fila), dato("fila_bench.json"));

  const auto runs = historial_lab_de_texto(dato("benchlab.json")).value();
  // Both calls below share this object: the first uses up position 0 and the second goes on from 1
  // instead of returning the first run again.
  Posiciones p({0, 1});
  const auto uno = filas_envio_lab(runs, p, "Lunara");
  ASSERT_TRUE(uno);
  EXPECT_EQ(uno->first, 1733000000u);
  EXPECT_EQ(json::bonito(uno->second), dato("fila_lab.json"));
  EXPECT_FALSE(filas_envio_lab(runs, p, "Lunara"));  // the second run has no parts
}

TEST(Filas, LaFechaYSuLimite) {
  EXPECT_EQ(fecha_envio(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(fecha_envio(951'782'400), "2000-02-29T00:00:00Z");
  // The last second that fits a four-digit year; one more gives no date instead of a five-digit
  // year.
  EXPECT_EQ(fecha_envio(253'402'300'799), "9999-12-31T23:59:59Z");
  EXPECT_FALSE(fecha_envio(253'402'300'800));
  EXPECT_FALSE(fecha_envio(std::numeric_limits<std::uint64_t>::max()));
  // A date past the limit costs the whole row, although the parts and the CPU section are there.
  Resultado r{.fecha = 253'402'300'800};
  r.piezas = Piezas{};
  r.cpu = ResCpu{};
  EXPECT_FALSE(filas_envio_bench(r, ""));
  r.fecha = 0;
  const auto f = filas_envio_bench(r, "");
  ASSERT_TRUE(f);
  // Zero is a valid date, not a missing one: the row exists and its key is the text "0".
  EXPECT_EQ((*f)["key"], "0");
  EXPECT_EQ((*f)["run_at"], "1970-01-01T00:00:00Z");
}

TEST(Filas, LosCasosDeLasPiezasYDelApodo) {
  Resultado r;
  r.cpu = ResCpu{};
  // The clave names the one value to look at: under "parts", except for the nickname, which lies
  // at the top of the row.
  struct Caso {
    const char* nombre;
    Piezas piezas;
    std::uint64_t hilos;
    std::string apodo;
    const char* clave;
    json::Valor esperado;
  };
  // The larger thread count wins: 8 against 16 gives 16, 8 against 4 gives 8. 0.125 is exact in
  // binary, so it is a true tie at two decimals and goes away from zero to 0.13.
  const Caso casos[] = {
      {"apodo de blancos", {}, 0, "   ", "nickname", nullptr},
      {"apodo con blancos alrededor", {}, 0, " \tAna Li  ", "nickname", "Ana Li"},
      {"más hilos en la prueba", {.cpu_hilos = 8}, 16, "", "cpu_threads", 16},
      {"más hilos en las piezas", {.cpu_hilos = 8}, 4, "", "cpu_threads", 8},
      {"memoria a 0 MT/s", {.ram_mts = 0}, 0, "", "ram_mts", nullptr},
      {"memoria de vídeo redondeada", {.gpu_vram_gb = 7.999F}, 0, "", "gpu_vram_gb", 8.0},
      {"mitad hacia fuera", {.gpu_vram_gb = 0.125F}, 0, "", "gpu_vram_gb", 0.13},
      {"marca vacía", {.cpu_marca = "  "}, 0, "", "cpu_brand", nullptr},
  };
  for (const auto& c : casos) {
    r.piezas = c.piezas;
    r.hilos = c.hilos;
    const auto f = filas_envio_bench(r, c.apodo);
    ASSERT_TRUE(f) << c.nombre;
    const auto& v = std::string_view(c.clave) == "nickname" ? (*f)["nickname"] : (*f)["parts"][c.clave];
    // Compared as text, so 8.0 and 8 would count as different.
    EXPECT_EQ(json::compacto(v), json::compacto(c.esperado)) << c.nombre;
  }
}

TEST(Filas, LasPartesQueFaltanYLasVersiones) {
  Resultado r{.version = 7};
  EXPECT_FALSE(filas_envio_bench(r, ""));  // no parts
  r.piezas = Piezas{};
  EXPECT_FALSE(filas_envio_bench(r, ""));  // none of the three parts
  r.gpu = ResGpu{.version = 2};
  auto f = filas_envio_bench(r, "");
  ASSERT_TRUE(f);
  EXPECT_EQ(json::compacto((*f)["versions"]), R"({"cpu":null,"gpu":2})");
  EXPECT_TRUE((*f)["cpu"].is_null());
  EXPECT_TRUE((*f)["ram"].is_null());
  r.gpu.reset();
  // The memory part alone is enough for a cpu version, taken from the result's own 7; with only
  // the graphics part above it was null.
  r.ram = ResRam{};
  f = filas_envio_bench(r, "");
  EXPECT_EQ(json::compacto((*f)["versions"]), R"({"cpu":7,"gpu":null})");
  EXPECT_TRUE((*f)["ram"]["timings"].is_null());

  // A graphics version of 0 goes out as null, not as a number.
  Lab l{.version = 4, .version_gpu = 0};
  l.piezas = Piezas{};
  const auto g = fila_envio_lab(l, "");
  ASSERT_TRUE(g);
  EXPECT_EQ(json::compacto((*g)["versions"]), R"({"lab":4,"gpu":null})");
}

TEST(Filas, ElAvisoDeCargaSoloFaltaEnLaFilaDelLab) {
  // As a float, 1.005 lies just below the tie, at about 1.004999995, so two decimals give 1.0 and
  // not 1.01.
  const std::vector<Aviso> avisos = {{.id = "carga", .n = 1.005F}, {.id = "temp", .m = 2.5F}};
  Resultado r;
  r.piezas = Piezas{};
  r.cpu = ResCpu{};
  r.avisos = avisos;
  EXPECT_EQ(json::compacto((*filas_envio_bench(r, ""))["warnings"]),
            R"([{"id":"carga","n":1.0,"m":null},{"id":"temp","n":null,"m":2.5}])");
  Lab l;
  l.piezas = Piezas{};
  l.avisos = avisos;
  EXPECT_EQ(json::compacto((*fila_envio_lab(l, ""))["warnings"]), R"([{"id":"temp","n":null,"m":2.5}])");
}

TEST(Filas, LosValoresDeLaFilaDelLabNoSeRedondeanYUnIdRepetidoGuardaSuSitio) {
  Lab l;
  l.piezas = Piezas{};
  // The later "a" replaces the value but keeps the first one's place, ahead of "b". NaN has no
  // JSON form and becomes null.
  l.datos = {{.id = "a", .valor = 1.0}, {.id = "b", .valor = 2.0}, {.id = "a", .valor = 3.0},
             {.id = "c", .valor = std::nan("")}};
  // 0.1F widened to double shows its full digits, which proves that nothing was rounded on the
  // way.
  l.curva = {{1, 0.1F}, {2, std::numeric_limits<float>::infinity()}};
  l.nucleos = {{.n = 2, .puntos = std::nanf("")}};
  const auto f = fila_envio_lab(l, "");
  ASSERT_TRUE(f);
  EXPECT_EQ(json::compacto((*f)["data"]), R"({"a":3.0,"b":2.0,"c":null})");
  EXPECT_EQ(json::compacto((*f)["curves"]["ram"]), "[[1,0.10000000149011612],[2,null]]");
  EXPECT_EQ(json::compacto((*f)["curves"]["cores"]), "[[2,null,null]]");
}

TEST(Filas, LasFilasDelLabSaltanLasPruebasSinPiezasYSiguenDondeIban) {
  std::vector<Lab> runs(4);
  // The date gives away the index: run 3 has date 13.
  for (std::size_t i = 0; i < runs.size(); ++i)
    runs[i].fecha = 10 + i;
  runs[0].piezas = Piezas{};
  runs[2].piezas = Piezas{};
  runs[3].piezas = Piezas{};
  // Position 1 is skipped for lack of parts and 9 for lying outside, which leaves runs 0, 3 and 2
  // in that order.
  Posiciones p({1, 0, 9, 3, 2});  // 9 lies outside the list
  std::vector<std::uint64_t> vistas;
  while (auto f = filas_envio_lab(runs, p, ""))
    vistas.push_back(f->first);
  EXPECT_EQ(vistas, (std::vector<std::uint64_t>{10, 13, 12}));
}

TEST(Filas, LaBusquedaDelMismoEquipoSigueDondeSeQuedo) {
  const Piezas equipo{.cpu_modelo = "Ryzen 5", .ram_gb = 16};
  auto con = [&](bool valida, bool no_mejora, std::optional<Piezas> p) {
    Resultado r{.valida = valida, .no_mejora = no_mejora};
    r.piezas = std::move(p);
    return r;
  };
  // Element 5 differs from the reference only in a brand the reference lacks, and still counts as
  // the same machine.
  const std::vector<Resultado> lista = {
      con(true, false, equipo),                                 // 0
      con(false, false, equipo),                                // 1 not valid
      con(true, true, equipo),                                  // 2 marked as not improving
      con(true, false, std::nullopt),                           // 3 no parts
      con(true, false, Piezas{.cpu_modelo = "Ryzen 7", .ram_gb = 16}),  // 4 another machine
      con(true, false, Piezas{.cpu_marca = "AMD", .cpu_modelo = "Ryzen 5", .ram_gb = 16}),  // 5
  };
  const auto referencia = con(true, false, equipo);
  Posiciones p({0, 1, 2, 3, 4, 5});
  // The result points into lista, so addresses are compared. The second call passes over 1 to 4,
  // and the third finds the positions used up.
  EXPECT_EQ(buscar_resultado_mismo_equipo(lista, p, referencia), &lista[0]);
  EXPECT_EQ(buscar_resultado_mismo_equipo(lista, p, referencia), &lista[5]);
  EXPECT_EQ(buscar_resultado_mismo_equipo(lista, p, referencia), nullptr);
  Posiciones q({0, 5});
  EXPECT_EQ(buscar_resultado_mismo_equipo(lista, q, con(true, false, std::nullopt)), nullptr);
}

}  // namespace
}  // namespace zidivur::bench::comunidad
