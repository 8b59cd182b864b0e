// The frame-time layer: a Vulkan implicit layer that the loader puts into every Vulkan program of the user. It
// draws nothing and changes no argument apart from advancing the loader's link chain; it passes every call
// on and, inside each present, measures the time since the swapchain's last present (emisor.h), sending the
// busiest swapchain's intervals to the program's receiver about ten times a second. It reads no file, setting
// or variable: the loader switches it off per game through the manifest's disable variable.
//
// Only corvalen_fps_negociar is exported (corvalen_fps.map); the C++ runtime is linked in and hidden, so no
// libstdc++ of ours meets the game's. No exception leaves a function the loader or the game calls, and a
// failure of the layer's own bookkeeping never stops a present from going on.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "emisor.h"

namespace zidivur::capa_fps {
namespace {

// The first pointer-sized word of a dispatchable handle: the loader's dispatch table, shared by a device and
// its queues.
void* clave_de(const void* handle) {
  if (!handle)
    return nullptr;
  void* clave;
  std::memcpy(&clave, handle, sizeof clave);
  return clave;
}

struct RegInstancia {
  PFN_vkGetInstanceProcAddr siguiente_gipa;
  void* clave;
  VkInstance instancia;
  PFN_vkDestroyInstance siguiente_destruir;
};

struct RegDispositivo {
  PFN_vkGetDeviceProcAddr siguiente_gdpa;
  void* clave;
  PFN_vkQueuePresentKHR siguiente_presentar;
  PFN_vkDestroyDevice siguiente_destruir;
};

// Each table behind its own lock; no two are ever held at once.
std::mutex m_instancias;
std::vector<RegInstancia> instancias;
std::mutex m_dispositivos;
std::vector<RegDispositivo> dispositivos;

struct Envio {
  Emisor emisor;
  sockaddr_un destino{};
  socklen_t largo = 0;
  int zocalo = -1;
  explicit Envio(const timespec& ahora) : emisor(ahora) {}
};
std::mutex m_envio;
Envio* envio = nullptr;  // made at the first present, kept until the process ends

// A copy of the first record with this key. A lock that cannot be taken (it never fails on this system, but
// the game's thread must not see an exception) counts as no record.
template <class Reg>
std::optional<Reg> buscar(std::mutex& m, const std::vector<Reg>& tabla, const void* clave) noexcept {
  try {
    std::lock_guard l(m);
    for (const auto& r : tabla)
      if (r.clave == clave)
        return r;
  } catch (...) {
  }
  return std::nullopt;
}

// Takes the first record with this key out of its table, the others keeping their order.
template <class Reg>
std::optional<Reg> sacar(std::mutex& m, std::vector<Reg>& tabla, const void* clave) noexcept {
  try {
    std::lock_guard l(m);
    for (auto it = tabla.begin(); it != tabla.end(); ++it)
      if (it->clave == clave) {
        Reg r = *it;
        tabla.erase(it);
        return r;
      }
  } catch (...) {
  }
  return std::nullopt;
}

std::optional<RegInstancia> instancia_de(const void* clave) noexcept {
  return buscar(m_instancias, instancias, clave);
}

std::optional<RegDispositivo> dispositivo_de(const void* clave) noexcept {
  return buscar(m_dispositivos, dispositivos, clave);
}

// The first structure of the chain with this type whose function is the link, and a link that is there.
template <class Info>
Info* enlace_de(const void* cadena, VkStructureType tipo) {
  for (auto* p = static_cast<const VkBaseInStructure*>(cadena); p; p = p->pNext)
    if (p->sType == tipo) {
      auto* info = reinterpret_cast<Info*>(const_cast<VkBaseInStructure*>(p));
      if (info->function == VK_LAYER_LINK_INFO && info->u.pLayerInfo)
        return info;
    }
  return nullptr;
}

Envio* crear_envio(const timespec& ahora) {
  auto* e = new Envio(ahora);
  e->zocalo = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int si = 1;
  if (e->zocalo >= 0 && ioctl(e->zocalo, FIONBIO, &si) != 0) {
    close(e->zocalo);
    e->zocalo = -1;
  }
  // The receiver of the game's own user: another user's program never hears this user's frames by name.
  e->largo = direccion_receptor(static_cast<std::uint32_t>(getuid()), e->destino);
  return e;
}

// Steps 4 to 7 of a present: every fault inside stays here.
void medir(std::uint64_t cadena, const timespec& ahora) noexcept {
  try {
    std::lock_guard l(m_envio);
    if (!envio)
      envio = crear_envio(ahora);
    const auto bytes = envio->emisor.presente(cadena, ahora);
    if (!bytes.empty() && envio->zocalo >= 0)
      (void)sendto(envio->zocalo, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&envio->destino), envio->largo);
  } catch (...) {
  }
}

PFN_vkVoidFunction propia(const char* nombre);

VKAPI_ATTR VkResult VKAPI_CALL crear_instancia(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* asignador,
                                               VkInstance* salida) {
  if (!info)
    return VK_ERROR_INITIALIZATION_FAILED;
  auto* enlace = enlace_de<VkLayerInstanceCreateInfo>(info, VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO);
  if (!enlace)
    return VK_ERROR_INITIALIZATION_FAILED;
  const auto gipa = enlace->u.pLayerInfo->pfnNextGetInstanceProcAddr;
  const auto crear = reinterpret_cast<PFN_vkCreateInstance>(gipa ? gipa(VK_NULL_HANDLE, "vkCreateInstance") : nullptr);
  if (!crear)
    return VK_ERROR_INITIALIZATION_FAILED;
  enlace->u.pLayerInfo = enlace->u.pLayerInfo->pNext;
  const VkResult r = crear(info, asignador, salida);
  if (!salida || r != VK_SUCCESS)
    return r;
  if (*salida == VK_NULL_HANDLE)
    return VK_SUCCESS;
  const auto destruir = reinterpret_cast<PFN_vkDestroyInstance>(gipa(*salida, "vkDestroyInstance"));
  try {
    std::lock_guard l(m_instancias);
    instancias.push_back({gipa, clave_de(*salida), *salida, destruir});
  } catch (...) {
    // An instance the layer cannot route would fail every later lookup: it is taken back instead.
    if (destruir)
      destruir(*salida, asignador);
    *salida = VK_NULL_HANDLE;
    return VK_ERROR_OUT_OF_HOST_MEMORY;
  }
  return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL destruir_instancia(VkInstance instancia, const VkAllocationCallbacks* asignador) {
  const auto r = sacar(m_instancias, instancias, clave_de(instancia));
  if (r && r->siguiente_destruir)
    r->siguiente_destruir(instancia, asignador);
}

VKAPI_ATTR VkResult VKAPI_CALL crear_dispositivo(VkPhysicalDevice fisico, const VkDeviceCreateInfo* info,
                                                 const VkAllocationCallbacks* asignador, VkDevice* salida) {
  if (!info)
    return VK_ERROR_INITIALIZATION_FAILED;
  auto* enlace = enlace_de<VkLayerDeviceCreateInfo>(info, VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO);
  if (!enlace)
    return VK_ERROR_INITIALIZATION_FAILED;
  const auto gipa = enlace->u.pLayerInfo->pfnNextGetInstanceProcAddr;
  const auto gdpa = enlace->u.pLayerInfo->pfnNextGetDeviceProcAddr;
  VkInstance ultima = VK_NULL_HANDLE;
  try {
    std::lock_guard l(m_instancias);
    if (!instancias.empty())
      ultima = instancias.back().instancia;
  } catch (...) {
  }
  const auto crear = reinterpret_cast<PFN_vkCreateDevice>(gipa ? gipa(ultima, "vkCreateDevice") : nullptr);
  if (!crear || !gdpa)
    return VK_ERROR_INITIALIZATION_FAILED;
  enlace->u.pLayerInfo = enlace->u.pLayerInfo->pNext;
  const VkResult r = crear(fisico, info, asignador, salida);
  if (!salida || r != VK_SUCCESS)
    return r;
  if (*salida == VK_NULL_HANDLE)
    return VK_SUCCESS;
  PFN_vkDestroyDevice destruir = nullptr;
  try {
    std::lock_guard l(m_dispositivos);
    const auto presentar = reinterpret_cast<PFN_vkQueuePresentKHR>(gdpa(*salida, "vkQueuePresentKHR"));
    destruir = reinterpret_cast<PFN_vkDestroyDevice>(gdpa(*salida, "vkDestroyDevice"));
    dispositivos.push_back({gdpa, clave_de(*salida), presentar, destruir});
  } catch (...) {
    if (destruir)
      destruir(*salida, asignador);
    *salida = VK_NULL_HANDLE;
    return VK_ERROR_OUT_OF_HOST_MEMORY;
  }
  return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL destruir_dispositivo(VkDevice dispositivo, const VkAllocationCallbacks* asignador) {
  const auto r = sacar(m_dispositivos, dispositivos, clave_de(dispositivo));
  if (r && r->siguiente_destruir)
    r->siguiente_destruir(dispositivo, asignador);
}

VKAPI_ATTR VkResult VKAPI_CALL presentar(VkQueue cola, const VkPresentInfoKHR* info) {
  timespec ahora{};
  clock_gettime(CLOCK_MONOTONIC, &ahora);
  const auto r = dispositivo_de(clave_de(cola));
  if (!r || !r->siguiente_presentar)
    return VK_ERROR_INITIALIZATION_FAILED;
  if (info && info->swapchainCount != 0 && info->pSwapchains)
    medir(reinterpret_cast<std::uint64_t>(info->pSwapchains[0]), ahora);
  return r->siguiente_presentar(cola, info);
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL gipa(VkInstance instancia, const char* nombre) {
  if (!nombre)
    return nullptr;
  if (auto f = propia(nombre))
    return f;
  const auto r = instancia_de(clave_de(instancia));
  return r ? r->siguiente_gipa(instancia, nombre) : nullptr;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL gdpa(VkDevice dispositivo, const char* nombre) {
  if (!nombre)
    return nullptr;
  const auto r = dispositivo_de(clave_de(dispositivo));
  if (!r)
    return nullptr;
  const std::string_view n(nombre);
  if (n == "vkDestroyDevice")
    return reinterpret_cast<PFN_vkVoidFunction>(&destruir_dispositivo);
  if (n == "vkGetDeviceProcAddr")
    return reinterpret_cast<PFN_vkVoidFunction>(&gdpa);
  if (n == "vkQueuePresentKHR" && r->siguiente_presentar)
    return reinterpret_cast<PFN_vkVoidFunction>(&presentar);
  return r->siguiente_gdpa(dispositivo, nombre);
}

PFN_vkVoidFunction propia(const char* nombre) {
  struct Propia {
    std::string_view nombre;
    PFN_vkVoidFunction f;
  };
  static const Propia propias[] = {
      {"vkGetInstanceProcAddr", reinterpret_cast<PFN_vkVoidFunction>(&gipa)},
      {"vkGetDeviceProcAddr", reinterpret_cast<PFN_vkVoidFunction>(&gdpa)},
      {"vkCreateInstance", reinterpret_cast<PFN_vkVoidFunction>(&crear_instancia)},
      {"vkDestroyInstance", reinterpret_cast<PFN_vkVoidFunction>(&destruir_instancia)},
      {"vkCreateDevice", reinterpret_cast<PFN_vkVoidFunction>(&crear_dispositivo)},
      {"vkDestroyDevice", reinterpret_cast<PFN_vkVoidFunction>(&destruir_dispositivo)},
      {"vkQueuePresentKHR", reinterpret_cast<PFN_vkVoidFunction>(&presentar)},
  };
  const std::string_view n(nombre);
  for (const auto& p : propias)
    if (p.nombre == n)
      return p.f;
  return nullptr;
}

}  // namespace
}  // namespace zidivur::capa_fps

extern "C" __attribute__((visibility("default"))) VkResult corvalen_fps_negociar(VkNegotiateLayerInterface* v) {
  using namespace zidivur::capa_fps;
  if (!v || v->sType != LAYER_NEGOTIATE_INTERFACE_STRUCT || v->loaderLayerInterfaceVersion < 2)
    return VK_ERROR_INITIALIZATION_FAILED;
  v->loaderLayerInterfaceVersion = 2;
  v->pfnGetInstanceProcAddr = &gipa;
  v->pfnGetDeviceProcAddr = &gdpa;
  v->pfnGetPhysicalDeviceProcAddr = nullptr;
  return VK_SUCCESS;
}
