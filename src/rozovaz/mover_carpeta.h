// Choosing another copies folder takes the copies already made along: every file of the old folder goes to
// the same relative path in the new one, and the setting changes only once all of them are there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::rozovaz {

struct OpcionesMover {
  // Told at the start (0 of total), at most about ten times a second while files are placed, and at the end
  // (total of total) of a move that succeeded. Called on the moving thread.
  std::function<void(std::uint64_t hechos, std::uint64_t total)> avance{};
  // false: every file is copied, as across file systems, even where a hard link would do (tests of copying).
  bool enlazar = true;
};

struct CarpetaMovida {
  std::uint64_t archivos = 0;          // regular files of the old folder
  std::vector<std::string> renombradas;  // relative paths in the new folder of copies placed under " (n)"
  std::vector<std::string> dejadas;      // relative paths left in the old folder (their name holds another file)
  std::string vieja;                     // the folder they were moved out of
};

// Any thread; blocks under bloqueo_operaciones for the whole move, so no copy, restore or slot switch writes
// into either folder meanwhile. Moves the contents of the current copies folder into `nueva` and records
// `nueva` as the copies folder; the same folder (compared canonically) is only recorded. Refuses a folder
// inside the current one or one that holds it.
//
// Order, so that a kill at any moment leaves every copy readable in the folder the settings name:
// (1) each file is put at its path under `nueva` by a hard link, or where links fail by a copy to a
// temporary name, flushed and renamed without replacing; the touched folders are flushed; (2) the setting is
// written; (3) only then the old files and the folders left empty are deleted. A name already taken is never
// overwritten: the same bytes count as moved, a copy archive of a game's folder takes " (2)", " (3)"…
// before ".zip" (pins follow it); a game's "Huecos" folder (the slot list and its archives, which name each
// other) moves whole, or stays whole in the old folder when the new one holds other slots of that game; any
// other file stays in the old folder. A failure before the setting is written removes what this move placed
// and keeps the old setting.
Resultado<CarpetaMovida> mover_carpeta_copias(const std::string& nueva, const OpcionesMover& opciones = {});

}  // namespace zidivur::rozovaz
