// Databases of other programs (store launchers), read only: opened read-only, never written, read with
// column types checked strictly, and only through real tables, each query under a budget.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zidivur::sqlite {

// A launcher that is writing when the scan reads holds its lock for a moment; waiting this long keeps
// its games from vanishing from one listing, and is still short enough not to hold the scan.
inline constexpr std::chrono::milliseconds espera_por_defecto{500};

// What one query may spend, its preparation included. The file is another program's, and anyone can leave a
// crafted one where a launcher keeps it: a name that should be a table can be a view over an endless
// recursive query, and sqlite3_step would never return. A read of a large Galaxy library (a million pieces)
// takes some twelve million VM steps; a query past either limit is cut.
struct Presupuesto {
  std::chrono::milliseconds tiempo{5000};  // wall time, the row callbacks included
  std::uint64_t pasos = 100'000'000;       // VM instructions, counted in slices of a few dozen
};

// How a query ended; true only when it read every row. `fallida`: it could not be prepared (no such table,
// a view, a virtual table) or a step failed (a damaged page), and the rows already passed may stand.
// `cortada`: it ran out of its budget; the database is hostile or absurd, and nothing it gave is to be used.
struct Fin {
  enum Como { completa, fallida, cortada };
  Como como = completa;
  explicit operator bool() const { return como == completa; }
};

// One row of a query. Each read answers only when the column holds exactly that type: an INTEGER where
// text is expected is not text.
class Fila {
 public:
  std::optional<std::string> texto(int columna) const;
  std::optional<std::int64_t> entero(int columna) const;
  std::optional<double> real(int columna) const;  // only a REAL column
  bool nulo(int columna) const;

 private:
  friend class BaseLectura;
  explicit Fila(sqlite3_stmt* s) : s_(s) {}
  sqlite3_stmt* s_;
};

class BaseLectura {
 public:
  // Any thread; blocks for the open. Read-only (never "immutable": the launcher may be writing), with a
  // busy timeout of `espera`. Views and virtual tables of the file cannot be read at all: SQLite itself
  // refuses them when a statement is prepared, whatever name they hide behind. Nothing when the path is not
  // an existing regular file or does not open.
  static std::optional<BaseLectura> abrir(const std::filesystem::path& ruta,
                                          std::chrono::milliseconds espera = espera_por_defecto,
                                          Presupuesto presupuesto = {});

  // Runs a statement without parameters and calls `fila` for each row, in order, under the budget. Each
  // query that does not end `completa` writes one line to stderr naming the file.
  Fin consultar(std::string_view sql, const std::function<void(const Fila&)>& fila) const;

  // The same with parameters ?1, ?2, … bound in order; `fallida` too when the statement asks for another
  // number of them.
  using Parametro = std::variant<std::string_view, std::int64_t>;
  Fin consultar(std::string_view sql, const std::vector<Parametro>& parametros,
                const std::function<void(const Fila&)>& fila) const;

 private:
  // What the progress handler needs; on the heap, so the handle may move while SQLite keeps the pointer.
  struct Cuenta {
    std::filesystem::path ruta;
    Presupuesto presupuesto;
    std::chrono::steady_clock::time_point desde;
    std::chrono::steady_clock::time_point hasta;
    std::uint64_t pasos = 0;
    bool cortada = false;
  };
  struct Cerrar {
    void operator()(sqlite3* b) const;
  };
  BaseLectura(sqlite3* b, std::unique_ptr<Cuenta> cuenta) : cuenta_(std::move(cuenta)), b_(b) {}
  Fin acabar(Fin::Como como, std::string_view que) const;
  // Declared first, so it outlives the connection that points to it.
  std::unique_ptr<Cuenta> cuenta_;
  std::unique_ptr<sqlite3, Cerrar> b_;
};

}  // namespace zidivur::sqlite
