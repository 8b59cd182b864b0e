// The sensor service's program: its four modes, the fixed places it installs to and the programs it runs, all
// in one record so that tests can aim it at a folder of their own.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "procesador.h"

namespace zidivur::servicio_sensores {

// Runs a program from its absolute path and arguments, no shell, inheriting our standard streams: true when it
// started and exited with status 0.
bool ejecutar_programa(const std::vector<std::string>& argumentos);

struct Sistema {
  std::filesystem::path carpeta_programa = "/usr/local/libexec/corvalen";
  std::filesystem::path programa = "/usr/local/libexec/corvalen/corvalen-sensores";
  std::filesystem::path unidad_socket = "/etc/systemd/system/corvalen-sensores.socket";
  std::filesystem::path unidad_servicio = "/etc/systemd/system/corvalen-sensores.service";
  std::filesystem::path socket = "/run/corvalen-sensores.sock";
  std::filesystem::path archivo_modulos = "/etc/modules-load.d/corvalen-ryzen_smu.conf";
  std::filesystem::path carpeta_driver = "/sys/kernel/ryzen_smu_drv";
  std::filesystem::path systemctl = "/usr/bin/systemctl";
  std::filesystem::path dnf = "/usr/bin/dnf";
  std::filesystem::path akmods = "/usr/bin/akmods";
  std::filesystem::path modprobe = "/usr/bin/modprobe";
  std::filesystem::path version_kernel = "/proc/sys/kernel/osrelease";
  // Its owner is the process's effective user.
  std::filesystem::path proc_propio = "/proc/self";
  std::function<bool(const std::vector<std::string>&)> ejecutar = ejecutar_programa;
  std::function<Procesador()> procesador = identificar_procesador;
  // Service mode: the watchdog looks every `vigilancia` and ends the process after `inactividad` without a
  // connection; a "leer" reply is served again while younger than `reuso`.
  std::chrono::seconds vigilancia{10};
  std::chrono::seconds inactividad{121};
  std::chrono::milliseconds reuso{500};
};

// The exit statuses that the application's installer tells apart.
inline constexpr int salida_bien = 0;
inline constexpr int salida_sin_systemd = 1;
inline constexpr int salida_driver = 4;
inline constexpr int salida_sistema = 5;

// The unit texts, line by line as systemd gets them.
std::string texto_unidad_socket(const Sistema& s);
std::string texto_unidad_servicio(const Sistema& s);
// 60 bytes: the kernel loads the driver at every boot.
inline constexpr std::string_view texto_modulos = "# Corvalen ZidiVur: sensores avanzados (solo lee)\nryzen_smu\n";

inline constexpr std::string_view mensaje_sin_systemd =
    "corvalen-sensores: lo arranca systemd (corvalen-sensores.socket)\n";

// "--instalar": driver (on the AMD families it measures), units, socket enabled.
int instalar(const Sistema& s);
// "--desinstalar": everything but the driver's package; cannot fail once running as root.
int desinstalar(const Sistema& s);
// "--servicio": serves the listening socket `escucha` until the watchdog ends the process, its connections side
// by side on one thread (an idle or slow client delays no other), at most 4 at once per user. Returns only when
// the watchdog cannot be started.
int servir(const Sistema& s, int escucha);
// Any other first argument: one "diagnostico" reply and a line feed on `salida`; 1 when it cannot be written.
int diagnosticar(const Sistema& s, std::FILE* salida);

// The whole program: the mode from the first argument; SIGPIPE ignored for the whole process.
int principal(int argc, char** argv, const Sistema& s);

}  // namespace zidivur::servicio_sensores
