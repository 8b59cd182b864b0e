// Joining two copies of one play-history file ("horas.json", "personajes.json", "aimqor.json", "bench.json",
// "benchlab.json"): what either computer recorded is kept, nothing is counted twice. Pure JSON work; members
// of records that the rules do not use pass through unchanged.
#pragma once

#include <optional>
#include <string_view>

#include "nucleo/json.h"

namespace zidivur::horas {

inline constexpr std::size_t max_resultados_bench = 50;
inline constexpr std::size_t max_resultados_aim = 5000;

// The merged document; nothing when the name is not one of the five or `anadido` is not of the file's kind
// (an object for play time and characters, a list for the three result files): the caller keeps its base.
// A base of the wrong kind counts as empty.
std::optional<json::Valor> juntar_lo_jugado(std::string_view archivo, json::Valor base, json::Valor anadido);

// Merges `otro` into `guardado` in place (two records of one character).
void juntar_personaje(json::Valor& guardado, const json::Valor& otro);

// Same "nombre" and "clase" (a missing member equals a missing member) and a non-empty "servidor" text on
// the candidate.
bool mismo_personaje_con_servidor(const json::Valor& personaje, const json::Valor& candidato);

}  // namespace zidivur::horas
