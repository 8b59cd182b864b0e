// Databases of other programs (store launchers), read only: opened read-only, never written, and read
// with column types checked strictly.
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
  // busy timeout of `espera`. Nothing when the path is not an existing regular file or does not open.
  static std::optional<BaseLectura> abrir(const std::filesystem::path& ruta,
                                          std::chrono::milliseconds espera = espera_por_defecto);

  // Runs a statement without parameters and calls `fila` for each row, in order. False when it cannot be
  // prepared or stepping fails (the rows already passed stay passed).
  bool consultar(std::string_view sql, const std::function<void(const Fila&)>& fila) const;

  // The same with parameters ?1, ?2, … bound in order; false too when the statement asks for another
  // number of them.
  using Parametro = std::variant<std::string_view, std::int64_t>;
  bool consultar(std::string_view sql, const std::vector<Parametro>& parametros,
                 const std::function<void(const Fila&)>& fila) const;

 private:
  struct Cerrar {
    void operator()(sqlite3* b) const;
  };
  explicit BaseLectura(sqlite3* b) : b_(b) {}
  std::unique_ptr<sqlite3, Cerrar> b_;
};

}  // namespace zidivur::sqlite
