// The ryzen_smu driver played in memory: registers by address, files by name, and counts of what was read.
#pragma once

#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "servicio-sensores/lectura.h"

namespace zidivur::prueba {

class FuenteSimulada : public servicio_sensores::Fuente {
 public:
  servicio_sensores::Procesador cpu{"AuthenticAMD", 0x19, 0x21};
  bool driver = true;
  std::map<std::uint32_t, std::uint32_t> smn;  // a missing address does not answer
  std::map<std::string, std::string, std::less<>> archivos;
  int lecturas_smn = 0;
  std::vector<std::uint32_t> direcciones;  // every register asked, in order

  servicio_sensores::Procesador procesador() override { return cpu; }
  bool driver_presente() override { return driver; }
  std::optional<std::uint32_t> leer_smn(std::uint32_t direccion) override {
    ++lecturas_smn;
    direcciones.push_back(direccion);
    const auto it = smn.find(direccion);
    if (!driver || it == smn.end() || it->second == 0xFFFFFFFF)
      return std::nullopt;
    return it->second;
  }
  std::optional<std::string> leer_archivo(std::string_view nombre) override {
    const auto it = archivos.find(nombre);
    if (!driver || it == archivos.end())
      return std::nullopt;
    return it->second;
  }
};

inline std::string palabra_le(std::uint32_t v) {
  std::string r(4, '\0');
  for (int i = 0; i < 4; ++i)
    r[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  return r;
}

// A power-metrics table of `largo` bytes (zeros) with the given floats at their byte offsets.
inline std::string tabla_pm(std::size_t largo, std::initializer_list<std::pair<std::uint32_t, float>> valores) {
  std::string t(largo, '\0');
  for (const auto& [desplazamiento, valor] : valores)
    t.replace(desplazamiento, 4, palabra_le(std::bit_cast<std::uint32_t>(valor)));
  return t;
}

}  // namespace zidivur::prueba
