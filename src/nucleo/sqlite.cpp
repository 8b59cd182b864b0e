#include "nucleo/sqlite.h"

#include <sqlite3.h>

#include <system_error>
#include <type_traits>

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

std::optional<double> Fila::real(int columna) const {
  if (sqlite3_column_type(s_, columna) != SQLITE_FLOAT)
    return std::nullopt;
  return sqlite3_column_double(s_, columna);
}

bool Fila::nulo(int columna) const { return sqlite3_column_type(s_, columna) == SQLITE_NULL; }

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
  return consultar(sql, {}, fila);
}

bool BaseLectura::consultar(std::string_view sql, const std::vector<Parametro>& parametros,
                            const std::function<void(const Fila&)>& fila) const {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(b_.get(), sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK || !s) {
    sqlite3_finalize(s);
    return false;
  }
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> guardia(s, sqlite3_finalize);
  if (sqlite3_bind_parameter_count(s) != static_cast<int>(parametros.size()))
    return false;
  for (std::size_t i = 0; i < parametros.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const int r = std::visit(
        [&](const auto& v) {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::int64_t>)
            return sqlite3_bind_int64(s, n, v);
          else
            return sqlite3_bind_text64(s, n, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        },
        parametros[i]);
    if (r != SQLITE_OK)
      return false;
  }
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
