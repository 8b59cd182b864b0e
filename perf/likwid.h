// likwid-bench, the baseline of the memory figures: one of its kernels over 10^9 bytes on the first socket.
#pragma once

#include <chrono>
#include <string>

#include "nucleo/proceso.h"

namespace zidivur::perf {

// likwid-bench's bandwidth in GB/s (it prints 10^6 bytes per second), or a negative number when it failed.
inline double likwid(const char* prueba, unsigned hilos) {
  const std::string grupo = "S0:1GB:" + std::to_string(hilos);
  auto r = proceso::ejecutar({.argumentos = {"likwid-bench", "-t", prueba, "-w", grupo},
                              .limite = std::chrono::minutes(5)});
  if (!r || !r->exito())
    return -1;
  const auto i = r->salida.find("MByte/s:");
  if (i == std::string::npos)
    return -1;
  return std::stod(r->salida.substr(i + 8)) / 1000.0;
}

}  // namespace zidivur::perf
