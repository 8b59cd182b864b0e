// Save-path templates: the tokens, a game's variables, expansion into real paths (on the host or inside a
// Wine prefix), wildcard resolution on disk and the way back from a found path to a template.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/texto.h"
#include "tiendas/juego.h"

namespace zidivur::ubicaciones {

// The variables of one game: the host's (variables_de_ruta) or its prefix's, which keep the same order.
struct VariablesRuta {
  // (token, value) in the order "<home>", "<xdgData>", "<xdgConfig>", "<osUserName>", "<winAppData>",
  // "<winLocalAppData>", "<winDocuments>", "<winProgramData>", "<winPublic>", "<winDir>".
  texto::Variables variables;
  std::optional<std::filesystem::path> raiz_steam;
  std::optional<std::uint32_t> usuario_steam;  // absent without a Steam root
};
// The copy code calls the same record a game's path context.
using ContextoRutas = VariablesRuta;

// Roots for turning found paths back into templates.
struct RaicesToken {
  texto::Variables raices;              // (token, root with "/" separators and no trailing "/")
  std::string usuario;                  // the login name, "" when unknown
  std::optional<std::string> id_tienda;  // the Steam account number in decimal
};

// Expanded templates may name any number of matches; a broad one under Steam's user folders must not flood
// the callers.
inline constexpr std::size_t tope_glob = 200;

// Any thread; reads the environment and looks for Steam (a few stat calls). The host's variables: HOME,
// XDG_DATA_HOME, XDG_CONFIG_HOME and USER; the Windows folders are empty outside a prefix.
VariablesRuta variables_de_ruta();
// Only the variables of that record, from the environment alone (no Steam folder is read).
texto::Variables variables_del_host();

// Any thread; only reads the stores' files, keeps nothing between calls. The game's variables inside its
// Wine prefix (graficos::prefijo_del_juego: Proton for Steam games, Heroic for GOG, Epic, Amazon and
// side-loaded games, Lutris for its own, then umu for a game started by a Windows executable); without a
// prefix exactly what variables_de_ruta answers, Windows tokens empty. Never fails.
VariablesRuta resolver_prefijo_juego(const tiendas::Juego& juego);

// "\" becomes "/", then every trailing "/" goes ("/" alone gives "").
std::string normalizar_separadores(std::string_view texto);

// Any thread; pure. One template for one game, or nothing when a token has no value, "<base>" has no
// install folder, "<root>" is not a Steam game's, a "<" is left, or the result holds a ".." component
// (a template, whatever its source, never climbs out of the folder its token names). Wildcards stay in
// ("<storeUserId>" and "<game>" become "*"), and so do trailing separators.
std::optional<std::string> expandir_plantilla_steam(std::string_view plantilla, const tiendas::Juego& juego,
                                                    const VariablesRuta& variables);

// Any thread; blocks on the disk. The existing paths an expanded template names: itself when it has no
// "*" or "?", else up to tope_glob matches. Components with wildcards are matched without regard to case
// (Unicode folding), "*" and "?" match a leading dot but never "." or ".."; a trailing "/" asks for
// folders only. Unreadable folders and invalid patterns (an unclosed "[") give fewer or no paths.
std::vector<std::filesystem::path> resolver_plantillas_glob(std::string_view ruta);

// Any thread; looks for Steam again. The roots of the reverse direction for these variables.
RaicesToken raices_de_token(const VariablesRuta& variables);

// Any thread; pure. A found path as a template: its longest known root becomes that root's token, account
// numbers become "<storeUserId>" and the login name "<osUserName>". Nothing under no root, or when the
// login name (more than 2 bytes) would remain inside the template.
std::optional<std::string> ruta_a_plantilla(const RaicesToken& raices, const std::filesystem::path& ruta,
                                            const std::optional<std::filesystem::path>& carpeta_juego);

}  // namespace zidivur::ubicaciones
