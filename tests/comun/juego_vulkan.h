// A small Vulkan game for tests and measurements: an instance (with one layer named, or none), its own X window,
// a device on the first physical device, a swapchain and one command buffer that clears each acquired image
// to a colour that moves. Each frame waits for its clear before presenting, so the present's time is the
// present's own. Header-only; a failure ends the program with a message.
#pragma once

#include <vulkan/vulkan.h>
#include <xcb/xcb.h>
// After xcb: it names xcb's types.
#include <vulkan/vulkan_xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zidivur::prueba {

// Builds the whole Vulkan chain in the JuegoVulkan constructor, each object from the ones before
// it, and then draws one frame per cuadro() call. All frames share one command buffer and one
// fence, so cuadro() has to run one call at a time, and it leaves the fence unsignalled for the
// next. Checked results go through comprobar(), which hands failures to morir(); that prints the
// text with the numeric VkResult and exits with status 1, so no caller handles errors.
[[noreturn]] inline void morir(const char* que, VkResult r = VK_SUCCESS) {
  std::fprintf(stderr, "juego_vulkan: %s (%d)\n", que, static_cast<int>(r));
  std::exit(1);
}
// VK_SUBOPTIMAL_KHR passes because acquire and present still did their work when they return it;
// the swapchain merely no longer matches the surface exactly. Any other non-success code, timeouts
// included, ends the process.
inline void comprobar(VkResult r, const char* que) {
  if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR)
    morir(que, r);
}

// The handles are public and start null; the constructor either fills them or the process exits.
// The X connection stays the caller's and has to outlive the surface made from it.
struct JuegoVulkan {
  VkInstance instancia{};
  VkSurfaceKHR superficie{};
  VkPhysicalDevice fisico{};
  VkDevice dispositivo{};
  VkQueue cola{};
  VkSwapchainKHR cadena{};
  std::vector<VkImage> imagenes;
  VkCommandPool pool{};
  VkCommandBuffer comandos{};
  VkFence listo{};
  float color = 0;

  JuegoVulkan(xcb_connection_t* x, xcb_screen_t* pantalla, const char* capa, std::uint16_t ancho = 64,
              std::uint16_t alto = 64) {
    const char* extensiones[] = {VK_KHR_SURFACE_EXTENSION_NAME, VK_KHR_XCB_SURFACE_EXTENSION_NAME};
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo ii{};
    ii.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ii.pApplicationInfo = &app;
    ii.enabledExtensionCount = 2;
    ii.ppEnabledExtensionNames = extensiones;
    // A null `capa` gives a count of 0, so the name array is not read. Otherwise the parameter
    // itself serves as a one-element array, and its name becomes the failure text if the instance
    // cannot be created with it.
    ii.enabledLayerCount = capa ? 1 : 0;
    ii.ppEnabledLayerNames = &capa;
    comprobar(vkCreateInstance(&ii, nullptr, &instancia), capa ? capa : "vkCreateInstance");

    const xcb_window_t ventana = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, ventana, pantalla->root, 0, 0, ancho, alto, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, pantalla->root_visual, 0, nullptr);
    xcb_map_window(x, ventana);
    // xcb only queues requests; the flush sends the creation and mapping of the window to the X
    // server before Vulkan starts using that window.
    xcb_flush(x);
    VkXcbSurfaceCreateInfoKHR si{};
    si.sType = VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR;
    si.connection = x;
    si.window = ventana;
    comprobar(vkCreateXcbSurfaceKHR(instancia, &si, nullptr, &superficie), "superficie");

    // Room for one handle makes the driver write only the first device. With two or more present
    // it returns VK_INCOMPLETE, which is accepted here; n == 0 means there is none.
    std::uint32_t n = 1;
    VkResult r = vkEnumeratePhysicalDevices(instancia, &n, &fisico);
    if (n == 0 || (r != VK_SUCCESS && r != VK_INCOMPLETE))
      morir("sin dispositivo", r);
    const float prioridad = 1;
    VkDeviceQueueCreateInfo qi{};
    qi.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    qi.queueFamilyIndex = 0;
    qi.queueCount = 1;
    qi.pQueuePriorities = &prioridad;
    const char* ext_disp[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    VkDeviceCreateInfo di{};
    di.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    di.queueCreateInfoCount = 1;
    di.pQueueCreateInfos = &qi;
    di.enabledExtensionCount = 1;
    di.ppEnabledExtensionNames = ext_disp;
    comprobar(vkCreateDevice(fisico, &di, nullptr, &dispositivo), "vkCreateDevice");
    vkGetDeviceQueue(dispositivo, 0, 0, &cola);

    VkSurfaceCapabilitiesKHR cap{};
    comprobar(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(fisico, superficie, &cap), "capacidades");
    std::uint32_t nf = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(fisico, superficie, &nf, nullptr);
    std::vector<VkSurfaceFormatKHR> formatos(nf);
    vkGetPhysicalDeviceSurfaceFormatsKHR(fisico, superficie, &nf, formatos.data());
    VkSwapchainCreateInfoKHR ci{};
    ci.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    ci.surface = superficie;
    // At least two images, or more if the surface demands it: a minimum of 1 becomes 2, a minimum
    // of 3 stays 3.
    ci.minImageCount = std::max(cap.minImageCount, 2u);
    // at() throws when the surface reports no format, instead of reading past an empty vector.
    ci.imageFormat = formatos.at(0).format;
    ci.imageColorSpace = formatos.at(0).colorSpace;
    // A width of 0xFFFFFFFF means the surface takes its size from the swapchain, so the requested
    // size is used; otherwise the extent has to follow the surface's current one.
    ci.imageExtent = cap.currentExtent.width == 0xFFFFFFFF ? VkExtent2D{ancho, alto} : cap.currentExtent;
    ci.imageArrayLayers = 1;
    ci.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    ci.preTransform = cap.currentTransform;
    ci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // Immediate mode does not wait for the vertical blank, which would otherwise weigh on the time
    // cuadro() measures. If creation fails, the same request is retried with FIFO, the mode Vulkan
    // requires every presentable surface to support.
    ci.presentMode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    ci.clipped = VK_TRUE;
    if (vkCreateSwapchainKHR(dispositivo, &ci, nullptr, &cadena) != VK_SUCCESS) {
      ci.presentMode = VK_PRESENT_MODE_FIFO_KHR;
      comprobar(vkCreateSwapchainKHR(dispositivo, &ci, nullptr, &cadena), "swapchain");
    }
    std::uint32_t ni = 0;
    vkGetSwapchainImagesKHR(dispositivo, cadena, &ni, nullptr);
    imagenes.resize(ni);
    vkGetSwapchainImagesKHR(dispositivo, cadena, &ni, imagenes.data());

    VkCommandPoolCreateInfo pi{};

    pi.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Needed because cuadro() resets this one buffer by itself on each frame; without the flag
    // only the whole pool could be reset.
    pi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    comprobar(vkCreateCommandPool(dispositivo, &pi, nullptr, &pool), "pool");
    VkCommandBufferAllocateInfo ai{};
    ai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    ai.commandPool = pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    comprobar(vkAllocateCommandBuffers(dispositivo, &ai, &comandos), "comandos");
    // Created unsignalled, as the first acquire in cuadro() requires of the fence it is given.
    VkFenceCreateInfo fi{};
    fi.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    comprobar(vkCreateFence(dispositivo, &fi, nullptr, &listo), "valla");
  }

  // Records, but does not submit, a layout change for the single mip level and layer of `imagen`.
  // The command buffer must be in the recording state, as it is between begin and end in cuadro().
  void barrera(VkImage imagen, VkImageLayout de, VkImageLayout a) const {
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.oldLayout = de;
    b.newLayout = a;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = imagen;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    b.srcAccessMask = 0;
    b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    vkCmdPipelineBarrier(comandos, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr,
                         0, nullptr, 1, &b);
  }

  // One frame: acquire, clear, wait for it, and present. The present's time in microseconds.
  double cuadro() {
    std::uint32_t i = 0;
    // The fence takes the place of a semaphore: the CPU waits until the image is really available,
    // then resets the fence so that the submit below can use it again.
    comprobar(vkAcquireNextImageKHR(dispositivo, cadena, UINT64_MAX, VK_NULL_HANDLE, listo, &i), "acquire");
    comprobar(vkWaitForFences(dispositivo, 1, &listo, VK_TRUE, UINT64_MAX), "espera");
    vkResetFences(dispositivo, 1, &listo);
    VkCommandBufferBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    vkResetCommandBuffer(comandos, 0);
    vkBeginCommandBuffer(comandos, &bi);
    // UNDEFINED as the old layout lets the driver drop the previous contents, which the full clear
    // replaces anyway, so first use and reuse of an image need no distinction.
    barrera(imagenes[i], VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // Red grows by 0.01 a frame and wraps below 1, so it repeats after about 100 frames while
    // green and blue stay fixed.
    color = std::fmod(color + 0.01f, 1.f);
    const VkClearColorValue c{{color, 0.2f, 0.4f, 1}};
    const VkImageSubresourceRange rango{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(comandos, imagenes[i], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &c, 1, &rango);
    barrera(imagenes[i], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    vkEndCommandBuffer(comandos);
    VkSubmitInfo s{};
    s.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    s.commandBufferCount = 1;
    s.pCommandBuffers = &comandos;
    comprobar(vkQueueSubmit(cola, 1, &s, listo), "submit");
    // After this wait the GPU has finished with the command buffer, so the next frame may reset
    // it, and the present needs no semaphore to wait on.
    comprobar(vkWaitForFences(dispositivo, 1, &listo, VK_TRUE, UINT64_MAX), "espera");
    vkResetFences(dispositivo, 1, &listo);
    VkPresentInfoKHR p{};
    p.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    p.swapchainCount = 1;
    p.pSwapchains = &cadena;
    p.pImageIndices = &i;
    const auto t0 = std::chrono::steady_clock::now();
    comprobar(vkQueuePresentKHR(cola, &p), "present");
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
  }
};

}  // namespace zidivur::prueba
