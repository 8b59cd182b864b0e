// The frame-rate estimate: the own sessions, the capped floor, the community rows, the requirements and their
// combination, from the worked examples; then the whole estimate over a stored inventory and "fps.json".
#include <gtest/gtest.h>

#include <cmath>

#include "../nucleo/temporal.h"
#include "comunidad/fps/estimar.h"

namespace zidivur::comunidad {
namespace {

using bd_publica::GrupoFps;
using bd_publica::JuegoComunidad;
using bd_publica::RendimientoCpu;
using graficos::Sesion;
using requisitos::Req;

constexpr const char* gpu_pc = "NVIDIA GeForce GTX 1060";  // 10000 on the graphics scale
constexpr const char* cpu_pc = "Intel Core i5-8400";

hw::Hw equipo(std::string pantalla = "1920x1080") {
  hw::Hw h;
  h.gpu_modelo = gpu_pc;
  h.cpu_modelo = cpu_pc;
  h.pantalla = std::move(pantalla);
  h.pantalla_hz = 144;
  h.ram_gb = 16;
  h.gpu_vram_gb = 6;
  return h;
}

Sesion sesion(float fps, float bajo, std::uint64_t segundos, json::Valor graficos = json::Valor{{"calidad", "alto"}}) {
  Sesion s;
  s.id = "steam:1";
  s.gpu = gpu_pc;
  s.cpu = cpu_pc;
  s.fps_media = fps;
  s.fps_1_bajo = bajo;
  s.segundos = segundos;
  s.graficos = std::move(graficos);
  return s;
}

GrupoFps grupo(std::string gpu, float fps, std::uint32_t inst, std::string calidad = "alto",
               std::string res = "1920x1080") {
  GrupoFps g;
  g.gpu = std::move(gpu);
  g.resolution = std::move(res);
  g.quality = std::move(calidad);
  g.installations = inst;
  g.fps_avg = fps;
  g.fps_1low = fps * 0.7f;
  return g;
}

TEST(Estimar, ReglasPequenas) {
  EXPECT_EQ(factor_calidad("bajo"), 1.6f);
  EXPECT_EQ(factor_calidad("ultra"), 0.8f);
  EXPECT_EQ(factor_calidad("personalizada"), 1.0f);
  EXPECT_EQ(pixeles_resolucion(" 2560 x 1440 "), 3686400.0f);
  EXPECT_EQ(pixeles_resolucion("1080p"), std::nullopt);
  EXPECT_EQ(pixeles_resolucion("axb"), std::nullopt);
  EXPECT_EQ(normalizar_alfanumerico("Half-Life 2"), "halflife2");
  EXPECT_EQ(normalizar_alfanumerico("İSTANBUL Ünïcode!"), "i\u0307stanbulünïcode");
  EXPECT_EQ(r(2.5f), 3u);
  EXPECT_EQ(r(-4.0f), 0u);
  EXPECT_EQ(r(1e12f), 4294967295u);
  EXPECT_EQ(r(NAN), 0u);
  EXPECT_EQ(mayor_f(NAN, 3.0f), 3.0f);
  EXPECT_EQ(menor_f(2.0f, NAN), 2.0f);
  EXPECT_EQ(calidad_conocida(std::string("medio")), "medio");
  EXPECT_EQ(calidad_conocida(std::string("Medio")), std::nullopt);
}

// The worked examples over own sessions, newest first.
TEST(Estimar, PartidasPropias) {
  const auto h = equipo();
  {
    const auto e = estimar_con(h, {sesion(120, 90, 600, {{"calidad", "bajo"}})}, nullptr, "steam:1", "Juego", {});
    ASSERT_TRUE(e);
    EXPECT_EQ(std::tie(e->fps, e->fps_1_bajo, e->fps_min, e->fps_max), std::tuple(120u, 90u, 106u, 134u));
    EXPECT_EQ(e->fuente, "tuyas");
    EXPECT_EQ(e->calidad, "bajo");
    EXPECT_EQ(e->partidas, 1u);
    EXPECT_EQ(e->limita, "");
    EXPECT_EQ(e->por_calidad[2].gpu, 75u);  // 120 at bajo is 75 at alto
  }
  {
    const auto p = fuente_tuyas(h, {sesion(100, 70, 600), sesion(100, 70, 600), sesion(50, 40, 600)});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->partidas, 2u);
    EXPECT_FLOAT_EQ(p->margen, 0.12f);
    EXPECT_FLOAT_EQ(*p->gpu, 100.0f);
  }
  {
    std::vector<Sesion> s(2, sesion(60, 45, 600));
    for (auto& x : s) {
      x.cuello = "cpu";
      x.gpu_uso_pct = 55;
    }
    const auto p = fuente_tuyas(h, s);
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(*p->cpu, 60.0f);
    EXPECT_NEAR(*p->gpu, 109.1f, 0.05f);
    const auto e = estimar_con(h, s, nullptr, "steam:1", "Juego", {});
    EXPECT_EQ(e->fps, 60u);
    EXPECT_EQ(e->limita, "cpu");
    EXPECT_TRUE(e->limita_seguro);
  }
  // What never qualifies: too short, the GPU barely used, frame generation, another machine, the limiter.
  auto corta = sesion(100, 70, 59), ociosa = sesion(100, 70, 600), generada = sesion(100, 70, 600),
       otra = sesion(100, 70, 600), tope = sesion(100, 70, 600);
  ociosa.gpu_uso_pct = 10;
  generada.generacion_detectada = true;
  otra.gpu = "AMD Radeon RX 6800";
  tope.cuello = "limite";
  for (const auto& s : {corta, ociosa, generada, otra, tope})
    EXPECT_FALSE(fuente_tuyas(h, {s}));
}

TEST(Estimar, SueloDeLasLimitadas) {
  const auto h = equipo();
  auto tope = [](float fps, json::Valor g) {
    auto s = sesion(fps, fps * 0.8f, 600, std::move(g));
    s.cuello = "limite";
    return s;
  };
  // Two capped sessions newer than the usable one: the higher, at bajo, brought to alto (144 / 1.6 = 90).
  const std::vector<Sesion> s = {tope(60, {{"calidad", "alto"}}), tope(144, {{"calidad", "bajo"}}), sesion(50, 40, 600)};
  EXPECT_FLOAT_EQ(*suelo_limitado(h, s, "1920x1080"), 90.0f);
  const auto e = estimar_con(h, s, nullptr, "steam:1", "Juego", {});
  EXPECT_EQ(e->fps, 90u);  // the own 50 fps is raised to the floor
  // A capped session older than every usable one gives no floor; a 4K one counts (4)^0.7 at 1080p.
  EXPECT_FALSE(suelo_limitado(h, {sesion(50, 40, 600), tope(144, {})}, "1920x1080"));
  EXPECT_NEAR(*suelo_limitado(h, {tope(60, {{"resolucion", "3840x2160"}})}, "1920x1080"), 60 * std::pow(4.0f, 0.7f),
              0.01f);
}

TEST(Estimar, RequisitosSolos) {
  const Req igual{.gpu = 10000, .cpu = 1};
  const auto e = estimar_con(equipo("2560x1440"), {}, nullptr, "steam:1", "Juego", ParRequisitos{std::nullopt, igual});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->fuente, "requisitos");
  EXPECT_EQ(e->fps_gpu, 60u);  // 90 × (2073600 / 3686400)^0.7 = 60.2
  EXPECT_EQ(e->fps_min, r(0.65f * 90 * std::pow(2073600.0f / 3686400.0f, 0.7f)));
  struct Caso {
    Req req;
    std::optional<float> gpu, cpu;
  };
  const std::vector<Caso> casos = {
      {{.gpu = 1000000}, 5.0f, std::nullopt},   // far above this card: the floor of 5
      {{.gpu = 1}, 500.0f, std::nullopt},       // far below: the ceiling of 500
      {{.cpu = 100000000}, std::nullopt, 10.0f},
      {{.cpu = 1}, std::nullopt, 600.0f},
  };
  for (const auto& c : casos) {
    const auto p = fuente_requisitos(equipo(), {std::nullopt, c.req}, "1920x1080");
    EXPECT_EQ(p.gpu, c.gpu);
    EXPECT_EQ(p.cpu, c.cpu);
    EXPECT_FLOAT_EQ(p.margen, 0.35f);
  }
  // Only the minimum: base 45 at bajo (28.125 at alto). Texts name the models when they can.
  const auto m = fuente_requisitos(equipo(), {Req{.gpu_texto = "GTX 1060"}, std::nullopt}, "1920x1080");
  EXPECT_FLOAT_EQ(*m.gpu, 28.125f);
  // A CPU figure alone makes no estimate.
  EXPECT_FALSE(estimar_con(equipo(), {}, nullptr, "steam:1", "Juego", ParRequisitos{std::nullopt, Req{.cpu = 100}}));
}

TEST(Estimar, FilasDeLaComunidad) {
  const auto h = equipo();
  {
    JuegoComunidad j{.ids = {"steam:1"}, .grupos_fps = {grupo(gpu_pc, 100, 3), grupo(gpu_pc, 60, 1, "ultra")}};
    const auto c = fuente_comunidad(h, j, "1920x1080").parcial;
    EXPECT_FLOAT_EQ(*c.gpu, 93.75f);
    EXPECT_EQ(c.equipos, 4u);
    EXPECT_FLOAT_EQ(c.margen, 0.10f);
    EXPECT_EQ(c.calidad, "alto");
    EXPECT_TRUE(c.misma_gpu);
  }
  {
    JuegoComunidad j{.grupos_fps = {grupo("NVIDIA GeForce RTX 5060", 120, 1)}};
    const auto c = fuente_comunidad(h, j, "1920x1080").parcial;
    EXPECT_NEAR(*c.gpu, 54.1f, 0.05f);  // k = 0.5; the weight 0.42 only matters among several rows
    EXPECT_FLOAT_EQ(c.margen, 0.25f);
    EXPECT_FALSE(c.misma_gpu);
    // With a second row of this card's score the weights 0.42 and 1 mix them.
    j.grupos_fps.push_back(grupo("NVIDIA GeForce GTX 1060 3GB", 60, 1));
    const float w = 1 / (1 + 2 * std::log(2.0f));
    EXPECT_NEAR(*fuente_comunidad(h, j, "1920x1080").parcial.gpu, (120 * std::pow(0.5f, 1.15f) * w + 60) / (w + 1),
                0.01f);
  }
  {
    // Upscaled rows are used only when nothing else is there; frame-generation rows likewise.
    auto escalada = grupo(gpu_pc, 200, 5);
    escalada.upscaler = "DLSS";
    JuegoComunidad j{.grupos_fps = {escalada, grupo(gpu_pc, 80, 1)}};
    EXPECT_FLOAT_EQ(*fuente_comunidad(h, j, "1920x1080").parcial.gpu, 80.0f);
    auto gen = grupo(gpu_pc, 150, 2);
    gen.frame_generation = true;
    EXPECT_FLOAT_EQ(*fuente_comunidad(h, JuegoComunidad{.grupos_fps = {gen}}, "1920x1080").parcial.gpu, 150.0f);
  }
  {
    // An exact processor wins over rows with far more installations.
    JuegoComunidad j{.cpus = {RendimientoCpu{"AMD Ryzen 9 7950X", 500, 300}, RendimientoCpu{"intel core i5 8400", 1, 90}}};
    EXPECT_FLOAT_EQ(*fuente_comunidad(h, j, "1920x1080").parcial.cpu, 90.0f);
  }
}

TEST(Estimar, FactoresDePares) {
  const auto h = equipo();
  const auto con = [](GrupoFps g, bool rt, bool fg) {
    g.ray_tracing = rt;
    g.frame_generation = fg;
    return g;
  };
  struct Caso {
    float encendido;
    bool rayos;
    std::optional<float> factor;
  };
  const std::vector<Caso> casos = {{60, true, 0.6f}, {10, true, 0.15f}, {180, false, 3.0f}, {300, false, 4.0f}};
  for (const auto& c : casos) {
    JuegoComunidad j{.grupos_fps = {con(grupo(gpu_pc, c.encendido, 2), c.rayos, !c.rayos), grupo(gpu_pc, c.rayos ? 100 : 60, 3)}};
    const auto k = fuente_comunidad(h, j, "1920x1080");
    EXPECT_EQ(c.rayos ? k.factor_rayos : k.factor_generacion, c.factor) << c.encendido;
    EXPECT_EQ(k.con_rayos, c.rayos);
  }
  // No counterpart with the same quality: no factor.
  JuegoComunidad j{.grupos_fps = {con(grupo(gpu_pc, 60, 1), true, false), grupo(gpu_pc, 100, 1, "ultra")}};
  EXPECT_FALSE(fuente_comunidad(h, j, "1920x1080").factor_rayos);
}

TEST(Estimar, EntradaYCombinacion) {
  const std::vector<JuegoComunidad> cache = {
      {.nombre = "Otro", .ids = {"steam:2"}},
      {.nombre = "Half-Life 2", .ids = {"steam:220", "nombre:halflife2"}, .grupos_fps = {grupo(gpu_pc, 100, 3)},
       .ram_used_gb = 15.0f, .vram_used_gb = 5.0f},
  };
  EXPECT_EQ(entrada_comunidad(cache, "", "Half-Life 2"), &cache[1]);
  EXPECT_EQ(entrada_comunidad(cache, "steam:2", "x"), &cache[0]);
  EXPECT_EQ(entrada_comunidad(cache, "gog:9", "Half Life"), nullptr);
  const auto e = estimar_con(equipo(), {}, &cache, "", "Half-Life 2", {});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->fuente, "comunidad");
  EXPECT_EQ(e->equipos, 3u);
  EXPECT_TRUE(e->misma_gpu);
  EXPECT_TRUE(e->ram_corta);   // 15 > 0.9 × 16
  EXPECT_FALSE(e->vram_corta); // 5 ≤ 0.95 × 6
  // An own "personalizada" takes the community's level; the community figures still set the processor.
  auto propia = estimar_con(equipo(), {sesion(50, 40, 600, {{"calidad", "personalizada"}})}, &cache, "steam:220", "", {});
  EXPECT_EQ(propia->calidad, "alto");
  EXPECT_EQ(propia->fuente, "tuyas");
  EXPECT_EQ(propia->equipos, 3u);
  auto j = a_json(*e);
  std::vector<std::string> claves;
  for (const auto& [k, v] : j.items())
    claves.push_back(k);
  EXPECT_EQ(claves, (std::vector<std::string>{"fps", "fps_1_bajo", "fps_min", "fps_max", "resolucion", "calidad", "fuente",
                                              "equipos", "partidas", "misma_gpu", "por_calidad", "fps_gpu", "fps_cpu",
                                              "limita", "limita_seguro", "gpu_uso_pct", "sobrado", "pantalla_hz",
                                              "cpu_puntera", "ram_usada_gb", "vram_usada_gb", "ram_corta", "vram_corta",
                                              "escalado", "trazado_rayos", "opciones"}));
  EXPECT_EQ(json::compacto(j["opciones"]), R"({"escalado":null,"generacion":[],"tiene_rayos":false,"rayos":null})");
  EXPECT_EQ(json::compacto(j["por_calidad"][0]), R"({"calidad":"bajo","fps":160,"gpu":160,"cpu":null})");
  EXPECT_EQ(j["ram_usada_gb"], json::Valor(15.0));
}

TEST(Estimar, SobreLosArchivosYLaCache) {
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  const auto datos = casa / "datos/com.corvalen.zidivur";
  std::filesystem::create_directories(datos);
  (void)hw::slot_hw().con([](std::optional<hw::Hw>& h) { h.reset(); });
  bd_publica::comunidad_bd().cambiar(std::nullopt);
  EXPECT_FALSE(estimar_fps("steam:1", "Juego", {}));  // no stored inventory
  ASSERT_TRUE(hw::escribir_hw_json(equipo()));
  EXPECT_FALSE(estimar_fps("steam:1", "Juego", {}));  // no figure anywhere
  auto nueva = sesion(70, 50, 600), vieja = sesion(40, 30, 600), ajena = sesion(300, 200, 600);
  ajena.id = "steam:10";
  std::string texto = "[";
  for (const auto* s : {&vieja, &ajena, &nueva}) {
    texto += texto.size() > 1 ? "," : "";
    ASSERT_TRUE(graficos::serializar_sesion_fps(*s, texto));
  }
  prueba::escribir(datos / "fps.json", texto + "]");
  bd_publica::comunidad_bd().cambiar(std::vector<JuegoComunidad>{
      {.ids = {"steam:1"}, .cpus = {RendimientoCpu{cpu_pc, 4, 80}}, .ram_used_gb = 4.0f}});
  const auto e = estimar_fps("steam:1", "Juego", {});
  ASSERT_TRUE(e);
  // The newest session sets the reference; 40 is under 0.6 × 70 and drops out; the community's processor caps.
  EXPECT_EQ(e->partidas, 1u);
  EXPECT_EQ(e->fps, 70u);
  EXPECT_EQ(e->fps_cpu, 80u);
  EXPECT_EQ(e->limita, "gpu");
  EXPECT_EQ(e->ram_usada_gb, 4.0f);
  // A session stored since is in the next estimate: the parsed file is never kept past a change.
  auto otra = sesion(76, 50, 600);
  texto += ",";
  ASSERT_TRUE(graficos::serializar_sesion_fps(otra, texto));
  prueba::escribir(datos / "fps.json", texto + "]");
  EXPECT_EQ(estimar_fps("steam:1", "Juego", {})->fps, 73u);  // 70 and 76 now, the 40 still left out
  bd_publica::comunidad_bd().cambiar(std::nullopt);
  (void)hw::slot_hw().con([](std::optional<hw::Hw>& h) { h.reset(); });
}

}  // namespace
}  // namespace zidivur::comunidad
