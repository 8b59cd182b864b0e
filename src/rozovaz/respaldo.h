// Making a game's copies: naming and writing the archive, the large-save question, the guard against a
// suspiciously small copy, pinning, pruning, and the periodic copies while a game runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "rozovaz/copias.h"
#include "tiendas/juego.h"

namespace zidivur::rozovaz {

// How the game ended, as the game-session watcher tells it.
enum class Cierre { crasheo, colgado, ninguno };

// More than this many bytes of saves makes an automatic copy ask first.
inline constexpr std::uint64_t limite_grandes = 262'144'000;
// A previous copy above this size can make a new copy suspicious.
inline constexpr std::uint64_t minimo_sospecha = 16'384;

// Whether a motive is automatic (large-save question and suspicious-copy guard).
bool es_automatico(Motivo m);
// The guard's rule: the previous copy is larger than minimo_sospecha and more than twice the new one.
bool copia_sospechosa(std::uint64_t anterior, std::uint64_t nueva);

// Any thread; blocks for the whole copy under bloqueo_operaciones. The copy of the game's saves for that
// motive, with its events, pinning, pruning and cloud hand-off.
Resultado<Copia> respaldar_juego(const tiendas::Juego& juego, Motivo motivo, Cierre cierre);

// Any thread; blocks; takes no lock. Writes one archive of the locations into the game's folder through
// its ".zip.parcial" file, flushes it and the folder, and answers its record (fecha in Unix seconds).
// Strict mode fails, leaving no archive, at the first file that cannot be read or key that cannot be
// exported (through `registro`); in both modes a copy that would record nothing fails with "No se han
// encontrado partidas de este juego".
Resultado<Copia> hacer_copia(const std::filesystem::path& copias, std::string_view nombre, std::string_view id,
                             const std::vector<std::string>& ubicaciones, Motivo motivo, bool huecos_en_uso,
                             std::uint32_t hueco_actual, Modo modo = Modo::normal,
                             const std::optional<Registro>& registro = std::nullopt);
// The file name of a copy made at that local wall-clock moment (seconds on the local clock, no zone).
std::string nombre_de_copia(std::int64_t local, Motivo motivo, bool huecos_en_uso, std::uint32_t hueco_actual);

// Any thread; blocks. Deletes the copies the settings no longer keep, slot by slot; `conservar` is spared.
// Failures are ignored.
void podar_copias(const tiendas::Juego& juego, std::optional<std::string_view> conservar = std::nullopt);

// Any thread; blocks. Pins or unpins one copy in the settings; the message of a bad or missing copy, or of
// settings that could not be saved.
Resultado<void> fijar_copia(const tiendas::Juego& juego, std::string_view archivo, bool fijar);

// The path of that existing copy of the game, or "Copia no válida" / "Esa copia ya no existe".
Resultado<std::filesystem::path> ruta_copia_del_juego(const std::filesystem::path& copias, std::string_view nombre,
                                                      std::string_view archivo);

// The large-save questions waiting for an answer, in order, as the page receives them.
json::Valor grandes_pendientes();
// The answer to one question: "copiar" or "no"; fails, changing nothing stored and starting nothing, when
// the settings cannot be saved.
Resultado<void> decidir_grande(const tiendas::Juego& juego, std::string_view decision);
// Tests: forget every pending question.
void olvidar_grandes();

// What the periodic thread needs of the shell.
struct FuentesPeriodicas {
  // The ids of the running games; none when their lock is poisoned.
  std::function<std::optional<std::vector<std::string>>()> jugando;
  // Asked after every tick; the thread ends when it answers false (the shell's never does).
  std::function<bool()> seguir = [] { return true; };
};
// Body of the thread "copias_periodicas": every 60 s, a copy of each game that has run for periodica_min
// minutes since its last one.
void hilo_copias_periodicas(const FuentesPeriodicas& fuentes);

// The copies' page commands of this part.
void registrar_comandos_respaldo();

}  // namespace zidivur::rozovaz
