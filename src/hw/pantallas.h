// The display step of detection: the screens of the probe's "pantallas" named from their EDID maker and model,
// their diagonal from the physical size, the main screen, and the one-line summary of all of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hw/hw.h"
#include "nucleo/json.h"

namespace zidivur::hw {

// Fills monitores, pantalla, pantalla_hz, pantalla_modelo and pantalla_pulgadas from "monitores", "tamanos"
// and "pantallas". Every monitor leaves with an empty panel: the user's choice is applied by the refresh.
void detectar_pantallas(const json::Valor& documento, Hw& hw);

// «2560x1440@165 LG 27GL850 27" (principal), 1920x1080@60»: built last, from the finished monitors.
std::string texto_pantallas(const std::vector<Monitor>& monitores);

// --- The step's rules, for tests --------------------------------------------------------------------------

// The maker's name from its EDID code and the model: «GSM» and «27GL850» give «LG 27GL850».
std::string nombre_monitor(std::string_view fabricante, std::string_view modelo);
// The diagonal measured from the size in cm, made the one the product is sold as: a size the name carries
// (a "27" within 0.75 to 2 inches), else a standard size within 0.8, else the nearest half inch.
double pulgadas_de(double medidas, std::string_view nombre);

}  // namespace zidivur::hw
