// The contribution send cycle: gathers what is new and allowed by the consent switches, packs it into one
// record, sends it to the maker's contribution server and remembers what was sent. At most one cycle runs
// at a time; a start while one runs ends at once with "en curso".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::comunidad {

// The save-location rows of the library games (lists A, B and C): gathered by the save-location code above
// this module, which installs it.
struct ListasRutas {
  std::vector<json::Valor> a, b, c;
};

// What the cycle takes from outside; tests replace it.
struct EntornoCiclo {
  // Seconds since the Unix epoch.
  std::function<std::uint64_t()> ahora;
  // The operating system's machine identity, hashed before it leaves.
  std::filesystem::path machine_id = "/etc/machine-id";
  // Lists A, B and C for these games; unset, there are none.
  std::function<ListasRutas(const std::vector<json::Valor>& juegos)> rutas;
};
// Installs the environment (anything left unset keeps the system's clock and machine id).
void fijar_entorno_ciclo(EntornoCiclo e);

// Any thread but the GUI's; blocks on the network. One cycle over these library games; the state text:
// "en curso", "desactivado", "espera", "nada nuevo", "limite", "servidor no disponible", "error" or
// "enviado".
std::string enviar_contribuciones(const std::vector<json::Valor>& juegos, bool forzar);

// Pure. The machine field: HMAC-SHA-256 of the machine id's text (trimmed) under the application's key, as
// 64 hex digits; empty for an empty id.
std::string maquina_de(std::string_view machine_id);

}  // namespace zidivur::comunidad
