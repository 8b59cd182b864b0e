#include "bd_publica/sqlite.h"

#include <sqlite3.h>

#include "nucleo/texto.h"

namespace zidivur::bd_publica {
namespace {

// A file URI for the path: every byte but the unreserved ones and "/" percent-encoded, so "?", "#" and "%"
// in a folder name stay part of the path.
std::string uri_de(const std::filesystem::path& archivo) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : std::filesystem::absolute(archivo).string()) {
    const bool libre = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (libre) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

void ConexionBd::Cerrar::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}

void Consulta::Finalizar::operator()(sqlite3_stmt* s) const {
  sqlite3_finalize(s);
}

std::optional<Consulta> ConexionBd::preparar(std::string_view sql) const {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK || !s) {
    sqlite3_finalize(s);
    return std::nullopt;
  }
  return Consulta(s);
}

std::string ConexionBd::error() const {
  return sqlite3_errmsg(db_.get());
}

bool Consulta::ligar(int n, std::string_view texto) {
  return sqlite3_bind_text64(s_.get(), n, texto.data(), texto.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

Paso Consulta::paso() {
  switch (sqlite3_step(s_.get())) {
    case SQLITE_ROW:
      return Paso::fila;
    case SQLITE_DONE:
      return Paso::fin;
    default:
      return Paso::error;
  }
}

bool Consulta::nulo(int columna) const {
  return sqlite3_column_type(s_.get(), columna) == SQLITE_NULL;
}

std::optional<std::string_view> Consulta::texto(int columna) const {
  if (sqlite3_column_type(s_.get(), columna) != SQLITE_TEXT)
    return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_.get(), columna));
  const auto n = static_cast<std::size_t>(sqlite3_column_bytes(s_.get(), columna));
  std::string_view v(p ? p : "", p ? n : 0);
  if (!texto::utf8_valido(v))
    return std::nullopt;
  return v;
}

std::optional<std::int64_t> Consulta::entero(int columna) const {
  if (sqlite3_column_type(s_.get(), columna) != SQLITE_INTEGER)
    return std::nullopt;
  return sqlite3_column_int64(s_.get(), columna);
}

std::optional<double> Consulta::numero(int columna) const {
  const int t = sqlite3_column_type(s_.get(), columna);
  if (t != SQLITE_INTEGER && t != SQLITE_FLOAT)
    return std::nullopt;
  return sqlite3_column_double(s_.get(), columna);
}

std::optional<ConexionBd> abrir_sqlite_solo_lectura(const std::filesystem::path& archivo, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(archivo, ec)) {
    if (error)
      *error = "no existe el archivo";
    return std::nullopt;
  }
  sqlite3* db = nullptr;
  const int r = sqlite3_open_v2(uri_de(archivo).c_str(), &db,
                                SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
  if (r != SQLITE_OK) {
    if (error)
      *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(r);
    sqlite3_close_v2(db);
    return std::nullopt;
  }
  return ConexionBd(db);
}

std::optional<ConexionBd> abrir_bd_publica(const std::filesystem::path& carpeta) {
  return abrir_sqlite_solo_lectura(carpeta / archivo_bd_publica);
}

}  // namespace zidivur::bd_publica
