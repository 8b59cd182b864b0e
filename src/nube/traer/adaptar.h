// Copies brought from another computer, made to fit this one: every recorded place of a copy archive is
// pointed at the matching save location here, and the archive rewritten when anything changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/resultado.h"
#include "tiendas/juego.h"

namespace zidivur::nube {

// Any thread; blocks on the disk and the copy settings. The game's save locations, paths only, in the
// location finder's order (uncertain ones included).
std::vector<std::string> rutas_del_juego(const tiendas::Juego& juego);

// The components of a path text: split at "/" and "\", without empty pieces, "." and drive letters ("C:"),
// each in Unicode lower case.
std::vector<std::string> partes_de_ruta(std::string_view ruta);

// The location that shares the longest run of trailing components (at least two) with the recorded path;
// ties go to the later location. None when no location shares two.
std::optional<std::string> ruta_equivalente(const std::vector<std::string>& partes,
                                            const std::vector<std::string>& ubicaciones);

// An index longer than this is not one of ours and is not read.
inline constexpr std::size_t tamano_maximo_indice_copia = 16u << 20;

// Pure. The index text of a copy ("corvalen.json") with every recorded place adapted to these locations and
// the Windows profile `perfil` ("USERPROFILE", when set). None when nothing changed; else the new text, two
// spaces of indent. Text that is not JSON, too deep or too long fails with the reader's message.
Resultado<std::optional<std::string>> adaptar_indice(std::string_view texto,
                                                     const std::vector<std::string>& ubicaciones,
                                                     const std::optional<std::string>& perfil);

// Whether an entry of these plain and stored sizes is written in the zip64 form: when either reaches 4 GiB.
// Readers check that an entry's local and central records agree, and minizip gives a small entry written that
// way a zip64 field in one and not the other: only the entries that need it take it.
bool entrada_zip64(std::uint64_t tamano, std::uint64_t comprimido);

// Any thread; blocks. Adapts the archive at `archivo` in place: untouched when nothing needs a change, else
// replaced (synced, then renamed, then its folder synced) by an archive with the same entries in the same
// order, times and modes, and the new index last. The new archive is written as `archivo` with its last
// extension replaced by "adaptando"; any failure removes it and leaves the old one as it was. Failures carry
// the failing layer's text, untranslated.
Resultado<void> adaptar_copia(const std::filesystem::path& archivo, const std::vector<std::string>& ubicaciones);

}  // namespace zidivur::nube
