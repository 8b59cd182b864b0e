// The bench module's page commands: the lab history (list, delete, relabel), the community nickname and the
// environment check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/historial.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "nucleo/tareas.h"

namespace zidivur::bench {

// Gives the commands their bodies.
void registrar_comandos();

// Pure. A nickname as stored: letters and digits (Unicode's Alphabetic property and the categories Nd,
// Nl and No), the blank, "-", "." and "_" kept, every other character dropped; blanks joined into one and
// trimmed; at most 20 characters, without a blank the cut left at the end.
std::string limpiar_apodo(std::string_view apodo);
// Pure. A label as stored: white space trimmed at both ends, then its first 40 characters.
std::string limpiar_etiqueta(std::string_view etiqueta);

// The bodies, synchronous (the commands' worker; they block on the files and the lock).
std::vector<Lab> benchlab_historial();
Resultado<std::vector<Lab>> benchlab_borrar(std::optional<json::Valor> fecha);
Resultado<std::vector<Lab>> benchlab_etiqueta(std::optional<json::Valor> fecha, std::string etiqueta);
std::string bench_apodo();
Resultado<std::string> bench_apodo_cambiar(std::string apodo);
// On the blocking pool (the check samples for 1.5 s).
tareas::Tarea<Resultado<json::Valor>> bench_entorno();

}  // namespace zidivur::bench
