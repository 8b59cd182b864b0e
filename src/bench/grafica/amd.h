// The graphics card's readings that the lab takes from the amdgpu driver's files, the card found once per
// process, and the plain form of card names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zidivur::bench {

// The AMD card: its device folder and its hwmon folder.
struct TarjetaAmd {
  std::filesystem::path carpeta_tarjeta;
  std::filesystem::path carpeta_hwmon;
  bool operator==(const TarjetaAmd&) const = default;
};
// The card of the process, found at the first call (the main card of the live sensors when its vendor is
// AMD's, 0x1002, and it has a hwmon folder) and kept for the life of the process.
std::optional<TarjetaAmd> tarjeta_amd();
// The same rule over a card's folders, for tests.
std::optional<TarjetaAmd> tarjeta_amd_de(const std::optional<std::filesystem::path>& dispositivo,
                                         const std::optional<std::filesystem::path>& hwmon);

struct EnlacePcie {
  std::uint32_t generacion = 0;
  std::uint32_t carriles = 0;
  bool operator==(const EnlacePcie&) const = default;
};

struct LecturaAmd {
  std::vector<std::string> razones;       // always empty here
  std::optional<float> temp_borde;        // °C
  std::optional<std::uint32_t> ventilador;  // rpm, absent at 0
  std::optional<float> temp_union, temp_memoria;  // °C
  std::optional<float> vddgfx;            // V
  std::optional<float> vatios;            // W
  std::optional<float> mhz_nucleo;        // MHz, absent unless above 0
  std::optional<float> mhz_memoria;       // MHz, the effective (doubled) clock
  std::optional<EnlacePcie> enlace;
  bool operator==(const LecturaAmd&) const = default;
};

// Nothing without an AMD card or when the card gives no value at all.
std::optional<LecturaAmd> leer_sensores_amd();
std::optional<LecturaAmd> leer_sensores_amd_de(const TarjetaAmd& t);

// Pure. The PCIe generation of a link speed text ("16.0 GT/s PCIe" gives 4).
std::optional<std::uint32_t> generacion_pcie(std::string_view texto);

// Pure. Only the ASCII letters and digits of the text, in order.
std::string solo_alfanumericos(std::string_view texto);

}  // namespace zidivur::bench
