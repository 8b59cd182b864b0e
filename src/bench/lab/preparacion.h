// The preparation of a lab run: the header of its record, the notices from the environment check and the
// settings rows the page shows beside the results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/entorno/entorno.h"
#include "bench/historial.h"
#include "hw/hw.h"
#include "sensores/datos.h"

namespace zidivur::bench {

// Pure. "32 GB DDR5-6000 CL30": the pieces the inventory has, joined with single blanks.
std::string ram_texto(const hw::Hw& hw);
// Pure. A memory module's rated speed from its part number (Kingston's KF…C… form, else the first run of
// exactly four digits from 2133 to 9600).
std::optional<std::uint32_t> mts_de_fabrica(std::string_view modelo);
// Pure. The machine's parts as the run keeps them.
Piezas piezas_de(const hw::Hw& hw);
// Pure. What the environment check found that spoils a measurement: "carga", "sin_enchufe", "ahorro",
// "afinidad", in this order.
std::vector<Aviso> avisos_entorno(const EntornoBench& e);

// Pure. The settings rows, in the page's order: the processor's, the sensor service's processor and memory
// readings (each from its own reply), the memory, the graphics card, the system and the power plan.
std::vector<ParTextos> filas_preparacion(const hw::Hw& hw, std::string_view instrucciones,
                                         const std::optional<sensores::Datos>& servicio_cpu,
                                         const std::optional<sensores::Datos>& servicio_ram,
                                         const std::optional<std::string>& perfil);

}  // namespace zidivur::bench
