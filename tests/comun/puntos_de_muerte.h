// Which disk steps of an operation a kill is tried before: every step that is not a write, and the first
// write of each run of writes (a run of writes is one file being filled). As many as ZIDIVUR_MUERTES allows
// (`por_defecto` without it), spread evenly with a random offset in each stretch; the seed is printed and
// ZIDIVUR_SEMILLA replays it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "nucleo/disco.h"

namespace zidivur::prueba {

inline std::vector<std::uint64_t> puntos_de_muerte(const std::vector<disco::Llamada>& pasos, std::size_t por_defecto) {
  std::vector<std::uint64_t> todos;
  for (std::size_t i = 0; i < pasos.size(); ++i)
    if (pasos[i] != disco::Llamada::escribir || i == 0 || pasos[i - 1] != disco::Llamada::escribir)
      todos.push_back(i + 1);
  const char* pedidas = std::getenv("ZIDIVUR_MUERTES");
  const std::size_t cuantos = pedidas ? static_cast<std::size_t>(std::atoi(pedidas)) : por_defecto;
  if (todos.size() <= cuantos)
    return todos;
  const char* dada = std::getenv("ZIDIVUR_SEMILLA");
  const std::uint64_t semilla = dada ? std::strtoull(dada, nullptr, 10) : std::random_device{}();
  std::printf("semilla: %llu (ZIDIVUR_SEMILLA=%llu repite esta tanda)\n", static_cast<unsigned long long>(semilla),
              static_cast<unsigned long long>(semilla));
  std::mt19937_64 azar(semilla);
  const double paso = static_cast<double>(todos.size()) / static_cast<double>(cuantos);
  std::vector<std::uint64_t> r;
  for (std::size_t i = 0; i < cuantos; ++i)
    r.push_back(todos[static_cast<std::size_t>(paso * static_cast<double>(i) +
                                               std::uniform_real_distribution<>(0, paso)(azar))]);
  return r;
}

}  // namespace zidivur::prueba
