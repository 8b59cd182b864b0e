// The aim trainer's results as the page builds them, kept untouched in "aimqor.json" and in one
// process-wide copy that every reader and writer goes through under one lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::aimqor {

inline constexpr std::size_t maximo_resultados = 5000;
inline constexpr std::size_t tamano_maximo_resultado = 32'768;
inline constexpr std::size_t tamano_maximo_ticket = 200;

std::optional<std::filesystem::path> ruta_aimqor();

// The file's list; any failure is an empty list (a damaged file is moved aside first).
json::Valor parsear_resultados_aim(const std::filesystem::path& ruta);
// Writes the file only: the caller replaces the cached list after a success.
Resultado<void> guardar_resultados_aim(const json::Valor& lista);

// The cached list, loaded on first use. Callers that change it hold the lock from loading to replacing.
struct CacheResultados {
  std::mutex m;
  std::optional<json::Valor> lista;
  // With m held: the list, loaded when the slot is still empty.
  json::Valor& cargada();
};
CacheResultados& cache_resultados_aim();

json::Valor leer_resultados_aim();

// The page's commands' bodies: the whole list after the change.
Resultado<json::Valor> guardar_resultado(json::Valor resultado);
Resultado<json::Valor> borrar_resultado(std::uint64_t fecha);

// Tests: a new process, with nothing loaded yet.
void olvidar_cache_resultados();

void registrar_comandos();

}  // namespace zidivur::aimqor
