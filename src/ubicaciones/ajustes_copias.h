// The copy settings: sole owner of "rozovaz.json", its cache, the default copies folder, the compression
// level and the user's exclusion patterns derived from it, and the names of copy files.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::ubicaciones {

struct AjustesCopias {
  std::string carpeta;  // absolute after every read
  bool al_cerrar = true;
  bool config = true;
  std::map<std::string, std::vector<std::string>> manuales;    // game id -> folders the user added
  std::map<std::string, std::vector<std::string>> sin_copiar;  // game id -> locations left out of its copies
  std::uint64_t copias_por_juego = 5;
  std::map<std::string, std::uint64_t> copias_juego;
  bool anti_corrupcion = true;
  std::uint32_t periodica_min = 0;
  std::string compresion = "normal";
  std::string exclusiones;
  std::vector<std::string> sin_auto;
  std::vector<std::string> grandes_si;
  std::map<std::string, std::vector<std::string>> fijadas;  // game id -> pinned copy file names
  std::map<std::string, std::string> nombres;               // game id -> name its copies folder was made from
  bool operator==(const AjustesCopias&) const = default;
};
ZIDIVUR_REGISTRO(AjustesCopias, carpeta, al_cerrar, config, manuales, sin_copiar, copias_por_juego, copias_juego,
                 anti_corrupcion, periodica_min, compresion, exclusiones, sin_auto, grandes_si, fijadas, nombres)

// "<documents>/Corvalen ZidiVur/Copias"; documents from the XDG user folders, else ~/Documents, else /tmp.
std::string carpeta_por_defecto();
AjustesCopias ajustes_por_defecto();
// "rozovaz.json" in the data folder; nothing without a data folder.
std::optional<std::filesystem::path> ruta_ajustes_copias();

// Any thread; blocks on the first call (the file is read once per process). A copy of the cached settings;
// never fails: a missing file gives the defaults, an unreadable or damaged one is moved aside first.
AjustesCopias leer_ajustes_copias();
// The copies folder of the cached settings.
std::string carpeta_de_copias();

// Any thread; blocks. Applies, writes and caches a whole record. A failed write fails and leaves the cache
// as the file is, so what the user sees is what the next start finds.
Resultado<void> guardar_ajustes_copias(AjustesCopias ajustes);

// Any thread; blocks. Read, change and write under one lock, so that two changes at once never undo each
// other (a lost pin would let pruning delete that copy). Answers the record as written.
Resultado<AjustesCopias> modificar_ajustes_copias(const std::function<void(AjustesCopias&)>& cambio);

// The message of a settings change that could not be written.
std::string texto_ajustes_no_guardados();

// The cache's own lock, for the one reader that takes the folder without loading the file: the cached
// settings, or nothing while none were read.
template <class F>
auto con_cache_copias(F&& f);

// Splits the user's patterns into the noise filter and turns the compression text into a level (1, 6, 9).
int aplicar_ajustes_copias(std::string_view exclusiones, std::string_view compresion);
// The compression level of new copy archives: 6 until settings are applied.
int nivel_compresion();
// The copies folder a read rejected (empty or relative), taken once: the setup step reports and repairs it.
std::optional<std::string> tomar_carpeta_rota();

// Whether the text can be a copy's file name: no "/", "\" or ":", no "..", ends in ".zip".
bool es_nombre_de_copia(std::string_view nombre);
// The path of that existing copy in the game's folder, or "Copia no válida" / "Esa copia ya no existe".
Resultado<std::filesystem::path> ruta_de_copia(const std::filesystem::path& carpeta_juego, std::string_view nombre);

// Pins the copies that another device keeps and that exist here; saves and announces only when the list grew.
void unir_fijadas(const std::map<std::string, std::vector<std::string>>& remotas, const std::string& id,
                  std::string_view carpeta_juego);

// Tests: forget the cached settings (the next read loads the file again).
void olvidar_ajustes_copias();

namespace detalle {
std::mutex& bloqueo_copias();
std::optional<AjustesCopias>& cache_copias();
}  // namespace detalle

template <class F>
auto con_cache_copias(F&& f) {
  std::lock_guard l(detalle::bloqueo_copias());
  return std::forward<F>(f)(static_cast<const std::optional<AjustesCopias>&>(detalle::cache_copias()));
}

}  // namespace zidivur::ubicaciones
