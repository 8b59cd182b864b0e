// Public-database fixtures for the tests: a real SQLite file built from SQL text.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace zidivur::prueba {

// Creates (or replaces) `archivo` and runs `sql` in it; throws with SQLite's message on failure.
inline void crear_bd(const std::filesystem::path& archivo, const std::string& sql) {
  std::error_code ec;
  std::filesystem::remove(archivo, ec);
  sqlite3* db = nullptr;
  if (sqlite3_open(archivo.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("no se pudo crear " + archivo.string());
  }
  char* error = nullptr;
  const int r = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  std::string texto = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (r != SQLITE_OK)
    throw std::runtime_error("SQL: " + texto);
}

// The schema's rule tables, empty.
inline constexpr const char* esquema_reglas = R"(
CREATE TABLE meta(key TEXT, value);
CREATE TABLE games(id TEXT, name TEXT, kind TEXT);
CREATE TABLE game_store_ids(game_id TEXT, store TEXT, store_game_id TEXT);
CREATE TABLE game_hints(game_id TEXT, kind TEXT, value TEXT, normalized TEXT, installations INTEGER);
CREATE TABLE save_paths(game_id TEXT, template TEXT, shared INTEGER);
CREATE TABLE config_paths(game_id TEXT, kind TEXT, template TEXT);
CREATE TABLE rejected_save_paths(game_id TEXT, hash TEXT);
CREATE TABLE save_exclusions(template TEXT, kind TEXT, value TEXT);
)";

}  // namespace zidivur::prueba
