// Hardware detection: the probe document turned into the record `Hw`, step by step in a fixed order (processor,
// graphics, memory, system, disks, machine type, displays, country and network, board, input devices, the
// screens' line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hw/graficas.h"
#include "hw/hw.h"
#include "nucleo/json.h"

namespace zidivur::hw {

// The caller's thread; blocks for the probe and, on a machine whose main GPU is NVIDIA's, up to 10 s for
// nvidia-smi. Nothing when the document has no processor name; otherwise a record, whatever else is missing.
std::optional<Hw> detectar_hw();
// The same on a given document; `fecha` is the record's time (Unix seconds). The power limit of an NVIDIA
// card comes from nvidia-smi, or from `potencia` when given.
std::optional<Hw> detectar_hw_de(const json::Valor& documento, std::uint64_t fecha);
std::optional<Hw> detectar_hw_de(const json::Valor& documento, std::uint64_t fecha, const LectorPotencia& potencia);

// --- The steps' text rules, for tests ---------------------------------------------------------------------

// «Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz» → «Intel Core i7-9700K».
std::string limpiar_modelo_cpu(std::string_view nombre);
// A disk's cleaned maker and model: «ST2000DM008-2FR102» → «Seagate ST2000DM008», at most 60 characters.
std::string limpiar_modelo_disco(std::string_view modelo);
// The firmware's date as year-month-day: "20230915…" or month/day/year; empty for anything else.
std::string fecha_bios(std::string_view fecha);
// The board maker's short name from the table, or the text as it is.
std::string marca_placa(std::string_view marca);

}  // namespace zidivur::hw
