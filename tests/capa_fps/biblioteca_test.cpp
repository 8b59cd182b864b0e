// The built library as games get it: one dynamic export, no C++ runtime among what it needs, and the
// negotiation with the loader, through dlopen of the real file.
#include "../comun/arbol.h"
#include <dlfcn.h>
#include <vulkan/vk_layer.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the command through the shell and gathers its standard output. The exit status is dropped,
// so a command that cannot run comes back as empty text, and the callers must not read that as a
// pass.
std::string salida_de(const std::string& orden) {
  std::string r;
  FILE* f = popen(orden.c_str(), "r");
  if (!f)
    return r;
  std::array<char, 4096> b;
  while (const auto n = fread(b.data(), 1, b.size(), f))
    r.append(b.data(), n);
  pclose(f);
  return r;
}

// Splits on runs of white space. A blank line still gives a row, with no fields, so callers check
// the size before they index.
std::vector<std::vector<std::string>> filas(const std::string& texto) {
  std::vector<std::vector<std::string>> r;
  std::istringstream l(texto);
  for (std::string linea; std::getline(l, linea);) {
    std::istringstream c(linea);
    std::vector<std::string> campos;
    for (std::string campo; c >> campo;)
      campos.push_back(campo);
    r.push_back(std::move(campos));
  }
  return r;
}

TEST(Biblioteca, SoloExportaLaNegociacion) {
  // readelf --dyn-syms: Num: Value Size Type Bind Vis Ndx Name; a defined symbol has a section number.
  std::vector<std::string> definidos;
  // In "5: 0000000000001120 64 FUNC GLOBAL DEFAULT 12 nombre", f[4] is the binding, f[6] the
  // section and f[7] the name. The heading row also has eight fields, but its f[4] is "Bind", so
  // it drops out.
  for (const auto& f : filas(salida_de(std::string("readelf -W --dyn-syms ") + ZIDIVUR_CAPA_FPS)))
    if (f.size() >= 8 && (f[4] == "GLOBAL" || f[4] == "WEAK" || f[4] == "UNIQUE") && f[6] != "UND")
      definidos.push_back(f[7]);
  EXPECT_EQ(definidos, std::vector<std::string>{"corvalen_fps_negociar"});
}

TEST(Biblioteca, NoNecesitaElRuntimeDeCxx) {
  std::vector<std::string> necesita;
  // A row such as "0x0000000000000001 (NEEDED) Shared library: [libc.so.6]" puts the name in f[4],
  // brackets included, hence the substring searches below.
  for (const auto& f : filas(salida_de(std::string("readelf -W -d ") + ZIDIVUR_CAPA_FPS)))
    if (f.size() >= 5 && f[1] == "(NEEDED)")
      necesita.push_back(f[4]);
  // Without this, a readelf that printed nothing would leave the loop below with nothing to check,
  // and the test would pass.
  ASSERT_FALSE(necesita.empty());
  for (const auto& n : necesita) {
    EXPECT_EQ(n.find("libstdc++"), std::string::npos) << n;
    EXPECT_EQ(n.find("libgcc_s"), std::string::npos) << n;
    EXPECT_EQ(n.find("libvulkan"), std::string::npos) << n;
  }
}

TEST(Biblioteca, Negociacion) {
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load and
  // not a later call.
  void* h = dlopen(ZIDIVUR_CAPA_FPS, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  const auto negociar = reinterpret_cast<PFN_vkNegotiateLoaderLayerInterfaceVersion>(dlsym(h, "corvalen_fps_negociar"));
  ASSERT_NE(negociar, nullptr);
  for (const char* n : {"vkGetInstanceProcAddr", "vkGetDeviceProcAddr", "vkQueuePresentKHR", "vkCreateInstance"})
    EXPECT_EQ(dlsym(h, n), nullptr) << n;

  EXPECT_EQ(negociar(nullptr), VK_ERROR_INITIALIZATION_FAILED);
  // A non-null value that is never called: it tells a field left alone from one set to null.
  const auto marca = reinterpret_cast<PFN_GetPhysicalDeviceProcAddr>(std::uintptr_t{1});
  struct Caso {
    VkNegotiateLayerStructType tipo;
    std::uint32_t version;
    VkResult esperado;
  };
  const Caso casos[] = {
      {LAYER_NEGOTIATE_UNINTIALIZED, 2, VK_ERROR_INITIALIZATION_FAILED},
      {LAYER_NEGOTIATE_INTERFACE_STRUCT, 0, VK_ERROR_INITIALIZATION_FAILED},
      {LAYER_NEGOTIATE_INTERFACE_STRUCT, 1, VK_ERROR_INITIALIZATION_FAILED},
      {LAYER_NEGOTIATE_INTERFACE_STRUCT, 2, VK_SUCCESS},
      {LAYER_NEGOTIATE_INTERFACE_STRUCT, 7, VK_SUCCESS},
  };
  for (const auto& c : casos) {
    VkNegotiateLayerInterface v{c.tipo, nullptr, c.version, nullptr, nullptr, marca};
    EXPECT_EQ(negociar(&v), c.esperado) << c.tipo << " " << c.version;
    if (c.esperado != VK_SUCCESS) {
      // Refused: nothing changed.
      EXPECT_EQ(v.loaderLayerInterfaceVersion, c.version);
      EXPECT_EQ(v.pfnGetInstanceProcAddr, nullptr);
      EXPECT_EQ(v.pfnGetPhysicalDeviceProcAddr, marca);
      continue;
    }
    // An offer of 7 comes down to 2, and an offer of 2 stays.
    EXPECT_EQ(v.loaderLayerInterfaceVersion, 2u);
    ASSERT_NE(v.pfnGetInstanceProcAddr, nullptr);
    EXPECT_NE(v.pfnGetDeviceProcAddr, nullptr);
    EXPECT_EQ(v.pfnGetPhysicalDeviceProcAddr, nullptr);
    EXPECT_NE(v.pfnGetInstanceProcAddr(VK_NULL_HANDLE, "vkCreateInstance"), nullptr);
    EXPECT_EQ(v.pfnGetInstanceProcAddr(VK_NULL_HANDLE, "vkEnumerateInstanceVersion"), nullptr);
    EXPECT_EQ(v.pfnGetInstanceProcAddr(VK_NULL_HANDLE, nullptr), nullptr);
    EXPECT_EQ(v.pfnGetDeviceProcAddr(VK_NULL_HANDLE, "vkQueuePresentKHR"), nullptr);
  }
  // The negotiated pointers lead into the library, so it is closed only after the last call
  // through them.
  dlclose(h);
}

}  // namespace
