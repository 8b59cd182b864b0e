// "nube.json": the cloud state's file, its process-wide cache and the connection generation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "nube/local.h"
#include "nucleo/resultado.h"

namespace zidivur::nube {

// "nube.json" in the data folder; none when the data folder cannot be resolved.
std::optional<std::filesystem::path> ruta_estado_nube();

// Any thread; the first call blocks on the file (up to 450 ms of retries). A copy of the cached state. The
// first call of the process reads the file: missing gives the default state; unreadable after four reads
// or damaged is moved aside (owner-only, its name plus ".dañado") and gives the default state; the record
// is then written back in normalised form. Never fails.
Local leer_estado_nube();

// Any thread; blocks on the write. Makes `local` the state: writes the file (0600, atomic) and only then
// replaces the cache, so the cache always holds what the file holds. A failed write fails with the
// translated message and changes nothing. Without a data folder only the cache changes.
Resultado<void> fijar_estado_nube(const Local& local);

// What a change asks of the connection generation, checked and moved under the state lock.
struct Generacion {
  // Change only while generacion_nube() still has this value (a token renewal of an older connection).
  std::optional<std::uint64_t> exigida{};
  // Add 1 once the change is written (sign-in, disconnect), so every open connection is stale.
  bool avanzar = false;
};

enum class Hecho {
  escrito,
  generacion_cambiada,  // `exigida` no longer held: nothing read, changed or written
};

// Any thread; blocks on the write. Read, change and write under the one state lock, so two changes never
// undo each other and a renewal cannot slip between a sign-out's read and write. `cambio` must not take
// another lock (the connection lock is always taken before the state lock). A failed write fails, leaves
// cache and file as they were and does not move the generation.
Resultado<Hecho> modificar_estado_nube(const std::function<void(Local&)>& cambio, Generacion generacion = {});

// The sign-in's store: the new token, no account and no pending deletions or uploads (identity and sync switch
// kept), then the next generation, in one locked change.
Resultado<void> conectar_estado_nube(const Token& token);
// The disconnect's: no token, no account, no pending deletions or uploads, then the next generation.
Resultado<void> desconectar_estado_nube();

// Any thread; never blocks (no file, no lock): whether the state read so far holds a token. False until the
// state was first read (the start-up's resume of queued uploads reads it at once).
bool hay_token_guardado();

// Any thread, no lock. Moved only under the state lock, after a write.
std::uint64_t generacion_nube();

// The state and the generation it belongs to, read together under the state lock.
struct EstadoYGeneracion {
  Local local;
  std::uint64_t generacion = 0;
};
EstadoYGeneracion leer_estado_y_generacion();

// Tests: forget the cached copy, as a new process would start.
void olvidar_estado_nube();

}  // namespace zidivur::nube
