// Read-only connections to the public game database "CorvalenZidiVur.db" and the few SQLite calls its
// readers need, with the strict text rule of its schema (a text column holds valid UTF-8 TEXT).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace zidivur::bd_publica {

inline constexpr std::string_view archivo_bd_publica = "CorvalenZidiVur.db";

class Consulta;

// One connection, for one thread (opened without SQLite's mutex).
class ConexionBd {
 public:
  explicit ConexionBd(sqlite3* db) : db_(db) {}
  sqlite3* get() const { return db_.get(); }
  // A prepared statement, or nothing when it cannot be prepared (missing table or column).
  std::optional<Consulta> preparar(std::string_view sql) const;
  // The last error's text.
  std::string error() const;

 private:
  struct Cerrar {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Cerrar> db_;
};

enum class Paso { fila, fin, error };

class Consulta {
 public:
  explicit Consulta(sqlite3_stmt* s) : s_(s) {}
  // Binds text to the parameter ?n (counted from 1), copied; false when there is no such parameter. Values
  // that come from outside (a path, a process name) reach a query only this way, never inside its text.
  bool ligar(int n, std::string_view texto);
  Paso paso();
  bool nulo(int columna) const;
  // The column as text when it is TEXT and valid UTF-8; the view lives until the next step.
  std::optional<std::string_view> texto(int columna) const;
  // The column when it is an INTEGER.
  std::optional<std::int64_t> entero(int columna) const;
  // The column when it is an INTEGER or a REAL.
  std::optional<double> numero(int columna) const;

 private:
  struct Finalizar {
    void operator()(sqlite3_stmt* s) const;
  };
  std::unique_ptr<sqlite3_stmt, Finalizar> s_;
};

// Opens `archivo` read-only and immutable, without SQLite's mutex; nothing when it is missing or does not
// open. Immutable is sound because the file is only ever replaced by renaming a whole file over it: an
// open connection keeps reading the file it opened.
std::optional<ConexionBd> abrir_sqlite_solo_lectura(const std::filesystem::path& archivo, std::string* error = nullptr);

// The installed database in the data folder `carpeta`, opened as above.
std::optional<ConexionBd> abrir_bd_publica(const std::filesystem::path& carpeta);

}  // namespace zidivur::bd_publica
