/*
 * Reads CPUID leaves 0 and 1 and decodes them apart from the instruction, so the decoding works on
 * any register values given.
 */
#include "procesador.h"

#include <cpuid.h>

#include <cstring>

namespace zidivur::servicio_sensores {

Procesador decodificar_cpuid(std::uint32_t ebx0, std::uint32_t edx0, std::uint32_t ecx0, std::uint32_t eax1) {
  Procesador p;
  char fabricante[12];
  std::memcpy(fabricante, &ebx0, 4);
  std::memcpy(fabricante + 4, &edx0, 4);
  std::memcpy(fabricante + 8, &ecx0, 4);
  p.fabricante.assign(fabricante, sizeof fabricante);
  p.familia = (eax1 >> 8) & 0xF;
  if (p.familia == 0xF)
    p.familia += (eax1 >> 20) & 0xFF;
  // An eax1 of 0x00A20F12 gives family 0xF + 0xA = 0x19 and model 1 + 16 * 2 = 0x21.
  p.modelo = ((eax1 >> 4) & 0xF) + 16 * ((eax1 >> 16) & 0xF);
  return p;
}

Procesador identificar_procesador() {
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx))
    return {};
  // Leaf 1 overwrites these variables; if it is absent, eax1 stays 0 and so does the family.
  const auto ebx0 = ebx, ecx0 = ecx, edx0 = edx;
  unsigned int eax1 = 0;
  if (eax >= 1 && __get_cpuid(1, &eax, &ebx, &ecx, &edx))
    eax1 = eax;
  return decodificar_cpuid(ebx0, edx0, ecx0, eax1);
}

bool procesador_medido(const Procesador& p) {
  return p.fabricante == "AuthenticAMD" && p.familia >= 0x17 && p.familia <= 0x1A;
}

}  // namespace zidivur::servicio_sensores
