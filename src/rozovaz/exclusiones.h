// Which entries of one save folder stay out of measuring, copying and the restore's clean-up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zidivur::rozovaz {

struct ExclusionesCarpeta {
  std::vector<std::u32string> patrones;                 // lower case; "*" and "?" as coincide_comodin
  std::optional<std::vector<std::string>> extensiones;  // present: only files with these, and no subfolder
};

// Any thread; takes the public database's exclusion list under its read lock. Built per folder walked.
ExclusionesCarpeta exclusiones_de_carpeta(const std::filesystem::path& carpeta);

// Any thread (es_ruido takes the user's patterns' read lock). True: the entry stays out.
bool esta_excluido(const ExclusionesCarpeta& exclusiones, std::string_view nombre, bool es_carpeta);

// The entry is a symbolic link whose target is a folder: walkers never descend into it.
bool enlace_a_carpeta(const std::filesystem::path& entrada);

}  // namespace zidivur::rozovaz
