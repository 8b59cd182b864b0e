// The community rows of the grid exercises: which stored results are still to be sent (one per category,
// only when it beats what was sent) and each one's row of fixed keys and precision.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aimqor/hall.h"
#include "nucleo/json.h"

namespace zidivur::aimqor {

// A result that counts for the hall: its category key ("rejilla:60", "reaccion"), its score and whether a
// lower score is better. Nothing for a result that does not count.
struct Puntuada {
  std::string clave;
  double puntos = 0;
  bool menor_mejor = false;
};
std::optional<Puntuada> puntuar_resultado(const json::Valor& r);

// Not yet sent, and strictly better than the best sent of its category (or none sent).
bool es_pendiente_envio(const std::map<std::string, double>& mejores_enviadas, const json::Valor& r,
                        const Puntuada& p);

// The 22 keys of a row; nothing when "fecha" is not an integer up to 2^63 - 1 or not a calendar date.
std::optional<json::Valor> construir_fila_aim(const json::Valor& r, std::string_view apodo, bool compartir);

// The pending rows of a list, in the byte order of their category keys: (fecha, row).
std::vector<std::pair<std::uint64_t, json::Valor>> filas_rejilla(const json::Valor& lista,
                                                                 const PermisosCompartir& permisos);
// The same over the stored results and the sharing state.
std::vector<std::pair<std::uint64_t, json::Valor>> filas_rejilla_aim();

}  // namespace zidivur::aimqor
