// The processor as its identification instruction names it: maker, family and model. Shared by the sensor
// service, which measures only the AMD families it knows, and by the application, which offers the service
// only to them.
#pragma once

#include <cstdint>
#include <string>

namespace zidivur::servicio_sensores {

struct Procesador {
  std::string fabricante;  // the 12 bytes of leaf 0, "AuthenticAMD" or "GenuineIntel"
  std::uint32_t familia = 0;
  std::uint32_t modelo = 0;
  bool operator==(const Procesador&) const = default;
};

// Leaf 0's EBX, EDX, ECX and leaf 1's EAX decoded: the extended family counts only when the base family is 0xF;
// the extended model always counts.
Procesador decodificar_cpuid(std::uint32_t ebx0, std::uint32_t edx0, std::uint32_t ecx0, std::uint32_t eax1);
// This machine's processor.
Procesador identificar_procesador();
// AMD families 17h to 1Ah, the ones whose registers and power-metrics tables the service knows.
bool procesador_medido(const Procesador& p);

}  // namespace zidivur::servicio_sensores
