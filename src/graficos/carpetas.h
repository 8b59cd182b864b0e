// The folders a settings lookup walks: the Windows folders of the game being looked up (inside its Wine
// prefix, per thread), a game's own folder among a settings root's, and the listings of benchmark reports
// and Steam's per-account video files; newest-first choice among candidates.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/ajenos.h"
#include "nucleo/listados.h"

namespace zidivur::graficos {

// Sets this thread's Windows folders (user profile, local application data) for as long as it lives, and
// puts back what was there before on every way out, an exception included: a pool thread left holding one
// game's prefix would read the next game's files in it.
class CarpetasWindowsDelJuego {
 public:
  CarpetasWindowsDelJuego(std::filesystem::path perfil, std::filesystem::path local);
  ~CarpetasWindowsDelJuego();
  CarpetasWindowsDelJuego(const CarpetasWindowsDelJuego&) = delete;
  CarpetasWindowsDelJuego& operator=(const CarpetasWindowsDelJuego&) = delete;

  struct Par;

 private:
  Par* anterior_;
};

// This thread's user-profile folder of the game, else $USERPROFILE, else nothing.
std::optional<std::filesystem::path> perfil_windows();
// This thread's local application-data folder of the game, else $LOCALAPPDATA, else nothing.
std::optional<std::filesystem::path> appdata_local_windows();

// Blocks on the disk. The folders under `raiz` named like the game (letters and digits, lower case, at least
// 4 bytes): equal names first, then those of which one name is a prefix of the other, each in listing order.
std::vector<std::filesystem::path> carpetas_del_juego(const std::filesystem::path& raiz, std::string_view nombre);

// Blocks on the disk. The entries of a folder whose extension is "csv" (any case), in listing order.
std::vector<std::filesystem::path> archivos_csv(const std::filesystem::path& carpeta);
// Blocks on the disk. Under Steam's "userdata": every account's <app>/local/cfg files whose lower-cased name
// ends with ".txt", holds "video" and not "default".
std::vector<std::filesystem::path> videos_txt(const std::filesystem::path& userdata, std::string_view app);

// Blocks on the disk. The most recently modified path; those whose time cannot be read come last, ties in
// the order given.
using ajenos::mas_reciente;

// Blocks on the disk. Whether a file of this name (ASCII case ignored) is an entry of the folder or of its
// sub-folders (links followed), entering them while `profundidad` is below 4: a running program's name found
// in a game's folder ties the process to the game. Callers start at 0.
bool buscar_archivo_en_carpeta(const std::filesystem::path& carpeta, std::string_view nombre, int profundidad = 0);

// The paths of a folder's entries, shared with the listing they come from.
class Entradas {
 public:
  using const_iterator = std::vector<std::filesystem::path>::const_iterator;
  explicit Entradas(std::shared_ptr<const listados::Listado> listado) : listado_(std::move(listado)) {}
  const_iterator begin() const { return listado_ ? listado_->rutas.begin() : const_iterator(); }
  const_iterator end() const { return listado_ ? listado_->rutas.end() : const_iterator(); }

 private:
  std::shared_ptr<const listados::Listado> listado_;  // null: nothing listed
};

// The entries of a folder in listing order (nothing when it cannot be listed; unreadable entries skipped).
Entradas entradas(const std::filesystem::path& carpeta);
// Under a listados::UnaMirada of this thread, a path in a folder already listed whole is answered from the
// type the listing gave (a link, or a type the file system does not tell, is still looked at).
bool es_carpeta(const std::filesystem::path& ruta);  // symbolic links followed
bool es_archivo(const std::filesystem::path& ruta);  // a regular file, links followed
// The file name as text, invalid UTF-8 replaced.
std::string nombre_de(const std::filesystem::path& ruta);

}  // namespace zidivur::graficos
