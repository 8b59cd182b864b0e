// Small trees for one test: entries ending in "/" are folders, the others files (with their text after
// "=", empty otherwise).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "../nucleo/temporal.h"

namespace zidivur::prueba {

inline void arbol(const std::filesystem::path& base, std::initializer_list<std::string_view> entradas) {
  for (const auto entrada : entradas) {
    if (entrada.ends_with('/')) {
      std::filesystem::create_directories(base / entrada);
      continue;
    }
    const auto igual = entrada.find('=');
    const auto ruta = base / entrada.substr(0, igual);
    std::filesystem::create_directories(ruta.parent_path());
    escribir(ruta, igual == std::string_view::npos ? "" : std::string(entrada.substr(igual + 1)));
  }
}

}  // namespace zidivur::prueba
