// The upscaler walk on temp trees of empty files, and the options of an estimate from the folder's flags, the
// sessions and this PC's card.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "../nucleo/temporal.h"
#include "comunidad/fps/estimados.h"

namespace zidivur::comunidad {
namespace {
namespace fs = std::filesystem;

Escaladores en_arbol(const std::vector<std::string>& archivos, std::size_t limite = 50000) {
  prueba::CarpetaTemporal c;
  for (const auto& a : archivos)
    prueba::escribir_creando(c / a, "");
  return detectar_escaladores(c.ruta().string(), limite);
}

TEST(Escaladores, ReglasDeLosNombres) {
  struct Caso {
    std::vector<std::string> archivos;
    Escaladores esperado;
  };
  const std::vector<Caso> casos = {
      {{"nvngx_dlss.dll", "nvngx_dlssg.dll"}, {.dlss = true, .dlss_generacion = true}},
      {{"sl.dlss_g.dll"}, {.dlss_generacion = true}},
      {{"sl.dlss.ini"}, {.dlss = true}},
      {{"amd_fidelityfx_dx12.dll"}, {.fsr = true}},
      {{"ffx_framegeneration_x64.dll"}, {.fsr_generacion = true}},
      {{"ffx_backend.dll"}, {.fsr = true}},
      {{"libxess.dll"}, {.xess = true}},
      {{"libxess_fg.dll"}, {.xess_generacion = true}},
      {{"fsr2.pdb", "nvngx_dlss.so"}, {}},
      {{"Game/Binaries/Win64/NVNGX_DLSS.DLL"}, {.dlss = true}},
      {{"Game/Content/nvngx_dlss.dll", "Saved/libxess.dll", "_CommonRedist/ffx_x.dll", "Paks/a/fsr.dll"}, {}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(en_arbol(c.archivos), c.esperado) << c.archivos.front();
}

TEST(Escaladores, ProfundidadEnlacesYLimite) {
  std::string diez, once;
  for (int i = 0; i < 10; ++i)
    diez += "d" + std::to_string(i) + "/";
  once = diez + "x/";
  EXPECT_TRUE(en_arbol({diez + "nvngx_dlss.dll"}).dlss);   // 10 levels below: found
  EXPECT_FALSE(en_arbol({once + "nvngx_dlss.dll"}).dlss);  // 11: not
  // A link to a folder holding a library is not followed, nor a link to the library itself.
  prueba::CarpetaTemporal fuera, juego;
  prueba::escribir_creando(fuera / "bin/libxess.dll", "");
  fs::create_directories(juego.ruta());
  fs::create_directory_symlink(fuera / "bin", juego / "bin");
  fs::create_symlink(fuera / "bin/libxess.dll", juego / "libxess.dll");
  EXPECT_EQ(detectar_escaladores(juego.ruta().string()), Escaladores{});
  // The entry limit counts every entry of the whole walk: 3 files ahead of the library in one folder can be
  // listed in any order, so only a limit below all of them is sure to miss it.
  EXPECT_TRUE(en_arbol({"a.txt", "b.txt", "c.txt", "libxess.dll"}, 4).xess);
  EXPECT_FALSE(en_arbol({"a/b/c/libxess.dll"}, 3).xess);
  EXPECT_TRUE(en_arbol({"a/b/c/libxess.dll"}, 4).xess);
  EXPECT_EQ(detectar_escaladores("/no/existe/en/absoluto"), Escaladores{});
}

TEST(Escaladores, UnRecorridoPorCarpeta) {
  olvidar_cache_escaladores();
  prueba::CarpetaTemporal c;
  for (int i = 0; i < 2000; ++i)
    prueba::escribir_creando(c / ("d" + std::to_string(i % 50)) / ("f" + std::to_string(i)), "");
  prueba::escribir_creando(c / "nvngx_dlss.dll", "");
  std::latch salida(2);
  Escaladores a, b;
  std::thread t1([&] { salida.arrive_and_wait(); a = cache_escaladores(c.ruta().string()); });
  std::thread t2([&] { salida.arrive_and_wait(); b = cache_escaladores(c.ruta().string()); });
  t1.join();
  t2.join();
  EXPECT_TRUE(a.dlss && b.dlss);
  EXPECT_EQ(recorridos_escaladores(), 1u);
  // A library installed later is not seen until the next process.
  prueba::escribir_creando(c / "libxess.dll", "");
  EXPECT_FALSE(cache_escaladores(c.ruta().string()).xess);
  EXPECT_EQ(recorridos_escaladores(), 1u);
  // The injectable limit applies to the cache's walks.
  fijar_limite_escaladores(1);
  EXPECT_FALSE(cache_escaladores((c / "d1").string()).dlss);
  fijar_limite_escaladores(50000);
  olvidar_cache_escaladores();
}

graficos::Sesion partida(float fps, json::Valor g, const std::string& gpu) {
  graficos::Sesion s;
  s.id = "steam:1";
  s.gpu = gpu;
  s.fps_media = fps;
  s.segundos = 600;
  s.graficos = std::move(g);
  return s;
}

TEST(Escaladores, OpcionesPorTarjeta) {
  const Escaladores dlss{.dlss = true, .dlss_generacion = true};
  const Escaladores dlss_fsr{.dlss = true, .dlss_generacion = true, .fsr = true, .fsr_generacion = true};
  const Escaladores xess{.xess = true, .xess_generacion = true};
  using G = std::vector<OpcionGeneracion>;
  struct Caso {
    const char* gpu;
    Escaladores carpeta;
    std::optional<std::string> escalado;
    G generacion;
  };
  const std::vector<Caso> casos = {
      {"NVIDIA GeForce RTX 4070", dlss, "DLSS", G{{"DLSS", 2, 1.8f}}},
      {"NVIDIA GeForce RTX 5080", dlss, "DLSS", G{{"DLSS", 2, 1.8f}, {"DLSS", 3, 2.6f}, {"DLSS", 4, 3.4f}}},
      {"NVIDIA GeForce RTX 3060", dlss, "DLSS", G{}},
      {"NVIDIA GeForce RTX 3060", dlss_fsr, "DLSS", G{{"FSR", 2, 1.72f}}},
      {"NVIDIA GeForce GTX 1080", dlss_fsr, "FSR", G{{"FSR", 2, 1.72f}}},
      {"AMD Radeon RX 7800 XT", dlss, std::nullopt, G{}},
      {"NVIDIA GeForce RTX 4070", xess, "XeSS", G{}},
      {"Intel Arc A770", xess, "XeSS", G{{"XeSS", 2, 1.8f}}},
  };
  for (const auto& c : casos) {
    hw::Hw h;
    h.gpu_modelo = c.gpu;
    const auto o = opciones_estimacion(Estimacion{}, h, {}, c.carpeta);
    EXPECT_EQ(o.escalado, c.escalado) << c.gpu;
    EXPECT_EQ(o.generacion, c.generacion) << c.gpu;
  }
  EXPECT_EQ(serie_rtx("NVIDIA GeForce RTX  4070"), 40u);
  EXPECT_EQ(serie_rtx("NVIDIA RTX A4000"), 0u);
}

TEST(Escaladores, MedidasPropias) {
  hw::Hw h;
  h.gpu_modelo = "NVIDIA GeForce RTX 5080";
  const auto g = [](bool rt, const char* gen) {
    json::Valor v{{"resolucion", "2560x1440"}, {"escalado", "DLSS Calidad"}, {"trazado_rayos", rt}};
    if (gen)
      v["generacion_frames"] = gen;
    return v;
  };
  // Ray tracing at 60 against 100 without; frame generation at 200 against 100: gain 2.0.
  const std::vector<graficos::Sesion> s = {partida(60, g(true, nullptr), h.gpu_modelo),
                                           partida(100, g(false, nullptr), h.gpu_modelo),
                                           partida(200, g(false, "DLSS"), h.gpu_modelo)};
  Estimacion e;
  e.factor_rayos = 0.9f;
  const auto o = opciones_estimacion(e, h, s, Escaladores{});
  EXPECT_EQ(o.escalado, "DLSS");  // from the session's text alone
  ASSERT_EQ(o.generacion.size(), 3u);
  EXPECT_EQ(o.generacion[0].factor, 2.0f);
  EXPECT_EQ(o.generacion[1].factor, 2.89f);
  EXPECT_EQ(o.generacion[2].factor, 3.78f);
  EXPECT_TRUE(o.tiene_rayos);
  EXPECT_FLOAT_EQ(*o.rayos, 0.6f);
  // Without own measures the community's factors stand.
  e.factor_generacion = 1.5f;
  const auto c = opciones_estimacion(e, h, {}, Escaladores{.dlss_generacion = true});
  EXPECT_EQ(c.rayos, 0.9f);
  EXPECT_EQ(c.generacion[0].factor, 1.5f);
  EXPECT_FALSE(c.tiene_rayos);
}

}  // namespace
}  // namespace zidivur::comunidad
