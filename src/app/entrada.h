// The executable's entry: picks one mode from the arguments and hands over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::app {

enum class ModoArranque { ventana_ligera, bench_calculo, bench_gpu, baja, aplicacion };

// Whether an argument is exactly this switch (whole argument, byte for byte).
bool tiene_argumento(const std::vector<std::string>& argumentos, std::string_view interruptor);

// The first rule that matches decides: "--potato-ui" anywhere (program name included), then
// "--bench-gpu-calculo", then "--bench-gpu" anywhere, then "--baja" as the first argument.
ModoArranque elegir_modo(const std::vector<std::string>& argumentos);

// Runs the chosen mode; returns the process's exit status.
int entrada(int argc, char** argv);

// --- Uninstall survey ---

bool motivo_de_baja_valido(const std::string& motivo);

// The survey record for a reason, free text and language, with the given id, installation and time.
json::Valor registro_de_baja(const std::string& motivo, const std::string& texto, const std::string& idioma,
                             const std::string& id, const std::string& instalacion, std::int64_t segundos_unix);

// The installation id: the contribution settings' one under $APPDATA when it has 32 bytes, else a
// fresh random one (32 lower-case hex digits) that is stored nowhere.
std::string instalacion_para_baja();

// Sends the record ("--baja" reason [text] [language]); waits at most 15 s for the outcome.
void enviar_baja(const std::vector<std::string>& argumentos);

}  // namespace zidivur::app
