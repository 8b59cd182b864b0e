// The desktop's user folders (documents, downloads, …) as the XDG user-dirs file names them.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zidivur::carpetas_usuario {

// Parses the text of "user-dirs.dirs": NAME ("DOCUMENTS" for XDG_DOCUMENTS_DIR) to its folder. Only the
// two forms the file may hold are taken: "$HOME/…" (or "$HOME" alone) and an absolute path, both quoted;
// a "$HOME" form without a home is dropped. Lines beyond a few thousand and values with other "$" are ignored.
std::map<std::string, std::filesystem::path> leer_user_dirs(std::string_view texto,
                                                           const std::optional<std::filesystem::path>& home);

// Any thread; reads $XDG_CONFIG_HOME/user-dirs.dirs (else ~/.config/user-dirs.dirs) each call.
std::map<std::string, std::filesystem::path> carpetas_de_usuario();

// The folder of one name ("DOCUMENTS"), when the file names it.
std::optional<std::filesystem::path> carpeta_de_usuario(std::string_view nombre);

}  // namespace zidivur::carpetas_usuario
