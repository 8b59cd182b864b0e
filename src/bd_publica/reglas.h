// The rules loaded from the public game database: three process-wide slots (`reglas_bd`, `exclusiones_bd`,
// `comunidad_bd`) that readers consult without touching SQLite, and the name key that every lookup by title
// uses. Only cargar_bd_publica (bd_carga.cpp) writes the slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace zidivur::bd_publica {

using Plantillas = std::vector<std::string>;
using ConjuntoTextos = std::unordered_set<std::string>;
// (kind, template) of a settings-file ("config") or registry ("registry") rule, in file order.
using ReglaConfig = std::pair<std::string, std::string>;
using ReglasConfig = std::vector<ReglaConfig>;

// The rule set. Keys: the store key ("steam:620", a library game's `id`), the name key (clave_de_nombre of
// a title) and the folder-and-executable key ("install_dir|main_exe", both lower case as stored).
struct ReglasBd {
  Plantillas rutas_comunes;  // shared templates, each once, in file order
  std::unordered_map<std::string, Plantillas> rutas_por_tienda;       // sorted, no duplicates
  std::unordered_map<std::string, Plantillas> rutas_por_nombre;       // sorted, no duplicates
  std::unordered_map<std::string, Plantillas> rutas_por_carpeta_exe;  // sorted, no duplicates
  std::unordered_map<std::string, ConjuntoTextos> pistas_por_tienda;  // "kind:normalized", all but "name"
  std::unordered_map<std::string, ConjuntoTextos> pistas_por_nombre;
  std::unordered_map<std::string, ReglasConfig> config_por_tienda;  // file order: readers sort them
  std::unordered_map<std::string, ReglasConfig> config_por_nombre;
  std::unordered_map<std::string, ConjuntoTextos> rechazadas_por_tienda;  // 32 lower-case hex digits each
  std::unordered_map<std::string, ConjuntoTextos> rechazadas_por_nombre;
  std::size_t juegos_con_rutas = 0;  // distinct games with save paths, shared rows included
};

// Below a matching folder, leave out the entries whose name matches this pattern (lower case, trimmed,
// never empty nor "*").
struct Omitir {
  std::string patron;
  bool operator==(const Omitir&) const = default;
};
// From a matching folder copy only files with these extensions (lower case, without the dot).
struct SoloExtensiones {
  std::vector<std::string> extensiones;
  bool operator==(const SoloExtensiones&) const = default;
};

struct Exclusion {
  // Lower case, "/" as separator, no trailing "/", the user's variables expanded and the game-specific
  // tokens turned into "*"; matched with a wildcard test over characters.
  std::u32string patron;
  std::variant<Omitir, SoloExtensiones> regla;
  bool operator==(const Exclusion&) const = default;
};

struct GrupoFps {
  std::string gpu;
  std::string resolution;
  std::string quality;
  bool frame_generation = false;
  std::optional<std::string> upscaler;
  std::uint32_t installations = 0;
  float fps_avg = 0;
  float fps_1low = 0;
  bool ray_tracing = false;
  bool operator==(const GrupoFps&) const = default;
};

struct RendimientoCpu {
  std::string cpu;
  std::uint32_t installations = 0;
  float fps_avg = 0;
  bool operator==(const RendimientoCpu&) const = default;
};

// One game's community figures; the list is in ascending byte order of the database's game id.
struct JuegoComunidad {
  std::string nombre;
  std::vector<std::string> ids;  // store keys, then "nombre:" + name key of each title
  std::vector<GrupoFps> grupos_fps;
  std::vector<RendimientoCpu> cpus;
  std::optional<float> ram_used_gb;
  std::optional<float> vram_used_gb;
  bool operator==(const JuegoComunidad&) const = default;
};

// A value behind a read-write lock. Readers share the lock for a lookup and a copy; the writer holds it only
// to swap the new value in (the old one is freed after the lock is released). Nothing inside can fail, so
// the lock is never left in a half-written state.
template <class T>
class Ranura {
 public:
  // Any thread; blocks only while a swap is under way.
  template <class F>
  auto leer(F&& f) const {
    std::shared_lock l(m_);
    return std::forward<F>(f)(static_cast<const T&>(valor_));
  }
  void cambiar(T nuevo) {
    {
      std::unique_lock l(m_);
      std::swap(valor_, nuevo);
    }
  }

 private:
  mutable std::shared_mutex m_;
  T valor_{};
};

// The three slots, alive for the whole process. `reglas_bd` holds nothing until the first load that could
// open the file; `comunidad_bd` holds nothing at start and after a load that could not open it.
Ranura<std::optional<ReglasBd>>& reglas_bd();
Ranura<std::vector<Exclusion>>& exclusiones_bd();
Ranura<std::optional<std::vector<JuegoComunidad>>>& comunidad_bd();

// The name key of a title: its Unicode letters and digits, each in its lower-case mapping; everything else
// dropped. "Mi Juego: Edición 2" gives "mijuegoedición2".
std::string clave_de_nombre(std::string_view titulo);

// --- Readers' lookups (any thread; a read lock for the lookup and the copy) ---------------------------

// Save-path templates by store key, else by name key; empty when neither is known.
Plantillas plantillas_de_juego(std::string_view id, std::string_view clave_nombre);
// Templates by folder-and-executable key ("carpeta|exe", lower case).
Plantillas plantillas_por_carpeta_exe(std::string_view carpeta, std::string_view exe);
// Settings-file and registry rules by store key, else by name key, in file order (the reader sorts them).
ReglasConfig config_de_juego(std::string_view id, std::string_view clave_nombre);
// Rejected-path digests by store key, else by name key.
ConjuntoTextos rechazadas_de_juego(std::string_view id, std::string_view clave_nombre);
// The hint sets of a game: under its store key and under its name key, joined.
ConjuntoTextos pistas_de_juego(std::string_view id, std::string_view clave_nombre);
Plantillas rutas_comunes();
// Distinct games with save templates; 0 while no rule set is loaded.
std::size_t juegos_con_rutas();
// Whether a rule set is loaded.
bool hay_reglas_bd();
std::vector<Exclusion> exclusiones();
// The first community entry whose ids hold the game's id or "nombre:" + the name key of its title.
std::optional<JuegoComunidad> comunidad_de_juego(std::string_view id, std::string_view clave_nombre);

// --- Entries marked "not a game" -------------------------------------------------------------------

// Blocks (one SQLite query on first need). The store keys of the public database's entries whose `kind` is
// "not_game", read once from the database in `datos` and kept until the next load empties the cache; an
// empty set when the file is missing or cannot be read (then read again at the next call).
std::unordered_set<std::string> ids_no_juegos(const std::filesystem::path& datos);
// Empties that cache (every load of the rules does, so that the next scan reads the new file).
void vaciar_cache_no_juegos();

}  // namespace zidivur::bd_publica
