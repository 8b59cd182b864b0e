// What the inventory makes of raw identification data: a graphics card's name from its PCI ids and the two
// name lists, a screen's identity and native mode from its EDID, a DDR5 module's maker and part number from
// its SPD image. They work on bytes already read, never fail, and give empty results for anything malformed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zidivur::hw {

// The most of an "edid" file and of an SPD image that is read: a base block with 255 extensions is 32 KiB,
// and an SPD EEPROM of any generation fits 4 KiB.
inline constexpr std::size_t limite_edid = std::size_t{32} << 10;
inline constexpr std::size_t limite_spd = std::size_t{4} << 10;

// The card's marketing name: the AMD list first (vendor 0x1002 only, device and revision must both match),
// else the PCI list's device line, its bracketed part and the text before a "/", with the vendor's word put
// in front where the name lacks it ("NVIDIA GeForce RTX 4070"). Empty when neither list knows the card.
std::string buscar_nombre_gpu(std::uint32_t vendedor, std::uint32_t dispositivo, std::uint32_t revision,
                              std::string_view lista_amd, std::string_view lista_pci);

struct Edid {
  std::string fabricante;  // three letters, "DEL"
  std::string producto;    // the letters and the product code in four upper-case hex digits, "DEL4123"
  std::string nombre;      // the name descriptor's text; may be empty
  std::uint32_t ancho_cm = 0;
  std::uint32_t alto_cm = 0;
  std::string modo;  // "2560x1440@165", or empty when no timing counts
  bool operator==(const Edid&) const = default;
};
// Nothing for fewer than 128 bytes or a wrong header. The product code is bytes 10 and 11, little-endian, as
// the EDID standard writes it. Timings come from the four base descriptors and from the descriptors of every
// complete CTA-861 extension block.
std::optional<Edid> leer_edid(std::string_view bytes);

struct ModuloSpd {
  std::string marca;   // "Samsung", "G.Skill", …; empty for a maker outside the table
  std::string modelo;  // the part number, trimmed
  bool operator==(const ModuloSpd&) const = default;
};
// Both empty for an image shorter than 551 bytes or a part number that is empty or not printable ASCII.
ModuloSpd leer_spd_ddr5(std::string_view bytes);

}  // namespace zidivur::hw
