// The settings bundle: the user's settings files gathered into one JSON object, cut into the half every
// computer shares and the half of this operating system, and applied back from another computer or a copy
// file. Each file is read and stored through its owner (`duenos`), so an owner's cache never writes an
// old list back over an applied one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::app {

// --- Owners of the files the bundle and the play history carry.

// What an owner found in its file. `ilegible`: it exists but could not be read or parsed (it was moved aside
// by its owner, or is left alone when it is not ours to move); its document is then unknown, not absent.
enum class Hallado { documento, falta, ilegible };
struct Leido {
  Hallado hallado = Hallado::falta;
  json::Valor documento{};  // only with Hallado::documento
};

// The change a caller makes under the owner's lock: the document as the owner holds it (nullopt when
// absent or unreadable) to the document to store, or nullopt to store nothing.
using CambioDocumento = std::function<std::optional<json::Valor>(const std::optional<json::Valor>& actual)>;

// How an owner's change ended when nothing failed. `rechazo`: the document the change made is not one the
// owner can take as its record (a value of the wrong kind, say), so nothing was stored and file and cache
// are as they were; it says why. Refusing is no failure of this computer: the same document is refused
// every time.
struct Modificado {
  std::optional<std::string> rechazo{};
};

struct Dueno {
  std::string_view archivo;  // "general.json", "horas.json", ...
  // Any thread; blocks. The document as its owner holds it (its cache when it keeps one).
  std::function<Leido()> leer;
  // Any thread; blocks. Read, change and store under the owner's lock, through the owner's cache; a
  // failed write fails and leaves file and cache as they were. A document the owner cannot take as its
  // record is refused (Modificado::rechazo), and nothing changes.
  std::function<Resultado<Modificado>(const CambioDocumento&)> modificar;
};

// The thirteen settings files in gathering order, and the five play-history files in merging order.
std::span<const Dueno> duenos_ajustes();
std::span<const Dueno> duenos_historial();
// The row of a file name of either table; nullptr for any other name.
const Dueno* dueno_de(std::string_view archivo);

// Any thread; blocks. A file of the data folder by the read rule, for the files that are not rows
// ("interfaz.json"): a damaged one is moved aside; anything but a file in its place is left there and
// found unreadable.
Leido leer_archivo_de_datos(std::string_view archivo);

// --- The bundle.

struct PaqueteReunido {
  json::Valor paquete;  // {"archivos", "con_windows", "interfaz"}
  // Files that exist but could not be read (absent from the bundle, yet not removed by the user), and files
  // moved aside in this run (what stands there now is not what the user kept). The synchronisation skips the
  // half that holds any of them, so their absence or a fresh default is never taken for the user's change.
  std::vector<std::string> ilegibles;
};

// Any thread; blocks. Nothing without a data folder.
std::optional<PaqueteReunido> configuracion_reunir();

// Pure. (common half, system half).
std::pair<json::Valor, json::Valor> configuracion_partir(const json::Valor& paquete);

// Pure. "linux", "windows" or the bundle's own "sistema".
std::string configuracion_sistema(const json::Valor& paquete);

// What applying a bundle gives the page.
struct ConfiguracionAplicada {
  json::Valor interfaz{};  // null when the bundle had none
  std::string equipo;
  std::uint64_t fecha = 0;
  // Settings files of the bundle that their owner here refused, in the bundle's order: left as they were
  // here. To the page as "omitidos", only when there is one.
  std::vector<std::string> omitidos{};
};
void to_json(json::Valor& j, const ConfiguracionAplicada& c);

// Any thread; blocks. Merges the bundle's play history and settings files into this computer's, then the
// general switches, contributions, start at login and the page's settings. Fails with the translated
// "No se encuentra la carpeta de datos de ZidiVur" without a data folder, and with a translated message that
// names every file that could not be stored (the others are stored all the same). A settings file whose
// owner refuses what it would become is skipped and named in `omitidos`, not a failure: it would be refused
// again on every try.
Resultado<ConfiguracionAplicada> configuracion_aplicar(const json::Valor& paquete);

// --- Play history coming in.

// Any thread; blocks. Merges each play-history file that `entrante` carries (non-null) into this computer's
// through its owner; the names of the files that could not be stored (empty: all stored or unchanged).
std::vector<std::string> fusionar_historial(const json::Valor& entrante);

// --- Full copy file.

// Largest copy file the import reads; deeper nesting than this is refused before parsing.
inline constexpr std::uint64_t limite_copia = 64u << 20;
inline constexpr std::size_t profundidad_copia = 128;

// Pure. The copy file's text to its object, or the translated "Ese archivo no es una copia de ZidiVur".
Resultado<json::Valor> leer_copia_zidivur(std::string_view texto);

// Bodies of the commands configuracion_exportar and configuracion_importar (blocking pool). Null when the
// user closed the dialog.
Resultado<std::optional<std::string>> configuracion_exportar();
Resultado<std::optional<ConfiguracionAplicada>> configuracion_importar();

}  // namespace zidivur::app
