// The window benchmark's scene on lavapipe at 640 × 360, in one process (perf/ratios runs it under
// tests/con_pantalla):
// - set-up: device, check table, gem field and pipelines, goal under 3 s;
// - the scene's GPU frame time against the floor of an empty render pass sent through the same submission,
//   timestamps and read-back, and that floor against vkcube's per-frame time at the same size in the same run
//   (goal: floor ≤ 1.2 × vkcube's);
// - our own processor time per frame (uniform, recording, submission, bookkeeping, the read-back thread's
//   wait and read) against the scene's frame time, goal ≤ 2 %;
// - clock-measured against timestamp-measured times of the same frames, goal within 5 %.
#include <SDL.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_gpu/corrida.h"
#include "bench_gpu/gpu.h"
#include "mediana.h"

namespace {

using namespace zidivur::bench_gpu;
using Reloj = std::chrono::steady_clock;

double segundos_cpu_hilo() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// An empty frame through the scene's own path: timestamps, one render pass that only clears the final image,
// the copy of the timestamps and the timeline submission.
std::uint64_t enviar_vacio(Renderizador& r, std::uint32_t hueco) {
  VkCommandBuffer c = r.ordenes[hueco];
  vkResetCommandBuffer(c, 0);
  VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(c, &bi);
  vkCmdResetQueryPool(c, r.consultas, 2 * hueco, 2);
  vkCmdWriteTimestamp(c, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, r.consultas, 2 * hueco);
  VkClearValue limpiar{};
  VkRenderPassBeginInfo rp{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  rp.renderPass = r.rp_srgb;
  rp.framebuffer = r.final.marco;
  rp.renderArea = {{0, 0}, {r.ancho, r.alto}};
  rp.clearValueCount = 1;
  rp.pClearValues = &limpiar;
  vkCmdBeginRenderPass(c, &rp, VK_SUBPASS_CONTENTS_INLINE);
  vkCmdEndRenderPass(c);
  vkCmdWriteTimestamp(c, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, r.consultas, 2 * hueco + 1);
  vkCmdCopyQueryPoolResults(c, r.consultas, 2 * hueco, 2, r.lectura_marcas[hueco].bufer, 0, 8,
                            VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
  VkMemoryBarrier mb{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT};
  vkCmdPipelineBarrier(c, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &mb, 0, nullptr, 0, nullptr);
  vkEndCommandBuffer(c);
  return enviar_en_linea(r, c);
}

struct Medida {
  std::vector<double> gpu_ms, reloj_ms, cpu_ms;
};

// Frames one after the other, each waited for as the read-back thread waits: the GPU time from its
// timestamps, the clock from submission to the seen end, and our processor time around both.
template <class Enviar>
Medida medir(Renderizador& r, int n, Enviar enviar) {
  Medida m;
  for (int i = 0; i < n; ++i) {
    const std::uint32_t hueco = static_cast<std::uint32_t>(i % 4);
    const double cpu0 = segundos_cpu_hilo();
    const auto t0 = Reloj::now();
    std::uint64_t envio;
    {
      std::lock_guard g(r.cerrojo_gpu);
      envio = enviar(hueco);
    }
    const double cpu1 = segundos_cpu_hilo();
    if (!esperar_envio(r, envio, std::chrono::seconds(60))) {
      std::fprintf(stderr, "la GPU no terminó un fotograma\n");
      std::exit(1);
    }
    const auto t1 = Reloj::now();
    const double cpu2 = segundos_cpu_hilo();
    const auto marcas = leer_marcas(r, hueco);
    const double cpu3 = segundos_cpu_hilo();
    if (!marcas)
      std::exit(1);
    m.gpu_ms.push_back(static_cast<double>(marcas->second - marcas->first) * r.periodo_ns / 1e6);
    m.reloj_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    // The wait itself blocks in the driver; what it costs this thread is the processor time around it.
    m.cpu_ms.push_back(((cpu1 - cpu0) + (cpu3 - cpu2)) * 1000.0 + (segundos_cpu_hilo() - cpu3) * 1000.0);
  }
  return m;
}

double vkcube_ms(int cuadros) {
  const auto t0 = Reloj::now();
  const std::string orden = "vkcube --c " + std::to_string(cuadros) +
                            " --width 640 --height 360 --present_mode 0 --suppress_popups >/dev/null 2>&1";
  if (std::system(orden.c_str()) != 0)
    return -1;
  return std::chrono::duration<double, std::milli>(Reloj::now() - t0).count() / cuadros;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 12;
  ::setenv("ZIDIVUR_BENCH_PERMITIR_CPU", "1", 1);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "sin pantalla (tests/con_pantalla): %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* v = SDL_CreateWindow("Corvalen BenchQor", 0, 0, 640, 360, SDL_WINDOW_VULKAN);
  ArgumentosGpu a;
  a.ancho = 640;
  a.alto = 360;
  const auto t0 = Reloj::now();
  auto creada = crear_escena(v, a, true);
  const double montaje = std::chrono::duration<double>(Reloj::now() - t0).count();
  if (auto* e = std::get_if<std::string>(&creada)) {
    std::fprintf(stderr, "sin escena: %s\n", e->c_str());
    return 1;
  }
  Renderizador& r = *std::get<EscenaCreada>(creada).r;
  if (!r.con_marcas) {
    std::fprintf(stderr, "el dispositivo no da marcas de tiempo\n");
    return 1;
  }
  // The first frames compile the pipelines' code in the driver: not part of a frame's time.
  medir(r, 2, [&](std::uint32_t h) { return grabar_y_enviar(r, h, 0.0f); });
  medir(r, 4, [&](std::uint32_t h) { return enviar_vacio(r, h); });
  float t = 0.0f;
  const auto escena = medir(r, n, [&](std::uint32_t h) { return grabar_y_enviar(r, h, t += 0.1f); });
  const auto vacio = medir(r, 200, [&](std::uint32_t h) { return enviar_vacio(r, h); });
  const double cubo = vkcube_ms(300);

  using zidivur::perf::mediana;
  const double escena_ms = mediana(escena.gpu_ms), vacio_ms = mediana(vacio.reloj_ms);
  std::printf("montaje (dispositivo, tabla, campo de gemas, tuberías): %.2f s (objetivo < 3)\n", montaje);
  std::printf("escena a 640x360: %.2f ms por fotograma en la GPU (%d fotogramas)\n", escena_ms, n);
  std::printf("pase vacío por el mismo camino: %.3f ms por fotograma; vkcube a 640x360: %.3f ms (%.2f x, objetivo <= 1.2)\n",
              vacio_ms, cubo, cubo > 0 ? vacio_ms / cubo : 0.0);
  std::printf("nuestro procesador por fotograma: %.3f ms, %.2f %% del fotograma (objetivo <= 2)\n",
              mediana(escena.cpu_ms), 100.0 * mediana(escena.cpu_ms) / escena_ms);
  std::printf("reloj frente a marcas de tiempo: %.2f %% (objetivo <= 5)\n",
              100.0 * (mediana(escena.reloj_ms) - escena_ms) / escena_ms);
  return cubo > 0 ? 0 : 1;
}
