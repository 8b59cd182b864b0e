/*
 * Measures a GPU through Vulkan compute and prints the figures as JSON lines: read, write and copy
 * bandwidth, memory errors, floating-point rate, bus speed and a latency curve. abrir_banco picks
 * the adapter and fills one BancoCalculo, which owns the device, two large blocks and the small
 * mapped buffers; the tests then record their work through its lote, one submission at a time,
 * each waited for. That wait is what lets the tests share one command buffer, one fence and one
 * rewritable parameter record. Parameters must be set before the batch that reads them, and the
 * blocks filled before they are read. A Vulkan failure travels as FalloCalculo, which becomes a
 * text while opening and ends the process during the tests.
 */
#include "bench_gpu/calculo.h"

#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "bench_gpu/gpu.h"
#include "bench_gpu/protocolo.h"

namespace zidivur::bench_gpu {
namespace {

namespace spirv {
// The included text is the whole initializer, so the array's length follows the shader and tuberia
// gets the right size from its span.
constexpr std::uint32_t leer[] =
#include "sombreadores/cs_leer.comp.inc"
    ;
constexpr std::uint32_t escribir[] =
#include "sombreadores/cs_escribir.comp.inc"
    ;
constexpr std::uint32_t flops[] =
#include "sombreadores/cs_flops.comp.inc"
    ;
constexpr std::uint32_t patron[] =
#include "sombreadores/cs_patron.comp.inc"
    ;
constexpr std::uint32_t comprobar[] =
#include "sombreadores/cs_comprobar_vram.comp.inc"
    ;
constexpr std::uint32_t saltar[] =
#include "sombreadores/cs_saltar.comp.inc"
    ;
}  // namespace spirv

// Carries a failed Vulkan call out of nested helpers; abrir_banco and ejecutar_bench_calculo catch
// it, while the wrappers in between let it through to their caller.
struct FalloCalculo : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Anything but VK_SUCCESS throws, positive status codes such as VK_TIMEOUT included.
void vk(VkResult r, const char* que) {
  if (r != VK_SUCCESS)
    throw FalloCalculo(std::string(que) + ": " + nombre_resultado(r));
}
// The text of the call itself becomes the message, so a failure names the exact expression that
// produced it.
#define VKC(llamada) vk((llamada), #llamada)

// Copied byte for byte into a uniform buffer, so the order and the 16 bytes are the layout the
// shaders see. The second field changes its role with the test: the seed in ronda, the number of
// jumps in medir_saltos, 256 in the floating-point test.
struct Registro {
  std::uint32_t n, vueltas, hilos, nada;
};

// Saturates instead of casting directly, because converting a double outside the target's range is
// undefined in C++. The negated comparison also sends NaN to 0.
std::uint32_t a_u32(double x) {
  if (!(x > 0))
    return 0;
  if (x >= 4294967295.0)
    return 4294967295u;
  return static_cast<std::uint32_t>(x);
}

}  // namespace

// The smallest of the two device limits and 256 MiB, rounded down to whole 16-byte elements. A
// limit of 134217727 bytes, for example, gives 134217712.
std::uint64_t bytes_bloque(std::uint64_t max_enlace, std::uint64_t max_bufer) {
  return std::min({max_enlace, max_bufer, std::uint64_t{268435456}}) / 16 * 16;
}

// One group for every 4096 elements of 16 bytes: a block of 268435456 bytes holds 16777216
// elements and takes 4096 groups. The ceiling of 65535 is the dispatch size every Vulkan device
// must accept, and the floor keeps a tiny block from dispatching nothing.
std::uint32_t grupos_bloque(std::uint64_t bytes) {
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(bytes / 16 / 4096, 1, 65535));
}

// Shuffles the identity so that the result is one single cycle through all the lines: following p
// from any line visits every other one before coming back. A plain shuffle could leave short
// loops, and a chase caught in one would touch only part of the buffer. Zero lines give an empty
// list and one line points to itself.
std::vector<std::uint32_t> permutacion_ciclo(std::uint32_t lineas) {
  std::vector<std::uint32_t> p(lineas);
  for (std::uint32_t i = 0; i < lineas; ++i)
    p[i] = i;
  // The seed depends on the count alone, so a size gets the same chain in every run. It cannot be
  // zero, since a 32-bit count leaves the constant's high half untouched; a zero state would stay
  // zero forever.
  std::uint64_t x = lineas ^ 0x9E3779B97F4A7C15ull;
  for (std::uint32_t i = lineas ? lineas - 1 : 0; i >= 1; --i) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    const std::uint64_t r = (x * 0x2545F4914F6CDD1Dull) >> 32;
    // Scales the 32-bit r to the range 0 to i - 1. Leaving i itself out is what guarantees the
    // single cycle; with i = 4 and r = 0x80000000, j is 2.
    const auto j = static_cast<std::uint32_t>((r * i) >> 32);
    std::swap(p[i], p[j]);
  }
  return p;
}

// How many operations make a batch of about 80 ms, given the seconds one takes. 0.004 s gives 20;
// 0.5 s rounds to 0 and is raised to 1; a time of 0 counts as a microsecond and ends at the cap of
// 200.
std::uint32_t operaciones_lote(double segundos) {
  const std::uint32_t c = a_u32(std::round(0.08 / std::max(segundos, 1e-6)));
  return std::clamp<std::uint32_t>(c, 1, 200);
}

// `segundos` is the time of 4096 jumps, and the result is the number that lasts about 20 ms. If
// they took 0.001 s, about 81920 jumps are asked for. It never goes below the 4096 of the trial
// run nor above two million, which bounds one submission.
std::uint32_t saltos_medida(double segundos) {
  std::uint32_t v = a_u32(0.02 / std::max(segundos, 1e-6) * 4096.0);
  if (v <= 4096)
    v = 4096;
  return std::min<std::uint32_t>(v, 2000000);
}

// Sizes in MiB of the largest device-local heap and of the largest one the processor can also map.
// A heap of 8 GiB beside a mappable one of 256 MiB gives 8192 and 256. With no mappable heap the
// second is 0, and with no device-local type the result is left at its defaults.
Montones leer_montones(const VkPhysicalDeviceMemoryProperties& m) {
  std::optional<std::uint64_t> vram, visible;
  const std::uint32_t tipos = std::min<std::uint32_t>(m.memoryTypeCount, VK_MAX_MEMORY_TYPES);
  for (std::uint32_t i = 0; i < tipos; ++i) {
    const auto& t = m.memoryTypes[i];
    // The heap index is checked against both the fixed array of 16 and the reported count before
    // it is used to index memoryHeaps.
    if (!(t.propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) || t.heapIndex >= 16 ||
        t.heapIndex >= m.memoryHeapCount)
      continue;
    const std::uint64_t tam = m.memoryHeaps[t.heapIndex].size;
    vram = std::max(vram.value_or(0), tam);
    if (t.propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)
      visible = std::max(visible.value_or(0), tam);
  }
  if (!vram)
    return {};
  return {*vram >> 20, visible.value_or(0) >> 20};
}

// Picks a mappable memory type among those allowed by `bits`, in three passes of falling
// preference, the lowest index winning within each. Cached memory outside the device comes first
// because the processor reads it fast; the last pass accepts device-local memory, which may be all
// that a GPU sharing the system's memory offers. Empty when nothing allowed can be mapped.
std::optional<std::uint32_t> tipo_anfitrion(const VkPhysicalDeviceMemoryProperties& m, std::uint32_t bits) {
  constexpr VkMemoryPropertyFlags visible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
  constexpr VkMemoryPropertyFlags cache = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
  constexpr VkMemoryPropertyFlags local = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  const std::uint32_t tipos = std::min<std::uint32_t>(m.memoryTypeCount, VK_MAX_MEMORY_TYPES);
  const auto buscar = [&](auto vale) -> std::optional<std::uint32_t> {
    for (std::uint32_t i = 0; i < tipos; ++i)
      if ((bits & (1u << i)) && vale(m.memoryTypes[i].propertyFlags))
        return i;
    return std::nullopt;
  };
  if (auto i = buscar([&](VkMemoryPropertyFlags f) { return (f & (visible | cache)) == (visible | cache) && !(f & local); }))
    return i;
  if (auto i = buscar([&](VkMemoryPropertyFlags f) { return (f & visible) && !(f & local); }))
    return i;
  return buscar([&](VkMemoryPropertyFlags f) { return (f & visible) != 0; });
}

// No quotes are written around the three values, so escapar_json has to supply them.
std::string linea_info_calculo(std::string_view adaptador, std::string_view driver, std::string_view tipo) {
  return R"({"info":{"adaptador":)" + escapar_json(adaptador) + R"(,"driver":)" + escapar_json(driver) +
         R"(,"tipo":)" + escapar_json(tipo) + R"(,"version":1}})";
}

namespace {
// The shortest text that reads back as the same double, for the curve's times. JSON has no
// infinity or NaN, so those become 0; 64 characters are more than the longest such text needs.
std::string corto(double x) {
  std::array<char, 64> b{};
  const auto r = std::to_chars(b.data(), b.data() + b.size(), std::isfinite(x) ? x : 0.0);
  return std::string(b.data(), r.ptr);
}
// An absent measurement is written as null, which keeps it apart from a measured 0.
std::string o_nulo(const std::optional<double>& x) {
  return x ? con_decimales(*x, 2) : "null";
}
std::string o_nulo(const std::optional<std::uint64_t>& x) {
  return x ? std::to_string(*x) : "null";
}
}  // namespace

// Builds the result line by hand, with every key present. The curve is a list of [KiB, ns] pairs,
// such as [[16,95.5],[32,96]], and stays [] when it has no points.
std::string linea_calculo(const ResultadoCalculo& r) {
  std::string s = R"({"calculo":{"lectura":)" + con_decimales(r.lectura, 2) + R"(,"escritura":)" +
                  con_decimales(r.escritura, 2) + R"(,"copia":)" + con_decimales(r.copia, 2) + R"(,"errores_vram":)" +
                  std::to_string(r.errores_vram) + R"(,"tflops":)" + con_decimales(r.tflops, 3) + R"(,"subida":)" +
                  o_nulo(r.subida) + R"(,"bajada":)" + o_nulo(r.bajada) + R"(,"visible_mb":)" + o_nulo(r.visible_mb) +
                  R"(,"vram_mb":)" + o_nulo(r.vram_mb) + R"(,"bloque_mb":)" + std::to_string(r.bloque_mb) +
                  R"(,"curva":[)";
  for (std::size_t i = 0; i < r.curva.size(); ++i)
    s += (i ? ",[" : "[") + std::to_string(r.curva[i].first) + "," + corto(r.curva[i].second) + "]";
  return s + "]}}";
}

// Plain handles with no destructor: a copy owns nothing more, and whoever called crear must call
// soltar once. `mapa` is null unless the buffer was created for the host.
struct BufCalculo {
  VkBuffer bufer = VK_NULL_HANDLE;
  VkDeviceMemory memoria = VK_NULL_HANDLE;
  void* mapa = nullptr;
  VkDeviceSize tam = 0;
};

struct BancoCalculo {
  VkInstance instancia = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT mensajero = VK_NULL_HANDLE;
  VkPhysicalDevice fisico = VK_NULL_HANDLE;
  VkDevice dispositivo = VK_NULL_HANDLE;
  VkQueue cola = VK_NULL_HANDLE;
  std::uint32_t familia = 0;
  VkPhysicalDeviceMemoryProperties memoria{};
  bool integrada = false;
  // GPU timestamps where the queue has them; otherwise the processor's clock around submit and wait.
  bool con_marcas = false;
  double periodo_ns = 1;
  // Keeps the bits of a timestamp that the queue family declares valid; the others are discarded
  // before two marks are subtracted.
  std::uint64_t mascara_marcas = ~0ull;
  VkQueryPool consultas = VK_NULL_HANDLE;
  VkCommandPool grupo = VK_NULL_HANDLE;
  VkCommandBuffer orden = VK_NULL_HANDLE;
  VkFence valla = VK_NULL_HANDLE;

  std::uint64_t bytes = 0;
  // `n` counts the 16-byte elements of a block, `grupos` the workgroups that go over it, and
  // `hilos` is 256 for each group.
  std::uint32_t n = 0, grupos = 1, hilos = 256;
  VkDescriptorSetLayout disposicion = VK_NULL_HANDLE;
  VkPipelineLayout capa = VK_NULL_HANDLE;
  VkDescriptorPool reserva = VK_NULL_HANDLE;
  VkPipeline t_leer = VK_NULL_HANDLE, t_escribir = VK_NULL_HANDLE, t_flops = VK_NULL_HANDLE, t_patron = VK_NULL_HANDLE,
             t_comprobar = VK_NULL_HANDLE, t_saltar = VK_NULL_HANDLE;
  // `a` and `b` are the two device-local blocks. `uniforme` is written once while opening,
  // `variable` before each test that needs its own parameters, `estado` holds 32 chase positions
  // and `lectura` receives the error counters.
  BufCalculo a, b, uniforme, variable, estado, lectura;
  // Sets 1 and 2 over the standard record; X, Y and the latency set over the variable one, which is
  // rewritten only while the queue is idle.
  VkDescriptorSet g1 = VK_NULL_HANDLE, g2 = VK_NULL_HANDLE, gx = VK_NULL_HANDLE, gy = VK_NULL_HANDLE,
                  gs = VK_NULL_HANDLE;

  // Waits for the device, then destroys what was made from it, then the device, and the instance
  // last, since Vulkan wants children gone before their parent. Null handles are skipped, so a
  // bench that stopped halfway through opening can be destroyed too. The command buffer and the
  // descriptor sets go with their pools.
  ~BancoCalculo() {
    if (dispositivo) {
      vkDeviceWaitIdle(dispositivo);
      for (auto* bf : {&a, &b, &uniforme, &variable, &estado, &lectura})
        soltar(*bf);
      for (auto t : {t_leer, t_escribir, t_flops, t_patron, t_comprobar, t_saltar})
        if (t)
          vkDestroyPipeline(dispositivo, t, nullptr);
      if (reserva)
        vkDestroyDescriptorPool(dispositivo, reserva, nullptr);
      if (capa)
        vkDestroyPipelineLayout(dispositivo, capa, nullptr);
      if (disposicion)
        vkDestroyDescriptorSetLayout(dispositivo, disposicion, nullptr);
      if (consultas)
        vkDestroyQueryPool(dispositivo, consultas, nullptr);
      if (valla)
        vkDestroyFence(dispositivo, valla, nullptr);
      if (grupo)
        vkDestroyCommandPool(dispositivo, grupo, nullptr);
      vkDestroyDevice(dispositivo, nullptr);
    }
    if (mensajero)
      vkDestroyDebugUtilsMessengerEXT(instancia, mensajero, nullptr);
    if (instancia)
      vkDestroyInstance(instancia, nullptr);
  }

  // The GPU must be done with the buffer. Resetting the record to nulls makes a second call
  // harmless, which the destructor relies on for buffers never created.
  void soltar(BufCalculo& bf) {
    if (bf.mapa)
      vkUnmapMemory(dispositivo, bf.memoria);
    if (bf.bufer)
      vkDestroyBuffer(dispositivo, bf.bufer, nullptr);
    if (bf.memoria)
      vkFreeMemory(dispositivo, bf.memoria, nullptr);
    bf = {};
  }

  // Falls back to any allowed type when none is device-local, so the blocks can still be
  // allocated.
  std::uint32_t tipo_local(std::uint32_t bits) const {
    for (std::uint32_t i = 0; i < memoria.memoryTypeCount; ++i)
      if ((bits & (1u << i)) && (memoria.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT))
        return i;
    for (std::uint32_t i = 0; i < memoria.memoryTypeCount; ++i)
      if (bits & (1u << i))
        return i;
    throw FalloCalculo("sin tipo de memoria");
  }

  // `anfitrion`: mapped, in the host type of the bus test; otherwise device-local.
  BufCalculo crear(VkDeviceSize tam, VkBufferUsageFlags uso, bool anfitrion) {
    BufCalculo bf;
    bf.tam = tam;
    VkBufferCreateInfo ci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    ci.size = tam;
    ci.usage = uso;
    VKC(vkCreateBuffer(dispositivo, &ci, nullptr, &bf.bufer));
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(dispositivo, bf.bufer, &req);
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    // The driver's size, not `tam`, is allocated: alignment or padding may make it larger.
    ai.allocationSize = req.size;
    if (anfitrion) {
      const auto t = tipo_anfitrion(memoria, req.memoryTypeBits);
      if (!t)
        throw FalloCalculo("sin memoria visible");
      ai.memoryTypeIndex = *t;
    } else {
      ai.memoryTypeIndex = tipo_local(req.memoryTypeBits);
    }
    VKC(vkAllocateMemory(dispositivo, &ai, nullptr, &bf.memoria));
    VKC(vkBindBufferMemory(dispositivo, bf.bufer, bf.memoria, 0));
    if (anfitrion)
      VKC(vkMapMemory(dispositivo, bf.memoria, 0, VK_WHOLE_SIZE, 0, &bf.mapa));
    return bf;
  }

  // A mapped memory that is not coherent needs its writes flushed and its reads invalidated.
  bool coherente(const BufCalculo& bf) const {
    // Repeats the choice crear made from the same requirements instead of storing it, so both must
    // keep using tipo_anfitrion. The answer means something for mapped buffers alone.
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(dispositivo, bf.bufer, &req);
    const auto t = tipo_anfitrion(memoria, req.memoryTypeBits);
    return t && (memoria.memoryTypes[*t].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  }
  // `tam` must fit in the mapped buffer. Call it while no submission is using the buffer, and
  // before the one that should see the data.
  void escribir_mapa(BufCalculo& bf, const void* datos, std::size_t tam) {
    std::memcpy(bf.mapa, datos, tam);
    if (!coherente(bf)) {
      VkMappedMemoryRange r{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, bf.memoria, 0, VK_WHOLE_SIZE};
      VKC(vkFlushMappedMemoryRanges(dispositivo, 1, &r));
    }
  }
  // Call it after lote has returned and before looking at `mapa`; on memory that is not coherent
  // the processor could otherwise read stale values.
  void leer_mapa(BufCalculo& bf) {
    if (!coherente(bf)) {
      VkMappedMemoryRange r{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, bf.memoria, 0, VK_WHOLE_SIZE};
      VKC(vkInvalidateMappedMemoryRanges(dispositivo, 1, &r));
    }
  }
  // Sets gx, gy and gs all read this one record, so each test overwrites the parameters of the
  // previous one and has to set its own first.
  void fijar(const Registro& p) { escribir_mapa(variable, &p, sizeof p); }

  // The first two buffers go to storage bindings 0 and 1 and the third to uniform binding 2.
  // Swapping the first two is how g1 and g2, or gx and gy, reverse the roles of the blocks.
  VkDescriptorSet conjunto(const BufCalculo& e, const BufCalculo& s, const BufCalculo& u) {
    VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    ai.descriptorPool = reserva;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &disposicion;
    VkDescriptorSet c;
    VKC(vkAllocateDescriptorSets(dispositivo, &ai, &c));
    enlazar(c, e, s, u);
    return c;
  }
  // Rewriting a set is allowed only while no pending submission uses it; lote's wait ensures that,
  // and the commands are recorded anew each time.
  void enlazar(VkDescriptorSet c, const BufCalculo& e, const BufCalculo& s, const BufCalculo& u) {
    const VkDescriptorBufferInfo bi[3] = {{e.bufer, 0, VK_WHOLE_SIZE}, {s.bufer, 0, VK_WHOLE_SIZE}, {u.bufer, 0, VK_WHOLE_SIZE}};
    VkWriteDescriptorSet w[3];
    for (std::uint32_t i = 0; i < 3; ++i) {
      w[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      w[i].dstSet = c;
      w[i].dstBinding = i;
      w[i].descriptorCount = 1;
      w[i].descriptorType = i == 2 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
      w[i].pBufferInfo = &bi[i];
    }
    vkUpdateDescriptorSets(dispositivo, 3, w, 0, nullptr);
  }

  VkPipeline tuberia(std::span<const std::uint32_t> codigo) {
    VkShaderModuleCreateInfo mi{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    mi.codeSize = codigo.size_bytes();
    mi.pCode = codigo.data();
    VkShaderModule m;
    VKC(vkCreateShaderModule(dispositivo, &mi, nullptr, &m));
    VkComputePipelineCreateInfo ci{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    ci.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    ci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    ci.stage.module = m;
    ci.stage.pName = "main";
    ci.layout = capa;
    VkPipeline t;
    const VkResult e = vkCreateComputePipelines(dispositivo, VK_NULL_HANDLE, 1, &ci, nullptr, &t);
    // The pipeline no longer needs the module once created. It is destroyed before the result is
    // checked, so a failure does not leave it behind.
    vkDestroyShaderModule(dispositivo, m, nullptr);
    vk(e, "vkCreateComputePipelines");
    return t;
  }

  // Every operation of a batch waits for the one before: what the dispatches and copies write is seen by
  // the next, as it would be between separate submissions.
  static void barrera(VkCommandBuffer c) {
    VkMemoryBarrier mb{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    mb.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    mb.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT |
                       VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_HOST_READ_BIT;
    const VkPipelineStageFlags etapas = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
    vkCmdPipelineBarrier(c, etapas, etapas | VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &mb, 0, nullptr, 0, nullptr);
  }
  // `x` is the number of workgroups, not of invocations. The barrier at the end means callers need
  // none of their own between dispatches.
  void despachar(VkCommandBuffer c, VkPipeline t, VkDescriptorSet g, std::uint32_t x) {
    vkCmdBindPipeline(c, VK_PIPELINE_BIND_POINT_COMPUTE, t);
    vkCmdBindDescriptorSets(c, VK_PIPELINE_BIND_POINT_COMPUTE, capa, 0, 1, &g, 0, nullptr);
    vkCmdDispatch(c, x, 1, 1);
    barrera(c);
  }
  void copiar(VkCommandBuffer c, const BufCalculo& de, const BufCalculo& a_, VkDeviceSize tam) {
    const VkBufferCopy r{0, 0, tam};
    vkCmdCopyBuffer(c, de.bufer, a_.bufer, 1, &r);
    barrera(c);
  }

  // The recording step `veces` times in one submission, waited for: its seconds (0 when the clock did not
  // move forward).
  template <class Paso>
  double lote(std::uint32_t veces, Paso&& paso) {
    // The command buffer comes from a pool without individual resets, so the whole pool is reset
    // to record again. This is valid because the previous batch was waited for.
    VKC(vkResetCommandPool(dispositivo, grupo, 0));
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VKC(vkBeginCommandBuffer(orden, &bi));
    // Queries have to be reset before they are written. The first mark goes before the recorded
    // work and the second after all of it, which leaves submission overhead out of the
    // measurement.
    if (con_marcas) {
      vkCmdResetQueryPool(orden, consultas, 0, 2);
      vkCmdWriteTimestamp(orden, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, consultas, 0);
    }
    for (std::uint32_t i = 0; i < veces; ++i)
      paso(orden);
    if (con_marcas)
      vkCmdWriteTimestamp(orden, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, consultas, 1);
    const auto t0 = std::chrono::steady_clock::now();
    VKC(vkEndCommandBuffer(orden));
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &orden;
    // The fence stays signalled after the last wait; without the reset the next submission would
    // be invalid.
    VKC(vkResetFences(dispositivo, 1, &valla));
    VKC(vkQueueSubmit(cola, 1, &si, valla));
    VKC(vkWaitForFences(dispositivo, 1, &valla, VK_TRUE, UINT64_MAX));
    const auto t1 = std::chrono::steady_clock::now();
    if (con_marcas) {
      std::uint64_t m[2] = {0, 0};
      VKC(vkGetQueryPoolResults(dispositivo, consultas, 0, 2, sizeof m, m, sizeof m[0],
                                VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT));
      // Ticks times `periodo_ns` gives nanoseconds: 5000000 ticks of 10 ns are 0.05 s. A counter
      // that wrapped between the marks gives a1 below a0 and so 0.
      const std::uint64_t a0 = m[0] & mascara_marcas, a1 = m[1] & mascara_marcas;
      return a1 > a0 ? static_cast<double>(a1 - a0) * periodo_ns * 1e-9 : 0.0;
    }
    return t1 > t0 ? std::chrono::duration<double>(t1 - t0).count() : 0.0;
  }

  // Seconds of one operation, from the fastest of seven batches, since interference can only make
  // a batch slower. The first run is a discarded warm-up and the second sets the batch size: 0.004
  // s leads to batches of 20, each divided by 20.
  template <class Paso>
  double medir_mejor(Paso&& paso) {
    lote(1, paso);
    const double t1 = lote(1, paso);
    const std::uint32_t c = operaciones_lote(t1);
    double mejor = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 7; ++i)
      mejor = std::min(mejor, lote(c, paso) / c);
    return mejor;
  }

  // Seconds of a single dispatch of one group told to make `h` jumps. `gs` must already be bound
  // to a live chain.
  double medir_saltos(std::uint32_t h) {
    fijar({0, h, 0, 0});
    return lote(1, [&](VkCommandBuffer c) { despachar(c, t_saltar, gs, 1); });
  }

  // One round of the memory check: the pattern goes to `b`, four passes check it, and the counters
  // they leave at the start of `a` come back through `lectura`. The content of both blocks is
  // lost. `plantar` is the index of an element of `b` to spoil on purpose, which must lie inside
  // the block.
  std::uint64_t ronda(std::uint32_t semilla, std::uint32_t n_, std::optional<std::uint32_t> plantar) {
    fijar({n_, semilla, hilos, 0});
    const VkDeviceSize contadores = VkDeviceSize{grupos} * 16;
    lote(1, [&](VkCommandBuffer c) {
      // The counters start from zero in each round, or the leftovers of earlier tests in `a` would
      // be added as errors.
      vkCmdFillBuffer(c, a.bufer, 0, contadores, 0);
      barrera(c);
      despachar(c, t_patron, gx, grupos);
      if (plantar) {
        // Comes after the pattern and before the checks; earlier, the pattern would cover the
        // planted value.
        vkCmdFillBuffer(c, b.bufer, VkDeviceSize{*plantar} * 16, 4, 0xDEADBEEFu);
        barrera(c);
      }
      for (int i = 0; i < 4; ++i)
        despachar(c, t_comprobar, gy, grupos);
      copiar(c, a, lectura, contadores);
    });
    leer_mapa(lectura);
    const auto* p = static_cast<const std::uint32_t*>(lectura.mapa);
    std::uint64_t suma = 0;
    for (std::uint32_t w = 0; w < grupos; ++w)
      suma += p[4 * w];
    return suma;
  }
};

// The delete sits here, where BancoCalculo is a complete type, so its destructor runs.
void BorrarBanco::operator()(BancoCalculo* b) const {
  delete b;
}

std::uint64_t bytes_de(const BancoCalculo& b) {
  return b.bytes;
}

// Gives the open bench, or a text: "sin_vulkan" when there is no usable Vulkan 1.2 or adapter,
// "dispositivo: ..." when a later call fails. `tras_info` runs as soon as the adapter is known,
// with `banco` still empty, so the adapter is reported even if its device cannot be created.
std::variant<BancoAbierto, std::string> abrir_banco(bool permitir_cpu,
                                                    const std::function<void(const BancoAbierto&)>& tras_info) {
  // A Vulkan 1.0 loader has no vkEnumerateInstanceVersion, so its pointer is tested before the
  // call.
  if (volkInitialize() != VK_SUCCESS || !vkEnumerateInstanceVersion)
    return std::string("sin_vulkan");
  std::uint32_t version = 0;
  if (vkEnumerateInstanceVersion(&version) != VK_SUCCESS || version < VK_API_VERSION_1_2)
    return std::string("sin_vulkan");
  Banco banco(new BancoCalculo);
  BancoCalculo& r = *banco;
  if (!crear_instancia({}, VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT,
                       r.instancia, r.mensajero))
    return std::string("sin_vulkan");

  // The adapter: the most capable kind with a compute queue; no surface is asked for.
  const auto adaptador = elegir_adaptador(r.instancia, [](VkPhysicalDevice, std::uint32_t, const VkQueueFamilyProperties& cola) {
    return (cola.queueFlags & VK_QUEUE_COMPUTE_BIT) != 0;
  });
  if (!adaptador || (adaptador->props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU && !permitir_cpu))
    return std::string("sin_vulkan");
  r.fisico = adaptador->fisico;
  r.familia = adaptador->familia;
  const VkPhysicalDeviceProperties& props = adaptador->props;
  const std::uint32_t bits_marca = adaptador->cola.timestampValidBits;
  r.integrada = props.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
  VkPhysicalDeviceDriverProperties conductor{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
  VkPhysicalDeviceMaintenance4Properties m4{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_PROPERTIES};
  // The structure with maxBufferSize is core from 1.3. For older devices it is not chained, and
  // the numeric maximum used below leaves only the other two bounds in force.
  const bool con_m4 = props.apiVersion >= VK_API_VERSION_1_3;
  if (con_m4)
    conductor.pNext = &m4;
  VkPhysicalDeviceProperties2 props2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
  props2.pNext = &conductor;
  vkGetPhysicalDeviceProperties2(r.fisico, &props2);
  BancoAbierto abierto;
  abierto.adaptador = props.deviceName;
  abierto.driver = texto_driver(conductor.driverName, conductor.driverInfo);
  abierto.tipo = r.integrada ? "integrada" : "dedicada";
  tras_info(abierto);

  vkGetPhysicalDeviceMemoryProperties(r.fisico, &r.memoria);
  r.bytes = bytes_bloque(props.limits.maxStorageBufferRange,
                         con_m4 ? m4.maxBufferSize : std::numeric_limits<std::uint64_t>::max());
  r.n = static_cast<std::uint32_t>(r.bytes / 16);
  r.grupos = grupos_bloque(r.bytes);
  r.hilos = r.grupos * 256;
  r.con_marcas = bits_marca > 0;
  r.periodo_ns = props.limits.timestampPeriod;
  // Shifting a 64-bit value by 64 is undefined, hence the separate case. With 36 valid bits the
  // mask is 2^36 - 1.
  r.mascara_marcas = bits_marca >= 64 ? ~0ull : ((1ull << bits_marca) - 1);
  try {
    const float prioridad = 1.0f;
    VkDeviceQueueCreateInfo qi{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qi.queueFamilyIndex = r.familia;
    qi.queueCount = 1;
    qi.pQueuePriorities = &prioridad;
    VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qi;
    VKC(vkCreateDevice(r.fisico, &dci, nullptr, &r.dispositivo));
    // Points volk's global functions at this device, so the calls from here on go straight to its
    // driver.
    volkLoadDevice(r.dispositivo);
    vkGetDeviceQueue(r.dispositivo, r.familia, 0, &r.cola);
    VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pci.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pci.queueFamilyIndex = r.familia;
    VKC(vkCreateCommandPool(r.dispositivo, &pci, nullptr, &r.grupo));
    VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    cai.commandPool = r.grupo;
    cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cai.commandBufferCount = 1;
    VKC(vkAllocateCommandBuffers(r.dispositivo, &cai, &r.orden));
    VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VKC(vkCreateFence(r.dispositivo, &fci, nullptr, &r.valla));
    if (r.con_marcas) {
      VkQueryPoolCreateInfo qci{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
      qci.queryType = VK_QUERY_TYPE_TIMESTAMP;
      qci.queryCount = 2;
      VKC(vkCreateQueryPool(r.dispositivo, &qci, nullptr, &r.consultas));
    }

    // One layout serves the six pipelines and all the sets: two storage buffers and one uniform
    // buffer. Its bindings must match those enlazar writes.
    VkDescriptorSetLayoutBinding en[3];
    for (std::uint32_t i = 0; i < 3; ++i)
      en[i] = {i, i == 2 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1,
               VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo dli{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    dli.bindingCount = 3;
    dli.pBindings = en;
    VKC(vkCreateDescriptorSetLayout(r.dispositivo, &dli, nullptr, &r.disposicion));
    VkPipelineLayoutCreateInfo pli{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    pli.setLayoutCount = 1;
    pli.pSetLayouts = &r.disposicion;
    VKC(vkCreatePipelineLayout(r.dispositivo, &pli, nullptr, &r.capa));
    // Room for eight sets at two storage buffers and one uniform buffer each. Five are held at
    // most by the bench's own fields; the flag for freeing single sets is there for saltar, which
    // returns its own.
    const VkDescriptorPoolSize tams[2] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 16}, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 8}};
    VkDescriptorPoolCreateInfo rpi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    rpi.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    rpi.maxSets = 8;
    rpi.poolSizeCount = 2;
    rpi.pPoolSizes = tams;
    VKC(vkCreateDescriptorPool(r.dispositivo, &rpi, nullptr, &r.reserva));
    r.t_leer = r.tuberia(spirv::leer);
    r.t_escribir = r.tuberia(spirv::escribir);
    r.t_flops = r.tuberia(spirv::flops);
    r.t_patron = r.tuberia(spirv::patron);
    r.t_comprobar = r.tuberia(spirv::comprobar);
    r.t_saltar = r.tuberia(spirv::saltar);
    const VkBufferUsageFlags bloque =
        VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    r.a = r.crear(r.bytes, bloque, false);
    r.b = r.crear(r.bytes, bloque, false);
    r.uniforme = r.crear(sizeof(Registro), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true);
    r.variable = r.crear(sizeof(Registro), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true);
    // The parameters behind g1 and g2, which no later test rewrites.
    const Registro estandar{r.n, 1, r.hilos, 0};
    r.escribir_mapa(r.uniforme, &estandar, sizeof estandar);
    r.estado = r.crear(32 * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
    std::memset(r.estado.mapa, 0, 32 * 4);
    r.escribir_mapa(r.estado, r.estado.mapa, 32 * 4);
    // 16 bytes for each group, the size of the counters ronda copies: 64 KiB for 4096 groups.
    r.lectura = r.crear(VkDeviceSize{r.grupos} * 16, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
    r.g1 = r.conjunto(r.a, r.b, r.uniforme);
    r.g2 = r.conjunto(r.b, r.a, r.uniforme);
    r.gx = r.conjunto(r.a, r.b, r.variable);
    r.gy = r.conjunto(r.b, r.a, r.variable);
  } catch (const FalloCalculo& e) {
    return std::string("dispositivo: ") + e.what();
  }
  abierto.banco = std::move(banco);
  return abierto;
}

std::uint64_t ronda_errores(BancoCalculo& b, std::uint32_t semilla, std::uint32_t n,
                            std::optional<std::uint32_t> plantar) {
  return b.ronda(semilla, n, plantar);
}

// Runs the chase over a given chain, which must not be empty, with all 32 positions starting at
// `inicio`, and returns where they ended. It borrows `estado` and `gs`, and the time medir_saltos
// gives is dropped.
std::vector<std::uint32_t> saltar(BancoCalculo& b, const std::vector<std::uint32_t>& cadena, std::uint32_t vueltas,
                                  std::uint32_t inicio) {
  BufCalculo c = b.crear(cadena.size() * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
  b.escribir_mapa(c, cadena.data(), cadena.size() * 4);
  std::vector<std::uint32_t> e(32, inicio);
  b.escribir_mapa(b.estado, e.data(), 32 * 4);
  VkDescriptorSet g = b.conjunto(c, b.estado, b.variable);
  b.gs = g;
  b.medir_saltos(vueltas);
  b.leer_mapa(b.estado);
  std::memcpy(e.data(), b.estado.mapa, 32 * 4);
  vkFreeDescriptorSets(b.dispositivo, b.reserva, 1, &g);
  // The set has just been freed; a null `gs` makes the latency curve allocate a new one.
  b.gs = VK_NULL_HANDLE;
  b.soltar(c);
  return e;
}

// Writes one block and copies it to the other, so both hold the same content before anything reads
// them.
void llenar_bloques(BancoCalculo& b) {
  b.lote(1, [&](VkCommandBuffer c) {
    b.despachar(c, b.t_escribir, b.g1, b.grupos);
    b.copiar(c, b.b, b.a, b.bytes);
  });
}

// In units of 10^9 bytes per second: 268435456 bytes in 0.002 s are about 134.
double medir_lectura(BancoCalculo& b) {
  return static_cast<double>(b.bytes) / 1e9 /
         b.medir_mejor([&](VkCommandBuffer c) { b.despachar(c, b.t_leer, b.g1, b.grupos); });
}

// The same work as medir_lectura as plain load: `veces` reads in one submission, waited for, with
// the time ignored.
void despachar_lecturas(BancoCalculo& b, std::uint32_t veces) {
  b.lote(veces, [&](VkCommandBuffer c) { b.despachar(c, b.t_leer, b.g1, b.grupos); });
}

// Runs the tests in a fixed order, each followed by a progress line, and prints the result line
// only when all of them finished. A bench that cannot be opened returns its text as the failure.
Resultado<void> ejecutar_bench_calculo() {
  // A lab that dies takes this child with it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const char* cpu = std::getenv("ZIDIVUR_BENCH_PERMITIR_CPU");
  const bool permitir_cpu = cpu && std::strcmp(cpu, "1") == 0;
  auto abierto = abrir_banco(permitir_cpu, [](const BancoAbierto& a) {
    emitir_linea(linea_info_calculo(a.adaptador, a.driver, a.tipo));
  });
  if (auto* e = std::get_if<std::string>(&abierto))
    return fallo(*e);
  auto& ab = std::get<BancoAbierto>(abierto);
  BancoCalculo& b = *ab.banco;
  ResultadoCalculo res;
  try {
    const auto montones = leer_montones(b.memoria);
    res.vram_mb = montones.vram_mb;
    res.visible_mb = montones.visible_mb;
    res.bloque_mb = b.bytes >> 20;
    const double gb = static_cast<double>(b.bytes) / 1e9;

    llenar_bloques(b);
    // At least one second of reading before the first measurement, so that the GPU is already busy
    // when it starts; the last batch may run past the second.
    const auto nota = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - nota < std::chrono::seconds(1))
      b.lote(8, [&](VkCommandBuffer c) { b.despachar(c, b.t_leer, b.g1, b.grupos); });
    emitir_linea(linea_avance(0.05));

    res.lectura = medir_lectura(b);
    res.escritura = gb / b.medir_mejor([&](VkCommandBuffer c) { b.despachar(c, b.t_escribir, b.g2, b.grupos); });
    res.copia = gb / b.medir_mejor([&](VkCommandBuffer c) { b.copiar(c, b.a, b.b, b.bytes); });

    // Six rounds with a different seed each, the product wrapping at 32 bits; round 0 uses
    // 0x12345678 itself. Their errors are added up.
    for (std::uint32_t ronda = 0; ronda < 6; ++ronda)
      res.errores_vram += b.ronda((ronda * 0x9E3779B9u) ^ 0x12345678u, b.n, std::nullopt);
    emitir_linea(linea_avance(0.2));

    b.fijar({b.n, 256, 0, 0});
    // The constant is the operations of one dispatch, 4194304 for each of the 65535 groups, so it
    // has to change together with the group count. A dispatch of 0.05 s gives about 5.5 TFLOPS.
    res.tflops = 274873712640.0 / b.medir_mejor([&](VkCommandBuffer c) { b.despachar(c, b.t_flops, b.gx, 65535); }) / 1e12;
    emitir_linea(linea_avance(0.3));

    // The bus is measured on non-integrated adapters alone; on the others both figures stay empty
    // and are written as null. Downloading first fills the host buffer from `a`, so the upload
    // puts the same content back.
    if (!b.integrada) {
      BufCalculo anfitrion =
          b.crear(b.bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
      res.bajada = gb / b.medir_mejor([&](VkCommandBuffer c) { b.copiar(c, b.a, anfitrion, b.bytes); });
      res.subida = gb / b.medir_mejor([&](VkCommandBuffer c) { b.copiar(c, anfitrion, b.a, b.bytes); });
      b.soltar(anfitrion);
    }
    emitir_linea(linea_avance(0.4));

    std::vector<std::uint32_t> ceros(32, 0);
    b.escribir_mapa(b.estado, ceros.data(), 32 * 4);
    constexpr std::uint32_t tamanos[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536,
                                         131072, 262144};
    // Sizes in KiB, in rising order. The order matters twice: the first size larger than the block
    // ends the loop, and positions left by a smaller chain are still inside the next one.
    for (const std::uint32_t s : tamanos) {
      if (std::uint64_t{s} * 1024 > b.bytes)
        break;
      // Lines of 128 bytes, so 16 KiB has 128 of them.
      const std::uint32_t lineas = s * 1024 / 128;
      const auto perm = permutacion_ciclo(lineas);
      BufCalculo cadena = b.crear(VkDeviceSize{lineas} * 128, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
      auto* w = static_cast<std::uint32_t*>(cadena.mapa);
      std::memset(w, 0, std::size_t{lineas} * 128);
      // Positions are word indices and a line has 32 words, so each line's first word holds the
      // start of the next line: if perm[0] is 5, word 0 holds 160.
      for (std::uint32_t m = 0; m < lineas; ++m)
        w[32 * m] = 32 * perm[m];
      b.escribir_mapa(cadena, w, std::size_t{lineas} * 128);
      // The state keeps where the last run stopped, so it stays inside the chain whatever its start.
      if (b.gs)
        b.enlazar(b.gs, cadena, b.estado, b.variable);
      else
        b.gs = b.conjunto(cadena, b.estado, b.variable);
      // An untimed pass first, one jump for each line up to 1048576. The 4096 jumps after it
      // decide how many fill about 20 ms.
      b.medir_saltos(std::min<std::uint32_t>(lineas, 1048576));
      const std::uint32_t v = saltos_medida(b.medir_saltos(4096));
      double a = std::numeric_limits<double>::infinity(), uno = a;
      for (int i = 0; i < 3; ++i)
        a = std::min(a, b.medir_saltos(v));
      // A single jump costs almost nothing but the submission itself, so its best time is the
      // fixed cost to subtract from the long run.
      for (int i = 0; i < 3; ++i)
        uno = std::min(uno, b.medir_saltos(1));
      // Nanoseconds per jump to one decimal, never negative: 0.0202 s less 0.0002 s over 100000
      // jumps is 200.
      const double ns = std::round(std::max(a - uno, 0.0) / v * 1e9 * 10) / 10;
      res.curva.emplace_back(s, ns);
      // `gs` still refers to this buffer afterwards, so it must be bound to another chain before
      // the next chase.
      b.soltar(cadena);
      // The remaining 0.6 is shared among the 15 sizes, reaching 1 after the last; a smaller block
      // stops short of it.
      emitir_linea(linea_avance(0.4 + static_cast<double>(res.curva.size()) * 0.6 / 15));
    }
  } catch (const FalloCalculo& e) {
    // The GPU layer failed mid-test: the child ends without its result, as the lab expects of a lost device.
    std::fprintf(stderr, "[bench-gpu-calculo] %s\n", e.what());
    std::fflush(stderr);
    // Runs no destructors, so nothing waits on a device that may be lost.
    std::_Exit(1);
  }
  emitir_linea(linea_calculo(res));
  return {};
}

}  // namespace zidivur::bench_gpu
