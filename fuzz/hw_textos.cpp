// The kernel's and the system's description files as the probe reads them (/proc/cpuinfo, /proc/swaps,
// /proc/net/route, os-release, a PCI "resource" line), and the probe document as detection reads it: any
// text must give values, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hw/deteccion.h"
#include "hw/linux/ayudas.h"
#include "hw/linux/sonda.h"
#include "nucleo/texto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  if (tam > (std::size_t{1} << 20))
    return 0;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  (void)hw::cpu_de_cpuinfo(texto);
  (void)hw::paginacion_de_swaps(texto);
  if (const auto i = hw::interfaz_por_defecto(texto); i && i->find('/') != std::string::npos)
    __builtin_trap();
  (void)hw::so_de_os_release(texto);
  (void)hw::sistema_de(texto, texto);
  (void)hw::pais_de_locale(texto);
  (void)hw::tamano_bar_mib(texto);
  (void)hw::limpiar_modelo_cpu(texto);
  if (texto::longitud(hw::limpiar_modelo_disco(texto)) > 60)
    __builtin_trap();
  (void)hw::fecha_bios(texto);
  // As a probe document: detection takes any JSON without failing part-way.
  if (json::anida_mas_de(texto, 64))
    return 0;
  if (const auto doc = json::parsear(texto))
    (void)hw::detectar_hw_de(*doc, 0);
  return 0;
}
