// The lines of a captured standard error that start with a prefix ("[datos] ", "[configuracion] ").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zidivur::prueba {

inline std::vector<std::string> lineas_con(const std::string& texto, std::string_view prefijo) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i < texto.size()) {
    auto fin = texto.find('\n', i);
    if (fin == std::string::npos)
      fin = texto.size();
    auto linea = texto.substr(i, fin - i);
    if (linea.starts_with(prefijo))
      r.push_back(std::move(linea));
    i = fin + 1;
  }
  return r;
}

}  // namespace zidivur::prueba
