#include "nucleo/sqlite.h"

#include <sqlite3.h>

#include <system_error>

namespace zidivur::sqlite {

std::optional<std::string> Fila::texto(int columna) const {
  if (sqlite3_column_type(s_, columna) != SQLITE_TEXT)
    return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, columna));
  const auto n = sqlite3_column_bytes(s_, columna);
  if (!p)
    return std::string();
  return std::string(p, static_cast<std::size_t>(n));
}

std::optional<std::int64_t> Fila::entero(int columna) const {
  if (sqlite3_column_type(s_, columna) != SQLITE_INTEGER)
    return std::nullopt;
  return sqlite3_column_int64(s_, columna);
}

void BaseLectura::Cerrar::operator()(sqlite3* b) const { sqlite3_close_v2(b); }

std::optional<BaseLectura> BaseLectura::abrir(const std::filesystem::path& ruta, std::chrono::milliseconds espera) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(ruta, ec))
    return std::nullopt;
  sqlite3* b = nullptr;
  // No SQLITE_OPEN_URI: the path is taken as written, so a name holding "?" or "%" opens that file.
  const int r = sqlite3_open_v2(ruta.c_str(), &b, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  BaseLectura base(b);
  if (r != SQLITE_OK || !b)
    return std::nullopt;
  sqlite3_busy_timeout(b, static_cast<int>(espera.count()));
  return base;
}

bool BaseLectura::consultar(std::string_view sql, const std::function<void(const Fila&)>& fila) const {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(b_.get(), sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK || !s) {
    sqlite3_finalize(s);
    return false;
  }
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> guardia(s, sqlite3_finalize);
  for (;;) {
    const int r = sqlite3_step(s);
    if (r == SQLITE_ROW) {
      fila(Fila(s));
      continue;
    }
    return r == SQLITE_DONE;
  }
}

}  // namespace zidivur::sqlite
