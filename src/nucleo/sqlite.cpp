#include "nucleo/sqlite.h"

#include <sqlite3.h>

#include <iostream>
#include <system_error>
#include <type_traits>

namespace zidivur::sqlite {
namespace {

// The progress handler runs every this many VM instructions. One instruction can do a value's worth of
// string work (a generated column that rebuilds a long text on each row costs milliseconds), so the clock is
// read often enough that a cut query overshoots its budget by a small part of it; a clock read every few
// dozen instructions is still nothing next to the work.
constexpr int pasos_por_aviso = 32;

// No value a launcher keeps comes near this (the readers skip values over 1 MiB themselves, row by row); a
// larger one (or a generated column that makes one) is refused by SQLite rather than allocated. It also
// bounds the string work one VM instruction can do to a few milliseconds.
constexpr int limite_valor = 4 << 20;

}  // namespace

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

std::optional<BaseLectura> BaseLectura::abrir(const std::filesystem::path& ruta, std::chrono::milliseconds espera,
                                              Presupuesto presupuesto) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(ruta, ec))
    return std::nullopt;
  sqlite3* b = nullptr;
  // No SQLITE_OPEN_URI: the path is taken as written, so a name holding "?" or "%" opens that file.
  const int r = sqlite3_open_v2(ruta.c_str(), &b, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  BaseLectura base(b, std::make_unique<Cuenta>(Cuenta{ruta, presupuesto, {}, {}, 0, false}));
  if (r != SQLITE_OK || !b)
    return std::nullopt;
  sqlite3_busy_timeout(b, static_cast<int>(espera.count()));
  // Only real tables are read: a view can hide an endless query behind a table's name, and a virtual table
  // runs a module's code. With views off and no module left, preparing a statement that names one fails.
  // The schema is not trusted either: what it declares cannot call functions with side effects.
  int vistas = 1, confianza = 1;
  if (sqlite3_db_config(b, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &vistas) != SQLITE_OK || vistas != 0 ||
      sqlite3_db_config(b, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &confianza) != SQLITE_OK || confianza != 0 ||
      sqlite3_drop_modules(b, nullptr) != SQLITE_OK)
    return std::nullopt;
  sqlite3_limit(b, SQLITE_LIMIT_LENGTH, limite_valor);
  sqlite3_progress_handler(
      b, pasos_por_aviso,
      +[](void* p) -> int {
        auto& c = *static_cast<Cuenta*>(p);
        c.pasos += pasos_por_aviso;
        if (c.pasos > c.presupuesto.pasos || std::chrono::steady_clock::now() >= c.hasta)
          c.cortada = true;
        return c.cortada ? 1 : 0;
      },
      base.cuenta_.get());
  return base;
}

Fin BaseLectura::acabar(Fin::Como como, std::string_view que) const {
  if (como == Fin::cortada) {
    // The time it really took, not the budget it was given: a line that says 5000 ms after a minute lies.
    const auto duro = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                           cuenta_->desde);
    std::cerr << "[sqlite] " << cuenta_->ruta.string() << ": consulta cortada tras " << duro.count() << " ms y "
              << cuenta_->pasos << " pasos (presupuesto " << cuenta_->presupuesto.tiempo.count() << " ms o "
              << cuenta_->presupuesto.pasos << " pasos); no se usa nada de esta base\n";
  }
  else if (como == Fin::fallida)
    std::cerr << "[sqlite] " << cuenta_->ruta.string() << ": " << que << ": " << sqlite3_errmsg(b_.get()) << '\n';
  return Fin{como};
}

Fin BaseLectura::consultar(std::string_view sql, const std::function<void(const Fila&)>& fila) const {
  return consultar(sql, {}, fila);
}

Fin BaseLectura::consultar(std::string_view sql, const std::vector<Parametro>& parametros,
                           const std::function<void(const Fila&)>& fila) const {
  // The budget counts from here: preparing may load the schema, and that runs the VM too.
  cuenta_->pasos = 0;
  cuenta_->cortada = false;
  cuenta_->desde = std::chrono::steady_clock::now();
  cuenta_->hasta = cuenta_->desde + cuenta_->presupuesto.tiempo;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(b_.get(), sql.data(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK || !s) {
    sqlite3_finalize(s);
    return acabar(cuenta_->cortada ? Fin::cortada : Fin::fallida, "no se pudo preparar la consulta");
  }
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> guardia(s, sqlite3_finalize);
  if (sqlite3_bind_parameter_count(s) != static_cast<int>(parametros.size())) {
    std::cerr << "[sqlite] " << cuenta_->ruta.string() << ": la consulta pide otro número de parámetros\n";
    return Fin{Fin::fallida};
  }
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
      return acabar(Fin::fallida, "no se pudo ligar un parámetro");
  }
  for (;;) {
    const int r = sqlite3_step(s);
    if (r == SQLITE_ROW) {
      fila(Fila(s));
      continue;
    }
    if (r == SQLITE_DONE)
      return Fin{Fin::completa};
    return acabar(cuenta_->cortada ? Fin::cortada : Fin::fallida, "la lectura falló");
  }
}

}  // namespace zidivur::sqlite
