// A game's folder in the copies folder follows the game's name: renamed, or merged into a folder that
// already has the new name.
#pragma once

#include <filesystem>
#include <string>

#include "tiendas/juego.h"

namespace zidivur::rozovaz {

enum class Registrar {
  si,  // a game without a recorded name gets one when its folder exists (listing, copying)
  no,  // the summary only follows names already recorded
};
enum class Bloqueo {
  tomar,      // the caller holds no operation: moving takes bloqueo_operaciones
  ya_tomado,  // the caller (a copy being made) holds it
};

// Any thread; blocks (renames, reading copy indexes). Keeps the game's folder named after its current name
// and records that name in the copy settings. A move happens only under bloqueo_operaciones, deciding again
// inside it, so no copy, restore or slot switch sees a folder move under it. A failed rename of the whole
// folder records nothing (the next call tries again); failures while merging leave those files behind.
void mantener_carpeta_del_juego(const tiendas::Juego& juego, Registrar registrar, Bloqueo bloqueo = Bloqueo::tomar);

// The copy archive's index names another game (a non-empty id that differs byte for byte). An archive that
// cannot be opened or read answers false.
bool es_de_otro_juego(const std::filesystem::path& archivo, const std::string& id);

}  // namespace zidivur::rozovaz
