// The community hall of fame that the backend publishes under a key of its public table, kept in a cache
// file of the data folder so that it is there without the network.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "nucleo/json.h"
#include "nucleo/reloj.h"
#include "nucleo/resultado.h"

namespace zidivur::aimqor {

// When the backend was last asked, per table; one per process for each caller's table. Its lock also keeps
// two refreshes of the same cache from running at once.
struct EstadoHall {
  std::mutex cerrojo;
  std::optional<reloj::Monotono> ultima_peticion;
};

// Any thread; blocks on the network (at most the backend's 8 s) and the file. The `datos` of the hall's
// entry: fresh from the backend when it was last asked 60 s ago or more and answers, else from the cache
// file `archivo` of the data folder `carpeta`; nothing when neither has one. A fresh entry ({"actualizado",
// "datos"}) replaces the cache file; a cache file that cannot be read or parsed is moved aside.
std::optional<json::Valor> descargar_hall(const std::filesystem::path& carpeta, std::string_view tabla,
                                          std::string_view archivo, EstadoHall& estado);

// For tests: what asks the backend for the row of a key (the row or nothing, or why it failed). An empty
// function restores the backend.
using ConsultaHall = std::function<Resultado<std::optional<json::Valor>>(std::string_view clave)>;
void fijar_consulta_hall(ConsultaHall consulta);

}  // namespace zidivur::aimqor
