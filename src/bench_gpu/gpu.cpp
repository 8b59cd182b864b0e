/*
 * Sets up Vulkan on an SDL window, then records, submits and reads back the benchmark's frames.
 * crear_escena builds the resources in one Renderizador and starts a detached preview thread. The
 * measuring side calls grabar_y_enviar with a slot, gets a submission number, waits for it with
 * esperar_envio and reads the slot's times with leer_marcas. The preview thread draws the final
 * image into the window when a progress value arrives through CanalAvance. Both sides share one
 * queue, so queue calls made after set-up hold cola_m, and replacing the swapchain takes
 * cerrojo_gpu first.
 */
#include "bench_gpu/gpu.h"

#include "bench_gpu/corrida.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

namespace zidivur::bench_gpu {
namespace {

namespace spirv {
// Each table is the SPIR-V that glslc wrote at build time, as a C initialiser list.
constexpr std::uint32_t vs_terreno[] =
#include "sombreadores/vs_terreno.vert.inc"
    ;
constexpr std::uint32_t vs_sombra_terreno[] =
#include "sombreadores/vs_sombra_terreno.vert.inc"
    ;
constexpr std::uint32_t fs_terreno[] =
#include "sombreadores/fs_terreno.frag.inc"
    ;
constexpr std::uint32_t vs_gema[] =
#include "sombreadores/vs_gema.vert.inc"
    ;
constexpr std::uint32_t vs_sombra_gema[] =
#include "sombreadores/vs_sombra_gema.vert.inc"
    ;
constexpr std::uint32_t fs_gema[] =
#include "sombreadores/fs_gema.frag.inc"
    ;
constexpr std::uint32_t vs_agua[] =
#include "sombreadores/vs_agua.vert.inc"
    ;
constexpr std::uint32_t fs_agua[] =
#include "sombreadores/fs_agua.frag.inc"
    ;
constexpr std::uint32_t vs_cielo[] =
#include "sombreadores/vs_cielo.vert.inc"
    ;
constexpr std::uint32_t fs_cielo[] =
#include "sombreadores/fs_cielo.frag.inc"
    ;
constexpr std::uint32_t vs_chispa[] =
#include "sombreadores/vs_chispa.vert.inc"
    ;
constexpr std::uint32_t fs_chispa[] =
#include "sombreadores/fs_chispa.frag.inc"
    ;
// The one vertex shader of all the full-screen passes; each fragment shader below is paired with
// it in crear_escena.
constexpr std::uint32_t vs_pantalla[] =
#include "sombreadores/vs_pantalla.vert.inc"
    ;
constexpr std::uint32_t fs_umbral[] =
#include "sombreadores/fs_umbral.frag.inc"
    ;
constexpr std::uint32_t fs_reducir[] =
#include "sombreadores/fs_reducir.frag.inc"
    ;
constexpr std::uint32_t fs_ampliar[] =
#include "sombreadores/fs_ampliar.frag.inc"
    ;
constexpr std::uint32_t fs_ambiente[] =
#include "sombreadores/fs_ambiente.frag.inc"
    ;
constexpr std::uint32_t fs_tono[] =
#include "sombreadores/fs_tono.frag.inc"
    ;
constexpr std::uint32_t fs_ventana[] =
#include "sombreadores/fs_ventana.frag.inc"
    ;
constexpr std::uint32_t cs_comprobar[] =
#include "sombreadores/cs_comprobar.comp.inc"
    ;
}  // namespace spirv

// A creation call that fails ends the set-up with the call's result in the "dispositivo: " text.
struct FalloVk : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Turns any result other than VK_SUCCESS into a FalloVk, positive codes such as VK_INCOMPLETE
// included. Use it only where plain success is the sole acceptable outcome; calls with other good
// results, such as the swapchain acquire, test their result by hand.
void comprobar(VkResult r, const char* que) {
  if (r != VK_SUCCESS)
    throw FalloVk(std::string(que) + ": " + nombre_resultado(r));
}
// The # operator puts the source text of the call in the message, so a failure reads as the call,
// a colon and the result's name.
#define VK(llamada) comprobar((llamada), #llamada)

// Called by the validation layers or the driver, on whichever thread made the call they report. It
// builds the text in a local string and touches no shared state, so it needs no lock.
VKAPI_ATTR VkBool32 VKAPI_CALL avisar_error_gpu(VkDebugUtilsMessageSeverityFlagBitsEXT gravedad,
                                                VkDebugUtilsMessageTypeFlagsEXT tipo,
                                                const VkDebugUtilsMessengerCallbackDataEXT* datos, void*) {
  std::string m = "vulkan: ";
  m += (gravedad & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) ? "Error" : "Warning";
  // A message may carry several type bits at once; validation is tested first, so a message that
  // is both validation and performance is labelled Validation.
  m += (tipo & VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT)    ? " Validation: "
       : (tipo & VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT) ? " Performance: "
                                                                   : " General: ";
  m += datos && datos->pMessage ? datos->pMessage : "";
  // One line whatever the layer wrote, in one write.
  std::replace(m.begin(), m.end(), '\n', ' ');
  m += '\n';
  // fwrite with an explicit size sends the finished line as one block, so lines from different
  // threads are less likely to be mixed than with several small writes.
  std::fwrite(m.data(), 1, m.size(), stderr);
  std::fflush(stderr);
  // VK_FALSE lets the call that raised the message go on; VK_TRUE would ask the layer to abort it.
  return VK_FALSE;
}

// Finds a memory type in two rounds: first one with all the flags in quiero, then one with those
// in si_no. Bit i of bits says whether the resource may live in type i, so bits = 6 (binary 110)
// considers only types 1 and 2. Within a round the lowest index wins. With si_no = 0 the second
// round accepts any allowed type.
std::uint32_t tipo_memoria(const Renderizador& r, std::uint32_t bits, VkMemoryPropertyFlags quiero,
                           VkMemoryPropertyFlags si_no) {
  for (const auto banderas : {quiero, si_no})
    for (std::uint32_t i = 0; i < r.memoria.memoryTypeCount; ++i)
      if ((bits & (1u << i)) && (r.memoria.memoryTypes[i].propertyFlags & banderas) == banderas)
        return i;
  throw FalloVk("sin tipo de memoria");
}

// Makes a buffer with a memory allocation of its own. A visible one stays mapped in b.mapa for its
// whole life, so callers just memcpy through it; for any other b.mapa is not set here and data has
// to arrive by a GPU copy.
Bufer crear_bufer(Renderizador& r, VkDeviceSize tam, VkBufferUsageFlags uso, bool visible) {
  Bufer b;
  b.tam = tam;
  VkBufferCreateInfo ci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  ci.size = tam;
  ci.usage = uso;
  VK(vkCreateBuffer(r.dispositivo, &ci, nullptr, &b.bufer));
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(r.dispositivo, b.bufer, &req);
  VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  // The driver's required size, not tam: it may be larger because of alignment.
  ai.allocationSize = req.size;
  const VkMemoryPropertyFlags coherente = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  // Coherent memory is demanded in both rounds because nothing here flushes or invalidates the
  // mapping. Cached memory is only a preference: it makes reading results back faster, but a
  // machine without it can still run.
  ai.memoryTypeIndex = visible ? tipo_memoria(r, req.memoryTypeBits, coherente | VK_MEMORY_PROPERTY_HOST_CACHED_BIT, coherente)
                               : tipo_memoria(r, req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0);
  VK(vkAllocateMemory(r.dispositivo, &ai, nullptr, &b.memoria));
  VK(vkBindBufferMemory(r.dispositivo, b.bufer, b.memoria, 0));
  if (visible)
    VK(vkMapMemory(r.dispositivo, b.memoria, 0, VK_WHOLE_SIZE, 0, &b.mapa));
  return b;
}

// The single test for depth formats. Image usage, view aspect and sampled layout all follow from
// it, so a depth format other than D32 has to be added here before crear_imagen can use it.
bool es_profundidad(VkFormat f) {
  return f == VK_FORMAT_D32_SFLOAT;
}

// Makes a device-local 2D image with one mip level, one layer and one view. Its layout is still
// UNDEFINED on return and it has no framebuffer: crear_escena moves it to its sampled layout and
// sets marco later.
Imagen crear_imagen(Renderizador& r, std::uint32_t w, std::uint32_t h, VkFormat formato) {
  Imagen im;
  im.ancho = w;
  im.alto = h;
  im.formato = formato;
  VkImageCreateInfo ci{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  ci.imageType = VK_IMAGE_TYPE_2D;
  ci.format = formato;
  ci.extent = {w, h, 1};
  ci.mipLevels = 1;
  ci.arrayLayers = 1;
  ci.samples = VK_SAMPLE_COUNT_1_BIT;
  ci.tiling = VK_IMAGE_TILING_OPTIMAL;
  // Copies out and clears in are for tests; they cost a target nothing.
  ci.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
             (es_profundidad(formato) ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
  ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  VK(vkCreateImage(r.dispositivo, &ci, nullptr, &im.imagen));
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(r.dispositivo, im.imagen, &req);
  VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  ai.allocationSize = req.size;
  ai.memoryTypeIndex = tipo_memoria(r, req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0);
  VK(vkAllocateMemory(r.dispositivo, &ai, nullptr, &im.memoria));
  VK(vkBindImageMemory(r.dispositivo, im.imagen, im.memoria, 0));
  VkImageViewCreateInfo vi{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  vi.image = im.imagen;
  vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vi.format = formato;
  // The aspect has to match the format: a depth view with the colour aspect, or the reverse, is
  // invalid.
  vi.subresourceRange = {static_cast<VkImageAspectFlags>(es_profundidad(formato) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT), 0, 1, 0, 1};
  VK(vkCreateImageView(r.dispositivo, &vi, nullptr, &im.vista));
  return im;
}

// The layout an image rests in between passes. crear_pase's final layouts, the descriptors of
// crear_grupo and the barriers of leer_imagen all have to agree on it.
VkImageLayout disposicion_leida(VkFormat f) {
  return es_profundidad(f) ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

// One pass with at most one colour and one depth attachment. Every pass ends with its targets in the
// layout that the next pass samples them in; its two dependencies order it after all earlier work on the
// queue and all later work after it, which covers the reads of the previous frame as well.
VkRenderPass crear_pase(Renderizador& r, VkFormat color, VkFormat profundidad, bool cargar, VkImageLayout final_color) {
  // The vector's order is the attachment order: colour first when there is one, then depth.
  // crear_marco's views and empezar_pase's clear values have to follow the same order.
  std::vector<VkAttachmentDescription> adjuntos;
  // The index 0 in both references is provisional and is set when the attachment is added. Depth
  // gets index 1 beside a colour target but 0 when it is alone, as in the shadow pass.
  VkAttachmentReference ref_color{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  VkAttachmentReference ref_prof{0, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
  VkSubpassDescription sub{};
  sub.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  if (color != VK_FORMAT_UNDEFINED) {
    VkAttachmentDescription a{};
    a.format = color;
    a.samples = VK_SAMPLE_COUNT_1_BIT;
    a.loadOp = cargar ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
    a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Loading needs the old pixels, so the pass names the layout the previous pass left them in.
    // UNDEFINED lets the driver discard the contents, which is fine only because the target is
    // then cleared.
    a.initialLayout = cargar ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED;
    a.finalLayout = final_color;
    ref_color.attachment = static_cast<std::uint32_t>(adjuntos.size());
    adjuntos.push_back(a);
    sub.colorAttachmentCount = 1;
    sub.pColorAttachments = &ref_color;
  }
  if (profundidad != VK_FORMAT_UNDEFINED) {
    VkAttachmentDescription a{};
    a.format = profundidad;
    a.samples = VK_SAMPLE_COUNT_1_BIT;
    a.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // Depth is stored because later passes sample it: the shadow map in the scene pass and the
    // scene's depth in the ambient pass.
    a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    a.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    a.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    ref_prof.attachment = static_cast<std::uint32_t>(adjuntos.size());
    adjuntos.push_back(a);
    sub.pDepthStencilAttachment = &ref_prof;
  }
  const VkAccessFlags accesos = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT |
                                VK_ACCESS_UNIFORM_READ_BIT | VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT;
  VkSubpassDependency dep[2]{};
  dep[0].srcSubpass = VK_SUBPASS_EXTERNAL;
  dep[0].dstSubpass = 0;
  // ALL_COMMANDS also covers the compute check, the transfers and, in the window pass, the
  // semaphore wait at colour output, so the layout change cannot run before the acquired image is
  // ready.
  dep[0].srcStageMask = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
  dep[0].srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  dep[0].dstStageMask = VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT;
  dep[0].dstAccessMask = accesos;
  dep[1].srcSubpass = 0;
  dep[1].dstSubpass = VK_SUBPASS_EXTERNAL;
  dep[1].srcStageMask = VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT;
  dep[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
  dep[1].dstStageMask = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
  dep[1].dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  VkRenderPassCreateInfo ci{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
  ci.attachmentCount = static_cast<std::uint32_t>(adjuntos.size());
  // The create info points into adjuntos and at the local references, so they have to outlive the
  // vkCreateRenderPass call; nothing may be added to the vector after this.
  ci.pAttachments = adjuntos.data();
  ci.subpassCount = 1;
  ci.pSubpasses = &sub;
  ci.dependencyCount = 2;
  ci.pDependencies = dep;
  VkRenderPass rp;
  VK(vkCreateRenderPass(r.dispositivo, &ci, nullptr, &rp));
  return rp;
}

// The views have to come in the attachment order of rp, colour then depth, and be at least w by h
// in size.
VkFramebuffer crear_marco(Renderizador& r, VkRenderPass rp, std::vector<VkImageView> vistas, std::uint32_t w,
                          std::uint32_t h) {
  VkFramebufferCreateInfo ci{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
  ci.renderPass = rp;
  ci.attachmentCount = static_cast<std::uint32_t>(vistas.size());
  ci.pAttachments = vistas.data();
  ci.width = w;
  ci.height = h;
  ci.layers = 1;
  VkFramebuffer f;
  VK(vkCreateFramebuffer(r.dispositivo, &ci, nullptr, &f));
  return f;
}

// Builds a set layout from a list of class codes, where the position in the list is the binding
// number. 0 is a uniform buffer, 1 and 2 a sampled image, 3 and 4 a sampler, and anything else a
// storage buffer. So {0, 2, 4} gives binding 0 a uniform buffer, binding 1 an image and binding 2
// a sampler.
VkDescriptorSetLayout crear_disposicion(Renderizador& r, std::initializer_list<int> clases) {
  std::vector<VkDescriptorSetLayoutBinding> b;
  for (const int c : clases) {
    VkDescriptorSetLayoutBinding x{};
    x.binding = static_cast<std::uint32_t>(b.size());
    x.descriptorCount = 1;
    // Codes from 5 up are visible to the compute stage only, the rest to the vertex and fragment
    // stages. A storage buffer for a drawing shader would therefore need a new code.
    x.stageFlags = c >= 5 ? VK_SHADER_STAGE_COMPUTE_BIT : VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    x.descriptorType = c == 0             ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                       : c == 1 || c == 2 ? VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE
                       : c == 3 || c == 4 ? VK_DESCRIPTOR_TYPE_SAMPLER
                                          : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    b.push_back(x);
  }
  VkDescriptorSetLayoutCreateInfo ci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  ci.bindingCount = static_cast<std::uint32_t>(b.size());
  ci.pBindings = b.data();
  VkDescriptorSetLayout d;
  VK(vkCreateDescriptorSetLayout(r.dispositivo, &ci, nullptr, &d));
  return d;
}

// One resource of a bind group: a whole buffer, a texture view or a sampler.
struct Recurso {
  // The helpers below set one of bufer, imagen and muestreador, and crear_grupo tests them in that
  // order. The pointers are borrowed and are read only while crear_grupo runs.
  const Bufer* bufer = nullptr;
  VkDescriptorType tipo_bufer = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  const Imagen* imagen = nullptr;
  VkSampler muestreador = VK_NULL_HANDLE;
};
// Relies on the default tipo_bufer; almacen is the variant that changes it.
Recurso uniforme(const Bufer& b) {
  return {.bufer = &b};
}
Recurso almacen(const Bufer& b) {
  return {.bufer = &b, .tipo_bufer = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER};
}
Recurso textura(const Imagen& i) {
  return {.imagen = &i};
}
Recurso muestreo(VkSampler s) {
  return {.muestreador = s};
}

// Allocates a set from the shared pool and fills it. Resource k goes to binding k, so the list has
// to follow the order of the class codes given to crear_disposicion for the same layout. A pool
// that is used up throws through VK.
VkDescriptorSet crear_grupo(Renderizador& r, VkDescriptorSetLayout d, std::initializer_list<Recurso> recursos) {
  VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  ai.descriptorPool = r.reserva;
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &d;
  VkDescriptorSet g;
  VK(vkAllocateDescriptorSets(r.dispositivo, &ai, &g));
  // Both arrays get their full size at once because the writes keep pointers to their elements;
  // growing them in the loop could move the elements and leave those pointers dangling.
  std::vector<VkDescriptorBufferInfo> bufs(recursos.size());
  std::vector<VkDescriptorImageInfo> imgs(recursos.size());
  std::vector<VkWriteDescriptorSet> w;
  std::uint32_t i = 0;
  for (const auto& x : recursos) {
    VkWriteDescriptorSet e{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    e.dstSet = g;
    e.dstBinding = i;
    e.descriptorCount = 1;
    if (x.bufer) {
      bufs[i] = {x.bufer->bufer, 0, VK_WHOLE_SIZE};
      e.descriptorType = x.tipo_bufer;
      e.pBufferInfo = &bufs[i];
    } else if (x.imagen) {
      // The layout stated here is a promise about the moment of sampling. It holds because each
      // pass leaves its target in disposicion_leida's layout, and crear_escena puts the images
      // there before the first frame.
      imgs[i] = {VK_NULL_HANDLE, x.imagen->vista, disposicion_leida(x.imagen->formato)};
      e.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
      e.pImageInfo = &imgs[i];
    } else {
      imgs[i] = {x.muestreador, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
      e.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
      e.pImageInfo = &imgs[i];
    }
    w.push_back(e);
    ++i;
  }
  vkUpdateDescriptorSets(r.dispositivo, static_cast<std::uint32_t>(w.size()), w.data(), 0, nullptr);
  return g;
}

VkShaderModule modulo(Renderizador& r, std::span<const std::uint32_t> codigo) {
  VkShaderModuleCreateInfo ci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  // Vulkan wants the size in bytes, not in 32-bit words, hence size_bytes.
  ci.codeSize = codigo.size_bytes();
  ci.pCode = codigo.data();
  VkShaderModule m;
  VK(vkCreateShaderModule(r.dispositivo, &ci, nullptr, &m));
  return m;
}

// The default values describe a plain full-screen pass: no vertex buffers, no depth test, no
// blending and no culling. Other pipelines name only what differs. The spans refer to the static
// SPIR-V tables and are not copied.
struct DescTuberia {
  std::span<const std::uint32_t> vs, fs;  // fs empty: no fragment stage
  bool buferes_gema = false;
  VkPipelineLayout capa = VK_NULL_HANDLE;
  VkRenderPass pase = VK_NULL_HANDLE;
  // Without a value the depth test is off altogether.
  std::optional<VkCompareOp> profundidad;
  // Takes effect only together with profundidad, since Vulkan writes no depth while the test is
  // off.
  bool escribe_profundidad = false;
  bool suma = false;  // additive blending
  bool sesgo = false;  // the shadow passes' depth bias
  bool recorte = false;  // back faces culled
};

// Fills the whole fixed-function state from d and creates one pipeline. Viewport and scissor stay
// dynamic, so the same pipeline can draw targets of different sizes, as the bloom levels need.
VkPipeline crear_tuberia(Renderizador& r, const DescTuberia& d) {
  VkPipelineShaderStageCreateInfo etapas[2]{};
  etapas[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  etapas[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  etapas[0].module = modulo(r, d.vs);
  etapas[0].pName = "main";
  std::uint32_t n_etapas = 1;
  if (!d.fs.empty()) {
    etapas[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    etapas[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    etapas[1].module = modulo(r, d.fs);
    etapas[1].pName = "main";
    n_etapas = 2;
  }
  // Binding 0 advances once per vertex and binding 1 once per instance. The strides are the sizes
  // of VerticeGema and Gema, which the header asserts as 24 and 32, so a change to either struct
  // has to be carried over here.
  const VkVertexInputBindingDescription enlaces[2] = {{0, 24, VK_VERTEX_INPUT_RATE_VERTEX},
                                                      {1, 32, VK_VERTEX_INPUT_RATE_INSTANCE}};
  // Each entry is location, binding, format and byte offset. Position is at 0 and normal at 12,
  // after three floats; inst is at 0 and extra at 16, after four.
  const VkVertexInputAttributeDescription atributos[4] = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                                          {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12},
                                                          {2, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
                                                          {3, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 16}};
  VkPipelineVertexInputStateCreateInfo entrada{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  // Without the gem buffers the vertex input state stays empty, and the vertex shader has to work
  // out its positions from the vertex and instance index.
  if (d.buferes_gema) {
    entrada.vertexBindingDescriptionCount = 2;
    entrada.pVertexBindingDescriptions = enlaces;
    entrada.vertexAttributeDescriptionCount = 4;
    entrada.pVertexAttributeDescriptions = atributos;
  }
  VkPipelineInputAssemblyStateCreateInfo ensamblado{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  ensamblado.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  VkPipelineViewportStateCreateInfo vista{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  // Only the counts are given, because the values are dynamic state and are set by fijar_vista at
  // the start of each pass.
  vista.viewportCount = 1;
  vista.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  raster.cullMode = d.recorte ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
  // The turned-over viewport keeps the winding as it is in y-up clip space, so the gem triangles,
  // wound counter-clockwise as seen from outside, count as front faces. Dropping the flip would
  // make culling remove the visible side.
  raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  raster.depthBiasEnable = d.sesgo;
  // Pushes the stored shadow depth away from the light by two depth units plus twice the surface's
  // slope, so that a lit surface does not shade itself through rounding.
  raster.depthBiasConstantFactor = d.sesgo ? 2.0f : 0.0f;
  raster.depthBiasSlopeFactor = d.sesgo ? 2.0f : 0.0f;
  raster.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo muestras{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  muestras.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  VkPipelineDepthStencilStateCreateInfo prof{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  prof.depthTestEnable = d.profundidad.has_value();
  prof.depthWriteEnable = d.escribe_profundidad;
  // ALWAYS is only a filler for pipelines without a depth test; it is ignored there.
  prof.depthCompareOp = d.profundidad.value_or(VK_COMPARE_OP_ALWAYS);
  VkPipelineColorBlendAttachmentState mezcla{};
  mezcla.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                          VK_COLOR_COMPONENT_A_BIT;
  if (d.suma) {
    // Colour becomes source plus target, so 0.25 drawn over 0.5 gives 0.75 and the order of
    // drawing does not matter. Alpha is replaced by the source's.
    mezcla.blendEnable = VK_TRUE;
    mezcla.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
    mezcla.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
    mezcla.colorBlendOp = VK_BLEND_OP_ADD;
    mezcla.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    mezcla.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    mezcla.alphaBlendOp = VK_BLEND_OP_ADD;
  }
  VkPipelineColorBlendStateCreateInfo color{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  // The pipelines without a fragment stage are the shadow ones, whose render pass has no colour
  // attachment; the count has to match that pass.
  color.attachmentCount = d.fs.empty() ? 0 : 1;
  color.pAttachments = &mezcla;
  const VkDynamicState dinamicos[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dinamico{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  dinamico.dynamicStateCount = 2;
  dinamico.pDynamicStates = dinamicos;
  VkGraphicsPipelineCreateInfo ci{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  ci.stageCount = n_etapas;
  ci.pStages = etapas;
  ci.pVertexInputState = &entrada;
  ci.pInputAssemblyState = &ensamblado;
  ci.pViewportState = &vista;
  ci.pRasterizationState = &raster;
  ci.pMultisampleState = &muestras;
  ci.pDepthStencilState = &prof;
  ci.pColorBlendState = &color;
  ci.pDynamicState = &dinamico;
  ci.layout = d.capa;
  ci.renderPass = d.pase;
  VkPipeline t;
  VK(vkCreateGraphicsPipelines(r.dispositivo, VK_NULL_HANDLE, 1, &ci, nullptr, &t));
  return t;
}

// The pools are created with the reset flag, so each buffer can be reset alone. A pool and its
// buffers may be used by one thread at a time, which is why the preview thread is given its own.
VkCommandBuffer orden_nueva(Renderizador& r, VkCommandPool grupo) {
  VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  ai.commandPool = grupo;
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ai.commandBufferCount = 1;
  VkCommandBuffer c;
  VK(vkAllocateCommandBuffers(r.dispositivo, &ai, &c));
  return c;
}

void empezar(VkCommandBuffer c) {
  VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  // Each recording is submitted once and then recorded again or dropped, so the driver need not
  // keep it reusable.
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  VK(vkBeginCommandBuffer(c, &bi));
}

// A global memory barrier: it orders memory accesses for all buffers and images but changes no
// layout. Layout changes use image barriers of their own.
void barrera(VkCommandBuffer c, VkPipelineStageFlags de, VkAccessFlags acceso_de, VkPipelineStageFlags a,
             VkAccessFlags acceso_a) {
  VkMemoryBarrier b{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
  b.srcAccessMask = acceso_de;
  b.dstAccessMask = acceso_a;
  vkCmdPipelineBarrier(c, de, a, 0, 1, &b, 0, nullptr, 0, nullptr);
}

// The drawing is y-up in clip space, as the shaders are written: the viewport is turned over.
void fijar_vista(VkCommandBuffer c, std::uint32_t w, std::uint32_t h) {
  // With h = 1080 the viewport starts at y = 1080 with height -1080, so clip y = +1 lands on row 0
  // and y = -1 on row 1080. Negative heights are core Vulkan since 1.1.
  const VkViewport v{0.0f, static_cast<float>(h), static_cast<float>(w), -static_cast<float>(h), 0.0f, 1.0f};
  const VkRect2D s{{0, 0}, {w, h}};
  vkCmdSetViewport(c, 0, 1, &v);
  vkCmdSetScissor(c, 0, 1, &s);
}

// Opens the pass and sets viewport and scissor to the whole target. The two flags have to tell
// which attachments rp has, because clear values are matched by attachment index.
void empezar_pase(VkCommandBuffer c, VkRenderPass rp, VkFramebuffer marco, std::uint32_t w, std::uint32_t h,
                  bool con_color, bool con_profundidad) {
  // Depth takes entry 1 after a colour and entry 0 alone, just as crear_pase numbers the
  // attachments. For a pass that loads its colour the value is still supplied but ignored.
  VkClearValue limpiar[2]{};
  std::uint32_t n = 0;
  if (con_color)
    limpiar[n++].color = {{0.0f, 0.0f, 0.0f, 1.0f}};
  if (con_profundidad)
    limpiar[n++].depthStencil = {1.0f, 0};
  VkRenderPassBeginInfo bi{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  bi.renderPass = rp;
  bi.framebuffer = marco;
  bi.renderArea = {{0, 0}, {w, h}};
  bi.clearValueCount = n;
  bi.pClearValues = limpiar;
  vkCmdBeginRenderPass(c, &bi, VK_SUBPASS_CONTENTS_INLINE);
  fijar_vista(c, w, h);
}

// One full-screen triangle into one colour target.
void pase_pantalla(VkCommandBuffer c, VkRenderPass rp, VkFramebuffer marco, std::uint32_t w, std::uint32_t h,
                   VkPipeline t, VkPipelineLayout capa, VkDescriptorSet grupo) {
  // The colour clear passed here has no effect with a loading pass such as rp_hdr_cargar, which is
  // what lets the upsampling add to what is there.
  empezar_pase(c, rp, marco, w, h, true, false);
  vkCmdBindPipeline(c, VK_PIPELINE_BIND_POINT_GRAPHICS, t);
  vkCmdBindDescriptorSets(c, VK_PIPELINE_BIND_POINT_GRAPHICS, capa, 0, 1, &grupo, 0, nullptr);
  // Three vertices with no vertex buffer bound; vs_pantalla makes the positions.
  vkCmdDraw(c, 3, 1, 0, 0);
  vkCmdEndRenderPass(c);
}

// Creates the swapchain for the wanted size, or replaces the current one, together with its views,
// framebuffers and semaphores. On a replacement the queue has to be idle, since the old
// framebuffers and views are destroyed here; reconfigurar_superficie sees to that. At set-up there
// is nothing old to destroy.
void crear_cadena(Renderizador& r, std::uint32_t w, std::uint32_t h) {
  VkSurfaceCapabilitiesKHR cap;
  VK(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(r.fisico, r.superficie, &cap));
  // The wanted size is at least 1 and is then brought into the surface's range. The upper bound is
  // raised to at least 1, so a surface that reports a maximum of 0 does not lead to a zero extent.
  w = std::clamp(std::max(w, 1u), cap.minImageExtent.width, std::max(cap.maxImageExtent.width, 1u));
  h = std::clamp(std::max(h, 1u), cap.minImageExtent.height, std::max(cap.maxImageExtent.height, 1u));
  // Two frames of latency: one on screen, one queued, one being drawn.
  std::uint32_t imagenes = std::max(cap.minImageCount, 3u);
  // A maximum of 0 means no limit. With a minimum of 2 and a maximum of 0 the request is 3 images;
  // with a maximum of 2 it is 2.
  if (cap.maxImageCount > 0)
    imagenes = std::min(imagenes, cap.maxImageCount);
  VkSwapchainCreateInfoKHR ci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  ci.surface = r.superficie;
  ci.minImageCount = imagenes;
  ci.imageFormat = r.formato.format;
  ci.imageColorSpace = r.formato.colorSpace;
  ci.imageExtent = {w, h};
  ci.imageArrayLayers = 1;
  ci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  ci.preTransform = cap.currentTransform;
  ci.compositeAlpha = r.alfa;
  ci.presentMode = r.presentacion;
  ci.clipped = VK_TRUE;
  // Handing over the old chain lets the driver reuse its resources. The old handle is retired by
  // this but still has to be destroyed below; it is null on the first call.
  ci.oldSwapchain = r.cadena;
  VkSwapchainKHR nueva;
  VK(vkCreateSwapchainKHR(r.dispositivo, &ci, nullptr, &nueva));
  // The old objects go in order of dependence: framebuffers, then the views they use, then the
  // swapchain that owns the images. This comes after the new chain exists, so a failed creation
  // throws with the old lists intact.
  for (auto m : r.marcos_cadena)
    vkDestroyFramebuffer(r.dispositivo, m, nullptr);
  for (auto v : r.vistas_cadena)
    vkDestroyImageView(r.dispositivo, v, nullptr);
  if (r.cadena)
    vkDestroySwapchainKHR(r.dispositivo, r.cadena, nullptr);
  r.cadena = nueva;
  r.marcos_cadena.clear();
  r.vistas_cadena.clear();
  std::uint32_t n = 0;
  // The driver may create more images than were asked for, so the count is read back and
  // everything that follows uses it.
  VK(vkGetSwapchainImagesKHR(r.dispositivo, r.cadena, &n, nullptr));
  std::vector<VkImage> img(n);
  VK(vkGetSwapchainImagesKHR(r.dispositivo, r.cadena, &n, img.data()));
  for (const auto i : img) {
    VkImageViewCreateInfo vi{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    vi.image = i;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = r.formato.format;
    vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView v;
    VK(vkCreateImageView(r.dispositivo, &vi, nullptr, &v));
    r.vistas_cadena.push_back(v);
    // Index k of the views, framebuffers and semaphores belongs to swapchain image k;
    // hilo_presentar uses the acquired index for all of them.
    r.marcos_cadena.push_back(crear_marco(r, r.rp_ventana, {v}, w, h));
  }
  // A present may still wait on the old ones: new semaphores for the new images.
  r.presentables.clear();
  for (std::uint32_t k = 0; k < n; ++k) {
    VkSemaphoreCreateInfo si{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore s;
    VK(vkCreateSemaphore(r.dispositivo, &si, nullptr, &s));
    r.presentables.push_back(s);
  }
  // The sizes after clamping are kept, not the requested ones: the preview uses them as its render
  // area and they have to match the framebuffers.
  r.ancho_config = w;
  r.alto_config = h;
}

// Rebuilds the swapchain at the size in ancho_config and alto_config. It takes cerrojo_gpu before
// cola_m, an order other code has to keep to avoid a deadlock, and it takes cola_m itself, so
// callers must have released it.
void reconfigurar_superficie(Renderizador& r) {
  std::lock_guard g(r.cerrojo_gpu);
  std::lock_guard c(r.cola_m);
  // Waiting for the queue counts as using it, so cola_m has to be held here. It also waits for
  // measured work already submitted, not only for the preview.
  vkQueueWaitIdle(r.cola);
  crear_cadena(r, r.ancho_config, r.alto_config);
}

// The preview loop, which never returns. Each round takes one progress value, applies a pending
// resize and draws the final image into the window. A round that cannot get its fence or an image
// is skipped and the next value starts afresh. The shared_ptr keeps the Renderizador alive for as
// long as the detached thread runs.
void hilo_presentar(std::shared_ptr<Renderizador> rp, VkCommandPool grupo) {
  Renderizador& r = *rp;
  r.orden_vista = orden_nueva(r, grupo);
  for (;;) {
    // Blocks here while there is nothing new to show, so the preview puts no load on the GPU
    // between values.
    const float p = r.avance.recibir();
    std::optional<std::pair<std::uint32_t, std::uint32_t>> tam;
    {
      std::lock_guard l(r.tam_m);
      // Taking the value also clears it, so one resize rebuilds the swapchain once. The lock is
      // held only for the exchange, not for the rebuild.
      tam = std::exchange(r.tam_pendiente, std::nullopt);
    }
    try {
      if (tam) {
        r.ancho_config = tam->first;
        r.alto_config = tam->second;
        reconfigurar_superficie(r);
      }
      // The last preview's work has ended: its semaphore and command buffer are free again.
      if (vkWaitForFences(r.dispositivo, 1, &r.vista_lista, VK_TRUE, 10'000'000'000ull) != VK_SUCCESS)
        continue;
      std::uint32_t i = 0;
      // Waits at most 250 ms for an image. The binary semaphore adquirida can be used again
      // because the fence wait above shows that the submission that waited on it has ended.
      const VkResult a = vkAcquireNextImageKHR(r.dispositivo, r.cadena, 250'000'000ull, r.adquirida, VK_NULL_HANDLE, &i);
      // No image was acquired, so nothing has to be given back: the chain is rebuilt and this
      // value is dropped.
      if (a == VK_ERROR_OUT_OF_DATE_KHR || a == VK_ERROR_SURFACE_LOST_KHR) {
        reconfigurar_superficie(r);
        continue;
      }
      // SUBOPTIMAL still hands over a usable image and goes on; a timeout or another error ends
      // the round before the fence has been reset.
      if (a != VK_SUCCESS && a != VK_SUBOPTIMAL_KHR)
        continue;
      const auto escala = escala_ventana(r.ancho_config, r.alto_config, r.ancho, r.alto);
      const float ventana[4] = {escala[0], escala[1], p, 0.0f};
      // The GPU may read this uniform until the last preview ends, so the write has to stay after
      // the fence wait. The memory is coherent and needs no flush.
      std::memcpy(r.ventana.mapa, ventana, sizeof ventana);
      // Reset only now that a submission will follow. Resetting before the acquire would leave the
      // fence unsignalled after a skipped round, and each later wait would run into its ten-second
      // limit.
      vkResetFences(r.dispositivo, 1, &r.vista_lista);
      VkCommandBuffer c = r.orden_vista;
      vkResetCommandBuffer(c, 0);
      empezar(c);
      pase_pantalla(c, r.rp_ventana, r.marcos_cadena[i], r.ancho_config, r.alto_config, r.t_ventana, r.capas[5],
                    r.grupo_ventana);
      vkEndCommandBuffer(c);
      // Only the colour output waits for the acquired image; earlier stages may already run.
      const VkPipelineStageFlags etapa = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
      VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
      si.waitSemaphoreCount = 1;
      si.pWaitSemaphores = &r.adquirida;
      si.pWaitDstStageMask = &etapa;
      si.commandBufferCount = 1;
      si.pCommandBuffers = &c;
      si.signalSemaphoreCount = 1;
      // The semaphore belongs to the image, not to the round, because the fence does not tell when
      // the presentation engine has finished waiting on it. Acquiring the same image again does.
      si.pSignalSemaphores = &r.presentables[i];
      VkPresentInfoKHR pi{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
      pi.waitSemaphoreCount = 1;
      pi.pWaitSemaphores = &r.presentables[i];
      pi.swapchainCount = 1;
      pi.pSwapchains = &r.cadena;
      pi.pImageIndices = &i;
      VkResult pr;
      {
        // Submit and present share one lock, as the measuring side submits to the same queue from
        // another thread and Vulkan requires queue access to be serialised.
        std::lock_guard l(r.cola_m);
        vkQueueSubmit(r.cola, 1, &si, r.vista_lista);
        pr = vkQueuePresentKHR(r.cola, &pi);
      }
      // Outside the locked block on purpose: reconfigurar_superficie locks cola_m itself.
      if (pr == VK_ERROR_OUT_OF_DATE_KHR || pr == VK_ERROR_SURFACE_LOST_KHR)
        reconfigurar_superficie(r);
    } catch (const FalloVk& e) {
      // A swapchain that cannot be made again leaves the preview still; the measurement goes on.
      std::string m = std::string("vulkan: ") + e.what() + "\n";
      std::fwrite(m.data(), 1, m.size(), stderr);
    }
  }
}

}  // namespace

// Joins both parts with one space only when neither is empty: "abc" and "1.2" give "abc 1.2",
// while "abc" and "" give "abc" with no trailing space.
std::string texto_driver(std::string_view nombre, std::string_view info) {
  std::string r(nombre);
  if (!r.empty() && !info.empty())
    r += ' ';
  r += info;
  return r;
}

// The word reported for the adapter's kind. It is empty only for a software device when
// permitir_cpu is false, which crear_escena treats as having no usable adapter.
std::optional<std::string_view> tipo_adaptador(VkPhysicalDeviceType tipo, bool permitir_cpu) {
  switch (tipo) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
      return "integrada";
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
      return "dedicada";
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
      return "virtual";
    case VK_PHYSICAL_DEVICE_TYPE_CPU:
      if (!permitir_cpu)
        return std::nullopt;
      return "otra";
    default:
      return "otra";
  }
}

// Creates the instance and, where the debug extension exists, the messenger for warnings and
// errors of the kinds in avisos. It needs volkInitialize to have succeeded. It returns false only
// when the instance cannot be created; without the extension mensajero is left as it was and the
// result is still true.
bool crear_instancia(std::vector<const char*> extensiones, VkDebugUtilsMessageTypeFlagsEXT avisos,
                     VkInstance& instancia, VkDebugUtilsMessengerEXT& mensajero) {
  std::uint32_t n_disp = 0;
  // The usual Vulkan pair of calls: the first with a null pointer gets the count, the second fills
  // the array.
  vkEnumerateInstanceExtensionProperties(nullptr, &n_disp, nullptr);
  std::vector<VkExtensionProperties> disponibles(n_disp);
  vkEnumerateInstanceExtensionProperties(nullptr, &n_disp, disponibles.data());
  const bool con_depuracion = std::any_of(disponibles.begin(), disponibles.end(), [](auto& e) {
    return std::strcmp(e.extensionName, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) == 0;
  });
  // Asking for an extension that is not there would make vkCreateInstance fail, so it is added
  // only after being found.
  if (con_depuracion)
    extensiones.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "Corvalen BenchQor";
  // Version 1.2 brings the timeline semaphores and the driver properties used later into the core.
  app.apiVersion = VK_API_VERSION_1_2;
  VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  ici.pApplicationInfo = &app;
  ici.enabledExtensionCount = static_cast<std::uint32_t>(extensiones.size());
  ici.ppEnabledExtensionNames = extensiones.data();
  if (vkCreateInstance(&ici, nullptr, &instancia) != VK_SUCCESS)
    return false;
  // volk fills in the instance-level function pointers here; until then they cannot be called, and
  // that includes the messenger's creation below.
  volkLoadInstance(instancia);
  if (con_depuracion) {
    VkDebugUtilsMessengerCreateInfoEXT mi{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    mi.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    mi.messageType = avisos;
    mi.pfnUserCallback = avisar_error_gpu;
    // The result is not checked: failing to get a messenger costs only the messages.
    vkCreateDebugUtilsMessengerEXT(instancia, &mi, nullptr, &mensajero);
  }
  return true;
}

// Scores each device of version 1.2 or later that has a queue family accepted by sirve, and
// returns the best with its first accepted family. Empty when none qualifies. With an integrated
// device (4) listed before a dedicated one (5), the dedicated one wins.
std::optional<Adaptador> elegir_adaptador(
    VkInstance instancia,
    const std::function<bool(VkPhysicalDevice, std::uint32_t, const VkQueueFamilyProperties&)>& sirve) {
  std::uint32_t n_fis = 0;
  vkEnumeratePhysicalDevices(instancia, &n_fis, nullptr);
  std::vector<VkPhysicalDevice> fisicos(n_fis);
  vkEnumeratePhysicalDevices(instancia, &n_fis, fisicos.data());
  int mejor = -1;
  Adaptador elegido;
  for (const auto f : fisicos) {
    VkPhysicalDeviceProperties p;
    vkGetPhysicalDeviceProperties(f, &p);
    if (p.apiVersion < VK_API_VERSION_1_2)
      continue;
    std::uint32_t n_fam = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(f, &n_fam, nullptr);
    std::vector<VkQueueFamilyProperties> fam(n_fam);
    vkGetPhysicalDeviceQueueFamilyProperties(f, &n_fam, fam.data());
    for (std::uint32_t i = 0; i < n_fam; ++i) {
      if (!sirve(f, i, fam[i]))
        continue;
      // A software device scores lowest, below even an unknown kind, so it is chosen only when
      // nothing else qualifies.
      const int puntos = p.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU     ? 5
                         : p.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ? 4
                         : p.deviceType == VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU    ? 3
                         : p.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU            ? 1
                                                                                  : 2;
      // Strictly greater, so of two devices of the same kind the one the driver lists first is
      // kept.
      if (puntos > mejor) {
        mejor = puntos;
        elegido = {f, i, p, fam[i]};
      }
      // One accepted family is enough; the device's other families would give the same score.
      break;
    }
  }
  if (mejor < 0)
    return std::nullopt;
  return elegido;
}

// Picks the first sRGB format in the surface's own order, not in the order of the cases, and falls
// back to the first format of any kind. Empty only for an empty list. An sRGB target makes the
// hardware encode what the shader writes.
std::optional<VkSurfaceFormatKHR> elegir_formato(std::span<const VkSurfaceFormatKHR> formatos) {
  if (formatos.empty())
    return std::nullopt;
  for (const auto& f : formatos)
    switch (f.format) {
      case VK_FORMAT_R8_SRGB:
      case VK_FORMAT_R8G8_SRGB:
      case VK_FORMAT_R8G8B8_SRGB:
      case VK_FORMAT_B8G8R8_SRGB:
      case VK_FORMAT_R8G8B8A8_SRGB:
      case VK_FORMAT_B8G8R8A8_SRGB:
      case VK_FORMAT_A8B8G8R8_SRGB_PACK32:
        return f;
      default:
        break;
    }
  return formatos.front();
}

// Prefers modes in which presenting does not hold the queue to the display's refresh: immediate
// first, then mailbox. FIFO needs no search because every Vulkan surface has to support it.
VkPresentModeKHR elegir_presentacion(std::span<const VkPresentModeKHR> modos) {
  for (const auto quiero : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR})
    if (std::find(modos.begin(), modos.end(), quiero) != modos.end())
      return quiero;
  return VK_PRESENT_MODE_FIFO_KHR;
}

std::string_view nombre_presentacion(VkPresentModeKHR modo) {
  switch (modo) {
    case VK_PRESENT_MODE_IMMEDIATE_KHR:
      return "Immediate";
    case VK_PRESENT_MODE_MAILBOX_KHR:
      return "Mailbox";
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR:
      return "FifoRelaxed";
    // Any mode without a case of its own is also shown as Fifo.
    default:
      return "Fifo";
  }
}

// Returns a string literal, so the pointer stays valid and needs no release. Codes not listed give
// VK_ERROR_UNKNOWN.
const char* nombre_resultado(VkResult r) {
  switch (r) {
// One list entry yields both the case label and its text, so the two cannot differ.
#define CASO(x) \
  case x:       \
    return #x;
    CASO(VK_SUCCESS)
    CASO(VK_NOT_READY)
    CASO(VK_TIMEOUT)
    CASO(VK_INCOMPLETE)
    CASO(VK_ERROR_OUT_OF_HOST_MEMORY)
    CASO(VK_ERROR_OUT_OF_DEVICE_MEMORY)
    CASO(VK_ERROR_INITIALIZATION_FAILED)
    CASO(VK_ERROR_DEVICE_LOST)
    CASO(VK_ERROR_MEMORY_MAP_FAILED)
    CASO(VK_ERROR_LAYER_NOT_PRESENT)
    CASO(VK_ERROR_EXTENSION_NOT_PRESENT)
    CASO(VK_ERROR_FEATURE_NOT_PRESENT)
    CASO(VK_ERROR_INCOMPATIBLE_DRIVER)
    CASO(VK_ERROR_TOO_MANY_OBJECTS)
    CASO(VK_ERROR_FORMAT_NOT_SUPPORTED)
    CASO(VK_ERROR_SURFACE_LOST_KHR)
    CASO(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
    CASO(VK_SUBOPTIMAL_KHR)
    CASO(VK_ERROR_OUT_OF_DATE_KHR)
#undef CASO
    default:
      return "VK_ERROR_UNKNOWN";
  }
}

// Returns the share of the window's width and height that the render fills when scaled to fit with
// its proportions kept. A 1920 by 1080 render in a 1000 by 1000 window has sx = 0.521 and sy =
// 0.926; the smaller one fits, so the result is {1, 0.5625} and bars fill the rest of the height.
std::array<float, 2> escala_ventana(std::uint32_t ancho_v, std::uint32_t alto_v, std::uint32_t ancho, std::uint32_t alto) {
  const float W = static_cast<float>(ancho_v), H = static_cast<float>(alto_v);
  const float w = static_cast<float>(ancho), h = static_cast<float>(alto);
  const float sx = W / w, sy = H / h;
  // sy is NaN only for 0 / 0, that is, a zero window height and a zero render height; the width's
  // ratio then decides alone.
  const float s = std::isnan(sy) ? sx : std::min(sx, sy);
  return {w * s / W, h * s / H};
}

// Puts a value in the one-place channel, or returns false at once if the last one has not been
// taken. The sender thus never waits for the preview to catch up; values offered in the meantime
// are dropped, not queued.
bool CanalAvance::ofrecer(float p) {
  {
    std::lock_guard l(m_);
    if (valor_)
      return false;
    valor_ = p;
  }
  // Notified after the lock is released, so the woken thread does not run straight into a held
  // mutex.
  cv_.notify_one();
  return true;
}

float CanalAvance::recibir() {
  std::unique_lock l(m_);
  // The condition covers both spurious wake-ups and a value that was offered before the wait
  // began.
  cv_.wait(l, [&] { return valor_.has_value(); });
  // Taking the value empties the place, and only then can ofrecer succeed again.
  return *std::exchange(valor_, std::nullopt);
}

// Builds everything up to a running preview thread and returns it, or returns a short reason:
// "sin_vulkan" when no suitable Vulkan, surface or adapter is found, "sin_formato" when the
// surface's formats or capabilities cannot be had, and "dispositivo: " plus a detail when the
// device or a resource fails. The order of the steps matters: each uses handles made by the ones
// before.
std::variant<EscenaCreada, std::string> crear_escena(SDL_Window* ventana, const ArgumentosGpu& argumentos,
                                                     bool permitir_cpu) {
  // A Vulkan 1.0 loader has no vkEnumerateInstanceVersion, and volk then leaves the pointer null,
  // so it has to be tested before the call below.
  if (volkInitialize() != VK_SUCCESS || !vkEnumerateInstanceVersion)
    return std::string("sin_vulkan");
  std::uint32_t version = 0;
  if (vkEnumerateInstanceVersion(&version) != VK_SUCCESS || version < VK_API_VERSION_1_2)
    return std::string("sin_vulkan");
  auto rp = std::make_shared<Renderizador>();
  Renderizador& r = *rp;
  r.sdl = ventana;
  r.ancho = argumentos.ancho;
  r.alto = argumentos.alto;

  unsigned n_ext = 0;
  if (!SDL_Vulkan_GetInstanceExtensions(ventana, &n_ext, nullptr))
    return std::string("sin_vulkan");
  std::vector<const char*> extensiones(n_ext);
  SDL_Vulkan_GetInstanceExtensions(ventana, &n_ext, extensiones.data());
  if (!crear_instancia(std::move(extensiones),
                       VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                           VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT,
                       r.instancia, r.mensajero))
    return std::string("sin_vulkan");
  if (!SDL_Vulkan_CreateSurface(ventana, r.instancia, &r.superficie))
    return std::string("sin_vulkan");

  // The adapter: the most capable kind that can draw, compute and present on this window.
  const auto adaptador = elegir_adaptador(r.instancia, [&](VkPhysicalDevice f, std::uint32_t i, const VkQueueFamilyProperties& cola) {
    VkBool32 presenta = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(f, i, r.superficie, &presenta);
    // All abilities are asked of one family, so a single queue does the drawing, the check and the
    // presenting, and no resource has to change queue family.
    const auto bits = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    return (cola.queueFlags & bits) == bits && presenta;
  });
  if (!adaptador)
    return std::string("sin_vulkan");
  r.fisico = adaptador->fisico;
  r.familia = adaptador->familia;
  const VkPhysicalDeviceProperties& props = adaptador->props;
  // Without both properties no query pool is made, no timestamps are recorded and leer_marcas
  // returns nothing; the rest works as usual.
  r.con_marcas = adaptador->cola.timestampValidBits > 0 && props.limits.timestampComputeAndGraphics;
  // A software adapter is refused only after the choice: as it scores lowest, reaching this point
  // with one means that no other device was suitable.
  const auto tipo = tipo_adaptador(props.deviceType, permitir_cpu);
  if (!tipo)
    return std::string("sin_vulkan");
  VkPhysicalDeviceDriverProperties conductor{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
  VkPhysicalDeviceProperties2 props2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
  props2.pNext = &conductor;
  vkGetPhysicalDeviceProperties2(r.fisico, &props2);
  EscenaCreada creada;
  creada.adaptador = props.deviceName;
  creada.driver = texto_driver(conductor.driverName, conductor.driverInfo);
  creada.tipo = std::string(*tipo);
  // Nanoseconds per timestamp tick, needed to turn leer_marcas's raw values into time.
  r.periodo_ns = props.limits.timestampPeriod;
  if (props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
    r.limite_fotograma = limite_fotograma_procesador;
  vkGetPhysicalDeviceMemoryProperties(r.fisico, &r.memoria);

  VkPhysicalDeviceVulkan12Features v12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
  VkPhysicalDeviceFeatures2 rasgos{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  rasgos.pNext = &v12;
  vkGetPhysicalDeviceFeatures2(r.fisico, &rasgos);
  // The feature is tested first so that its absence is reported by name rather than through a
  // failed device creation.
  if (!v12.timelineSemaphore)
    return std::string("dispositivo: ") + nombre_resultado(VK_ERROR_FEATURE_NOT_PRESENT);
  // A second structure instead of the queried one: passing v12 back would switch on every 1.2
  // feature the device has, not just the one in use.
  VkPhysicalDeviceVulkan12Features v12_pedidos{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
  v12_pedidos.timelineSemaphore = VK_TRUE;
  const float prioridad = 1.0f;
  VkDeviceQueueCreateInfo qi{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  qi.queueFamilyIndex = r.familia;
  qi.queueCount = 1;
  qi.pQueuePriorities = &prioridad;
  const char* ext_disp[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
  VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  dci.pNext = &v12_pedidos;
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qi;
  dci.enabledExtensionCount = 1;
  dci.ppEnabledExtensionNames = ext_disp;
  if (const VkResult e = vkCreateDevice(r.fisico, &dci, nullptr, &r.dispositivo); e != VK_SUCCESS)
    return std::string("dispositivo: ") + nombre_resultado(e);
  // From here volk's device functions point straight at this device's driver, without the loader's
  // dispatch in between. They belong to this one device.
  volkLoadDevice(r.dispositivo);
  vkGetDeviceQueue(r.dispositivo, r.familia, 0, &r.cola);

  std::uint32_t n_form = 0;
  if (vkGetPhysicalDeviceSurfaceFormatsKHR(r.fisico, r.superficie, &n_form, nullptr) != VK_SUCCESS)
    return std::string("sin_formato");
  std::vector<VkSurfaceFormatKHR> formatos(n_form);
  // Errors are negative. VK_INCOMPLETE is positive and is accepted: the list then holds part of
  // the formats, which is enough to choose from.
  if (vkGetPhysicalDeviceSurfaceFormatsKHR(r.fisico, r.superficie, &n_form, formatos.data()) < 0)
    return std::string("sin_formato");
  formatos.resize(n_form);
  const auto formato = elegir_formato(formatos);
  if (!formato)
    return std::string("sin_formato");
  r.formato = *formato;
  std::uint32_t n_modos = 0;
  // Failures are not checked, because an empty list still leads elegir_presentacion to FIFO.
  vkGetPhysicalDeviceSurfacePresentModesKHR(r.fisico, r.superficie, &n_modos, nullptr);
  std::vector<VkPresentModeKHR> modos(n_modos);
  vkGetPhysicalDeviceSurfacePresentModesKHR(r.fisico, r.superficie, &n_modos, modos.data());
  modos.resize(n_modos);
  r.presentacion = elegir_presentacion(modos);
  VkSurfaceCapabilitiesKHR cap;
  if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(r.fisico, r.superficie, &cap) != VK_SUCCESS)
    return std::string("sin_formato");
  // Takes the lowest supported bit: a mask of binary 1010 gives 2. If no bit is set, the shift
  // finally drops the 1 off the top, b becomes 0 and the loop ends with r.alfa unchanged.
  for (std::uint32_t b = 1; b != 0; b <<= 1)
    if (cap.supportedCompositeAlpha & b) {
      r.alfa = static_cast<VkCompositeAlphaFlagBitsKHR>(b);
      break;
    }
  int w = 0, h = 0;
  // The size in pixels, which on a scaled display can differ from the window's size in screen
  // units. At least 1, so the swapchain and the scale never start from 0.
  SDL_Vulkan_GetDrawableSize(ventana, &w, &h);
  r.ancho_superficie = r.ancho_config = static_cast<std::uint32_t>(std::max(w, 1));
  r.alto_superficie = r.alto_config = static_cast<std::uint32_t>(std::max(h, 1));

  try {
    VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pci.queueFamilyIndex = r.familia;
    VK(vkCreateCommandPool(r.dispositivo, &pci, nullptr, &r.grupo));
    // The preview thread records into its own pool while the measuring side records into r.grupo,
    // so neither needs a lock for recording.
    VkCommandPool grupo_vista;
    VK(vkCreateCommandPool(r.dispositivo, &pci, nullptr, &grupo_vista));
    for (auto& o : r.ordenes)
      o = orden_nueva(r, r.grupo);
    VkSemaphoreTypeCreateInfo tipo_sem{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    // A timeline semaphore holds a growing number, 0 at first. Each submission signals its own
    // number, so one object serves to wait for any frame.
    tipo_sem.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo sci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    sci.pNext = &tipo_sem;
    VK(vkCreateSemaphore(r.dispositivo, &sci, nullptr, &r.linea_tiempo));
    VkSemaphoreCreateInfo binario{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VK(vkCreateSemaphore(r.dispositivo, &binario, nullptr, &r.adquirida));
    VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    // Created signalled because the preview thread waits for the previous preview before its first
    // one, when there is none.
    fci.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    VK(vkCreateFence(r.dispositivo, &fci, nullptr, &r.vista_lista));

    // Buffers: the per-slot scene uniforms and the preview's uniform are written by the processor; the
    // static ones go to device memory through one upload.
    const auto camino = camino_camara(0.0f, static_cast<float>(r.ancho) / static_cast<float>(r.alto));
    // One uniform buffer per slot, so the processor can write one frame's camera while the GPU
    // still reads another's. They start with the camera at time 0.
    for (auto& b : r.escena) {
      b = crear_bufer(r, sizeof(float) * floats_escena, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true);
      std::memcpy(b.mapa, camino.data(), sizeof(float) * floats_escena);
    }
    // Four floats: the two scales, the progress and a zero, as hilo_presentar writes them.
    r.ventana = crear_bufer(r, 16, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true);
    std::memset(r.ventana.mapa, 0, 16);
    const auto malla = malla_gema();
    const auto campo = campo_gemas();
    const auto tabla = tabla_comprobacion();
    r.vertices_gema = static_cast<std::uint32_t>(malla.size());
    r.gemas = static_cast<std::uint32_t>(campo.size());
    const auto destino = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    r.malla = crear_bufer(r, malla.size() * sizeof(VerticeGema), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | destino, false);
    r.instancias = crear_bufer(r, campo.size() * sizeof(Gema), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | destino, false);
    r.tabla = crear_bufer(r, tabla.size() * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | destino, false);
    // The error counter lives in device memory, where the compute shader updates it, and reaches
    // the processor only through the copy that leer_errores makes into lectura_errores.
    r.errores = crear_bufer(r, 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | destino, false);
    r.lectura_errores = crear_bufer(r, 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
    if (r.con_marcas) {
      VkQueryPoolCreateInfo qpi{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
      qpi.queryType = VK_QUERY_TYPE_TIMESTAMP;
      // Two queries, start and end, for each of the four slots; slot h uses 2h and 2h + 1. Each
      // slot's 16-byte buffer below holds its two 64-bit values.
      qpi.queryCount = 8;
      VK(vkCreateQueryPool(r.dispositivo, &qpi, nullptr, &r.consultas));
      for (auto& b : r.lectura_marcas)
        b = crear_bufer(r, 16, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
    }

    // The shadow map has a fixed size whatever the render's; the framebuffer and the pass in
    // grabar_y_enviar repeat 2048 and have to change with it.
    r.sombra = crear_imagen(r, 2048, 2048, VK_FORMAT_D32_SFLOAT);
    // Half floats keep light values above 1, which an 8-bit target would cut off before the bloom
    // and the tone pass.
    r.color = crear_imagen(r, r.ancho, r.alto, VK_FORMAT_R16G16B16A16_SFLOAT);
    r.profundidad = crear_imagen(r, r.ancho, r.alto, VK_FORMAT_D32_SFLOAT);
    r.final = crear_imagen(r, r.ancho, r.alto, VK_FORMAT_R8G8B8A8_SRGB);
    r.ambiente = crear_imagen(r, r.ancho, r.alto, VK_FORMAT_R8_UNORM);
    // Each level halves the one before, rounding down and never below 1. For 1920 by 1080 they are
    // 960x540, 480x270, 240x135, 120x67 and 60x33. Level l is stored at index l - 1.
    for (std::uint32_t l = 1; l <= 5; ++l)
      r.resplandor[l - 1] =
          crear_imagen(r, std::max(r.ancho >> l, 1u), std::max(r.alto >> l, 1u), VK_FORMAT_R16G16B16A16_SFLOAT);

    // The upload, and every target put in the layout it is sampled in, so the preview may read the final
    // image before the first frame has drawn it.
    std::vector<Bufer> etapas;
    VkCommandBuffer c = orden_nueva(r, r.grupo);
    empezar(c);
    // Copies data into a fresh staging buffer and records its copy to d. The GPU reads the staging
    // buffer only when the commands run, so it has to live in etapas until the queue is idle.
    const auto subir = [&](const Bufer& d, const void* datos, VkDeviceSize tam) {
      etapas.push_back(crear_bufer(r, tam, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true));
      std::memcpy(etapas.back().mapa, datos, tam);
      const VkBufferCopy copia{0, 0, tam};
      vkCmdCopyBuffer(c, etapas.back().bufer, d.bufer, 1, &copia);
    };
    subir(r.malla, malla.data(), r.malla.tam);
    subir(r.instancias, campo.data(), r.instancias.tam);
    subir(r.tabla, tabla.data(), r.tabla.tam);
    // New device memory has no defined content, so the error count has to be set to zero before
    // the first frame adds to it.
    const std::uint32_t cero = 0;
    subir(r.errores, &cero, 4);
    std::vector<VkImageMemoryBarrier> bi;
    for (Imagen* im : {&r.sombra, &r.color, &r.profundidad, &r.final, &r.ambiente, &r.resplandor[0], &r.resplandor[1],
                       &r.resplandor[2], &r.resplandor[3], &r.resplandor[4]}) {
      VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
      b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
      // UNDEFINED is right for a new image: there is nothing to keep. The pixels stay undefined
      // after this; only the layout becomes valid for sampling.
      b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
      b.newLayout = disposicion_leida(im->formato);
      b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      b.image = im->imagen;
      b.subresourceRange = {static_cast<VkImageAspectFlags>(es_profundidad(im->formato) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT), 0, 1, 0, 1};
      bi.push_back(b);
    }
    VkMemoryBarrier mb{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    // Makes the uploaded data visible to all later commands, including the first frame's vertex
    // and shader reads.
    mb.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    mb.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    vkCmdPipelineBarrier(c, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &mb, 0, nullptr,
                         static_cast<std::uint32_t>(bi.size()), bi.data());
    VK(vkEndCommandBuffer(c));
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &c;
    // The queue is used here without cola_m because the preview thread has not been started yet.
    VK(vkQueueSubmit(r.cola, 1, &si, VK_NULL_HANDLE));
    VK(vkQueueWaitIdle(r.cola));
    vkFreeCommandBuffers(r.dispositivo, r.grupo, 1, &c);
    // Only after the queue is idle may the staging buffers be freed.
    for (auto& e : etapas) {
      vkDestroyBuffer(r.dispositivo, e.bufer, nullptr);
      vkFreeMemory(r.dispositivo, e.memoria, nullptr);
    }

    VkSamplerCreateInfo smi{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    smi.magFilter = smi.minFilter = VK_FILTER_LINEAR;
    smi.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // Reading past an edge repeats the edge's texel, so blurred light does not come in from the
    // opposite side of the image.
    smi.addressModeU = smi.addressModeV = smi.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    smi.minLod = 0.0f;
    smi.maxLod = 32.0f;
    smi.maxAnisotropy = 1.0f;
    VK(vkCreateSampler(r.dispositivo, &smi, nullptr, &r.lineal));
    // The same settings with comparison switched on make the shadow sampler: a sample gives 1
    // where the tested depth is at most the stored one, that is, where nothing nearer to the light
    // was drawn.
    smi.compareEnable = VK_TRUE;
    smi.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    VK(vkCreateSampler(r.dispositivo, &smi, nullptr, &r.cmp));

    const VkImageLayout leida = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    r.rp_sombra = crear_pase(r, VK_FORMAT_UNDEFINED, VK_FORMAT_D32_SFLOAT, false, leida);
    r.rp_escena = crear_pase(r, VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_D32_SFLOAT, false, leida);
    r.rp_hdr_borrar = crear_pase(r, VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_UNDEFINED, false, leida);
    // Same format as rp_hdr_borrar, but it keeps what the target holds, as the additive upsampling
    // needs.
    r.rp_hdr_cargar = crear_pase(r, VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_UNDEFINED, true, leida);
    r.rp_r8 = crear_pase(r, VK_FORMAT_R8_UNORM, VK_FORMAT_UNDEFINED, false, leida);
    r.rp_srgb = crear_pase(r, VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_UNDEFINED, false, leida);
    // Ends in the presentable layout instead of the sampled one, as its targets are swapchain
    // images, which are shown and not read.
    r.rp_ventana = crear_pase(r, r.formato.format, VK_FORMAT_UNDEFINED, false, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    r.sombra.marco = crear_marco(r, r.rp_sombra, {r.sombra.vista}, 2048, 2048);
    r.color.marco = crear_marco(r, r.rp_escena, {r.color.vista, r.profundidad.vista}, r.ancho, r.alto);
    // The same framebuffers also serve rp_hdr_cargar. Vulkan allows it because the two passes
    // differ only in load operation and initial layout, which do not count for compatibility.
    for (auto& l : r.resplandor)
      l.marco = crear_marco(r, r.rp_hdr_borrar, {l.vista}, l.ancho, l.alto);
    r.ambiente.marco = crear_marco(r, r.rp_r8, {r.ambiente.vista}, r.ancho, r.alto);
    r.final.marco = crear_marco(r, r.rp_srgb, {r.final.vista}, r.ancho, r.alto);

    // The index is shared by disposiciones and capas and is used as a plain number throughout: 0
    // scene uniform alone, 1 uniform with shadow map, 2 one image for bloom, 3 tone, 4 scene
    // depth, 5 window, 6 compute check. Reordering means changing each use.
    r.disposiciones = {crear_disposicion(r, {0}),          crear_disposicion(r, {0, 2, 4}),
                       crear_disposicion(r, {1, 3}),       crear_disposicion(r, {1, 3, 1, 1}),
                       crear_disposicion(r, {2}),          crear_disposicion(r, {1, 3, 0}),
                       crear_disposicion(r, {5, 6})};
    for (std::size_t i = 0; i < 7; ++i) {
      VkPipelineLayoutCreateInfo li{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
      li.setLayoutCount = 1;
      li.pSetLayouts = &r.disposiciones[i];
      VK(vkCreatePipelineLayout(r.dispositivo, &li, nullptr, &r.capas[i]));
    }
    // The groups below take 9 uniform buffers, 15 images, 12 samplers and 2 storage buffers in 18
    // sets, so 16, 24, 24, 4 and 32 sets leave some room. New groups have to be counted against
    // these limits.
    const VkDescriptorPoolSize tamanos[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 16},
                                            {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 24},
                                            {VK_DESCRIPTOR_TYPE_SAMPLER, 24},
                                            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 4}};
    VkDescriptorPoolCreateInfo dpi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    dpi.maxSets = 32;
    dpi.poolSizeCount = 4;
    dpi.pPoolSizes = tamanos;
    VK(vkCreateDescriptorPool(r.dispositivo, &dpi, nullptr, &r.reserva));
    // Both groups of a slot point at the same uniform: one for the passes that need only it, the
    // other for those that sample the shadow map too.
    for (std::size_t k = 0; k < 4; ++k) {
      r.grupo_uniforme[k] = crear_grupo(r, r.disposiciones[0], {uniforme(r.escena[k])});
      r.grupo_escena[k] = crear_grupo(r, r.disposiciones[1], {uniforme(r.escena[k]), textura(r.sombra), muestreo(r.cmp)});
    }
    r.grupo_comprobar = crear_grupo(r, r.disposiciones[6], {almacen(r.tabla), almacen(r.errores)});
    // Group 0 reads the scene's colour and group l + 1 reads bloom level l. The shift by one is
    // what the index arithmetic in grabar_y_enviar rests on.
    r.grupos_resplandor[0] = crear_grupo(r, r.disposiciones[2], {textura(r.color), muestreo(r.lineal)});
    for (std::size_t l = 0; l < 5; ++l)
      r.grupos_resplandor[l + 1] = crear_grupo(r, r.disposiciones[2], {textura(r.resplandor[l]), muestreo(r.lineal)});
    // Only bloom level 0 is read: by then the upsampling has added the smaller levels into it.
    r.grupo_tono = crear_grupo(r, r.disposiciones[3],
                               {textura(r.color), muestreo(r.lineal), textura(r.resplandor[0]), textura(r.ambiente)});
    r.grupo_ambiente = crear_grupo(r, r.disposiciones[4], {textura(r.profundidad)});
    r.grupo_ventana = crear_grupo(r, r.disposiciones[5], {textura(r.final), muestreo(r.lineal), uniforme(r.ventana)});

    using namespace spirv;
    const auto menos = VK_COMPARE_OP_LESS;
    r.t_sombra_terreno = crear_tuberia(r, {.vs = vs_sombra_terreno, .capa = r.capas[0], .pase = r.rp_sombra,
                                           .profundidad = menos, .escribe_profundidad = true, .sesgo = true});
    r.t_sombra_gema = crear_tuberia(r, {.vs = vs_sombra_gema, .buferes_gema = true, .capa = r.capas[0],
                                        .pase = r.rp_sombra, .profundidad = menos, .escribe_profundidad = true,
                                        .sesgo = true});
    r.t_terreno = crear_tuberia(r, {.vs = vs_terreno, .fs = fs_terreno, .capa = r.capas[1], .pase = r.rp_escena,
                                    .profundidad = menos, .escribe_profundidad = true});
    // The gems are the only closed shapes drawn with back faces removed, which relies on the
    // outward winding of their mesh.
    r.t_gema = crear_tuberia(r, {.vs = vs_gema, .fs = fs_gema, .buferes_gema = true, .capa = r.capas[1],
                                 .pase = r.rp_escena, .profundidad = menos, .escribe_profundidad = true,
                                 .recorte = true});
    r.t_agua = crear_tuberia(r, {.vs = vs_agua, .fs = fs_agua, .capa = r.capas[1], .pase = r.rp_escena,
                                 .profundidad = menos, .escribe_profundidad = true});
    // LESS_OR_EQUAL lets a fragment at depth 1.0 pass where the buffer still holds its cleared
    // 1.0; LESS would reject it. Depth is not written.
    r.t_cielo = crear_tuberia(r, {.vs = vs_cielo, .fs = fs_cielo, .capa = r.capas[0], .pase = r.rp_escena,
                                  .profundidad = VK_COMPARE_OP_LESS_OR_EQUAL});
    // Tested against the scene's depth but not written, so solid things hide the sparks while the
    // sparks do not hide one another, and their order does not matter.
    r.t_chispa = crear_tuberia(r, {.vs = vs_chispa, .fs = fs_chispa, .capa = r.capas[0], .pase = r.rp_escena,
                                   .profundidad = menos, .suma = true});
    r.t_umbral = crear_tuberia(r, {.vs = vs_pantalla, .fs = fs_umbral, .capa = r.capas[2], .pase = r.rp_hdr_borrar});
    r.t_reducir = crear_tuberia(r, {.vs = vs_pantalla, .fs = fs_reducir, .capa = r.capas[2], .pase = r.rp_hdr_borrar});
    // Additive blending and the loading pass belong together here: with a cleared target there
    // would be nothing to add to.
    r.t_ampliar = crear_tuberia(r, {.vs = vs_pantalla, .fs = fs_ampliar, .capa = r.capas[2], .pase = r.rp_hdr_cargar,
                                    .suma = true});
    r.t_ambiente = crear_tuberia(r, {.vs = vs_pantalla, .fs = fs_ambiente, .capa = r.capas[4], .pase = r.rp_r8});
    r.t_tono = crear_tuberia(r, {.vs = vs_pantalla, .fs = fs_tono, .capa = r.capas[3], .pase = r.rp_srgb});
    r.t_ventana = crear_tuberia(r, {.vs = vs_pantalla, .fs = fs_ventana, .capa = r.capas[5], .pase = r.rp_ventana});
    VkComputePipelineCreateInfo cpi{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    cpi.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    cpi.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    cpi.stage.module = modulo(r, cs_comprobar);
    cpi.stage.pName = "main";
    cpi.layout = r.capas[6];
    VK(vkCreateComputePipelines(r.dispositivo, VK_NULL_HANDLE, 1, &cpi, nullptr, &r.t_comprobar));

    // Comes after the render passes because the swapchain's framebuffers are made for rp_ventana.
    crear_cadena(r, r.ancho_config, r.alto_config);
    // The last step, since from here a second thread uses r and queue access needs cola_m. The
    // thread holds its own shared_ptr, so it does not depend on what the caller does with the
    // result.
    std::thread(hilo_presentar, rp, grupo_vista).detach();
  } catch (const FalloVk& e) {
    return std::string("dispositivo: ") + e.what();
  }
  creada.r = std::move(rp);
  return creada;
}

// Records one whole frame for scene time t into slot hueco, 0 to 3, and returns its submission
// number. The slot's previous submission must have finished, because its uniform buffer is
// overwritten and its command buffer reset at once; esperar_envio with the earlier number ensures
// that.
std::uint64_t grabar_y_enviar(Renderizador& r, std::uint32_t hueco, float t) {
  const auto camino = camino_camara(t, static_cast<float>(r.ancho) / static_cast<float>(r.alto));
  std::memcpy(r.escena[hueco].mapa, camino.data(), sizeof(float) * floats_escena);
  VkCommandBuffer c = r.ordenes[hueco];
  vkResetCommandBuffer(c, 0);
  empezar(c);
  // Queries have to be reset before they are written again, and outside a render pass. Slot 2, for
  // example, resets queries 4 and 5 and leaves other frames' values alone.
  if (r.con_marcas)
    vkCmdResetQueryPool(c, r.consultas, 2 * hueco, 2);
  // The check's counter is added to by every frame.
  barrera(c, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
          VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
  if (r.con_marcas)
    vkCmdWriteTimestamp(c, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, r.consultas, 2 * hueco);
  // The integrity check runs inside the timed span, between the two timestamps, so its cost is
  // part of each frame's time.
  vkCmdBindPipeline(c, VK_PIPELINE_BIND_POINT_COMPUTE, r.t_comprobar);
  vkCmdBindDescriptorSets(c, VK_PIPELINE_BIND_POINT_COMPUTE, r.capas[6], 0, 1, &r.grupo_comprobar, 0, nullptr);
  vkCmdDispatch(c, 1024, 1, 1);

  const VkDeviceSize ceros[2] = {0, 0};
  const VkBuffer gemas[2] = {r.malla.bufer, r.instancias.bufer};
  // 1,572,864 vertices with no vertex buffer, drawn once for the shadow map and once for the
  // scene.
  constexpr std::uint32_t vertices_terreno = 512 * 512 * 6;
  // The shadow map comes first because the scene pass samples it; the render passes' dependencies
  // provide the ordering.
  empezar_pase(c, r.rp_sombra, r.sombra.marco, 2048, 2048, false, true);
  // Bound once for both draws: the two shadow pipelines share capas[0], so changing the pipeline
  // leaves the set in place.
  vkCmdBindDescriptorSets(c, VK_PIPELINE_BIND_POINT_GRAPHICS, r.capas[0], 0, 1, &r.grupo_uniforme[hueco], 0, nullptr);
  vkCmdBindPipeline(c, VK_PIPELINE_BIND_POINT_GRAPHICS, r.t_sombra_terreno);
  vkCmdDraw(c, vertices_terreno, 1, 0, 0);
  vkCmdBindPipeline(c, VK_PIPELINE_BIND_POINT_GRAPHICS, r.t_sombra_gema);
  vkCmdBindVertexBuffers(c, 0, 2, gemas, ceros);
  vkCmdDraw(c, r.vertices_gema, r.gemas, 0, 0);
  vkCmdEndRenderPass(c);

  // Solid things are drawn first with depth writes, then the sky where nothing covers it, and the
  // additive sparks last, on top of finished colours.
  empezar_pase(c, r.rp_escena, r.color.marco, r.ancho, r.alto, true, true);
  vkCmdBindDescriptorSets(c, VK_PIPELINE_BIND_POINT_GRAPHICS, r.capas[1], 0, 1, &r.grupo_escena[hueco], 0, nullptr);
  vkCmdBindPipeline(c, VK_PIPELINE_BIND_POINT_GRAPHICS, r.t_terreno);
  vkCmdDraw(c, vertices_terreno, 1, 0, 0);
  vkCmdBindPipeline(c, VK_PIPELINE_BIND_POINT_GRAPHICS, r.t_gema);
  vkCmdBindVertexBuffers(c, 0, 2, gemas, ceros);
  vkCmdDraw(c, r.vertices_gema, r.gemas, 0, 0);
  vkCmdBindPipeline(c, VK_PIPELINE_BIND_POINT_GRAPHICS, r.t_agua);
  vkCmdDraw(c, 6, 1, 0, 0);
  // The sky and spark pipelines use capas[0], whose set layout differs from that of the scene
  // group bound above, so the uniform-only group has to be bound again.
  vkCmdBindDescriptorSets(c, VK_PIPELINE_BIND_POINT_GRAPHICS, r.capas[0], 0, 1, &r.grupo_uniforme[hueco], 0, nullptr);
  vkCmdBindPipeline(c, VK_PIPELINE_BIND_POINT_GRAPHICS, r.t_cielo);
  vkCmdDraw(c, 3, 1, 0, 0);
  vkCmdBindPipeline(c, VK_PIPELINE_BIND_POINT_GRAPHICS, r.t_chispa);
  // 48 lights plus 4096 for each of them make 196,656 instances of six vertices, with no vertex
  // input used.
  vkCmdDraw(c, 6, num_luces + num_luces * 4096, 0, 0);
  vkCmdEndRenderPass(c);

  const auto& L = r.resplandor;
  const auto& B = r.grupos_resplandor;
  // The threshold pass reads the full-size colour through B[0] and fills the half-size level 0.
  pase_pantalla(c, r.rp_hdr_borrar, L[0].marco, L[0].ancho, L[0].alto, r.t_umbral, r.capas[2], B[0]);
  // On the way down level l is drawn from level l - 1, which is what B[l] reads.
  for (std::size_t l = 1; l < 5; ++l)
    pase_pantalla(c, r.rp_hdr_borrar, L[l].marco, L[l].ancho, L[l].alto, r.t_reducir, r.capas[2], B[l]);
  // On the way back up level l, read through B[l + 1], is added to the larger level l - 1: 4 into
  // 3, 3 into 2, 2 into 1 and 1 into 0. The condition l >= 1 also ends the unsigned counter before
  // it could wrap.
  for (std::size_t l = 4; l >= 1; --l)
    pase_pantalla(c, r.rp_hdr_cargar, L[l - 1].marco, L[l - 1].ancho, L[l - 1].alto, r.t_ampliar, r.capas[2], B[l + 1]);
  // Reads the scene's depth and has to come before the tone pass, which samples its result.
  pase_pantalla(c, r.rp_r8, r.ambiente.marco, r.ancho, r.alto, r.t_ambiente, r.capas[4], r.grupo_ambiente);
  pase_pantalla(c, r.rp_srgb, r.final.marco, r.ancho, r.alto, r.t_tono, r.capas[3], r.grupo_tono);
  if (r.con_marcas) {
    // Bottom of pipe, so the time is taken once all the frame's earlier commands have completed.
    vkCmdWriteTimestamp(c, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, r.consultas, 2 * hueco + 1);
    // Two 64-bit values 8 bytes apart. The WAIT bit holds the copy until both are available;
    // without it the buffer could get unfinished results. The barrier after it makes them visible
    // to the processor.
    vkCmdCopyQueryPoolResults(c, r.consultas, 2 * hueco, 2, r.lectura_marcas[hueco].bufer, 0, 8,
                              VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
    barrera(c, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT,
            VK_ACCESS_HOST_READ_BIT);
  }
  vkEndCommandBuffer(c);
  return enviar_en_linea(r, c);
}

// Submits c and has the timeline semaphore signal the next number, which it returns.
std::uint64_t enviar_en_linea(Renderizador& r, VkCommandBuffer c) {
  std::lock_guard l(r.cola_m);
  // The number is taken under the same lock as the submission. With two threads a larger number
  // could otherwise reach the queue first, and a timeline semaphore's value may only grow.
  const std::uint64_t envio = ++r.envios;
  VkTimelineSemaphoreSubmitInfo ti{VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO};
  ti.signalSemaphoreValueCount = 1;
  ti.pSignalSemaphoreValues = &envio;
  VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  si.pNext = &ti;
  si.commandBufferCount = 1;
  si.pCommandBuffers = &c;
  si.signalSemaphoreCount = 1;
  si.pSignalSemaphores = &r.linea_tiempo;
  vkQueueSubmit(r.cola, 1, &si, VK_NULL_HANDLE);
  return envio;
}

// True once the timeline has reached envio, at once if it has already passed it. False covers both
// a timeout and a failed wait such as a lost device, so the caller cannot tell these apart.
bool esperar_envio(Renderizador& r, std::uint64_t envio, std::chrono::nanoseconds limite) {
  VkSemaphoreWaitInfo wi{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
  wi.semaphoreCount = 1;
  wi.pSemaphores = &r.linea_tiempo;
  wi.pValues = &envio;
  return vkWaitSemaphores(r.dispositivo, &wi, static_cast<std::uint64_t>(limite.count())) == VK_SUCCESS;
}

// Returns the slot's start and end in raw ticks; the difference times periodo_ns is the GPU time
// in nanoseconds. It does not wait: call it after esperar_envio has confirmed the slot's
// submission and before the slot is recorded again, or the values belong to another frame.
std::optional<std::pair<std::uint64_t, std::uint64_t>> leer_marcas(Renderizador& r, std::uint32_t hueco) {
  if (!r.con_marcas || hueco >= 4)
    return std::nullopt;
  std::uint64_t m[2];
  std::memcpy(m, r.lectura_marcas[hueco].mapa, sizeof m);
  return std::pair{m[0], m[1]};
}

// Copies the error counter to visible memory and returns it, or nothing if the fence fails or the
// wait runs out. The counter is never reset between frames, so the value is the total of the run.
// It allocates from r.grupo, so it belongs on the thread that records the frames.
std::optional<std::uint32_t> leer_errores(Renderizador& r) {
  VkCommandBuffer c = orden_nueva(r, r.grupo);
  empezar(c);
  // Submission order on the queue makes this barrier cover the compute writes of frames submitted
  // earlier, so the copy sees their final count.
  barrera(c, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
          VK_ACCESS_TRANSFER_READ_BIT);
  const VkBufferCopy copia{0, 0, 4};
  vkCmdCopyBuffer(c, r.errores.bufer, r.lectura_errores.bufer, 1, &copia);
  barrera(c, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT,
          VK_ACCESS_HOST_READ_BIT);
  vkEndCommandBuffer(c);
  VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  VkFence listo;
  if (vkCreateFence(r.dispositivo, &fci, nullptr, &listo) != VK_SUCCESS)
    return std::nullopt;
  VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  si.commandBufferCount = 1;
  si.pCommandBuffers = &c;
  {
    std::lock_guard l(r.cola_m);
    vkQueueSubmit(r.cola, 1, &si, listo);
  }
  // Bounded: a GPU that stops answering at the very end must not keep a full-screen window up for ever.
  if (vkWaitForFences(r.dispositivo, 1, &listo, VK_TRUE, static_cast<std::uint64_t>(r.limite_fotograma.count())) !=
      VK_SUCCESS)
    return std::nullopt;
  std::uint32_t n;
  std::memcpy(&n, r.lectura_errores.mapa, 4);
  return n;
}

namespace {
// Ends the recording of `c`, submits it and waits until the queue is idle: the test helpers' one-off work.
void enviar_y_esperar(Renderizador& r, VkCommandBuffer c) {
  vkEndCommandBuffer(c);
  VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  si.commandBufferCount = 1;
  si.pCommandBuffers = &c;
  // Held until the queue is idle, since the wait too counts as queue access; the preview cannot
  // submit meanwhile.
  std::lock_guard l(r.cola_m);
  vkQueueSubmit(r.cola, 1, &si, VK_NULL_HANDLE);
  vkQueueWaitIdle(r.cola);
}
}  // namespace

// Fills the tone pass's three inputs with constants and runs that pass alone, so r.final shows how
// one grey level comes out. The images are left in their sampled layout, and leer_imagen can then
// read r.final.
void probar_tono(Renderizador& r, float gris) {
  VkCommandBuffer c = orden_nueva(r, r.grupo);
  empezar(c);
  // Takes a colour image from its sampled layout to the transfer one, clears it to v with alpha 1
  // and takes it back. The aspect is fixed to colour, so depth images cannot be passed.
  const auto limpiar = [&](const Imagen& im, float v) {
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.oldLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = im.imagen;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(c, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &b);
    const VkClearColorValue color{{v, v, v, 1.0f}};
    vkCmdClearColorImage(c, im.imagen, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &b.subresourceRange);
    // Swapping the two layouts turns the same barrier into the way back; the access masks are then
    // set to match.
    std::swap(b.oldLayout, b.newLayout);
    b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(c, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &b);
  };
  // With no bloom and a constant ambient value of 1, gris is the only input that varies from one
  // call to the next.
  limpiar(r.color, gris);
  limpiar(r.resplandor[0], 0.0f);
  limpiar(r.ambiente, 1.0f);
  pase_pantalla(c, r.rp_srgb, r.final.marco, r.ancho, r.alto, r.t_tono, r.capas[3], r.grupo_tono);
  enviar_y_esperar(r, c);
}

// Overwrites one of the check's expected results on the GPU and waits until it is done. indice has
// to be below entradas_tabla, as nothing here tests it.
void escribir_tabla(Renderizador& r, std::uint32_t indice, std::uint32_t valor) {
  VkCommandBuffer c = orden_nueva(r, r.grupo);
  empezar(c);
  // Earlier frames may still be reading the table, so the write waits for their compute work; the
  // second barrier makes later checks see the new value.
  barrera(c, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
          VK_ACCESS_TRANSFER_WRITE_BIT);
  // Entry 3 is at byte 12. The value is copied into the command buffer while recording, so the
  // address of a parameter is enough.
  vkCmdUpdateBuffer(c, r.tabla.bufer, 4ull * indice, 4, &valor);
  barrera(c, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
          VK_ACCESS_SHADER_READ_BIT);
  enviar_y_esperar(r, c);
}

// Returns the image's texels row by row from the top, with no padding between rows.
// bytes_por_texel has to be the size of the image's format, because the format itself is not
// checked. The image has to be in its sampled layout and is returned to it.
std::vector<std::uint8_t> leer_imagen(Renderizador& r, const Imagen& im, std::size_t bytes_por_texel) {
  // The width is widened to 64 bits before the multiplication, so large images do not overflow.
  // 1920 by 1080 at 4 bytes gives 8,294,400.
  const VkDeviceSize tam = static_cast<VkDeviceSize>(im.ancho) * im.alto * bytes_por_texel;
  Bufer b = crear_bufer(r, tam, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
  VkCommandBuffer c = orden_nueva(r, r.grupo);
  empezar(c);
  const bool prof = es_profundidad(im.formato);
  const VkImageLayout leida = disposicion_leida(im.formato);
  VkImageMemoryBarrier ib{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
  ib.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
  ib.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
  ib.oldLayout = leida;
  ib.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
  ib.srcQueueFamilyIndex = ib.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  ib.image = im.imagen;
  ib.subresourceRange = {static_cast<VkImageAspectFlags>(prof ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT), 0, 1, 0, 1};
  vkCmdPipelineBarrier(c, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr,
                       1, &ib);
  // Row length and image height stay 0, which tells Vulkan that the rows are tightly packed in the
  // buffer.
  VkBufferImageCopy region{};
  region.imageSubresource = {static_cast<VkImageAspectFlags>(prof ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT), 0, 0, 1};
  region.imageExtent = {im.ancho, im.alto, 1};
  vkCmdCopyImageToBuffer(c, im.imagen, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, b.bufer, 1, &region);
  // Back to the sampled layout, which the descriptors and the loading passes expect; left in the
  // transfer layout, the next sampling would be invalid.
  std::swap(ib.oldLayout, ib.newLayout);
  ib.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
  ib.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
  vkCmdPipelineBarrier(c, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                       nullptr, 1, &ib);
  barrera(c, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT,
          VK_ACCESS_HOST_READ_BIT);
  // The mapped memory may be read only after this returns, when the copy has finished.
  enviar_y_esperar(r, c);
  std::vector<std::uint8_t> datos(tam);
  std::memcpy(datos.data(), b.mapa, tam);
  return datos;
}

}  // namespace zidivur::bench_gpu
