// A downloaded build's archive (.tar.gz) unpacked in this process, each entry checked before it is written:
// only files, folders and links that stay inside the build's own folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "nucleo/resultado.h"

namespace zidivur::herramientas {

enum class TipoEntrada { archivo, carpeta, enlace, enlace_duro, otro };

enum class Revision { escribir, saltar, rechazar };

// A name with no absolute start and no ".." component; no hard link, device or fifo; a link whose target is
// relative and, read from the link's folder, stays inside the build's folder (the name's first component).
// "./" alone is skipped.
Revision revisar_entrada(std::string_view nombre, TipoEntrada tipo, std::string_view destino_enlace);

// Far above any build (about 30,000 entries, under 2 GB): an archive beyond them is not one.
inline constexpr std::size_t maximo_entradas = 500'000;
inline constexpr std::uint64_t maximo_bytes = std::uint64_t{32} << 30;

// Unpacks into `carpeta` (which must exist). One entry that fails the check fails the whole archive with the
// translated message; what was written stays for the caller to remove.
Resultado<void> desempaquetar(const std::filesystem::path& archivo, const std::filesystem::path& carpeta);

}  // namespace zidivur::herramientas
