// Input devices: keyboards, mice and game controllers as detection names them from the probe's "perifericos"
// and "mandos" lists. The Linux probe writes neither list, so on Linux all three stay empty; the rules serve
// any document that carries them. The USB hub test serves the refresh's controller merge too.
#pragma once

#include <string_view>

#include "hw/hw.h"
#include "nucleo/json.h"

namespace zidivur::hw {

// Fills teclado, raton and mandos.
void detectar_entrada(const json::Valor& documento, Hw& hw);

// The name says nothing of the product: empty, made only of words such as "USB", "Wireless", "Gaming",
// "Mouse", "Keyboard", or holding "HID", "Device", "Bluetooth", … ("USB Optical Mouse", "HID Keyboard Device").
bool es_nombre_generico(std::string_view nombre);

// The name holds the word "hub" on its own (any case; words are runs of Unicode letters and digits):
// "USB2.0 Hub" and "hub-4 ports" are hubs, "GitHub Pad" is not.
bool es_concentrador(std::string_view nombre);

}  // namespace zidivur::hw
