// The measured run's parts that need no GPU: results and the fin line, the read-back thread over a stand-in
// GPU, the hang report, the window events, and the set-up's choices.
#include "bench_gpu/corrida.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "bench_gpu/gpu.h"
#include "bench_gpu/ventana.h"

namespace zidivur::bench_gpu {
namespace {

// n frames of `ms` each, seen ending one after the other from `desde` seconds on, with timestamps.
void agregar(std::vector<TiempoFotograma>& r, double desde, std::size_t n, double ms, bool marcas = true) {
  // Timestamps go on from the last record's end, so frames added in several calls stay back to
  // back. They run apart from `segundos`, which starts again at `desde`.
  std::uint64_t tic = r.empty() ? 1000 : r.back().marca_fin;
  double s = desde;
  for (std::size_t i = 0; i < n; ++i) {
    s += ms / 1000.0;
    // One tick is a nanosecond here, 1e6 per millisecond, which matches the period of 1.0 given to
    // calcular_resultados below.
    r.push_back({.con_marcas = marcas, .marca_inicio = tic, .marca_fin = tic + static_cast<std::uint64_t>(ms * 1e6),
                 .segundos = s});
    tic += static_cast<std::uint64_t>(ms * 1e6);
  }
}

// Each case goes through calcular_resultados and linea_fin and is compared as the exact text of
// the line, so rounding and the number of decimals are checked too.
TEST(ResultadosGpu, TablaDeCasos) {
  struct Caso {
    const char* nombre;
    std::vector<TiempoFotograma> registros;
    bool hay_marcas;
    std::uint64_t pasadas;
    std::string linea;
  };
  std::vector<Caso> casos;
  {
    // Warm-up of 4 s, then 3 passes of 12,000 frames of 1 ms each; one frame before the first pass gives the
    // first timed frame its predecessor.
    std::vector<TiempoFotograma> r;
    // This frame ends at 3.9995 s, inside the warm-up. The timed ones then end from 4.0005 to
    // 39.9995 s, half a millisecond away from the pass limits at 4, 16, 28 and 40 s, so the
    // rounding error of the repeated sums cannot move a frame into another pass.
    agregar(r, 3.9985, 1, 1.0);
    agregar(r, 3.9995, 36000, 1.0);
    casos.push_back({"gpu", r, true, 3,
                     R"({"fin":{"fps":[1000.00,1000.00,1000.00],"p99_ms":1.000,"p999_ms":1.000,"fotogramas":36000,)"
                     R"("medida":"gpu","errores":0,"gemas":28953}})"});
    // The same records without device timestamps: the times come from the gaps between `segundos`,
    // also 1 ms, so only `medida` changes.
    casos.push_back({"reloj sin marcas en el dispositivo", r, false, 3,
                     R"({"fin":{"fps":[1000.00,1000.00,1000.00],"p99_ms":1.000,"p999_ms":1.000,"fotogramas":36000,)"
                     R"("medida":"reloj","errores":0,"gemas":28953}})"});
    // One record without timestamps turns the whole run to the clock.
    r[20000].con_marcas = false;
    casos.push_back({"un registro sin marcas", r, true, 3,
                     R"({"fin":{"fps":[1000.00,1000.00,1000.00],"p99_ms":1.000,"p999_ms":1.000,"fotogramas":36000,)"
                     R"("medida":"reloj","errores":0,"gemas":28953}})"});
  }
  {
    // Ten frames of 1 … 10 ms: both percentiles are the largest.
    std::vector<TiempoFotograma> r;
    // This first record only serves as predecessor: it ends after the warm-up but is not counted,
    // which leaves ten frames. Their times add up to 55 ms, and 10 / 0.055 s gives 181.82 fps.
    agregar(r, 4.0, 1, 1.0);
    for (int ms = 1; ms <= 10; ++ms)
      agregar(r, r.back().segundos, 1, ms);
    casos.push_back({"diez tiempos", r, true, 1,
                     R"({"fin":{"fps":[181.82],"p99_ms":10.000,"p999_ms":10.000,"fotogramas":10,"medida":"gpu",)"
                     R"("errores":0,"gemas":28953}})"});
  }
  {
    // The second of two passes gets no frame: 0.00, and the percentiles come from the first alone.
    std::vector<TiempoFotograma> r;
    // Of 1001 records the first has no predecessor, so 1000 count. The rate divides by the frames'
    // own time, 2 s, and not by the 12 s of the pass: 500 fps. All end before 16 s, where the
    // second pass begins.
    agregar(r, 4.0, 1001, 2.0);
    casos.push_back({"pasada vacía", r, true, 2,
                     R"({"fin":{"fps":[500.00,0.00],"p99_ms":2.000,"p999_ms":2.000,"fotogramas":1000,"medida":"gpu",)"
                     R"("errores":0,"gemas":28953}})"});
  }
  // With no records there is nothing to divide by: every figure is 0 and each pass still gets its
  // entry.
  casos.push_back({"sin registros", {}, true, 2,
                   R"({"fin":{"fps":[0.00,0.00],"p99_ms":0.000,"p999_ms":0.000,"fotogramas":0,"medida":"gpu",)"
                   R"("errores":0,"gemas":28953}})"});
  {
    // Overlapping frames count only their own time, and an inverted pair none.
    std::vector<TiempoFotograma> r = {
        {true, 100'000'000, 200'000'000, 4.1}, {true, 150'000'000, 300'000'000, 4.2}, {true, 400'000'000, 350'000'000, 4.3}};
    // The first record has no predecessor and is left out. The second counts from 200 ms, where
    // the first ended, to 300 ms: 100 ms, or 10 fps. The third ends before it starts and adds no
    // frame.
    casos.push_back({"solapadas", r, true, 1,
                     R"({"fin":{"fps":[10.00],"p99_ms":100.000,"p999_ms":100.000,"fotogramas":1,"medida":"gpu",)"
                     R"("errores":0,"gemas":28953}})"});
  }
  for (const auto& c : casos) {
    // The arguments after the flag are the nanoseconds per tick, the warm-up in seconds and the
    // number of passes.
    const auto res = calcular_resultados(c.registros, c.hay_marcas, 1.0, 4.0, c.pasadas);
    EXPECT_EQ(linea_fin(res, 0, 28953), c.linea) << c.nombre;
  }
}

// A stand-in GPU whose submissions end when the test says so; the limit is the one it is asked to wait.
struct GpuFalsa {
  // Guards `terminados`, `colgada` and `limites`, shared by the test and the reading thread. The
  // tests read `limites` without it only after the thread has ended.
  std::mutex m;
  std::condition_variable cv;
  std::uint64_t terminados = 0;
  bool colgada = false;
  std::vector<std::chrono::nanoseconds> limites;
  // The wait function keeps `this`, so the object must outlive the thread that uses it. The tests
  // declare it before the future, whose destructor waits for the thread.
  FuenteLectura fuente() {
    return {.esperar =
                [this](std::uint64_t envio, std::chrono::nanoseconds limite) {
                  std::unique_lock l(m);
                  limites.push_back(limite);
                  // The limit is noted but not obeyed, so no test has to sit through it. A test
                  // must call terminar or colgar, or this wait never returns.
                  cv.wait(l, [&] { return terminados >= envio || colgada; });
                  // A submission that had already ended counts as ended even after a hang.
                  return terminados >= envio;
                },
            .marcas = [](std::uint32_t hueco) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
              if (hueco == 3)
                return std::nullopt;
              // Values derive from the slot, so a record shows which slot it was read from: slot 1
              // gives 100 and 150, slot 0 gives 0 and 50.
              return std::pair<std::uint64_t, std::uint64_t>{100 * hueco, 100 * hueco + 50};
            }};
  }
  // Marks every submission up to n as ended. The value changes under the lock so that a waiter
  // between its check and its sleep cannot miss it.
  void terminar(std::uint64_t n) {
    {
      std::lock_guard l(m);
      terminados = n;
    }
    cv.notify_all();
  }
  void colgar() {
    {
      std::lock_guard l(m);
      colgada = true;
    }
    cv.notify_all();
  }
};

// Frames 1 to 4 use slots 1, 2, 3 and 0, which covers a normal read, a frame without timestamps, a
// failed read and slot 0. All four must still give a record, in order.
TEST(LecturaGpu, RegistrosEnOrdenHastaElCierre) {
  GpuFalsa gpu;
  CanalAvisos canal;
  std::atomic<std::uint64_t> completados{0};
  std::atomic<bool> colgada{false};
  const auto fuente = gpu.fuente();
  auto hilo = std::async(std::launch::async, [&] {
    return hilo_lectura_gpu(canal, fuente, Reloj::now(), completados, colgada);
  });
  for (std::uint32_t i = 1; i <= 4; ++i)
    canal.enviar({.envio = i, .con_marcas = i != 2, .hueco = i % 4});
  // Closed with frames still outstanding: they are waited for and kept.
  canal.cerrar();
  gpu.terminar(4);
  const auto r = hilo.get();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(completados.load(), 4u);
  EXPECT_FALSE(colgada.load());
  EXPECT_TRUE(r[0].con_marcas);
  EXPECT_EQ(r[0].marca_inicio, 100u);
  EXPECT_FALSE(r[1].con_marcas);  // sent without timestamps
  EXPECT_FALSE(r[2].con_marcas);  // slot 3: its timestamps could not be read
  EXPECT_TRUE(r[3].con_marcas);
  EXPECT_EQ(r[3].marca_fin, 50u);
  for (std::size_t i = 1; i < r.size(); ++i)
    EXPECT_LE(r[i - 1].segundos, r[i].segundos);
  // Every wait must have been asked for with the full ten seconds, including those made after the
  // channel was closed.
  for (const auto l : gpu.limites)
    EXPECT_EQ(l, std::chrono::seconds(10));
}

TEST(LecturaGpu, GpuColgadaUnaSolaLinea) {
  GpuFalsa gpu;
  CanalAvisos canal;
  std::atomic<std::uint64_t> completados{0};
  std::atomic<bool> colgada{false};
  const auto fuente = gpu.fuente();
  auto hilo = std::async(std::launch::async, [&] {
    return hilo_lectura_gpu(canal, fuente, Reloj::now(), completados, colgada);
  });
  std::vector<std::string> lineas;
  const Sumidero anotar = [&](std::string_view l) { lineas.emplace_back(l); };
  bool terminado = false;
  canal.enviar({.envio = 1});
  gpu.terminar(1);
  // The counter is raised by the reading thread, so this call may have to wait for it; true means
  // that frame 1 is complete and the run can go on.
  EXPECT_TRUE(esperar_en_vuelo(1, completados, colgada, terminado, anotar));
  for (std::uint64_t i = 2; i <= 4; ++i)
    canal.enviar({.envio = i});
  // The wait for frame 2 runs out: the thread stops with what it had.
  gpu.colgar();
  // The channel is never closed here: the failed wait alone has to end the thread. Frames 2 to 4
  // leave no record.
  const auto r = hilo.get();
  EXPECT_EQ(r.size(), 1u);
  EXPECT_TRUE(colgada.load());
  // The first call after the hang writes the error line and sets `terminado`; the second sees it
  // set and only returns false.
  EXPECT_FALSE(esperar_en_vuelo(4, completados, colgada, terminado, anotar));
  EXPECT_FALSE(esperar_en_vuelo(5, completados, colgada, terminado, anotar));
  EXPECT_EQ(lineas, std::vector<std::string>{R"({"error":"gpu_colgada"})"});
  EXPECT_TRUE(terminado);
}

TEST(EventosVentana, TablaDeEventos) {
  using T = EventoVentana::Tipo;
  struct Caso {
    const char* nombre;
    std::vector<EventoVentana> eventos;
    bool terminado_antes;
    std::vector<std::string> lineas;
    bool salir;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pendiente;
  };
  const std::string cancelada = R"({"cancelada":true})";
  const Caso casos[] = {
      {"escape dos veces", {{.tipo = T::tecla, .escape = true, .pulsada = true}, {.tipo = T::tecla, .escape = true, .pulsada = true}},
       false, {cancelada}, true, std::nullopt},
      {"escape y cerrar", {{.tipo = T::tecla, .escape = true, .pulsada = true}, {.tipo = T::cerrar}}, false, {cancelada}, true,
       std::nullopt},
      {"cerrar tras el fin", {{.tipo = T::cerrar}}, true, {}, true, std::nullopt},
      {"soltar escape", {{.tipo = T::tecla, .escape = true, .pulsada = false}}, false, {}, false, std::nullopt},
      {"otra tecla", {{.tipo = T::tecla, .escape = false, .pulsada = true}}, false, {}, false, std::nullopt},
      {"otro", {{.tipo = T::otro}}, false, {}, false, std::nullopt},
      {"tamaño cero", {{.tipo = T::redimensionada, .ancho = 0, .alto = 600}, {.tipo = T::redimensionada, .ancho = 800, .alto = 0}},
       false, {}, false, std::nullopt},
      {"mismo tamaño", {{.tipo = T::redimensionada, .ancho = 1280, .alto = 720}}, false, {}, false, std::nullopt},
      {"dos tamaños", {{.tipo = T::redimensionada, .ancho = 800, .alto = 600}, {.tipo = T::redimensionada, .ancho = 1000, .alto = 1000}},
       false, {}, false, std::pair<std::uint32_t, std::uint32_t>{1000, 1000}},
  };
  for (const auto& c : casos) {
    EstadoBench e;
    // A renderer without a device is enough, as these events only touch its sizes.
    e.r = std::make_shared<Renderizador>();
    e.r->ancho_superficie = 1280;
    e.r->alto_superficie = 720;
    // Once the run has ended, closing the window still asks to leave but writes no cancelled line.
    e.terminado = c.terminado_antes;
    std::vector<std::string> lineas;
    bool salir = false;
    // State and `salir` carry over from one event to the next: a second escape or a close adds no
    // second line, and the later of two sizes replaces the earlier.
    for (const auto& ev : c.eventos)
      evento_ventana_bench(e, ev, [&](std::string_view l) { lineas.emplace_back(l); }, salir);
    EXPECT_EQ(lineas, c.lineas) << c.nombre;
    EXPECT_EQ(salir, c.salir) << c.nombre;
    EXPECT_EQ(e.r->tam_pendiente, c.pendiente) << c.nombre;
  }
  // Before the renderer exists a resize has nowhere to go; a close still cancels.
  EstadoBench sin;
  bool salir = false;
  std::vector<std::string> lineas;
  evento_ventana_bench(sin, {.tipo = T::redimensionada, .ancho = 10, .alto = 10}, [&](auto l) { lineas.emplace_back(l); }, salir);
  EXPECT_TRUE(lineas.empty());
}

TEST(EleccionesGpu, AdaptadorSuperficieYEscala) {
  EXPECT_EQ(texto_driver("radv", "Mesa 23.1"), "radv Mesa 23.1");
  EXPECT_EQ(texto_driver("radv", ""), "radv");
  EXPECT_EQ(texto_driver("", "Mesa"), "Mesa");
  EXPECT_EQ(texto_driver("", ""), "");
  EXPECT_EQ(tipo_adaptador(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, false), "integrada");
  EXPECT_EQ(tipo_adaptador(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, false), "dedicada");
  EXPECT_EQ(tipo_adaptador(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU, false), "virtual");
  EXPECT_EQ(tipo_adaptador(VK_PHYSICAL_DEVICE_TYPE_OTHER, false), "otra");
  // A processor posing as a graphics card is refused unless the second argument allows it.
  EXPECT_EQ(tipo_adaptador(VK_PHYSICAL_DEVICE_TYPE_CPU, false), std::nullopt);
  EXPECT_EQ(tipo_adaptador(VK_PHYSICAL_DEVICE_TYPE_CPU, true), "otra");

  const VkSurfaceFormatKHR unorm{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  const VkSurfaceFormatKHR srgb{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  const VkSurfaceFormatKHR a2{VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
  // An sRGB format wins wherever it stands in the list; without one, the first format offered is
  // taken.
  EXPECT_EQ(elegir_formato(std::vector{unorm, srgb})->format, VK_FORMAT_B8G8R8A8_SRGB);
  EXPECT_EQ(elegir_formato(std::vector{a2, unorm})->format, VK_FORMAT_A2B10G10R10_UNORM_PACK32);
  EXPECT_FALSE(elegir_formato(std::vector<VkSurfaceFormatKHR>{}));

  using M = std::vector<VkPresentModeKHR>;
  // The order of preference is Immediate, Mailbox, then Fifo, whatever the order of the list.
  // Relaxed Fifo is passed over for plain Fifo, which Vulkan requires every surface to support.
  EXPECT_EQ(elegir_presentacion(M{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR}), VK_PRESENT_MODE_MAILBOX_KHR);
  EXPECT_EQ(elegir_presentacion(M{VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}), VK_PRESENT_MODE_IMMEDIATE_KHR);
  EXPECT_EQ(elegir_presentacion(M{VK_PRESENT_MODE_FIFO_RELAXED_KHR, VK_PRESENT_MODE_FIFO_KHR}), VK_PRESENT_MODE_FIFO_KHR);
  EXPECT_EQ(nombre_presentacion(VK_PRESENT_MODE_MAILBOX_KHR), "Mailbox");

  const auto lleno = escala_ventana(1280, 720, 1920, 1080);
  EXPECT_NEAR(lleno[0], 1.0f, 1e-6);
  EXPECT_NEAR(lleno[1], 1.0f, 1e-6);
  // The image keeps its shape and fills one axis. In a square window a 16:9 image takes 1080 /
  // 1920 = 0.5625 of the height; at 2000x500, four times as wide as high, it takes 1.7778 / 4 =
  // 0.4444 of the width.
  const auto cuadrada = escala_ventana(1000, 1000, 1920, 1080);
  EXPECT_NEAR(cuadrada[0], 1.0f, 1e-6);
  EXPECT_NEAR(cuadrada[1], 0.5625f, 1e-6);
  const auto alta = escala_ventana(2000, 500, 1920, 1080);
  EXPECT_NEAR(alta[0], 0.4444444f, 1e-6);
  EXPECT_NEAR(alta[1], 1.0f, 1e-6);
}

// An offer to a full channel returns false at once and keeps the older value. Receiving empties
// the place, so 0.3 goes in next and the dropped 0.2 never arrives.
TEST(EleccionesGpu, CanalDeUnValor) {
  CanalAvance c;
  EXPECT_TRUE(c.ofrecer(0.1f));
  EXPECT_FALSE(c.ofrecer(0.2f));  // still occupied: dropped
  EXPECT_EQ(c.recibir(), 0.1f);
  EXPECT_TRUE(c.ofrecer(0.3f));
  EXPECT_EQ(c.recibir(), 0.3f);
}

}  // namespace
}  // namespace zidivur::bench_gpu
