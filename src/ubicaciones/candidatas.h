// Save folders guessed from a game's title when no rule names them, and the tests a guessed or learned
// folder must pass before it is offered: holds something, is not a generic name, still exists.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/listados.h"
#include "ubicaciones/plantillas.h"
#include "tiendas/juego.h"

namespace zidivur::ubicaciones {

// How long one listing of the usual save roots is shared by every game with the same roots.
inline constexpr std::chrono::seconds vigencia_listado{59};
// Entries looked at per folder: by the content test, and subfolders taken per folder by the listing.
inline constexpr std::size_t tope_entradas_contenido = 500;
inline constexpr std::size_t tope_subcarpetas = 1000;

// Any thread; blocks on the disk. Whether the folder holds a file that is not noise, in itself or down to
// three levels below (start at 0). Names beginning with "crash" count as nothing; each folder is looked at
// for its first 500 entries only; a folder that cannot be listed holds nothing.
bool tiene_contenido_de_partida(const std::filesystem::path& carpeta, int profundidad = 0);

// Whether a folder name is too generic to stand for one game: a project word, a save-root word, or the name
// of a store, vendor, tool or system folder, compared by name key.
bool es_carpeta_generica(std::string_view nombre);

// More names to look for: each variant beginning with "the" without it (when more than 3 characters stay),
// then the install folder's name key when it has more than 3 characters.
std::vector<std::string> variantes_extra_de_titulo(const std::vector<std::string>& variantes,
                                                   const std::optional<std::string>& carpeta_reducida);

// The subfolders of a folder (links followed), one at a time in listing order; nothing when it cannot be
// listed, and unreadable entries passed over.
class Subcarpetas {
 public:
  explicit Subcarpetas(const std::filesystem::path& carpeta);
  std::optional<std::filesystem::path> siguiente();

 private:
  std::filesystem::path carpeta_;
  std::shared_ptr<const listados::Listado> listado_;  // null: the folder could not be listed
  std::size_t siguiente_ = 0;
};

// Any thread; blocks on the disk unless the shared listing is young enough (reloj::monotono, which tests
// replace). Existing folders under the usual save roots of these variables whose name matches the game's
// title and that hold save content; sorted, each once. Empty when nothing matches.
std::vector<std::filesystem::path> carpetas_candidatas(const tiendas::Juego& juego, const VariablesRuta& variables);

// Tests: how many times the save roots were listed since the process started.
std::size_t listados_hechos();

}  // namespace zidivur::ubicaciones
