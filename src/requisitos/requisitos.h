// The cache of store requirements and release dates ("requisitos.json"): its records, its one process-wide
// slot, the loading of that slot and its writers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::requisitos {

// One requirement level.
struct Req {
  std::optional<float> ram_gb;
  std::optional<std::uint32_t> gpu;
  std::optional<std::uint32_t> cpu;
  std::optional<float> vram_gb;
  std::optional<std::string> gpu_texto;
  std::optional<std::string> cpu_texto;
  bool operator==(const Req&) const = default;
};
ZIDIVUR_REGISTRO(Req, ram_gb, gpu, cpu, vram_gb, gpu_texto, cpu_texto)

// One game of the cache.
struct Entrada {
  std::optional<std::uint64_t> appid;  // Steam's app id, also for games of other stores
  std::optional<Req> minimo;
  std::optional<Req> recomendado;
  std::uint64_t fecha = 0;              // when it was fetched, Unix seconds
  std::optional<std::uint64_t> salida;  // release date, Unix seconds at noon UTC
  bool con_salida = false;
  bool operator==(const Entrada&) const = default;
};
// salida only when known and con_salida only when true are written.
void to_json(json::Valor& j, const Entrada& e);
void from_json(const json::Valor& j, Entrada& e);

using MapaRequisitos = std::map<std::string, Entrada>;

// The file holds more than any library needs far below this; a bigger one is not ours.
inline constexpr std::size_t tamano_maximo_requisitos = 64u << 20;

// The file's text to the map; a repeated key anywhere, a wrong type or a bigger text fails.
Resultado<MapaRequisitos> leer_cache_requisitos(std::string_view texto);

std::optional<std::filesystem::path> ruta_requisitos();

// Runs f on the map of the one process-wide slot under its lock, loading the file first when this process has
// not yet: a missing, unreadable or damaged file gives an empty cache (the last two moved aside first, so the
// refresher's next write never replaces what may still be someone's data). The lock is a plain mutex: a holder that failed leaves the map usable.
// Any thread; blocks. f must not take this lock again; it may take the app-info cache's (that order only).
void con_cache_requisitos(const std::function<void(const MapaRequisitos&)>& f);

// The same with the map open to change (the prefetch's entries). Write it out with guardar_cache_requisitos.
void cambiar_cache_requisitos(const std::function<void(MapaRequisitos&)>& f);

// The file's compact text for a map.
std::string texto_cache_requisitos(const MapaRequisitos& mapa);

// Any thread; blocks. Writes the whole slot to "requisitos.json" (atomically); false when the data folder is
// unknown or the write failed. Two writers at once write in turn, the later one with the later map.
bool guardar_cache_requisitos();
// The same to a path found earlier: a run that loaded the cache from one data folder saves it there.
bool guardar_cache_requisitos(const std::optional<std::filesystem::path>& ruta);

// Tests: forget the slot, so the next user loads the file again.
void olvidar_cache_requisitos();

}  // namespace zidivur::requisitos
