// Archives made entry by entry, names as given: for copies that the writer would never make.
#pragma once

#include <zip.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rozovaz/copias.h"

namespace zidivur::prueba {

// (name, bytes); a name ending in "/" is a folder entry. The index goes first, as "corvalen.json".
inline void zip_a_mano(const std::filesystem::path& ruta, const rozovaz::Indice& indice,
                       const std::vector<std::pair<std::string, std::string>>& entradas) {
  int error = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr) << error;
  std::vector<std::unique_ptr<std::string>> datos_vivos;  // libzip reads the buffers at close
  auto anadir = [&](const std::string& nombre, const std::string& datos) {
    if (nombre.ends_with('/')) {
      ASSERT_GE(zip_dir_add(z, nombre.c_str(), ZIP_FL_ENC_RAW), 0) << nombre;
      return;
    }
    auto* copia = datos_vivos.emplace_back(std::make_unique<std::string>(datos)).get();
    zip_source_t* s = zip_source_buffer(z, copia->data(), copia->size(), 0);
    ASSERT_NE(s, nullptr);
    ASSERT_GE(zip_file_add(z, nombre.c_str(), s, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE), 0) << nombre;
  };
  anadir("corvalen.json", rozovaz::indice_a_texto(indice));
  for (const auto& [n, d] : entradas)
    anadir(n, d);
  ASSERT_EQ(zip_close(z), 0);
}

}  // namespace zidivur::prueba
