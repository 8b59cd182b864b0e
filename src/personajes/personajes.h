// Characters of online games: sole owner of "personajes.json" and "personajes_sesiones.json" and of the
// process-wide character state that holds them in memory. Every user takes the lock, runs the refresh
// rule, reads or changes the state and, when it changed it, saves before letting the lock go.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::personajes {

struct Personaje {
  std::string nombre;
  std::string clase;
  std::string servidor;  // empty while no server is known
  std::uint64_t segundos = 0;
  std::uint64_t ultima_vez = 0;  // Unix seconds when last seen
  std::uint32_t sesiones = 0;    // separate appearances
  std::map<std::string, std::uint64_t> dias;  // local day "%Y-%m-%d" to seconds
  bool operator==(const Personaje&) const = default;
};

// One play session of one game, kept until the user has said on which server it was played.
struct Sesion {
  std::uint64_t id = 0;  // Unix seconds of its creation
  std::string juego;
  std::vector<Personaje> personajes;  // their servidor stays empty
  bool cerrada = false;                // true once it waits for the user's answer
  std::vector<std::string> opciones;
  std::optional<std::string> propuesto;
  bool operator==(const Sesion&) const = default;
};

// Game id to its stored characters, in the order they were added.
using Listas = std::unordered_map<std::string, std::vector<Personaje>>;

// A file's modification time to the nanosecond.
struct Fecha {
  std::int64_t segundos = 0;
  std::int64_t nanos = 0;
  bool operator==(const Fecha&) const = default;
};

struct EstadoPersonajes {
  // Absent until the two files were loaded in this process; from then on the sessions live in memory.
  std::optional<std::vector<Sesion>> sesiones;
  // "personajes.json"'s time when last loaded or written; absent when there was no file or no time.
  std::optional<Fecha> fecha;
  Listas listas;
};

// Holds the character lock while alive.
class Bloqueo {
 public:
  EstadoPersonajes& operator*() const { return *estado_; }
  EstadoPersonajes* operator->() const { return estado_; }

 private:
  friend Bloqueo bloqueo_personajes();
  Bloqueo(std::unique_lock<std::mutex> l, EstadoPersonajes* e) : candado_(std::move(l)), estado_(e) {}
  std::unique_lock<std::mutex> candado_;
  EstadoPersonajes* estado_;
};

// Any thread; blocks until the process-wide character lock is free.
Bloqueo bloqueo_personajes();

// With the lock held, before reading or changing the state: loads both files on first use; later reloads
// the character lists (never the sessions) when "personajes.json"'s time is not the one recorded.
void refrescar_personajes(EstadoPersonajes& e);

// The two files in the data folder; nothing when the data folder cannot be determined.
std::optional<std::filesystem::path> ruta_personajes();
std::optional<std::filesystem::path> ruta_personajes_sesiones();

// The modification time of "personajes.json"; nothing when there is no path, no metadata or no valid time.
std::optional<Fecha> fecha_personajes();

// Strict readers: a missing required member, a wrong type or a member twice fails the whole text.
Resultado<Listas> personajes_de_texto(std::string_view texto);
Resultado<std::vector<Sesion>> sesiones_de_texto(std::string_view texto);
// "servidores_enviados.json": a JSON array of texts (the proposals already sent from this machine).
Resultado<std::set<std::string>> servidores_enviados_de_texto(std::string_view texto);
// One character as a JSON object, strictly (for records that arrive one by one).
Resultado<Personaje> personaje_de_json(const json::Valor& v);

// Any thread; blocks (up to 450 ms of retries). Missing: empty. Unreadable after the retries or damaged:
// moved aside as ".dañado" (never written over), and empty.
Listas leer_personajes(const std::filesystem::path& ruta);
std::vector<Sesion> leer_sesiones_personajes(const std::filesystem::path& ruta);

// The written forms: servidor and dias left out when empty; a session's every member, propuesto null when absent.
json::Valor a_json(const Personaje& p);
json::Valor a_json(const Sesion& s);
json::Valor a_json(const Listas& l);
json::Valor a_json(const std::vector<Sesion>& l);

// With the lock held: writes both files from the state and records the new file time. The state keeps the
// changes whatever happens; true when both files were written (callers that must report a failed write
// look at it, the others may ignore it).
bool guardar_personajes(EstadoPersonajes& e);

// The target's segundos and sesiones grow by the source's, ultima_vez becomes the later one, and each of
// the source's days adds its seconds to the target's same day.
void sumar_personaje(Personaje& destino, const Personaje& origen);

// Adds one session character to a game's stored list under `servidor`: into the entry with that server;
// else into the first server-less entry of that name and class when no entry of them has a server; else
// as a new entry.
void asignar_personaje(std::vector<Personaje>& lista, const Personaje& p, const std::string& servidor);

}  // namespace zidivur::personajes
