// What the crash tests compare: the files of a save tree, and every file content that the copy archives
// under a folder hold.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>

#include "../nucleo/temporal.h"
#include "rozovaz/copias.h"

namespace zidivur::prueba {

// Every file under a folder: relative path -> content.
inline std::map<std::string, std::string> foto(const std::filesystem::path& carpeta) {
  std::map<std::string, std::string> m;
  std::error_code ec;
  if (!std::filesystem::exists(carpeta, ec))
    return m;
  for (const auto& e : std::filesystem::recursive_directory_iterator(carpeta))
    if (e.is_regular_file() && !e.is_symlink())
      m[e.path().lexically_relative(carpeta).string()] = leer(e.path());
  return m;
}

// Every file content held by the copy archives under a folder (those that pass abrir_zip).
inline std::set<std::string> contenidos_en_copias(const std::filesystem::path& copias) {
  std::set<std::string> s;
  std::error_code ec;
  if (!std::filesystem::exists(copias, ec))
    return s;
  for (const auto& e : std::filesystem::recursive_directory_iterator(copias)) {
    if (!e.is_regular_file() || e.path().extension() != ".zip" || rozovaz::abrir_zip(e.path()))
      continue;
    auto zip = rozovaz::ZipLeido::abrir(e.path());
    const auto entradas = zip->entradas();
    for (std::size_t i = 0; i < entradas.size(); ++i) {
      std::string d;
      (void)zip->leer(i, [&](std::span<const char> t) {
        d.append(t.data(), t.size());
        return true;
      });
      s.insert(d);
    }
  }
  return s;
}

}  // namespace zidivur::prueba
