// The sensor service's reply: one JSON document of processor, memory and board readings, and its strict
// reader. The service is a root program of its own; what it writes is read as outside data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::sensores {

// A present value with its limit (W for the package power, A for the currents).
struct Limite {
  double valor = 0;
  double limite = 0;
  bool operator==(const Limite&) const = default;
};
ZIDIVUR_REGISTRO(Limite, valor, limite)

struct Nucleo {
  std::optional<double> vatios;
  std::optional<std::uint32_t> mhz;
  std::optional<std::uint32_t> mhz_efectivos;
  bool operator==(const Nucleo&) const = default;
};
ZIDIVUR_REGISTRO(Nucleo, vatios, mhz, mhz_efectivos)

// Memory type, speed (MT/s) and timings in memory clock cycles; 0 where a timing was not read.
struct Ram {
  bool ddr5 = false;
  std::uint32_t mts = 0, cl = 0, trcd = 0, trp = 0, tras = 0, trc = 0, trrds = 0, trrdl = 0, tfaw = 0, twtrs = 0,
                twtrl = 0, twr = 0, trfc = 0, cwl = 0, trtp = 0;
  bool gdm = false;
  bool cmd2t = false;
  bool operator==(const Ram&) const = default;
};
ZIDIVUR_REGISTRO(Ram, ddr5, mts, cl, trcd, trp, tras, trc, trrds, trrdl, tfaw, twtrs, twtrl, twr, trfc, cwl, trtp, gdm,
                 cmd2t)

// Processor readings: °C, W, V, A and MHz.
struct Cpu {
  std::string marca;
  std::optional<double> temp;
  std::vector<double> temps;
  std::optional<double> vatios;
  std::vector<Nucleo> nucleos;
  std::optional<Ram> ram;
  std::optional<double> vcore, vid, amperios, vrm_temp, soc_v, misc_v, vddp, vddg_iod, vddg_ccd, fclk, uclk, mclk;
  std::optional<Limite> ppt, tdc, edc;
  std::optional<double> pl1, pl2, tjmax;
  bool operator==(const Cpu&) const = default;
};
ZIDIVUR_REGISTRO(Cpu, marca, temp, temps, vatios, nucleos, ram, vcore, vid, amperios, vrm_temp, soc_v, misc_v, vddp,
                 vddg_iod, vddg_ccd, fclk, uclk, mclk, ppt, tdc, edc, pl1, pl2, tjmax)

struct Lectura {
  std::string nombre;
  double valor = 0;
  bool operator==(const Lectura&) const = default;
};
ZIDIVUR_REGISTRO(Lectura, nombre, valor)

// One motherboard sensor chip.
struct Placa {
  std::string chip;
  std::vector<Lectura> temps, voltajes, ventiladores;
  bool operator==(const Placa&) const = default;
};
ZIDIVUR_REGISTRO(Placa, chip, temps, voltajes, ventiladores)

struct Datos {
  std::uint32_t version = 0;
  bool pawnio = false;
  std::optional<std::string> bloqueado;  // present: access to the hardware is blocked, the reply gives nothing
  std::optional<Cpu> cpu;
  std::vector<double> ram_temps;
  std::optional<Placa> placa;
  json::Valor diagnostico;  // only for the diagnostic request, which this program never sends
  bool operator==(const Datos&) const = default;
};
ZIDIVUR_REGISTRO(Datos, version, pawnio, bloqueado, cpu, ram_temps, placa, diagnostico)

// The longest reply read; a longer one is cut there, and so no document.
inline constexpr std::size_t tamano_maximo_datos = std::size_t{4} << 20;
// The document nests four levels; anything far deeper is not the service's.
inline constexpr std::size_t profundidad_maxima_datos = 16;

// Any thread. The reply read strictly: a missing key keeps its default, an unknown one is skipped; a
// repeated key, a null or a value of another kind where the record does not allow it, an integer that is
// not whole or not below 2^32, anything but white space after the document, more than 4 MiB or a nesting
// deeper than 16 give nothing.
std::optional<Datos> leer_datos(std::string_view texto);

}  // namespace zidivur::sensores
