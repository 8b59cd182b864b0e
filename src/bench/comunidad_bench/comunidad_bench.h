// What the lab page compares itself with: the community's quick-bench and lab rows, from the public database
// or the hall of fame, whichever is newer; and the picture of a result, saved where the user says.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "nucleo/tareas.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zidivur::bench {

// The meta value of `clave` (bound, never spliced into the text) as an unsigned 32-bit decimal: an optional
// "+" and digits only. Nothing for no row, a value that is not text, or any other form.
std::optional<std::uint32_t> leer_meta_u32(sqlite3* bd, std::string_view clave);

// A row of a stepped statement as an object with one member per column (named as `nombres`, the statement's
// column names), in column order: integers and
// finite reals as numbers, text that opens with "{" or "[" and parses as JSON as that value, other text as a
// string (invalid UTF-8 replaced), NULL, blobs and non-finite reals as null.
json::Valor fila_a_json(const std::vector<std::string>& nombres, sqlite3_stmt* consulta);

// Overlays the hall of fame of `datos` on `respuesta` when its `generado` sorts after the database's
// "generated_at" (compared byte by byte; no database counts as the empty text).
void salon_fama_bench(const std::filesystem::path& datos, sqlite3* bd, json::Valor& respuesta);

// Blocking. The reply of bench_comunidad for the data folder; it never fails.
json::Valor comunidad_bench(const std::filesystem::path& datos);
tareas::Tarea<Resultado<json::Valor>> bench_comunidad();

// Blocking. Asks where to save the picture (the desktop's save dialog) and writes `bytes` there, created or
// truncated: the path written, nothing when the user cancelled, or why it failed.
Resultado<std::optional<std::string>> guardar_imagen_bench(std::string nombre, std::string bytes);
tareas::Tarea<Resultado<json::Valor>> bench_guardar_imagen(std::string nombre, std::string datos);

void registrar_comandos_comunidad();

}  // namespace zidivur::bench
