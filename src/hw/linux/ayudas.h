// The small text rules of the inventory: placeholder firmware texts, ids inside device id texts, the words of
// a disk's model, the latency in a module's part number, which graphics adapters are real, and the line
// forms of the name lists and of the kernel's and the system's description files. Pure functions, except the
// two that read files (leer_primero, conectores_conectados), which report nothing: what cannot be read is
// the empty text or no element.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::hw {

// The text trimmed, or the empty text for a placeholder the firmware left ("To Be Filled By O.E.M.",
// "Default string", "OEM", …), compared without case.
std::string dmi_valido(std::string_view texto);

// The word is the letter followed by exactly n digits (more letters may follow): "g502" and "g502x" for g and
// 3, not "g5020" nor "g50".
bool letra_con_digitos(std::string_view palabra, char letra, std::size_t n);

// The hexadecimal run right after the first `marca` (4 characters) in an upper-cased text, its last four
// digits when longer; nothing when the marker is missing or no digit follows it.
std::optional<std::uint16_t> hex_tras_marca(std::string_view texto_mayusculas, std::string_view marca);
// Vendor and product of a device id text, after "VID_" or "VID&" and "PID_" or "PID&", any case.
std::optional<std::pair<std::uint16_t, std::uint16_t>> ids_usb(std::string_view texto);

// The words of a disk's model without "NVMe", capacities ("1TB", "512GB", "1.92TB") and words outside
// printable ASCII.
std::vector<std::string> palabras_modelo_disco(std::string_view modelo);

// The "&"-separated pieces of a device id without its interface and collection parts ("MI_…", "COL…").
std::vector<std::string> partes_id_dispositivo(std::string_view id);

// One CAS latency per part number (the two digits after a "C" that follows a digit, "L" or "H", 9 to 60), in
// order; at the first part number that gives none, `falta` becomes true and the list ends there.
std::vector<std::uint32_t> latencia_de_modulos(std::span<const std::string> partes, bool& falta);

// The real graphics adapters of the probe's "gpus": name (trimmed) and video memory in GiB, skipping
// entries that are not objects, have no name or are virtual, remote or software adapters.
std::vector<std::pair<std::string, float>> graficas_reales(const json::Valor& gpus);

// The name lists are a few MiB at most; more than this is not one of them.
inline constexpr std::size_t limite_lista_nombres = std::size_t{16} << 20;
// The text of the first file that reads as UTF-8 (up to the limit above); the empty text when none does.
std::string leer_primero(std::initializer_list<std::filesystem::path> rutas);

// Up to n fields of a line split at `separador`, each trimmed; the last keeps the rest of the line.
std::vector<std::string_view> partir_campos(std::string_view linea, char separador, std::size_t n);
// A line of the AMD name list: device id, revision id and product name.
std::vector<std::string_view> campos_linea_ids(std::string_view linea);

// Size in MiB of one line of a PCI device's "resource" file (start and end addresses in hexadecimal);
// nothing for a line that is not a used window.
std::optional<std::uint64_t> tamano_bar_mib(std::string_view linea);

// The value after the first ":" of the first line whose text before it, trimmed, is the key.
std::string campo_cpuinfo(std::string_view texto, std::string_view clave);
// The value of the first "KEY=value" line, trimmed and without its surrounding quotes.
std::string campo_os_release(std::string_view texto, std::string_view clave);

// The entries of "<sys>/class/drm" whose "status" reads "connected", in listing order.
std::vector<std::filesystem::path> conectores_conectados();

}  // namespace zidivur::hw
