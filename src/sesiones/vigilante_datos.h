// The texts the session watcher reads and writes: "en_curso.json" (its own) and the core-dump journal's
// answer (the system's). Only nucleo is needed here, so the fuzz targets build these alone.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::sesiones {

// "en_curso.json": the sessions in progress, kept only so that they survive a crash.
struct EnCurso {
  std::uint64_t latido = 0;  // Unix seconds of the last write while games ran
  std::map<std::string, std::uint64_t> juegos;  // game id to session start, Unix seconds
};

// Both keys are required; anything else (a repeated member, a wrong type) is damaged, with the reason.
Resultado<EnCurso> en_curso_de_texto(std::string_view texto);
// Compact JSON, `latido` then `juegos`.
std::string en_curso_a_texto(const EnCurso& e);

// One entry of the core-dump journal: the dumped process's user and program.
struct Volcado {
  std::uint64_t uid = 0;
  std::string exe;
};

// The journal's answer is larger than any real list of dumps beyond this: it is not read.
inline constexpr std::size_t limite_volcados = std::size_t{16} << 20;

// The entries of the answer of `coredumpctl --json=short list` that carry a non-negative integer `uid`
// and a textual `exe`; nothing when the text is not a JSON array (or is beyond the limit).
std::vector<Volcado> volcados_de_salida(std::string_view salida);

}  // namespace zidivur::sesiones
