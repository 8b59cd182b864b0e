// The system's roots (/sys, /proc, /run, /etc, /usr), replaceable by tests through environment variables.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace zidivur::raices {

inline std::filesystem::path raiz(const char* variable, const char* por_defecto) {
  const char* v = std::getenv(variable);
  return v && *v ? std::filesystem::path(v) : std::filesystem::path(por_defecto);
}

inline std::filesystem::path sys() { return raiz("ZIDIVUR_RAIZ_SYS", "/sys"); }
inline std::filesystem::path proc() { return raiz("ZIDIVUR_RAIZ_PROC", "/proc"); }
// Runtime sockets of system services (the sensor service's among them).
inline std::filesystem::path run() { return raiz("ZIDIVUR_RAIZ_RUN", "/run"); }
// The system's settings ("os-release") and its shared data (the PCI and GPU name lists), for the inventory.
inline std::filesystem::path etc() { return raiz("ZIDIVUR_RAIZ_ETC", "/etc"); }
inline std::filesystem::path usr() { return raiz("ZIDIVUR_RAIZ_USR", "/usr"); }

}  // namespace zidivur::raices
