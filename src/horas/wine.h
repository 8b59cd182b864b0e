// Which program a running process runs, seeing through the Wine loader, and which game folder holds a
// path. Pure functions: the session watcher and the frame-time code share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zidivur::horas {

// A folder root: `prefijo` already normalised (forward slashes, lower case, ending in "/"), and its label
// (a game's id).
struct Raiz {
  std::string prefijo;
  std::string etiqueta;
};

// The label of the root that holds a path, and the rest of the normalised path below it.
struct EnRaiz {
  std::string_view etiqueta;  // borrowed from the list of roots
  std::string resto;
};

// "\" turned into "/", then the full Unicode lower case.
std::string normalizar_ruta(std::string_view ruta);

// The host path of the program a process runs: for the Wine loader (a file name beginning "wine"), the
// Windows program of its command line mapped through its prefix's drive links (drive Z: to "/" without
// one); otherwise, and whenever that gives no answer, `exe` itself. Reads "cmdline" and "environ" of the
// process under the /proc root; never fails.
std::string ruta_host_de_proceso(std::int32_t pid, std::string_view exe);

// Whether an executable is the Wine loader (its file name begins with "wine"), whose program
// ruta_host_de_proceso finds in the command line.
bool es_cargador_wine(std::string_view exe);

// The parts of ruta_host_de_proceso that read what the process wrote, apart so they can be fuzzed.
struct RutaWindows {
  char unidad = 0;    // lower-case drive letter
  std::string resto;  // after "X:\", with "/" separators, its case kept
};
// The first argument of a command line (bytes up to the first NUL) when it is a drive path.
std::optional<RutaWindows> ruta_windows_de_cmdline(std::string_view cmdline);
// The value of the first WINEPREFIX= entry of an environment block (NUL-separated).
std::optional<std::string> wineprefix_de_environ(std::string_view environ);

// The longest root whose prefix holds the normalised path (the later one among equal lengths).
std::optional<EnRaiz> raiz_de_ruta(std::string_view ruta, const std::vector<Raiz>& raices);

// The same answer as raiz_de_ruta, for many paths against one list: a lookup per "/" of the path
// instead of a comparison per root. The list must outlive the index.
class IndiceRaices {
 public:
  IndiceRaices() = default;
  explicit IndiceRaices(const std::vector<Raiz>& raices);
  // `normalizada` is a path already through normalizar_ruta.
  std::optional<EnRaiz> buscar_normalizada(std::string_view normalizada) const;
  bool vacio() const { return por_prefijo_.empty(); }

 private:
  std::unordered_map<std::string_view, std::string_view> por_prefijo_;
};

}  // namespace zidivur::horas
