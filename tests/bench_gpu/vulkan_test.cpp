// The scene on a real Vulkan device (lavapipe under Xvfb in CI), with the validation layer and its
// synchronisation checks on: ctest fails the program on any line of the GPU layer's messenger.
#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <cmath>
#include <cstring>

#include "bench_gpu/gpu.h"

namespace zidivur::bench_gpu {
namespace {

// SPIR-V as 32-bit words: sizeof gives the byte count Vulkan asks for, and the alignment suits
// pCode.
constexpr std::uint32_t cs_prueba_altura[] =
#include "sombreadores/cs_prueba_altura.comp.inc"
    ;

// Decodes an IEEE half float: 1 sign bit, 5 of exponent, 10 of mantissa. With exponent 0 the
// mantissa counts steps of 2^-24 and has no implicit bit; 31 means infinity or NaN; otherwise the
// implicit 1024 is added. 0x3C00 has exponent 15 and mantissa 0, so 1024 * 2^-10 = 1.
float de_media(std::uint16_t h) {
  const std::uint32_t signo = (h >> 15) & 1, exp = (h >> 10) & 31, man = h & 1023;
  float v = exp == 0 ? std::ldexp(static_cast<float>(man), -24)
            : exp == 31 ? (man ? NAN : INFINITY)
                        : std::ldexp(static_cast<float>(man | 1024), static_cast<int>(exp) - 25);
  return signo ? -v : v;
}

// One window and one renderer serve the whole suite, so what a test changes in them is seen by the
// next. Tests therefore compare against values read at their start, or put back what they altered.
class EscenaVulkan : public testing::Test {
 protected:
  static inline std::shared_ptr<Renderizador> r;
  static inline SDL_Window* ventana = nullptr;
  // The slot the next frame will use, going round 0 to 3; after fotograma the slot just drawn is
  // the one before it.
  static inline std::uint32_t hueco = 0;

  static void SetUpTestSuite() {
    // Must come before SDL_Init, which picks the driver; the strip test later needs an X11 window
    // id.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The window is half the render size in each direction; the strip test counts on these 320x180
    // pixels.
    ventana = SDL_CreateWindow("Corvalen BenchQor", 0, 0, 320, 180, SDL_WINDOW_VULKAN);
    ASSERT_NE(ventana, nullptr) << SDL_GetError();
    ArgumentosGpu a;
    a.ancho = 640;
    a.alto = 360;
    auto creada = crear_escena(ventana, a, true);
    // The error text is fetched just on failure, because gtest evaluates the streamed part only
    // then; on success std::get<std::string> would throw.
    ASSERT_TRUE(std::holds_alternative<EscenaCreada>(creada)) << std::get<std::string>(creada);
    r = std::get<EscenaCreada>(creada).r;
  }

  // One whole frame at scene time t, waited for.
  static void fotograma(float t) {
    // Declared outside the block so the lock covers recording and submission but is free again
    // during the wait.
    std::uint64_t envio;
    {
      std::lock_guard g(r->cerrojo_gpu);
      envio = grabar_y_enviar(*r, hueco, t);
    }
    // Moves on before the wait is checked, so a failed wait does not make the next frame reuse
    // this slot.
    hueco = (hueco + 1) % 4;
    // Once this returns, tests can read the images, the counter and the time marks of the frame. A
    // failed ASSERT here leaves just this function, not the calling test.
    ASSERT_TRUE(esperar_envio(*r, envio, std::chrono::seconds(60)));
  }
};

TEST_F(EscenaVulkan, RecursosDeLaEscena) {
  EXPECT_EQ(r->gemas, 28953u);
  EXPECT_EQ(r->vertices_gema, 432u);
  // Starts at half the render size and halves at each level, rounding down: 45 gives 22, and 22
  // gives 11.
  const std::pair<std::uint32_t, std::uint32_t> niveles[] = {{320, 180}, {160, 90}, {80, 45}, {40, 22}, {20, 11}};
  for (std::size_t l = 0; l < 5; ++l)
    EXPECT_EQ(std::pair(r->resplandor[l].ancho, r->resplandor[l].alto), niveles[l]) << l;
  // The uniform of every slot starts as the camera at t = 0.
  const auto e0 = camino_camara(0.0f, 640.0f / 360.0f);
  // gtest runs tests in the order written by default, so this looks at slot 0 before any test here
  // has drawn a frame.
  EXPECT_EQ(std::memcmp(r->escena[0].mapa, e0.data(), sizeof(float) * e0.size()), 0);
  float ventana_u[4];
  std::memcpy(ventana_u, r->ventana.mapa, 16);
  EXPECT_EQ(ventana_u[3], 0.0f);
}

TEST_F(EscenaVulkan, UnFotogramaConCieloYSuelo) {
  fotograma(0.0f);
  // The last argument is the bytes per pixel: 4 for a float depth, 8 for four half floats of
  // colour.
  const auto prof = leer_imagen(*r, r->profundidad, 4);
  const auto color = leer_imagen(*r, r->color, 8);
  ASSERT_EQ(prof.size(), 640u * 360 * 4);
  std::vector<float> z(640 * 360);
  std::memcpy(z.data(), prof.data(), prof.size());
  std::size_t cielo_arriba = 0, suelo_abajo = 0, lejos = 0, cerca = 0;
  for (std::size_t x = 0; x < 640; ++x) {
    // A depth of exactly 1.0 is the far end of the range and is counted as sky, so the comparison
    // needs no tolerance.
    cielo_arriba += z[x] == 1.0f;  // row 0 is the top of the image
    suelo_abajo += z[359 * 640 + x] < 1.0f;
  }
  for (const float v : z)
    (v == 1.0f ? lejos : cerca) += 1;
  EXPECT_GT(cielo_arriba, 0u) << "la fila de arriba no tiene cielo";
  EXPECT_EQ(suelo_abajo, 640u) << "la fila de abajo no es suelo";
  EXPECT_GT(lejos, 0u);
  // Geometry must fill more than half of the image, which an almost empty frame would not do.
  EXPECT_GT(cerca, lejos);
  // Every colour is a finite, non-negative light value, and the sky is not black.
  const auto* h = reinterpret_cast<const std::uint16_t*>(color.data());
  double cielo = 0;
  // Walks the first three of each pixel's four halves, leaving alpha out; the sky's light is
  // summed over the top row alone.
  for (std::size_t i = 0; i < 640 * 360; ++i)
    for (int k = 0; k < 3; ++k) {
      const float v = de_media(h[4 * i + k]);
      ASSERT_TRUE(std::isfinite(v) && v >= 0.0f) << i;
      if (i < 640 && z[i] == 1.0f)
        cielo += v;
    }
  EXPECT_GT(cielo, 0.0);
}

TEST_F(EscenaVulkan, ComprobacionCuentaUnErrorPorFotograma) {
  // The counter adds up over the renderer's life, so everything below is measured from this
  // reading.
  const auto antes = leer_errores(*r);
  ASSERT_TRUE(antes);
  fotograma(1.0f);
  EXPECT_EQ(leer_errores(*r), antes) << "una GPU correcta no da errores";
  const auto tabla = tabla_comprobacion();
  // Flipping the lowest bit of a single entry gives one mismatch per frame, so the three frames
  // below must add exactly 3.
  escribir_tabla(*r, 777, tabla[777] ^ 1u);
  for (int i = 0; i < 3; ++i)
    fotograma(2.0f + static_cast<float>(i));
  EXPECT_EQ(leer_errores(*r), *antes + 3);
  // The renderer is shared, so the entry is put back for later tests. The total then stays at
  // three more: repairing the table stops the count but does not reset it.
  escribir_tabla(*r, 777, tabla[777]);
  fotograma(6.0f);
  EXPECT_EQ(leer_errores(*r), *antes + 3);
}

TEST_F(EscenaVulkan, MarcasDeTiempoDelFotograma) {
  ASSERT_TRUE(r->con_marcas) << "lavapipe da marcas de tiempo";
  fotograma(3.0f);
  // fotograma has already moved hueco on, so adding 3 modulo 4 steps back one: a frame drawn in
  // slot 2 leaves hueco at 3, and (3 + 3) % 4 is 2.
  const auto m = leer_marcas(*r, (hueco + 3) % 4);
  ASSERT_TRUE(m);
  // The pair is start and end; equal marks would mean that no time was measured.
  EXPECT_GT(m->second, m->first);
}

TEST_F(EscenaVulkan, AlturaDeLaGpuComoLaDelProcesador) {
  // The shaders' height through a compute job of its own on the same device.
  std::vector<float> puntos;
  // 1600 points from -220 to about 223, past the ±200 square the gems stand in. The small cross
  // terms shift the points off the whole-number grid, so the noise is also compared between cell
  // corners.
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j)
      puntos.insert(puntos.end(), {-220.0f + 11.0f * i + 0.37f * j, -220.0f + 11.0f * j + 0.21f * i});
  const std::size_t n = puntos.size() / 2;
  VkDevice d = r->dispositivo;
  // Makes a storage buffer with its own mapped memory and hands all three back through the
  // references. An ASSERT inside returns from the lambda only, not from the test.
  auto bufer = [&](VkDeviceSize tam, VkBuffer& b, VkDeviceMemory& m, void*& mapa) {
    VkBufferCreateInfo ci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    ci.size = tam;
    ci.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    ASSERT_EQ(vkCreateBuffer(d, &ci, nullptr, &b), VK_SUCCESS);
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(d, b, &req);
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    // Coherent memory needs no flush after the CPU writes and no invalidate before it reads.
    // Vulkan guarantees that a plain buffer can use a type with both properties, so the search
    // below finds one.
    const auto quiero = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    for (std::uint32_t i = 0; i < r->memoria.memoryTypeCount; ++i)
      if ((req.memoryTypeBits & (1u << i)) && (r->memoria.memoryTypes[i].propertyFlags & quiero) == quiero) {
        ai.memoryTypeIndex = i;
        break;
      }
    ASSERT_EQ(vkAllocateMemory(d, &ai, nullptr, &m), VK_SUCCESS);
    ASSERT_EQ(vkBindBufferMemory(d, b, m, 0), VK_SUCCESS);
    ASSERT_EQ(vkMapMemory(d, m, 0, VK_WHOLE_SIZE, 0, &mapa), VK_SUCCESS);
  };
  VkBuffer bp, ba;
  VkDeviceMemory mp, ma;
  void *pp, *pa;
  // Two floats per point going in, one height per point coming out: 12800 and 6400 bytes for the
  // 1600 points.
  bufer(puntos.size() * 4, bp, mp, pp);
  bufer(n * 4, ba, ma, pa);
  std::memcpy(pp, puntos.data(), puntos.size() * 4);
  VkDescriptorSetLayoutBinding enl[2]{};
  // Binding 0 is the points and binding 1 the heights, the order in which bi lists the buffers
  // below.
  for (std::uint32_t i = 0; i < 2; ++i)
    enl[i] = {i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
  VkDescriptorSetLayoutCreateInfo dli{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  dli.bindingCount = 2;
  dli.pBindings = enl;
  VkDescriptorSetLayout disp;
  ASSERT_EQ(vkCreateDescriptorSetLayout(d, &dli, nullptr, &disp), VK_SUCCESS);
  VkPipelineLayoutCreateInfo pli{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  pli.setLayoutCount = 1;
  pli.pSetLayouts = &disp;
  VkPipelineLayout capa;
  ASSERT_EQ(vkCreatePipelineLayout(d, &pli, nullptr, &capa), VK_SUCCESS);
  VkShaderModuleCreateInfo smi{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  smi.codeSize = sizeof cs_prueba_altura;
  smi.pCode = cs_prueba_altura;
  VkShaderModule mod;
  ASSERT_EQ(vkCreateShaderModule(d, &smi, nullptr, &mod), VK_SUCCESS);
  VkComputePipelineCreateInfo cpi{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  cpi.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_COMPUTE_BIT, mod, "main", nullptr};
  cpi.layout = capa;
  VkPipeline tub;
  ASSERT_EQ(vkCreateComputePipelines(d, VK_NULL_HANDLE, 1, &cpi, nullptr, &tub), VK_SUCCESS);
  // Holds exactly what the single set below takes: two storage buffers.
  const VkDescriptorPoolSize ps{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2};
  VkDescriptorPoolCreateInfo dpi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  dpi.maxSets = 1;
  dpi.poolSizeCount = 1;
  dpi.pPoolSizes = &ps;
  VkDescriptorPool pool;
  ASSERT_EQ(vkCreateDescriptorPool(d, &dpi, nullptr, &pool), VK_SUCCESS);
  VkDescriptorSetAllocateInfo dai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  dai.descriptorPool = pool;
  dai.descriptorSetCount = 1;
  dai.pSetLayouts = &disp;
  VkDescriptorSet grupo;
  ASSERT_EQ(vkAllocateDescriptorSets(d, &dai, &grupo), VK_SUCCESS);
  const VkDescriptorBufferInfo bi[2] = {{bp, 0, VK_WHOLE_SIZE}, {ba, 0, VK_WHOLE_SIZE}};
  VkWriteDescriptorSet w[2]{};
  for (std::uint32_t i = 0; i < 2; ++i) {
    w[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    w[i].dstSet = grupo;
    w[i].dstBinding = i;
    w[i].descriptorCount = 1;
    w[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    w[i].pBufferInfo = &bi[i];
  }
  // Done before the set is bound; updating it after recording the bind would invalidate the
  // command buffer.
  vkUpdateDescriptorSets(d, 2, w, 0, nullptr);
  VkCommandPoolCreateInfo cpci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Command buffers can be submitted only to queues of their pool's family, here that of r->cola.
  cpci.queueFamilyIndex = r->familia;
  VkCommandPool cp;
  ASSERT_EQ(vkCreateCommandPool(d, &cpci, nullptr, &cp), VK_SUCCESS);
  VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  cai.commandPool = cp;
  cai.commandBufferCount = 1;
  VkCommandBuffer c;
  ASSERT_EQ(vkAllocateCommandBuffers(d, &cai, &c), VK_SUCCESS);
  VkCommandBufferBeginInfo cbi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  vkBeginCommandBuffer(c, &cbi);
  vkCmdBindPipeline(c, VK_PIPELINE_BIND_POINT_COMPUTE, tub);
  vkCmdBindDescriptorSets(c, VK_PIPELINE_BIND_POINT_COMPUTE, capa, 0, 1, &grupo, 0, nullptr);
  // Rounds up to whole groups of 64 points so a remainder would still be computed; 1600 points
  // give 25 groups.
  vkCmdDispatch(c, static_cast<std::uint32_t>((n + 63) / 64), 1, 1);
  // Waiting for the queue does not by itself make shader writes visible to the CPU; this barrier
  // towards the host does, even with coherent memory.
  VkMemoryBarrier mb{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT};
  vkCmdPipelineBarrier(c, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &mb, 0, nullptr, 0, nullptr);
  vkEndCommandBuffer(c);
  VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  si.commandBufferCount = 1;
  si.pCommandBuffers = &c;
  {
    // Vulkan wants a queue used by one thread at a time, for the submit and for the idle wait
    // alike, so both stay under cola_m.
    std::lock_guard l(r->cola_m);
    ASSERT_EQ(vkQueueSubmit(r->cola, 1, &si, VK_NULL_HANDLE), VK_SUCCESS);
    ASSERT_EQ(vkQueueWaitIdle(r->cola), VK_SUCCESS);
  }
  const auto* gpu = static_cast<const float*>(pa);
  double peor = 0;
  // Keeps the largest gap over all the points, so one bad region cannot hide in an average.
  for (std::size_t i = 0; i < n; ++i)
    peor = std::max(peor, static_cast<double>(std::fabs(gpu[i] - altura(puntos[2 * i], puntos[2 * i + 1]))));
  EXPECT_LT(peor, 1e-3) << "la altura de los sombreadores se aparta de la del procesador";
  // The queue is idle by now, so nothing destroyed here is in use. The descriptor set and the
  // command buffer go with their pools, and freeing memory also unmaps it.
  vkDestroyPipeline(d, tub, nullptr);
  vkDestroyShaderModule(d, mod, nullptr);
  vkDestroyDescriptorPool(d, pool, nullptr);
  vkDestroyPipelineLayout(d, capa, nullptr);
  vkDestroyDescriptorSetLayout(d, disp, nullptr);
  vkDestroyCommandPool(d, cp, nullptr);
  for (auto [b, m] : {std::pair{bp, mp}, std::pair{ba, ma}}) {
    vkDestroyBuffer(d, b, nullptr);
    vkFreeMemory(d, m, nullptr);
  }
}

// The standard sRGB decoding: a straight line near black, a power curve above. 10 is 0.039, on the
// line, and gives 0.0030; 128 is 0.502 and gives about 0.216. Brightness ratios make sense only on
// these linear values.
float lineal_de_srgb(std::uint8_t v) {
  const float c = static_cast<float>(v) / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

TEST_F(EscenaVulkan, VinetaDelTono) {
  // A flat grey: the centre keeps its brightness, the corners 0.65 of it (pixel centres, 8-bit steps).
  probar_tono(*r, 0.5f);
  const auto f = leer_imagen(*r, r->final, 4);
  // Reads just the first channel, enough for a grey image.
  const auto lum = [&](std::size_t x, std::size_t y) { return lineal_de_srgb(f[4 * (y * 640 + x)]); };
  const float centro = lum(320, 180);
  // Rules out a near-black centre, where 8-bit steps would swamp the ratios and a zero would break
  // the division.
  EXPECT_GT(centro, 0.2f);
  for (const auto [x, y] : {std::pair{0, 0}, std::pair{639, 0}, std::pair{0, 359}, std::pair{639, 359}})
    EXPECT_NEAR(lum(x, y) / centro, 0.651f, 0.01f) << x << "," << y;
  // The expected fall is 1 - 0.7 * d², with d the distance from the centre in fractions of the
  // image. Half a height up, d² is 0.25 and leaves 0.825; at a corner it is almost 0.5 and leaves
  // about 0.651.
  EXPECT_NEAR(lum(320, 0) / centro, 1.0f - 0.25f * 0.7f, 0.01f);
}

TEST_F(EscenaVulkan, FranjaDeAvanceEnLaVentana) {
  // The preview at 0.5: the window's bottom row holds palette colours 0 … 3 on its left half, dark on the right.
  SDL_SysWMinfo info;
  // SDL reads this version before filling the structure, so it must be set first.
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(ventana, &info));
  // ImageMagick grabs the window by its X id and writes bare RGB bytes with no header, so the size
  // alone tells whether the picture is whole.
  const std::string orden = "import -window " + std::to_string(info.info.x11.window) + " -depth 8 rgb:-";
  bool vista = false;
  std::string ultimo;
  // The strip may not be on screen at the first grab, so progress is offered and the window read
  // again, up to 100 times, until the colours match.
  for (int intento = 0; intento < 100 && !vista; ++intento) {
    r->avance.ofrecer(0.5f);
    SDL_PumpEvents();
    FILE* p = ::popen(orden.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string rgb;
    char b[65536];
    for (std::size_t n; (n = std::fread(b, 1, sizeof b, p)) > 0;)
      rgb.append(b, n);
    ::pclose(p);
    // A full grab is 172800 bytes; anything else uses up one try.
    if (rgb.size() != 320u * 180 * 3)
      continue;
    // Samples the bottom row, 179. At 0.5 the coloured part ends at x = 160, so 10 and 150 fall in
    // it and 170 and 310 in the dark rest. Once sRGB-encoded, 0.48 is about 184 and 0.01 about 25,
    // hence the limits of 150 and 40.
    const auto px = [&](int x) {
      const auto* q = reinterpret_cast<const std::uint8_t*>(rgb.data()) + 3 * (179 * 320 + x);
      return std::array<int, 3>{q[0], q[1], q[2]};
    };
    // Palette 0 is (1, 0.28, 0), 3 is (1, 0.12, 0.48); the dark rest (0.01, 0.01, 0.015).
    vista = px(10)[0] == 255 && px(10)[2] == 0 && px(150)[0] == 255 && px(150)[2] > 150 && px(170)[0] < 40 &&
            px(310)[0] < 40;
    // Remembers the last colours seen, for the message if no try matches.
    ultimo = std::to_string(px(10)[0]) + " " + std::to_string(px(150)[2]) + " " + std::to_string(px(170)[0]);
  }
  EXPECT_TRUE(vista) << ultimo;
}

TEST_F(EscenaVulkan, UnaGemaSeVePorFuera) {
  // One gem 10 units straight ahead of the camera, drawn alone through the scene's gem pipeline: with back
  // faces culled the nearest surface left is the stone's front, nearer than its centre. Faces wound the other
  // way round would leave only its back, beyond the centre.
  const auto e = camino_camara(0.0f, 640.0f / 360.0f);
  // In the uniform's layout the eye starts at float 32 and the forward vector at 48.
  const float ojo[3] = {e[32], e[33], e[34]}, f[3] = {e[48], e[49], e[50]};
  // Lowered a little because the mesh's middle lies above its own origin, so that the centre ray
  // meets the stone near its middle.
  const Gema g{{ojo[0] + 10 * f[0], ojo[1] + 10 * f[1] - 0.1f, ojo[2] + 10 * f[2], 1.5f}, {0, 0, 2, 0}};
  VkDevice d = r->dispositivo;
  VkBufferCreateInfo ci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  ci.size = sizeof g;
  ci.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  VkBuffer b;
  ASSERT_EQ(vkCreateBuffer(d, &ci, nullptr, &b), VK_SUCCESS);
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(d, b, &req);
  VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  ai.allocationSize = req.size;
  const auto quiero = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  for (std::uint32_t i = 0; i < r->memoria.memoryTypeCount; ++i)
    if ((req.memoryTypeBits & (1u << i)) && (r->memoria.memoryTypes[i].propertyFlags & quiero) == quiero) {
      ai.memoryTypeIndex = i;
      break;
    }
  VkDeviceMemory m;
  ASSERT_EQ(vkAllocateMemory(d, &ai, nullptr, &m), VK_SUCCESS);
  ASSERT_EQ(vkBindBufferMemory(d, b, m, 0), VK_SUCCESS);
  void* mapa;
  ASSERT_EQ(vkMapMemory(d, m, 0, VK_WHOLE_SIZE, 0, &mapa), VK_SUCCESS);
  std::memcpy(mapa, &g, sizeof g);
  // Puts the t = 0 camera in slot 0, the slot bound below, so the picture is taken from the same
  // eye that placed the gem.
  std::memcpy(r->escena[0].mapa, e.data(), sizeof(float) * e.size());
  VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  pci.queueFamilyIndex = r->familia;
  VkCommandPool cp;
  ASSERT_EQ(vkCreateCommandPool(d, &pci, nullptr, &cp), VK_SUCCESS);
  VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  cai.commandPool = cp;
  cai.commandBufferCount = 1;
  VkCommandBuffer c;
  ASSERT_EQ(vkAllocateCommandBuffers(d, &cai, &c), VK_SUCCESS);
  VkCommandBufferBeginInfo cbi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  vkBeginCommandBuffer(c, &cbi);
  VkClearValue limpiar[2]{};
  limpiar[0].color = {{0, 0, 0, 1}};
  // Pixels the gem leaves uncovered keep 1.0, which the visibility check below relies on.
  limpiar[1].depthStencil = {1.0f, 0};
  VkRenderPassBeginInfo rp{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  rp.renderPass = r->rp_escena;
  rp.framebuffer = r->color.marco;
  rp.renderArea = {{0, 0}, {640, 360}};
  rp.clearValueCount = 2;
  rp.pClearValues = limpiar;
  vkCmdBeginRenderPass(c, &rp, VK_SUBPASS_CONTENTS_INLINE);
  // The negative height, starting from the bottom edge, makes clip-space y point up in the image.
  // It also reverses the winding the rasteriser sees, so changing it would swap which faces are
  // culled.
  const VkViewport v{0, 360, 640, -360, 0, 1};
  const VkRect2D s{{0, 0}, {640, 360}};
  vkCmdSetViewport(c, 0, 1, &v);
  vkCmdSetScissor(c, 0, 1, &s);
  vkCmdBindDescriptorSets(c, VK_PIPELINE_BIND_POINT_GRAPHICS, r->capas[1], 0, 1, &r->grupo_escena[0], 0, nullptr);
  vkCmdBindPipeline(c, VK_PIPELINE_BIND_POINT_GRAPHICS, r->t_gema);
  // Binding 0 is the mesh, read per vertex, and binding 1 the single gem, read per instance; the
  // order must match the pipeline's.
  const VkBuffer bufs[2] = {r->malla.bufer, b};
  const VkDeviceSize ceros[2] = {0, 0};
  vkCmdBindVertexBuffers(c, 0, 2, bufs, ceros);
  vkCmdDraw(c, r->vertices_gema, 1, 0, 0);
  vkCmdEndRenderPass(c);
  vkEndCommandBuffer(c);
  VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  si.commandBufferCount = 1;
  si.pCommandBuffers = &c;
  {
    std::lock_guard l(r->cola_m);
    ASSERT_EQ(vkQueueSubmit(r->cola, 1, &si, VK_NULL_HANDLE), VK_SUCCESS);
    ASSERT_EQ(vkQueueWaitIdle(r->cola), VK_SUCCESS);
  }
  const auto prof = leer_imagen(*r, r->profundidad, 4);
  float z;
  // The centre pixel, where the ray straight ahead of the camera lands.
  std::memcpy(&z, prof.data() + 4 * (180 * 640 + 320), 4);
  ASSERT_LT(z, 1.0f) << "la gema no se ve";
  // Undoes the projection, with near plane 0.5 and far plane 1200, to turn depth into distance
  // along the view: 0 gives 0.5, about 0.9504 gives 10, and 1 gives 1200.
  const float distancia = (0.5f * 1200.0f / (0.5f - 1200.0f)) / (z + 1200.0f / (0.5f - 1200.0f));
  EXPECT_LT(distancia, 10.0f);
  // The lower bound makes sure the surface belongs to the stone and is not something much closer
  // to the camera.
  EXPECT_GT(distancia, 7.0f);
  vkDestroyCommandPool(d, cp, nullptr);
  vkDestroyBuffer(d, b, nullptr);
  vkFreeMemory(d, m, nullptr);
}

TEST_F(EscenaVulkan, ContadorDeUnaGpuColgadaNoEsperaSinFin) {
  // A queue held by a wait that nothing signals stands for a GPU that stopped answering: the counter's
  // read-back gives up after its 10 s instead of keeping the full-screen child up.
  VkSemaphoreTypeCreateInfo tipo{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
  // A timeline semaphore starts at 0 here, so a wait for the value 1 holds until the CPU signals
  // it below.
  tipo.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
  VkSemaphoreCreateInfo sci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  sci.pNext = &tipo;
  VkSemaphore tapon;
  ASSERT_EQ(vkCreateSemaphore(r->dispositivo, &sci, nullptr, &tapon), VK_SUCCESS);
  const std::uint64_t uno = 1;
  // The batch has no commands of its own, but a semaphore wait also covers later submissions to
  // the same queue, and with this mask it holds all their stages.
  const VkPipelineStageFlags etapa = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
  VkTimelineSemaphoreSubmitInfo ti{VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO};
  ti.waitSemaphoreValueCount = 1;
  ti.pWaitSemaphoreValues = &uno;
  VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  si.pNext = &ti;
  si.waitSemaphoreCount = 1;
  si.pWaitSemaphores = &tapon;
  si.pWaitDstStageMask = &etapa;
  {
    std::lock_guard l(r->cola_m);
    ASSERT_EQ(vkQueueSubmit(r->cola, 1, &si, VK_NULL_HANDLE), VK_SUCCESS);
  }
  const auto antes = std::chrono::steady_clock::now();
  EXPECT_FALSE(leer_errores(*r));
  // Shows that the call really waited out its limit and did not fail at once for some other cause.
  EXPECT_GE(std::chrono::steady_clock::now() - antes, std::chrono::seconds(10));
  VkSemaphoreSignalInfo senal{VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO};
  senal.semaphore = tapon;
  senal.value = 1;
  // Signalled from the CPU, since the blocked queue could not do it; the idle wait then lets all
  // the held work finish before the counter is read again.
  ASSERT_EQ(vkSignalSemaphore(r->dispositivo, &senal), VK_SUCCESS);
  {
    std::lock_guard l(r->cola_m);
    ASSERT_EQ(vkQueueWaitIdle(r->cola), VK_SUCCESS);
  }
  // The renderer must still work after a timed-out read, as the next test draws with it.
  EXPECT_TRUE(leer_errores(*r));
}

TEST_F(EscenaVulkan, UnErrorDeValidacionEsUnaLineaYSigue) {
  // A sampler asking for anisotropy, which the device was not asked for: the layer reports it through our
  // messenger as one line of standard error, and the run goes on.
  testing::internal::CaptureStderr();
  VkSamplerCreateInfo ci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  ci.anisotropyEnable = VK_TRUE;
  ci.maxAnisotropy = 4.0f;
  // Starts null so the code below can tell whether a sampler was made in spite of the error.
  VkSampler s = VK_NULL_HANDLE;
  vkCreateSampler(r->dispositivo, &ci, nullptr, &s);
  // Ends the capture right after the call. The text is kept here and does not reach the real
  // stderr, where ctest would take it for a failure.
  const std::string error = testing::internal::GetCapturedStderr();
  if (s)
    vkDestroySampler(r->dispositivo, s, nullptr);
  ASSERT_FALSE(error.empty()) << "sin la capa de validación (VK_INSTANCE_LAYERS) no se ve nada";
  EXPECT_EQ(error.rfind("vulkan: Error Validation: ", 0), 0u) << error;
  // The layer's own text may span several lines; a single newline shows that the messenger writes
  // it as one.
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  fotograma(7.0f);
}

}  // namespace
}  // namespace zidivur::bench_gpu
