// The checks every destination of a copy passes before a byte of it is put back or a save is set aside:
// paths and registry keys, the game's own set of places, programs and scripts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ubicaciones/plantillas.h"
#include "tiendas/juego.h"

namespace zidivur::ubicaciones {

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

// Any thread; reads the environment and the copy settings. The folders no copy reads from and no restore
// writes into, in normalizar_ruta's form: the Windows system folders of the environment, the home's keys,
// keyrings, passwords, browser profiles, shell start-up files, autostart and user services (under HOME and
// under the XDG folder that holds them by default), the application's own folders, /etc and /usr.
std::vector<std::string> carpetas_vedadas();
// The same with carpetas_propias() already at hand.
std::vector<std::string> carpetas_vedadas(const std::vector<std::filesystem::path>& propias);

// What a downloaded template is measured against, gathered once for a whole load.
struct LimitesPlantillas {
  VariablesRuta variables;              // the host's
  // Each folder split into its names, in normalizar_ruta's form.
  std::vector<std::vector<std::string>> vedadas;     // carpetas_vedadas()
  std::vector<std::vector<std::string>> contenidas;  // HOME and the protected Windows folders: never held
};

// Any thread; reads the environment, the copy settings and looks for Steam.
LimitesPlantillas limites_de_plantillas();

// Templates longer than this name no real folder.
inline constexpr std::size_t tope_plantilla = 4096;

// Any thread; pure. Whether a template from outside (the public database) may name save or settings
// locations: it starts with a root token ("<home>", "<xdgData>", "<xdgConfig>", a Windows folder's,
// "<base>" or "<root>"), names at least one folder below that root whose first name is not all wildcards,
// holds no ".." and no token but "<storeUserId>", "<game>" and "<osUserName>" after the root, and, where
// the root has a value on this host, none of the folders it may name lies in a forbidden folder or holds
// one (wildcards are matched against the forbidden names).
bool plantilla_aceptable(std::string_view plantilla, const LimitesPlantillas& limites);

// The first "HKCU\" becomes "HKEY_CURRENT_USER\".
std::string normalizar_clave_registro(std::string_view clave);

// The last component's extension is one of a program's or a script's (any case).
bool es_programa_o_script(const std::filesystem::path& ruta);

}  // namespace zidivur::ubicaciones
