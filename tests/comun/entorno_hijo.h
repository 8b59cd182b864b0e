// The environment a test gives a child program: a few variables of its own over this process's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace zidivur::prueba {

// `propias` ("NOMBRE=valor"), then every variable of this process that none of them sets and whose name starts
// with none of `quitar`.
inline std::vector<std::string> entorno_hijo(std::vector<std::string> propias,
                                             std::initializer_list<std::string_view> quitar = {}) {
  const auto n = propias.size();
  for (char** e = environ; *e; ++e) {
    const std::string_view v = *e;
    const auto puesta = std::any_of(propias.begin(), propias.begin() + static_cast<std::ptrdiff_t>(n),
                                    [&](const std::string& p) { return v.starts_with(p.substr(0, p.find('=') + 1)); });
    const auto quitada = std::ranges::any_of(quitar, [&](std::string_view q) { return v.starts_with(q); });
    if (!puesta && !quitada)
      propias.emplace_back(v);
  }
  return propias;
}

}  // namespace zidivur::prueba
