// Copy archives made entry by entry for the cloud tests, with the times and Unix modes of each entry, and
// what a test reads back of one.
#pragma once

#include <zip.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nucleo/json.h"

namespace zidivur::prueba {

struct EntradaZip {
  std::string nombre;
  std::string datos;
  std::time_t fecha = 1'600'000'000;
  std::optional<std::uint32_t> modo = 0100600;  // none: made on a system without Unix modes
  bool operator==(const EntradaZip&) const = default;
};

// An index whose parts are these places (files, not keys).
inline std::string indice_con(const std::vector<std::string>& originales) {
  auto partes = json::Valor::array();
  for (const auto& o : originales)
    partes.push_back({{"original", o}, {"es_carpeta", true}, {"registro", false}});
  return json::bonito({{"version", 1}, {"juego", "Juego"}, {"id", "steam:1"}, {"fecha", "2024-05-01T18:30:05"},
                       {"motivo", "manual"}, {"partes", partes}});
}

inline void hacer_zip(const std::filesystem::path& ruta, const std::vector<EntradaZip>& entradas) {
  int error = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr) << error;
  for (const auto& e : entradas) {
    zip_source_t* s = zip_source_buffer(z, e.datos.data(), e.datos.size(), 0);
    ASSERT_NE(s, nullptr);
    const auto i = zip_file_add(z, e.nombre.c_str(), s, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    ASSERT_GE(i, 0) << e.nombre;
    ASSERT_EQ(zip_file_set_mtime(z, static_cast<zip_uint64_t>(i), e.fecha, 0), 0);
    if (e.modo)
      ASSERT_EQ(zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, *e.modo << 16), 0);
    else
      ASSERT_EQ(zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_DOS, 0), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Every entry of an archive as libzip reads it (its CRC checked), in order.
inline std::vector<EntradaZip> leer_zip(const std::filesystem::path& ruta) {
  std::vector<EntradaZip> r;
  int error = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  EXPECT_NE(z, nullptr) << error;
  if (!z)
    return r;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st);
    EntradaZip e{.nombre = st.name, .datos = {}, .fecha = st.mtime};
    e.datos.resize(st.size);
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    EXPECT_NE(f, nullptr);
    if (f) {
      EXPECT_EQ(zip_fread(f, e.datos.data(), e.datos.size()), static_cast<zip_int64_t>(e.datos.size()));
      EXPECT_EQ(zip_fclose(f), 0) << e.nombre;
    }
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    zip_file_get_external_attributes(z, static_cast<zip_uint64_t>(i), 0, &sistema, &atributos);
    if (sistema == ZIP_OPSYS_UNIX)
      e.modo = atributos >> 16;
    else
      e.modo.reset();
    r.push_back(std::move(e));
  }
  zip_discard(z);
  return r;
}

}  // namespace zidivur::prueba
