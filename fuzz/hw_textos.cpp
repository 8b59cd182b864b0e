// The kernel's and the system's description files as the probe reads them (/proc/cpuinfo, /proc/swaps,
// /proc/net/route, os-release, a PCI "resource" line), nvidia-smi's answer, and the probe document as detection
// reads it (its graphics, display and input-device steps too): any text must give values, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hw/deteccion.h"
#include "hw/entrada.h"
#include "hw/graficas.h"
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
  (void)hw::vatios_de_nvidia_smi(texto);
  (void)hw::ids_pnp(texto);
  (void)hw::es_nombre_generico(texto);
  (void)hw::es_concentrador(texto);
  // As a probe document: detection takes any JSON without failing part-way. No program is run for an NVIDIA
  // card here: the power reader answers nothing.
  if (json::anida_mas_de(texto, 64))
    return 0;
  if (const auto doc = json::parsear(texto)) {
    const auto hw = hw::detectar_hw_de(*doc, 0, [] { return std::optional<std::uint32_t>(); });
    if (hw && hw->gpu_w)
      __builtin_trap();
  }
  return 0;
}
