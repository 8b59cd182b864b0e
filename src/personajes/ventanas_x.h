// The titles of the X11 windows of given processes, read from the window list the window manager
// publishes on the root window; and the grammar that finds a character in such a title.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zidivur::personajes {

// One window of a watched process and its title.
struct Avistamiento {
  std::uint32_t pid = 0;
  std::string titulo;
  bool operator==(const Avistamiento&) const = default;
};

// Any thread; blocks on the X server. The windows of `_NET_CLIENT_LIST` whose process is in `pids`, in
// list order, with their titles. Opens its own connection to the display of "DISPLAY" and closes it
// before returning; any failure of the connection or of interning the atoms gives no windows.
std::vector<Avistamiento> ventanas_de_procesos(const std::unordered_set<std::uint32_t>& pids);

// The name and class of the character a game window's title shows: "Nombre - Clase - 2.71.4[ - …]".
struct NombreYClase {
  std::string nombre;
  std::string clase;
  bool operator==(const NombreYClase&) const = default;
};
std::optional<NombreYClase> personaje_de_titulo(std::string_view titulo);

}  // namespace zidivur::personajes
