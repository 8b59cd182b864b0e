// The layer's code in this process between a fake loader above it and a fake next layer below: what each
// lookup gives, creation and destruction of instances and devices, presents forwarded with their results,
// the first swapchain of a present counted, a failed allocation that still lets the present through, and a
// steady present that allocates nothing. The datagrams go to the receiver's real abstract name, which this
// program binds in a network namespace of its own (tests/con_red_propia).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

extern "C" VkResult corvalen_fps_negociar(VkNegotiateLayerInterface* v);

// --- Allocations of this thread, counted and made to fail on demand -------------------------------------

namespace {
thread_local bool contar = false;
thread_local long asignaciones = 0;
thread_local bool fallar = false;
}  // namespace

void* operator new(std::size_t n) {
  if (contar)
    ++asignaciones;
  if (fallar)
    throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}
// The pair of the operator new above: GCC cannot see that the two replace the standard ones together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace std::chrono_literals;

// --- The fake loader objects and the next layer ---------------------------------------------------------

// A dispatchable handle: its first word is the loader's table, the key the layer files it by.
struct Despachable {
  const void* tabla;
};

struct Siguiente {
  int crear_instancia = 0, destruir_instancia = 0, crear_dispositivo = 0, destruir_dispositivo = 0, presentes = 0;
  VkResult resultado_crear = VK_SUCCESS;
  VkResult resultado_presente = VK_SUBOPTIMAL_KHR;
  bool con_presente = true;
  VkInstance instancia_nueva = VK_NULL_HANDLE;
  VkDevice dispositivo_nuevo = VK_NULL_HANDLE;
  VkInstance instancia_pedida = VK_NULL_HANDLE;  // what vkCreateDevice was asked for with
};
Siguiente sig;

void VKAPI_CALL otra_funcion() {}

VKAPI_ATTR VkResult VKAPI_CALL sig_crear_instancia(const VkInstanceCreateInfo*, const VkAllocationCallbacks*, VkInstance* s) {
  ++sig.crear_instancia;
  if (sig.resultado_crear == VK_SUCCESS && s)
    *s = sig.instancia_nueva;
  return sig.resultado_crear;
}
VKAPI_ATTR void VKAPI_CALL sig_destruir_instancia(VkInstance, const VkAllocationCallbacks*) {
  ++sig.destruir_instancia;
}
VKAPI_ATTR VkResult VKAPI_CALL sig_crear_dispositivo(VkPhysicalDevice, const VkDeviceCreateInfo*,
                                                     const VkAllocationCallbacks*, VkDevice* s) {
  ++sig.crear_dispositivo;
  if (sig.resultado_crear == VK_SUCCESS && s)
    *s = sig.dispositivo_nuevo;
  return sig.resultado_crear;
}
VKAPI_ATTR void VKAPI_CALL sig_destruir_dispositivo(VkDevice, const VkAllocationCallbacks*) {
  ++sig.destruir_dispositivo;
}
VKAPI_ATTR VkResult VKAPI_CALL sig_presentar(VkQueue, const VkPresentInfoKHR*) {
  ++sig.presentes;
  return sig.resultado_presente;
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL sig_gipa(VkInstance instancia, const char* nombre) {
  const std::string n(nombre);
  if (n == "vkCreateInstance")
    return reinterpret_cast<PFN_vkVoidFunction>(&sig_crear_instancia);
  if (n == "vkDestroyInstance")
    return reinterpret_cast<PFN_vkVoidFunction>(&sig_destruir_instancia);
  if (n == "vkCreateDevice") {
    sig.instancia_pedida = instancia;
    return reinterpret_cast<PFN_vkVoidFunction>(&sig_crear_dispositivo);
  }
  return reinterpret_cast<PFN_vkVoidFunction>(&otra_funcion);
}
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL sig_gdpa(VkDevice, const char* nombre) {
  const std::string n(nombre);
  if (n == "vkQueuePresentKHR")
    return sig.con_presente ? reinterpret_cast<PFN_vkVoidFunction>(&sig_presentar) : nullptr;
  if (n == "vkDestroyDevice")
    return reinterpret_cast<PFN_vkVoidFunction>(&sig_destruir_dispositivo);
  return reinterpret_cast<PFN_vkVoidFunction>(&otra_funcion);
}

// The layer's two lookups, as the loader gets them.
struct Capa {
  PFN_vkGetInstanceProcAddr gipa = nullptr;
  PFN_vkGetDeviceProcAddr gdpa = nullptr;
  Capa() {
    VkNegotiateLayerInterface v{LAYER_NEGOTIATE_INTERFACE_STRUCT, nullptr, 2, nullptr, nullptr, nullptr};
    EXPECT_EQ(corvalen_fps_negociar(&v), VK_SUCCESS);
    gipa = v.pfnGetInstanceProcAddr;
    gdpa = v.pfnGetDeviceProcAddr;
  }
  template <class F>
  F de(VkInstance i, const char* n) const {
    return reinterpret_cast<F>(gipa(i, n));
  }
};

// Every handle of a test has its own table, so that what an earlier test left in the layer's process-wide
// tables never answers for it.
struct Tablas {
  int a, b, c;
};

struct Instancia {
  Tablas tablas{};
  Despachable objeto{&tablas.a};
  VkInstance handle = reinterpret_cast<VkInstance>(&objeto);
};

VkResult crear_instancia(const Capa& capa, VkInstance nueva, VkLayerInstanceLink** enlace_tras = nullptr) {
  static VkLayerInstanceLink enlace{};
  enlace = {nullptr, &sig_gipa, nullptr};
  static VkLayerInstanceCreateInfo cadena{};
  cadena = {VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO, nullptr, VK_LAYER_LINK_INFO, {}};
  cadena.u.pLayerInfo = &enlace;
  // A structure of the same type but another function comes first: the link is the first one that is a link.
  static VkLayerInstanceCreateInfo otra{};
  otra = {VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO, &cadena, VK_LOADER_DATA_CALLBACK, {}};
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO, &otra, 0, nullptr, 0, nullptr, 0, nullptr};
  sig.instancia_nueva = nueva;
  VkInstance salida = VK_NULL_HANDLE;
  const auto r = capa.de<PFN_vkCreateInstance>(VK_NULL_HANDLE, "vkCreateInstance")(&info, nullptr, &salida);
  if (enlace_tras)
    *enlace_tras = cadena.u.pLayerInfo;
  return r;
}

struct Dispositivo {
  Tablas tablas{};
  Despachable objeto{&tablas.a};
  Despachable cola_objeto{&tablas.a};  // a queue carries its device's table
  VkDevice handle = reinterpret_cast<VkDevice>(&objeto);
  VkQueue cola = reinterpret_cast<VkQueue>(&cola_objeto);
};

VkResult crear_dispositivo(const Capa& capa, VkDevice nuevo) {
  static VkLayerDeviceLink enlace{};
  enlace = {nullptr, &sig_gipa, &sig_gdpa};
  static VkLayerDeviceCreateInfo cadena{};
  cadena = {VK_STRUCTURE_TYPE_LOADER_DEVICE_CREATE_INFO, nullptr, VK_LAYER_LINK_INFO, {}};
  cadena.u.pLayerInfo = &enlace;
  VkDeviceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  info.pNext = &cadena;
  sig.dispositivo_nuevo = nuevo;
  VkDevice salida = VK_NULL_HANDLE;
  return capa.de<PFN_vkCreateDevice>(VK_NULL_HANDLE, "vkCreateDevice")(VK_NULL_HANDLE, &info, nullptr, &salida);
}

VkResult presentar(const Capa& capa, VkQueue cola, std::vector<std::uint64_t> cadenas) {
  std::vector<VkSwapchainKHR> c;
  for (const auto h : cadenas)
    c.push_back(reinterpret_cast<VkSwapchainKHR>(h));
  VkPresentInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  info.swapchainCount = static_cast<std::uint32_t>(c.size());
  info.pSwapchains = c.empty() ? nullptr : c.data();
  return capa.de<PFN_vkQueuePresentKHR>(VK_NULL_HANDLE, "vkQueuePresentKHR")(cola, &info);
}

TEST(Cadena, LoQueDaCadaBusqueda) {
  Capa capa;
  Instancia inst;
  ASSERT_EQ(crear_instancia(capa, inst.handle), VK_SUCCESS);
  Instancia ajena;  // never created through the layer
  const auto otra = reinterpret_cast<PFN_vkVoidFunction>(&otra_funcion);
  const auto propia = [&](const char* n) { return capa.gipa(VK_NULL_HANDLE, n); };
  struct Caso {
    VkInstance instancia;
    const char* nombre;
    PFN_vkVoidFunction esperado;
  };
  const Caso casos[] = {
      // The seven own names, whatever the instance (a device name too).
      {VK_NULL_HANDLE, "vkCreateInstance", propia("vkCreateInstance")},
      {ajena.handle, "vkQueuePresentKHR", propia("vkQueuePresentKHR")},
      {inst.handle, "vkGetDeviceProcAddr", propia("vkGetDeviceProcAddr")},
      // Anything else goes to the next layer of a known instance, and is nothing for others.
      {inst.handle, "vkEnumeratePhysicalDevices", otra},
      {inst.handle, "vkCreateInstanceX", otra},
      {inst.handle, "vkCreateInstanc", otra},
      {ajena.handle, "vkEnumeratePhysicalDevices", nullptr},
      {VK_NULL_HANDLE, "vkEnumeratePhysicalDevices", nullptr},
      {inst.handle, nullptr, nullptr},
  };
  for (const auto& c : casos)
    EXPECT_EQ(capa.gipa(c.instancia, c.nombre), c.esperado) << (c.nombre ? c.nombre : "(null)");
  for (const char* n : {"vkGetInstanceProcAddr", "vkGetDeviceProcAddr", "vkCreateInstance", "vkDestroyInstance",
                        "vkCreateDevice", "vkDestroyDevice", "vkQueuePresentKHR"}) {
    EXPECT_NE(propia(n), nullptr) << n;
    EXPECT_NE(propia(n), otra) << n;
  }
  capa.de<PFN_vkDestroyInstance>(inst.handle, "vkDestroyInstance")(inst.handle, nullptr);
}

TEST(Cadena, InstanciasCreadasYDestruidas) {
  Capa capa;
  const auto destruir = capa.de<PFN_vkDestroyInstance>(VK_NULL_HANDLE, "vkDestroyInstance");
  sig = {};
  Instancia a, b;
  VkLayerInstanceLink* enlace = reinterpret_cast<VkLayerInstanceLink*>(1);
  ASSERT_EQ(crear_instancia(capa, a.handle, &enlace), VK_SUCCESS);
  EXPECT_EQ(enlace, nullptr) << "the chain moves on to the next link before the next layer is called";
  ASSERT_EQ(crear_instancia(capa, b.handle), VK_SUCCESS);
  EXPECT_EQ(sig.crear_instancia, 2);

  // A device is created on the newest instance still alive.
  Dispositivo d;
  ASSERT_EQ(crear_dispositivo(capa, d.handle), VK_SUCCESS);
  EXPECT_EQ(sig.instancia_pedida, b.handle);
  destruir(b.handle, nullptr);
  EXPECT_EQ(sig.destruir_instancia, 1);
  EXPECT_EQ(capa.gipa(b.handle, "vkEnumeratePhysicalDevices"), nullptr);
  EXPECT_NE(capa.gipa(a.handle, "vkEnumeratePhysicalDevices"), nullptr);
  Dispositivo e;
  ASSERT_EQ(crear_dispositivo(capa, e.handle), VK_SUCCESS);
  EXPECT_EQ(sig.instancia_pedida, a.handle);
  // Destroying an unknown or already destroyed instance calls nothing.
  destruir(b.handle, nullptr);
  Instancia ajena;
  destruir(ajena.handle, nullptr);
  EXPECT_EQ(sig.destruir_instancia, 1);
  destruir(a.handle, nullptr);
  EXPECT_EQ(sig.destruir_instancia, 2);

  // A failure of the next layer comes back as it is and files nothing.
  Instancia fallida;
  sig.resultado_crear = VK_ERROR_INCOMPATIBLE_DRIVER;
  EXPECT_EQ(crear_instancia(capa, fallida.handle), VK_ERROR_INCOMPATIBLE_DRIVER);
  sig.resultado_crear = VK_SUCCESS;
  EXPECT_EQ(capa.gipa(fallida.handle, "vkEnumeratePhysicalDevices"), nullptr);
  const auto gdpa = capa.gdpa;
  capa.de<PFN_vkDestroyDevice>(VK_NULL_HANDLE, "vkDestroyDevice")(d.handle, nullptr);
  capa.de<PFN_vkDestroyDevice>(VK_NULL_HANDLE, "vkDestroyDevice")(e.handle, nullptr);
  EXPECT_EQ(sig.destruir_dispositivo, 2);
  EXPECT_EQ(gdpa(d.handle, "vkDestroyDevice"), nullptr);
}

TEST(Cadena, SinEnlaceNoSeCrea) {
  Capa capa;
  sig = {};
  const auto crear = capa.de<PFN_vkCreateInstance>(VK_NULL_HANDLE, "vkCreateInstance");
  VkInstance s = VK_NULL_HANDLE;
  EXPECT_EQ(crear(nullptr, nullptr, &s), VK_ERROR_INITIALIZATION_FAILED);
  VkInstanceCreateInfo sin_cadena{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO, nullptr, 0, nullptr, 0, nullptr, 0, nullptr};
  EXPECT_EQ(crear(&sin_cadena, nullptr, &s), VK_ERROR_INITIALIZATION_FAILED);
  VkLayerInstanceCreateInfo vacia{VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO, nullptr, VK_LAYER_LINK_INFO, {}};
  VkInstanceCreateInfo con_vacia{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO, &vacia, 0, nullptr, 0, nullptr, 0, nullptr};
  EXPECT_EQ(crear(&con_vacia, nullptr, &s), VK_ERROR_INITIALIZATION_FAILED);
  const auto crear_d = capa.de<PFN_vkCreateDevice>(VK_NULL_HANDLE, "vkCreateDevice");
  VkDevice d = VK_NULL_HANDLE;
  EXPECT_EQ(crear_d(VK_NULL_HANDLE, nullptr, nullptr, &d), VK_ERROR_INITIALIZATION_FAILED);
  EXPECT_EQ(sig.crear_instancia + sig.crear_dispositivo, 0);
}

TEST(Cadena, LoQueDaLaBusquedaDeDispositivo) {
  Capa capa;
  sig = {};
  Dispositivo con, sin;
  ASSERT_EQ(crear_dispositivo(capa, con.handle), VK_SUCCESS);
  sig.con_presente = false;
  ASSERT_EQ(crear_dispositivo(capa, sin.handle), VK_SUCCESS);
  const auto nuestra = capa.gipa(VK_NULL_HANDLE, "vkQueuePresentKHR");
  const auto otra = reinterpret_cast<PFN_vkVoidFunction>(&otra_funcion);
  Dispositivo ajeno;
  struct Caso {
    VkDevice dispositivo;
    const char* nombre;
    PFN_vkVoidFunction esperado;
  };
  const Caso casos[] = {
      {con.handle, "vkQueuePresentKHR", nuestra},
      {con.handle, "vkGetDeviceProcAddr", reinterpret_cast<PFN_vkVoidFunction>(capa.gdpa)},
      {con.handle, "vkDestroyDevice", capa.gipa(VK_NULL_HANDLE, "vkDestroyDevice")},
      {con.handle, "vkCreateSwapchainKHR", otra},
      // The next layer offers no present: the name is passed on, and it gives nothing.
      {sin.handle, "vkQueuePresentKHR", nullptr},
      {sin.handle, "vkQueueSubmit", otra},
      {ajeno.handle, "vkQueueSubmit", nullptr},
      {VK_NULL_HANDLE, "vkDestroyDevice", nullptr},
      {con.handle, nullptr, nullptr},
  };
  for (const auto& c : casos)
    EXPECT_EQ(capa.gdpa(c.dispositivo, c.nombre), c.esperado) << (c.nombre ? c.nombre : "(null)");

  // The present the instance lookup gave, on a queue of that device or of an unknown one, presents nothing.
  EXPECT_EQ(presentar(capa, sin.cola, {1}), VK_ERROR_INITIALIZATION_FAILED);
  EXPECT_EQ(presentar(capa, ajeno.cola, {1}), VK_ERROR_INITIALIZATION_FAILED);
  EXPECT_EQ(sig.presentes, 0);
  // A known queue presents, with the next layer's result, also without swapchains or present info.
  EXPECT_EQ(presentar(capa, con.cola, {}), VK_SUBOPTIMAL_KHR);
  EXPECT_EQ(capa.de<PFN_vkQueuePresentKHR>(VK_NULL_HANDLE, "vkQueuePresentKHR")(con.cola, nullptr), VK_SUBOPTIMAL_KHR);
  EXPECT_EQ(sig.presentes, 2);
  for (auto* d : {&con, &sin})
    capa.de<PFN_vkDestroyDevice>(VK_NULL_HANDLE, "vkDestroyDevice")(d->handle, nullptr);
}

// The present info of one swapchain.
struct UnPresente {
  VkSwapchainKHR cadena;
  VkPresentInfoKHR info{};
  explicit UnPresente(std::uintptr_t handle) : cadena(reinterpret_cast<VkSwapchainKHR>(handle)) {
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.swapchainCount = 1;
    info.pSwapchains = &cadena;
  }
  UnPresente(const UnPresente&) = delete;
};

// A failed allocation inside the measuring (the sender's state, or a new swapchain's record) is contained:
// the present goes on and returns what the next layer returned, and later presents measure again.
TEST(Cadena, UnFalloAlMedirNoDetieneElPresente) {
  Capa capa;
  sig = {};
  Dispositivo d;
  ASSERT_EQ(crear_dispositivo(capa, d.handle), VK_SUCCESS);
  const UnPresente uno(0xfa11);
  const auto& info = uno.info;
  const auto presente = capa.de<PFN_vkQueuePresentKHR>(VK_NULL_HANDLE, "vkQueuePresentKHR");
  asignaciones = 0;
  contar = fallar = true;
  const auto r = presente(d.cola, &info);
  contar = fallar = false;
  EXPECT_GE(asignaciones, 1) << "the measuring asked for memory and was refused";
  EXPECT_EQ(r, VK_SUBOPTIMAL_KHR);
  EXPECT_EQ(sig.presentes, 1);
  EXPECT_EQ(presentar(capa, d.cola, {0xfa11}), VK_SUBOPTIMAL_KHR);
  sig.resultado_presente = VK_ERROR_OUT_OF_DATE_KHR;
  EXPECT_EQ(presentar(capa, d.cola, {0xfa11}), VK_ERROR_OUT_OF_DATE_KHR);
  EXPECT_EQ(sig.presentes, 3);
  capa.de<PFN_vkDestroyDevice>(VK_NULL_HANDLE, "vkDestroyDevice")(d.handle, nullptr);
}

// Once a swapchain has its record, presenting it allocates nothing, over several send ticks too.
TEST(Cadena, UnPresenteSostenidoNoAsigna) {
  Capa capa;
  sig = {};
  Dispositivo d;
  ASSERT_EQ(crear_dispositivo(capa, d.handle), VK_SUCCESS);
  const UnPresente uno(0x5eed);
  const auto& info = uno.info;
  const auto presente = capa.de<PFN_vkQueuePresentKHR>(VK_NULL_HANDLE, "vkQueuePresentKHR");
  presente(d.cola, &info);
  asignaciones = 0;
  contar = true;
  const auto fin = std::chrono::steady_clock::now() + 350ms;
  int n = 0;
  while (std::chrono::steady_clock::now() < fin) {
    presente(d.cola, &info);
    ++n;
    std::this_thread::sleep_for(1ms);
  }
  contar = false;
  EXPECT_EQ(asignaciones, 0) << n << " presentes";
  capa.de<PFN_vkDestroyDevice>(VK_NULL_HANDLE, "vkDestroyDevice")(d.handle, nullptr);
}

// --- With the receiver's name bound by this program -----------------------------------------------------

class Receptor {
 public:
  Receptor() {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The name of this user's receiver, spelt out here: the layer must send to this user's name only.
    const std::string nombre = "corvalen-zidivur-fps-" + std::to_string(getuid());
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + 1, nombre.data(), nombre.size());
    ligado_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), static_cast<socklen_t>(sizeof(sa_family_t) + 1 + nombre.size())) == 0;
    timeval espera{0, 50'000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);
  }
  ~Receptor() { close(fd_); }
  bool ligado() const { return ligado_; }
  // Every datagram that arrives within `durante`.
  std::vector<std::vector<unsigned char>> recibir(std::chrono::milliseconds durante) {
    std::vector<std::vector<unsigned char>> r;
    const auto fin = std::chrono::steady_clock::now() + durante;
    while (std::chrono::steady_clock::now() < fin) {
      std::vector<unsigned char> b(70000);
      const auto n = recv(fd_, b.data(), b.size(), 0);
      if (n > 0) {
        b.resize(static_cast<std::size_t>(n));
        r.push_back(std::move(b));
      }
    }
    return r;
  }

 private:
  int fd_ = -1;
  bool ligado_ = false;
};

#define NECESITA_RED_PROPIA()                                                                      \
  if (!std::getenv("ZIDIVUR_RED_PROPIA"))                                                          \
  GTEST_SKIP() << "sin espacio de red propio (tests/con_red_propia): el nombre del receptor no sería " \
                  "solo de esta prueba"

std::vector<float> intervalos(const std::vector<unsigned char>& d) {
  std::vector<float> r;
  for (std::size_t i = 8; i + 4 <= d.size(); i += 4) {
    float f;
    std::memcpy(&f, d.data() + i, 4);
    r.push_back(f);
  }
  return r;
}

// Presents that list three swapchains count for the first one only: with [A, B, C] every 20 ms and [C] alone
// in between, C's own presents are 20 ms apart, not 10 (C, first seen after A, is sent on their tie).
TEST(CadenaConReceptor, CuentaLaPrimeraCadenaDeCadaPresente) {
  NECESITA_RED_PROPIA();
  Receptor receptor;
  ASSERT_TRUE(receptor.ligado());
  Capa capa;
  sig = {};
  Dispositivo d;
  ASSERT_EQ(crear_dispositivo(capa, d.handle), VK_SUCCESS);
  std::vector<float> vistos;
  std::thread recibir([&] {
    for (const auto& dg : receptor.recibir(1500ms)) {
      ASSERT_GE(dg.size(), 8u);
      ASSERT_EQ(std::memcmp(dg.data(), "AFP1", 4), 0);
      std::uint32_t n;
      std::memcpy(&n, dg.data() + 4, 4);
      ASSERT_EQ(dg.size(), 8 + 4 * std::size_t{n});
      for (const float x : intervalos(dg))
        vistos.push_back(x);
    }
  });
  const auto fin = std::chrono::steady_clock::now() + 1s;
  while (std::chrono::steady_clock::now() < fin) {
    EXPECT_EQ(presentar(capa, d.cola, {0xa, 0xb, 0xc}), VK_SUBOPTIMAL_KHR);
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(presentar(capa, d.cola, {0xc}), VK_SUBOPTIMAL_KHR);
    std::this_thread::sleep_for(10ms);
  }
  recibir.join();
  ASSERT_GE(vistos.size(), 10u);
  std::sort(vistos.begin(), vistos.end());
  EXPECT_GT(vistos[vistos.size() / 2], 16.f) << "la mediana de los intervalos enviados";
  capa.de<PFN_vkDestroyDevice>(VK_NULL_HANDLE, "vkDestroyDevice")(d.handle, nullptr);
}

}  // namespace
