// This PC against a game's requirements: the machine's scores on the requirement scales, the test of one
// level and the game's level word ("recomendado", "minimo", "no", "sin_datos").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "requisitos/requisitos.h"

namespace zidivur::requisitos {

// The machine on the requirement scales. Sizes and scores compare as 32-bit floats on both sides.
struct PuntosEquipo {
  std::optional<std::uint32_t> gpu;
  std::optional<std::uint32_t> cpu;
  float ram_gb = 0;
  float vram_gb = 0;
};

// One named part (the machine's own, a community row's) on the requirement scales: the highest score its name
// gives, or nothing. A laptop graphics part ("laptop", "mobile", "max-q" in its name) keeps four fifths of its
// desktop score, rounded down. A requirement line keeps its smallest score instead (its weakest accepted part).
std::optional<std::uint32_t> puntuar_gpu_requisito(std::string_view nombre);
std::optional<std::uint32_t> puntuar_cpu_requisito(std::string_view nombre);

// The geometric mean of scores (each taken as at least 1), rounded half away from zero; nothing for none.
std::optional<std::uint32_t> media_geometrica_puntos(const std::vector<std::uint32_t>& puntos);

// The machine's scores from the inventory's names and sizes.
PuntosEquipo puntos_equipo(std::string_view gpu_modelo, std::string_view cpu_modelo, std::uint32_t ram_gb,
                           float vram_gb);

enum class Cumple { si, no, indeciso };
Cumple cumple_requisito(const PuntosEquipo& pc, const Req& req);

// "recomendado", "minimo", "no" or "sin_datos".
std::string_view nivel_requisitos(const PuntosEquipo& pc, const std::optional<Req>& minimo,
                                  const std::optional<Req>& recomendado);
std::string_view nivel_requisitos(const PuntosEquipo& pc, const Entrada& e);

// A game's level and its two records, as `requisitos_detalle` answers.
struct DetalleRequisitos {
  std::string nivel;
  std::optional<Req> minimo;
  std::optional<Req> recomendado;
  bool operator==(const DetalleRequisitos&) const = default;
};
ZIDIVUR_REGISTRO(DetalleRequisitos, nivel, minimo, recomendado)

// With the cache's lock held while the levels are computed. No profile (no inventory stored) gives nothing.
std::optional<DetalleRequisitos> comparar_requisitos(const std::optional<PuntosEquipo>& pc, const std::string& id);
// Every cached game's level but those never fetched (fecha 0); empty without a profile.
json::Valor niveles_requisitos(const std::optional<PuntosEquipo>& pc);

}  // namespace zidivur::requisitos
