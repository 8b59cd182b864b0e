// The root sensor service from the application's side: the program it carries, installing and removing it
// through polkit, and the status that the advanced-sensor view shows (the last one kept for the process).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "servicio-sensores/procesador.h"
#include "sensores/datos.h"

namespace zidivur::sensores {

// The version of the service program this build carries; an answering service below it is outdated.
inline constexpr std::uint32_t version_servicio_incluida = 11;

struct EstadoSensores {
  bool tienda = false;      // a store edition that cannot install it: never, on Linux
  bool compatible = false;  // AMD families 17h to 1Ah
  bool activo = false;      // the service answered this check
  bool pawnio = false;      // its driver is there
  std::optional<std::uint32_t> version;
  std::uint32_t incluida = version_servicio_incluida;
  bool actualizar = false;  // it answered with an older version
  std::optional<std::string> bloqueado;
  std::optional<Cpu> cpu;
  bool operator==(const EstadoSensores&) const = default;
};
ZIDIVUR_REGISTRO(EstadoSensores, tienda, compatible, activo, pawnio, version, incluida, actualizar, bloqueado, cpu)

// The service program's bytes, as the build carried them.
std::string_view servicio_incluido();
// Their SHA-256, 64 lower-case hexadecimal digits.
std::string huella_sha256(std::string_view bytes);

// Where the installer writes the program for root to copy: XDG_RUNTIME_DIR when it is an absolute path, else an
// absolute TMPDIR, else "/tmp".
std::filesystem::path carpeta_del_instalador();

// The blocking pool only: it waits while the user answers polkit's password prompt. "--instalar" writes the
// carried program to a private temporary folder and has root check its digest, copy it into place and install
// it; any other `modo` has root run the installed program's "--desinstalar". The temporary folder is gone and the
// cached service reading forgotten whatever the outcome.
Resultado<void> instalar_servicio_sensores(std::string_view modo);

// Any thread that may block (up to about 4 s when the service hangs): the status from this processor and one
// reply of the service; it replaces the kept copy.
EstadoSensores sensores_compatibles();
// Any thread: the copy the last check kept, if any.
std::optional<EstadoSensores> ultimo_estado_sensores();

// Tests: the processor the status judges instead of this machine's (an empty function puts it back).
void fijar_procesador(std::function<servicio_sensores::Procesador()> procesador);
// Tests: forgets the kept status.
void olvidar_estado_sensores();

}  // namespace zidivur::sensores
