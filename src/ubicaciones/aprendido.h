// What was learned from watching games write; sole owner of "aprendido.json" and of the process-wide
// record every reader and writer of it shares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/archivos.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "tiendas/juego.h"

namespace zidivur::ubicaciones {

// What was learned about one game. The lists are sets: each text at most once, in the order added.
struct DatosJuego {
  std::uint32_t sesiones = 0;                      // analysed sessions
  std::map<std::string, std::uint32_t> carpetas;  // folder (exact text) -> sessions that wrote in it
  std::vector<std::string> con_partida;            // folders that received a save-looking file
  std::vector<std::string> no_son;                 // lower case: the user said these are not the game's
  std::vector<std::string> por_proceso;            // the game's folders without the session tests
  std::vector<std::string> solo_config;            // folders holding only the game's settings
  std::vector<std::string> archivos_config;        // the game's settings files
  std::vector<std::string> claves;                 // the game's registry keys in its prefix
  bool operator==(const DatosJuego&) const = default;
};
ZIDIVUR_REGISTRO(DatosJuego, sesiones, carpetas, con_partida, no_son, por_proceso, solo_config, archivos_config,
                 claves)

struct Aprendido {
  std::map<std::string, DatosJuego> juegos;                // game id, byte for byte
  std::map<std::string, std::vector<std::string>> duenos;  // folder in lower case -> game ids, first seen first
  std::map<std::string, std::vector<std::string>> ruido;   // folder in lower case -> "%Y-%m-%d", at most 3
  bool operator==(const Aprendido&) const = default;
};
ZIDIVUR_REGISTRO(Aprendido, juegos, duenos, ruido)

// The file's text as the record: strict (a repeated key or a value of the wrong type is an error); missing
// keys take their defaults, unknown keys are ignored, a text repeated in a set is kept once.
Resultado<Aprendido> aprendido_de_texto(std::string_view texto);
// Compact JSON, keys in the record's order.
std::string aprendido_a_texto(const Aprendido& a);

// "aprendido.json" in the data folder; nothing when there is none.
std::optional<std::filesystem::path> ruta_aprendido();

// Any thread; blocks (up to 450 ms of retries). The record in the file: empty when it is missing; when it
// cannot be read or parsed, it is moved aside as ".dañado" and the record is empty (when it cannot be moved,
// no write of this run goes over it).
Aprendido leer_aprendido(const std::filesystem::path& ruta);
// The same, from a read already made (tests hand in the failures a disk gives).
Aprendido aprendido_de_lectura(const std::filesystem::path& ruta, const archivos::Lectura& lectura);

// The shared record, held locked while this lives.
class AprendidoBloqueado {
 public:
  Aprendido& operator*() const { return *datos_; }
  Aprendido* operator->() const { return datos_; }

 private:
  friend AprendidoBloqueado bloquear_aprendido();
  AprendidoBloqueado(std::unique_lock<std::mutex> candado, Aprendido* datos)
      : candado_(std::move(candado)), datos_(datos) {}
  std::unique_lock<std::mutex> candado_;
  Aprendido* datos_;
};

// Any thread; blocks on the lock, and on the disk the first time in the process (the file is read once).
// A holder that failed inside leaves the record as it was, and learning goes on.
AprendidoBloqueado bloquear_aprendido();

// With the lock held. Writes the whole record to "aprendido.json" (atomically); fails with the user's
// message when there is no data folder or the write fails (also when the file may not be overwritten).
Resultado<void> guardar_aprendido(const Aprendido& a);

// The learned-folder test: the game's folders (of "carpetas") that count as its save folders, in the map's
// order. Shared folders, foreign names, folders the user refused and settings-only folders never do; one
// named like the game or found by process does; any other needs a save file, or three sessions and half of
// them, and not being background noise. Only folders that exist now are given.
std::vector<std::string> filtro_aprendidas(const DatosJuego& juego, const Aprendido& todo,
                                           const std::vector<std::string>& variantes);

// Any thread; each takes the lock. Sorted in byte order; empty for a game without an entry.
std::vector<std::string> claves_aprendidas(std::string_view id);
std::vector<std::string> ubicaciones_aprendidas(const tiendas::Juego& juego);
std::vector<std::string> solo_config_aprendidas(std::string_view id);

// Tests: forgets the shared record, so that the next user reads the file again.
void olvidar_aprendido();

}  // namespace zidivur::ubicaciones
