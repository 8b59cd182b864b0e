// The hardware inventory: the record `Hw` of the machine's parts, its two JSON forms and strict reader, the
// process-wide slot that caches it, "hw.json" (its one owner) and "paneles.json" (the panel type the user
// chose for each monitor, which no monitor reports).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "nucleo/resultado.h"

namespace zidivur::hw {

struct Disco {
  std::string tipo;    // "NVMe", "SSD" or "HDD"
  std::string modelo;  // maker and model, cleaned
  std::uint32_t gb = 0;
  bool operator==(const Disco&) const = default;
};
ZIDIVUR_REGISTRO(Disco, tipo, modelo, gb)

struct Monitor {
  std::string codigo;      // maker and product code from the EDID, upper case: the key of "paneles.json"
  std::string modelo;      // display name
  std::string resolucion;  // current mode, "2560x1440"
  std::uint32_t hz = 0;
  bool principal = false;
  double pulgadas = 0;  // diagonal; 0 when unknown
  std::string panel;    // chosen by the user; empty when not chosen
  bool operator==(const Monitor&) const = default;
};
ZIDIVUR_REGISTRO(Monitor, codigo, modelo, resolucion, hz, principal, pulgadas, panel)

// Every field has an empty default; the JSON keys are the field names, in this order.
struct Hw {
  std::uint64_t fecha = 0;  // Unix seconds of the detection
  std::string cpu_marca, cpu_modelo;
  std::uint32_t cpu_nucleos = 0, cpu_hilos = 0;
  std::string gpu_marca, gpu_modelo;
  float gpu_vram_gb = 0;
  std::optional<std::uint32_t> gpu_w;  // power limit, NVIDIA cards only
  std::string gpus;                    // every graphics processor, main first, joined with " + "
  std::optional<bool> gpu_rebar;
  std::uint32_t ram_gb = 0;
  std::string ram_tipo;
  std::uint32_t ram_mts = 0;
  std::optional<std::uint32_t> ram_cl;
  std::string ram_tiempos;  // CL-tRCD-tRP-tRAS, from the sensor service
  std::string ram_marca, ram_modelo;
  std::uint32_t ram_modulos = 0;
  bool ram_mezclada = false;
  std::string so, so_build, sistema;
  std::uint32_t nvme_n = 0, nvme_gb = 0, ssd_n = 0, ssd_gb = 0, hdd_n = 0, hdd_gb = 0;
  std::vector<Disco> discos;
  bool steam_deck = false, portatil = false;
  std::string pantalla;  // main monitor, "2560x1440"
  std::uint32_t pantalla_hz = 0;
  std::string pantalla_modelo;
  double pantalla_pulgadas = 0;
  std::string pantalla_panel;
  std::string teclado, raton, mandos;  // names joined with " + "
  std::string red_tipo;                // "Wi-Fi", "Ethernet", "Otra" or empty
  std::uint32_t red_enlace_mbps = 0;
  std::optional<float> red_bajada_mbps, red_subida_mbps, red_ping_ms;  // the last speed test
  std::uint64_t red_fecha = 0;
  std::string pais;
  float memoria_virtual_gb = 0;
  bool memoria_virtual_auto = false;
  std::string pantallas;
  std::vector<Monitor> monitores;
  std::string placa_marca, placa_modelo, bios_version, bios_fecha;
  bool tienda = false;
  std::string gpu_ensamblador, gpu_ensamblador_modelo, gpu_subsys;
  bool operator==(const Hw&) const = default;
};
ZIDIVUR_REGISTRO(Hw, fecha, cpu_marca, cpu_modelo, cpu_nucleos, cpu_hilos, gpu_marca, gpu_modelo, gpu_vram_gb, gpu_w,
                 gpus, gpu_rebar, ram_gb, ram_tipo, ram_mts, ram_cl, ram_tiempos, ram_marca, ram_modelo, ram_modulos,
                 ram_mezclada, so, so_build, sistema, nvme_n, nvme_gb, ssd_n, ssd_gb, hdd_n, hdd_gb, discos, steam_deck,
                 portatil, pantalla, pantalla_hz, pantalla_modelo, pantalla_pulgadas, pantalla_panel, teclado, raton,
                 mandos, red_tipo, red_enlace_mbps, red_bajada_mbps, red_subida_mbps, red_ping_ms, red_fecha, pais,
                 memoria_virtual_gb, memoria_virtual_auto, pantallas, monitores, placa_marca, placa_modelo,
                 bios_version, bios_fecha, tienda, gpu_ensamblador, gpu_ensamblador_modelo, gpu_subsys)

// --- The two JSON forms and the reader ------------------------------------------------------------------

// Every key in the table's order, absent optionals and non-finite floats as null, floats in their shortest
// form: pretty with a two-space indent ("hw.json"), or without any white space (the event "hw" and the
// commands' answers).
std::string texto_indentado(const Hw& hw);
std::string texto_compacto(const Hw& hw);

// A "hw.json" larger than this or nested deeper is not one.
inline constexpr std::size_t tamano_maximo_hw = std::size_t{4} << 20;
inline constexpr std::size_t profundidad_maxima_hw = 16;
// The strict reader: one JSON object; a missing key keeps its default and an unknown one is ignored; a
// repeated key, a value of the wrong type (null outside the optionals), a number out of the field's range,
// anything but white space after the object, more than 4 MiB or a nesting deeper than 16 refuse the whole
// text, with the reason.
Resultado<Hw> leer_hw(std::string_view texto);

// --- "hw.json" and the slot ---------------------------------------------------------------------------

// "<data folder>/hw.json"; nothing when the data folder cannot be resolved.
std::optional<std::filesystem::path> ruta_hw_json();

// The process's one slot: empty at start, filled by the first hw_guardado that reads the file, replaced by
// every refresh. Every writer of "hw.json" writes while holding it; no other lock is taken inside it, except
// the panels' (lock order: refresh, slot, panels).
Protegido<std::optional<Hw>>& slot_hw();

// Any thread; blocks for one file access under the slot's lock. The stored record: the slot's, or "hw.json"
// read into the slot when it was empty. Nothing when there is neither; a file that exists but cannot be read
// or parsed is moved aside as damaged (its speed-test results are nowhere else) and the slot stays empty.
std::optional<Hw> hw_guardado();

// Writes the record's indented form to "hw.json"; false when there is no data folder or the write failed.
bool escribir_hw_json(const Hw& hw);

// --- "paneles.json" -----------------------------------------------------------------------------------

using Paneles = std::map<std::string, std::string>;  // monitor code -> panel type

// Any thread; blocks. The map of "paneles.json", under its lock; empty when there is no data folder or no
// file. A file that is not a JSON object of strings is moved aside as damaged and reads as empty.
Paneles leer_paneles();
// Read, change and write "paneles.json" (compact JSON) under its one lock, which the settings bundle takes
// too. `cambio` gets the current map (empty when missing or damaged) and returns false to write nothing.
// Fails with "No se pudieron guardar los cambios en el disco." when the file cannot be written or there is
// no data folder; the file then stays as it was.
Resultado<void> modificar_paneles(const std::function<bool(Paneles&)>& cambio);
// The text form and reader of "paneles.json" (the settings bundle checks a document with it).
std::string texto_paneles(const Paneles& p);
Resultado<Paneles> leer_texto_paneles(std::string_view texto);

// Every monitor's panel becomes the map's value for its code (empty without one), and the main monitor's
// (the first marked `principal`) becomes `pantalla_panel`.
void aplicar_paneles(Hw& hw, const Paneles& paneles);

}  // namespace zidivur::hw
