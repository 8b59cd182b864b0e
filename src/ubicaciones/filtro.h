// Which written paths are a game's saves: the noise tests, the user's exclusion patterns, the path
// comparison form shared with the copy code, and the handlers that feed the write watchers' sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/protegido.h"
#include "nucleo/resultado.h"

namespace zidivur::ubicaciones {

// A folder the watchers look into, and how a game's own folder is found below it.
struct RaizObservada {
  enum class Tipo : std::uint8_t {
    usuario = 0,    // documents, roaming, local or "Saved Games": one level, two under a publisher folder
    locallow = 1,   // company, then product
    juego = 2,      // the install folder: down to the first level whose name contains "save"
  };
  std::filesystem::path ruta;
  Tipo tipo = Tipo::usuario;
};

// --- Comparison form ---------------------------------------------------------------------------------

// Invalid UTF-8 replaced, "/" turned into "\", Unicode lower case, "\\?\" dropped, no trailing "\".
std::string normalizar_ruta(const std::filesystem::path& ruta);
// Both normalised: false for an empty root; true when equal or when ruta starts with raiz and "\".
bool ruta_dentro_de(std::string_view ruta, std::string_view raiz);
// Normalises both sides; true when the path is one of the folders or lies inside one.
bool ruta_bajo_alguna(const std::filesystem::path& ruta, const std::vector<std::filesystem::path>& carpetas);

// Blocks on the disk. Where an absolute path really leads: every link along its existing part followed,
// "." and ".." worked out; the rest as written. The path as given when it is relative or cannot be read.
// A folder's text says little on its own: a link named like a game's saves can be the home.
std::filesystem::path resuelta(const std::filesystem::path& ruta);
std::vector<std::filesystem::path> resueltas(const std::vector<std::filesystem::path>& rutas);

// Paths compared component by component: repeated separators, "." parts and a trailing separator do not
// make two paths different.
std::filesystem::path por_componentes(const std::filesystem::path& ruta);
bool misma_ruta(const std::filesystem::path& a, const std::filesystem::path& b);
// Equal to the folder or below it, component by component.
bool dentro_por_componentes(const std::filesystem::path& ruta, const std::filesystem::path& carpeta);

// --- Names -------------------------------------------------------------------------------------------

// Whole-name match: "*" any run of characters (none too), "?" one character, the rest itself.
bool coincide_comodin(std::u32string_view patron, std::u32string_view nombre);

// Any thread. Replaces the user's exclusion patterns (each lower case) for every later es_ruido.
void fijar_exclusiones_activas(std::vector<std::string> patrones);

// Any thread; takes the patterns' read lock. Whether a file or folder name is never save data.
bool es_ruido(std::string_view nombre, bool es_carpeta);

// Folder names that are never a game's own (stores, drivers, tools, this application), lower case.
bool es_nombre_generico_de_carpeta(std::string_view nombre_bajo);
// The same names, in their order.
std::span<const std::string_view> nombres_de_carpetas_ajenas();

// Any thread; pure but for es_ruido. The game folder a write belongs to, or nothing.
std::optional<std::filesystem::path> aceptar_ruta_observada(const std::filesystem::path& ruta,
                                                            const std::vector<RaizObservada>& raices,
                                                            const std::vector<std::filesystem::path>& excluidas);

// --- Watcher handlers --------------------------------------------------------------------------------

// Paths each stored once, in their component form (por_componentes); the owner takes them with std::exchange.
using ConjuntoRutas = std::set<std::filesystem::path>;
using CarpetasPendientes = Protegido<ConjuntoRutas>;
using RutasEscritas = Protegido<ConjuntoRutas>;

// Memory between two readings of a set stays bounded.
inline constexpr std::size_t tope_carpetas_pendientes = 2000;
inline constexpr std::size_t tope_rutas_escritas = 50000;

struct EventoArchivos {
  enum class Tipo { crear, modificar, acceso, borrar, otro };  // modificar: data, metadata or rename
  Tipo tipo = Tipo::otro;
  std::vector<std::filesystem::path> rutas;
};

// The watcher's thread. Filters outside the set's lock, then adds the accepted game folders.
void recibir_evento_fondo(const Resultado<EventoArchivos>& evento, const std::vector<RaizObservada>& raices,
                          const std::vector<std::filesystem::path>& excluidas, CarpetasPendientes& pendientes);

// The watcher's thread. Keeps every written path as it is.
void recibir_evento_juego(const Resultado<EventoArchivos>& evento, RutasEscritas& escritas);

}  // namespace zidivur::ubicaciones
