// Input devices: keyboards, mice and game controllers as detection names them. Today only the USB hub test,
// which the refresh's controller merge needs; the rest of the step comes with its module.
#pragma once

#include <string_view>

namespace zidivur::hw {

// The name holds the word "hub" on its own (any case; words are runs of Unicode letters and digits):
// "USB2.0 Hub" and "hub-4 ports" are hubs, "GitHub Pad" is not.
bool es_concentrador(std::string_view nombre);

}  // namespace zidivur::hw
