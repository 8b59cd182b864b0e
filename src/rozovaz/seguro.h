// The checks every destination of a copy passes before a byte of it is put back or a save is set aside:
// paths and registry keys, the game's own set of places, programs and scripts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tiendas/juego.h"

namespace zidivur::rozovaz {

// Where one game's restores and slot switches may write: its current save locations, the paths its slots
// journal remembers and its Wine prefix's user folders. Registry keys in the list are ignored (keys have
// their own check). An archive is never trusted to say where it goes: a destination outside this set is
// refused even when it looks like a save folder.
struct DestinosDelJuego {
  std::vector<std::string> raices;
};

// Any thread; blocks on the disk (the game's locations and prefix). The set for a game, with the journal's
// `rutas` added.
DestinosDelJuego destinos_del_juego(const tiendas::Juego& juego, const std::vector<std::string>& rutas_diario);

// Text (invalid UTF-8 replaced) begins with "HKCU\", exact case.
bool es_clave_hkcu(std::string_view destino);

// Any thread; pure but for the environment. Nothing when a copy may write to the destination (a path or
// a "HKCU\" key); else the translated refusal naming it. A path must be absolute, made of plain names, no
// protected Windows folder or its ancestor, in no forbidden folder, never HOME or above, nowhere in the
// user's keys, autostart or services, the application's data or copies folders, /etc or /usr, and inside
// one of the game's own places.
std::optional<std::string> comprobar_destino_restauracion(std::string_view destino, const DestinosDelJuego& juego);

// The first "HKCU\" becomes "HKEY_CURRENT_USER\".
std::string normalizar_clave_registro(std::string_view clave);

// The last component's extension is one of a program's or a script's (any case).
bool es_programa_o_script(const std::filesystem::path& ruta);

}  // namespace zidivur::rozovaz
