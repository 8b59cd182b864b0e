// The window benchmark's GPU side over Vulkan 1.2 (loaded at run time through volk, so a machine without
// the loader still starts the program): instance, surface, device and swapchain, the scene's resources and
// pipelines, the recording of one frame, and the preview thread that alone draws into the window.
#pragma once

#include <volk.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bench_gpu/corrida.h"
#include "bench_gpu/escena.h"
#include "bench_gpu/protocolo.h"

struct SDL_Window;

namespace zidivur::bench_gpu {

// The set-up's choices, on their own so that tests can hand them any list.
std::string texto_driver(std::string_view nombre, std::string_view info);
// The "info" line's kind of a device type; none for a processor-based one unless it is allowed.
std::optional<std::string_view> tipo_adaptador(VkPhysicalDeviceType tipo, bool permitir_cpu);
// A Vulkan 1.2 instance with `extensiones` and, where the loader has debug utils, a messenger that writes the
// warnings and errors of the kinds in `avisos` to standard error as one "vulkan: " line each. False when the
// instance cannot be made.
bool crear_instancia(std::vector<const char*> extensiones, VkDebugUtilsMessageTypeFlagsEXT avisos,
                     VkInstance& instancia, VkDebugUtilsMessengerEXT& mensajero);
struct Adaptador {
  VkPhysicalDevice fisico = VK_NULL_HANDLE;
  std::uint32_t familia = 0;
  VkPhysicalDeviceProperties props{};
  VkQueueFamilyProperties cola{};
};
// Of the Vulkan 1.2 adapters with a queue family that `sirve`, the most capable kind (dedicated, integrated,
// virtual, other, processor) with the first such family; none when no adapter has one.
std::optional<Adaptador> elegir_adaptador(
    VkInstance instancia,
    const std::function<bool(VkPhysicalDevice, std::uint32_t, const VkQueueFamilyProperties&)>& sirve);
// The first sRGB format, else the first; none when the list is empty.
std::optional<VkSurfaceFormatKHR> elegir_formato(std::span<const VkSurfaceFormatKHR> formatos);
// Immediate, else Mailbox, else Fifo.
VkPresentModeKHR elegir_presentacion(std::span<const VkPresentModeKHR> modos);
std::string_view nombre_presentacion(VkPresentModeKHR modo);
const char* nombre_resultado(VkResult r);
// The preview's scale: the fraction of the window's width and height the image covers.
std::array<float, 2> escala_ventana(std::uint32_t ancho_v, std::uint32_t alto_v, std::uint32_t ancho, std::uint32_t alto);

struct Bufer {
  VkBuffer bufer = VK_NULL_HANDLE;
  VkDeviceMemory memoria = VK_NULL_HANDLE;
  void* mapa = nullptr;  // host-visible buffers stay mapped
  VkDeviceSize tam = 0;
};

struct Imagen {
  VkImage imagen = VK_NULL_HANDLE;
  VkDeviceMemory memoria = VK_NULL_HANDLE;
  VkImageView vista = VK_NULL_HANDLE;
  VkFramebuffer marco = VK_NULL_HANDLE;
  VkFormat formato = VK_FORMAT_UNDEFINED;
  std::uint32_t ancho = 0, alto = 0;
};

// One progress value between the frame step and the preview thread: an offer that finds it full is dropped.
class CanalAvance {
 public:
  bool ofrecer(float p);
  float recibir();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::optional<float> valor_;
};

// Everything the scene needs on the GPU. Made once per process and never destroyed: the child ends with
// _exit, and the preview thread holds it as long as it runs.
struct Renderizador {
  VkInstance instancia = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT mensajero = VK_NULL_HANDLE;
  VkSurfaceKHR superficie = VK_NULL_HANDLE;
  VkPhysicalDevice fisico = VK_NULL_HANDLE;
  VkDevice dispositivo = VK_NULL_HANDLE;
  VkQueue cola = VK_NULL_HANDLE;
  std::uint32_t familia = 0;
  VkPhysicalDeviceMemoryProperties memoria{};
  // How long a frame may take before the GPU counts as hung: a processor-based device (allowed only by the
  // test switch) draws the scene in seconds, and on a busy machine in more than ten.
  std::chrono::nanoseconds limite_fotograma = limite_fotograma_gpu;
  // Submissions and presents on the one queue are serialised by `cola_m`; `cerrojo_gpu` keeps a frame's
  // recording and submission apart from the preview's swapchain re-creation. Never held the other way round.
  std::mutex cola_m, cerrojo_gpu;

  std::uint32_t ancho = 0, alto = 0;  // render size
  bool con_marcas = false;
  double periodo_ns = 1.0;
  VkQueryPool consultas = VK_NULL_HANDLE;
  std::array<Bufer, 4> lectura_marcas{};

  VkSemaphore linea_tiempo = VK_NULL_HANDLE;  // signals the submission index of every frame
  std::uint64_t envios = 0;
  VkCommandPool grupo = VK_NULL_HANDLE;
  std::array<VkCommandBuffer, 4> ordenes{};

  std::array<Bufer, 4> escena{};  // the scene uniform of each frame slot
  Bufer ventana, malla, instancias, tabla, errores, lectura_errores;
  std::uint32_t vertices_gema = 0, gemas = 0;

  Imagen sombra, color, profundidad, final, ambiente;
  std::array<Imagen, 5> resplandor{};
  VkSampler lineal = VK_NULL_HANDLE, cmp = VK_NULL_HANDLE;
  VkRenderPass rp_sombra = VK_NULL_HANDLE, rp_escena = VK_NULL_HANDLE, rp_hdr_borrar = VK_NULL_HANDLE,
               rp_hdr_cargar = VK_NULL_HANDLE, rp_r8 = VK_NULL_HANDLE, rp_srgb = VK_NULL_HANDLE,
               rp_ventana = VK_NULL_HANDLE;
  std::array<VkDescriptorSetLayout, 7> disposiciones{};  // A … G
  std::array<VkPipelineLayout, 7> capas{};
  VkDescriptorPool reserva = VK_NULL_HANDLE;
  std::array<VkDescriptorSet, 4> grupo_uniforme{}, grupo_escena{};
  VkDescriptorSet grupo_comprobar = VK_NULL_HANDLE, grupo_tono = VK_NULL_HANDLE, grupo_ambiente = VK_NULL_HANDLE,
                  grupo_ventana = VK_NULL_HANDLE;
  std::array<VkDescriptorSet, 6> grupos_resplandor{};
  VkPipeline t_sombra_terreno = VK_NULL_HANDLE, t_sombra_gema = VK_NULL_HANDLE, t_terreno = VK_NULL_HANDLE,
             t_gema = VK_NULL_HANDLE, t_agua = VK_NULL_HANDLE, t_cielo = VK_NULL_HANDLE, t_chispa = VK_NULL_HANDLE,
             t_umbral = VK_NULL_HANDLE, t_reducir = VK_NULL_HANDLE, t_ampliar = VK_NULL_HANDLE,
             t_ambiente = VK_NULL_HANDLE, t_tono = VK_NULL_HANDLE, t_ventana = VK_NULL_HANDLE,
             t_comprobar = VK_NULL_HANDLE;

  // The window side, the preview thread's once set up.
  SDL_Window* sdl = nullptr;
  VkSurfaceFormatKHR formato{};
  VkPresentModeKHR presentacion = VK_PRESENT_MODE_FIFO_KHR;
  VkCompositeAlphaFlagBitsKHR alfa = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  std::uint32_t ancho_superficie = 1, alto_superficie = 1;  // the event loop's copy (main thread only)
  std::uint32_t ancho_config = 1, alto_config = 1;  // the swapchain's (preview thread)
  VkSwapchainKHR cadena = VK_NULL_HANDLE;
  std::vector<VkImageView> vistas_cadena;
  std::vector<VkFramebuffer> marcos_cadena;
  std::vector<VkSemaphore> presentables;
  VkSemaphore adquirida = VK_NULL_HANDLE;
  VkFence vista_lista = VK_NULL_HANDLE;
  VkCommandBuffer orden_vista = VK_NULL_HANDLE;

  std::mutex tam_m;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> tam_pendiente;
  CanalAvance avance;
};

struct EscenaCreada {
  std::shared_ptr<Renderizador> r;
  std::string adaptador, driver, tipo;
};

// The whole set-up on the window, then the preview thread started. An error text ("sin_vulkan",
// "sin_formato", "dispositivo: …") when it cannot be made.
std::variant<EscenaCreada, std::string> crear_escena(SDL_Window* ventana, const ArgumentosGpu& argumentos,
                                                     bool permitir_cpu);

// Records frame slot `hueco` at scene time t (the caller holds `cerrojo_gpu`) and submits it; the
// submission's index.
std::uint64_t grabar_y_enviar(Renderizador& r, std::uint32_t hueco, float t);
// Submits the recorded `c` on the queue, signalling the timeline with the next submission index; that index.
std::uint64_t enviar_en_linea(Renderizador& r, VkCommandBuffer c);
// Whether submission `envio` ended within the limit.
bool esperar_envio(Renderizador& r, std::uint64_t envio, std::chrono::nanoseconds limite);
// The slot's two timestamps, once its frame has ended.
std::optional<std::pair<std::uint64_t, std::uint64_t>> leer_marcas(Renderizador& r, std::uint32_t hueco);
// Copies the integrity check's counter out and reads it; none when the GPU does not finish within 10 s.
std::optional<std::uint32_t> leer_errores(Renderizador& r);

// For tests: the tone pass alone over a scene colour of one grey, no bloom and no occlusion, waited for.
void probar_tono(Renderizador& r, float gris);
// For tests: one entry of the integrity check's table changed on the GPU.
void escribir_tabla(Renderizador& r, std::uint32_t indice, std::uint32_t valor);
// For tests: an image's texels copied out (tightly packed), after the queue is idle.
std::vector<std::uint8_t> leer_imagen(Renderizador& r, const Imagen& imagen, std::size_t bytes_por_texel);

}  // namespace zidivur::bench_gpu
