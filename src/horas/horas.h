// Play time the application measures itself; sole owner of horas.json and the shared state Horas.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "nucleo/resultado.h"

namespace zidivur::horas {

struct Registro {
  std::uint64_t segundos = 0;
  std::uint64_t ultima_vez = 0;  // Unix seconds at which the last booked session ended
  std::uint32_t sesiones = 0;
  std::vector<std::string> exes;              // at most 8, relative to the game's folder, first seen first
  std::map<std::string, std::uint64_t> meses;  // "%Y-%m" (local time) to seconds
};

struct DatosHoras {
  std::filesystem::path archivo;
  std::unordered_map<std::string, Registro> juegos;
};

// The shared state: every reader and writer holds it for the whole of its work; a change is saved before
// the lock is let go.
class Horas : public Protegido<DatosHoras> {};

inline constexpr std::size_t max_exes = 8;

// The file's map; missing → empty; unreadable or damaged (a record without segundos, ultima_vez or
// sesiones included) → moved aside as ".dañado" and empty (when it cannot be moved, no save of this run
// writes over it).
std::unordered_map<std::string, Registro> cargar_horas(const std::filesystem::path& archivo);

// The text of "horas.json" as the map, or the parser's message.
Resultado<std::unordered_map<std::string, Registro>> horas_de_texto(std::string_view texto);

json::Valor a_json(const std::unordered_map<std::string, Registro>& juegos);

// With the lock held. False when the write failed (the caller's map is then ahead of the file); true
// also without a file, when the map lives in memory only.
bool guardar_horas(const DatosHoras& d);

// The month of a moment in local time ("%Y-%m"), or "" when it has no local date.
std::string mes_de(std::uint64_t segundos_unix);

// Books one finished session (the caller books only sessions of 60 s or more) and saves the file.
void registrar_sesion_horas(Horas& h, const std::string& id, std::uint64_t duracion, std::uint64_t fin);

// Adds an executable to the game's list (at most 8, no repeats) and saves when it changed.
void anotar_exe(Horas& h, const std::string& id, const std::string& exe);

// Moves each record from the first id to the second when the second has none and the first has one;
// saves when anything moved. A poisoned lock skips it all.
void mover_registros(Horas& h, const std::vector<std::pair<std::string, std::string>>& movimientos);

// The command horas_jugadas: the whole map as the file holds it.
Resultado<json::Valor> horas_jugadas(Horas& h);

}  // namespace zidivur::horas
