// The events of the copies to the page, through one replaceable emitter (tests record them).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "nucleo/json.h"

namespace zidivur::ubicaciones {

// Any thread; returns at once. "rozovaz" with {"id": id}: something of this game's copies changed.
void emitir_rozovaz(const std::string& id);
// Any thread; returns at once.
void emitir_evento(std::string_view nombre, const json::Valor& datos);

// Tests: every event goes to this function instead of the page; an empty function restores the page.
using Emisor = std::function<void(std::string_view, const json::Valor&)>;
void fijar_emisor(Emisor emisor);

}  // namespace zidivur::ubicaciones
