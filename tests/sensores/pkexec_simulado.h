// What pkexec_simulado recorded: each argument it was given, followed by a NUL byte, in "argumentos".
#pragma once

#include <string>
#include <vector>

namespace zidivur::prueba {

inline std::vector<std::string> argumentos_de_pkexec(const std::string& registro) {
  std::vector<std::string> r;
  for (std::size_t desde = 0, nul; (nul = registro.find('\0', desde)) != std::string::npos; desde = nul + 1)
    r.push_back(registro.substr(desde, nul - desde));
  return r;
}

}  // namespace zidivur::prueba
