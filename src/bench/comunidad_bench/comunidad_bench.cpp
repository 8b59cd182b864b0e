/*
 * Answers the page with the community's benchmark rows and saves an image that the page sends. The
 * reply starts from defaults, takes versions and rows from the public SQLite database, and then
 * lets salon_fama_bench replace members with those of the downloaded hall when that was generated
 * later. The database, download, dialog and file work runs on the blocking pool, while the base64
 * text is decoded before going there.
 */
#include "bench/comunidad_bench/comunidad_bench.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "aimqor/hall.h"
#include "bd_publica/sqlite.h"
#include "comandos/comandos.h"
#include "nucleo/archivos.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/dialogos.h"

namespace zidivur::bench {
namespace {

// The view points into memory owned by SQLite and ends with the next step or finalize, so callers
// copy it first. The text is asked for before its size, so that the byte count is that of the
// UTF-8 form. NULL gives an empty view.
std::string_view texto_columna(sqlite3_stmt* s, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string_view();
}

json::Valor todas_las_filas(sqlite3* bd, const char* sql) {
  json::Valor filas = json::Valor::array();
  sqlite3_stmt* s = nullptr;
  // A statement that cannot be prepared, for instance because the table is not there, gives an
  // empty list and no error.
  if (sqlite3_prepare_v2(bd, sql, -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return filas;
  }
  std::vector<std::string> nombres;
  for (int i = 0; i < sqlite3_column_count(s); ++i) {
    const char* n = sqlite3_column_name(s, i);
    nombres.push_back(texto::reparar_utf8(n ? n : ""));
  }
  int paso;
  while ((paso = sqlite3_step(s)) == SQLITE_ROW)
    filas.push_back(fila_a_json(nombres, s));
  sqlite3_finalize(s);
  // A query that fails halfway is no list of the table's rows.
  return paso == SQLITE_DONE ? filas : json::Valor::array();
}

std::string generado_bd(sqlite3* bd) {
  if (!bd)
    return {};
  sqlite3_stmt* s = nullptr;
  std::string r;
  if (sqlite3_prepare_v2(bd, "SELECT value FROM meta WHERE key = 'generated_at'", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) == SQLITE_TEXT)
    r = texto_columna(s, 0);
  sqlite3_finalize(s);
  return r;
}

// Byte by byte over the shorter text, then the longer one is the greater: the times' own text form sorts so.
bool posterior(std::string_view a, std::string_view b) {
  const auto n = std::min(a.size(), b.size());
  // With n at 0 a view may hold a null pointer, which memcmp must not be given.
  const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  // Equal texts are not later, so a hall with the same time as the database replaces nothing.
  return c != 0 ? c > 0 : a.size() > b.size();
}

// One object for the whole process, built on the first call and handed to each download of the
// hall.
aimqor::ConsultaHall& estado_hall() {
  static aimqor::ConsultaHall e;
  return e;
}

// The standard alphabet, "=" padding required, the unused bits zero; nothing else (no blanks, no prefix).
Resultado<std::string> decodificar_base64(std::string_view texto) {
  // Three bytes for every four characters, plus three spare for a length that is no multiple of
  // four; n then gives the real size. Eight characters with one "=" reserve 9 bytes and fill 5. As
  // no end pointer is passed, libsodium refuses text with something left over after the decoded
  // part.
  std::string bytes(texto.size() / 4 * 3 + 3, '\0');
  std::size_t n = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), texto.data(), texto.size(),
                        nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return fallo("los datos de la imagen no son base64 válido");
  bytes.resize(n);
  return bytes;
}

Resultado<void> escribir_todo(const std::filesystem::path& ruta, std::string_view bytes) {
  const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return fallo(std::strerror(errno));
  std::size_t hecho = 0;
  // write may take fewer bytes than offered, so the loop goes on from hecho until the rest is out.
  while (hecho < bytes.size()) {
    const auto w = ::write(fd, bytes.data() + hecho, bytes.size() - hecho);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0) {
      // errno is saved because close may overwrite it. A write that returns 0 sets no errno, so
      // EIO takes its place.
      const int e = w < 0 ? errno : EIO;
      ::close(fd);
      return fallo(std::strerror(e));
    }
    hecho += static_cast<std::size_t>(w);
  }
  // close can report a write error that was held back until then, so success is known only after
  // it.
  if (::close(fd) != 0)
    return fallo(std::strerror(errno));
  return {};
}

}  // namespace

std::optional<std::uint32_t> leer_meta_u32(sqlite3* bd, std::string_view clave) {
  sqlite3_stmt* s = nullptr;
  std::optional<std::uint32_t> r;
  // Each step runs only if the one before succeeded. A value stored with a type other than text
  // gives nothing, even if it is a number.
  if (sqlite3_prepare_v2(bd, "SELECT value FROM meta WHERE key = ?1", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_bind_text(s, 1, clave.data(), static_cast<int>(clave.size()), SQLITE_TRANSIENT) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) == SQLITE_TEXT) {
    auto v = texto_columna(s, 0);
    // One leading plus is allowed and removed by hand: "+12" gives 12, while "++12", "-1", "12 "
    // and 4294967296, one past the range, give nothing.
    if (!v.empty() && v.front() == '+')
      v.remove_prefix(1);
    std::uint32_t n = 0;
    const auto [fin, error] = std::from_chars(v.data(), v.data() + v.size(), n);
    // from_chars takes no sign and no blank, but stops at the first non-digit: the end must be the text's.
    if (!v.empty() && error == std::errc{} && fin == v.data() + v.size())
      r = n;
  }
  sqlite3_finalize(s);
  return r;
}

json::Valor fila_a_json(const std::vector<std::string>& nombres, sqlite3_stmt* s) {
  json::Valor fila = json::Valor::object();
  // The smaller count keeps the index inside both the names and the columns of the statement.
  const int columnas = std::min(sqlite3_column_count(s), static_cast<int>(nombres.size()));
  for (int i = 0; i < columnas; ++i) {
    json::Valor v;
    switch (sqlite3_column_type(s, i)) {
      case SQLITE_INTEGER:
        v = static_cast<std::int64_t>(sqlite3_column_int64(s, i));
        break;
      case SQLITE_FLOAT:
        // An infinite value leaves v null, since JSON has no number for it.
        if (const double d = sqlite3_column_double(s, i); std::isfinite(d))
          v = d;
        break;
      case SQLITE_TEXT: {
        const auto crudo = texto_columna(s, i);
        // Nearly every text is valid already: only the rare other one is copied with replacements.
        std::string t = texto::utf8_valido(crudo) ? std::string(crudo) : texto::reparar_utf8(crudo);
        // Text that looks like an object or a list is tried as JSON, so the page receives its
        // structure: "[1,2]" becomes an array, while "[draft" fails to parse and stays a string.
        // The break leaves the switch before the plain text is assigned.
        if (!t.empty() && (t.front() == '{' || t.front() == '['))
          if (auto j = json::parsear(t)) {
            v = std::move(*j);
            break;
          }
        v = std::move(t);
        break;
      }
      default:  // NULL and blobs
        break;
    }
    fila.emplace(nombres[static_cast<std::size_t>(i)], std::move(v));
  }
  return fila;
}

void salon_fama_bench(const std::filesystem::path& datos, sqlite3* bd, json::Valor& respuesta) {
  const auto hall = aimqor::descargar_hall("hall_of_fame", "hall_directo.json", estado_hall());
  if (!hall || !hall->is_object())
    return;
  const auto g = hall->find("generado");
  // A missing time, or one that is not text, counts as empty, and posterior never ranks empty as
  // later, so such a hall is ignored.
  const std::string generado = g != hall->end() && g->is_string() ? g->get<std::string>() : std::string();
  if (!posterior(generado, generado_bd(bd)))
    return;
  // Each member is replaced on its own: one that is missing or of the wrong type keeps the value
  // already in the reply.
  for (const char* clave : {"version_cpu", "version_gpu", "version_lab"})
    if (auto it = hall->find(clave); it != hall->end() && (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0)))
      respuesta[clave] = static_cast<std::uint32_t>(it->get<std::uint64_t>());
  for (const char* clave : {"filas", "lab"})
    if (auto it = hall->find(clave); it != hall->end() && it->is_array())
      respuesta[clave] = *it;
}

json::Valor comunidad_bench(const std::filesystem::path& datos) {
  // Every member is present from the start, so the early return below gives the page the same
  // shape as a full answer.
  json::Valor r = {{"ve", true},          {"hay", false},
                   {"version_cpu", nullptr}, {"version_gpu", nullptr},
                   {"filas", json::Valor::array()}, {"lab", json::Valor::array()},
                   {"version_lab", nullptr}};
  const auto version = [](std::optional<std::uint32_t> v) { return v ? json::Valor(*v) : json::Valor(); };
  if (auto bd = bd_publica::abrir_bd_publica(datos)) {
    r["version_cpu"] = version(leer_meta_u32(bd->get(), "bench_cpu_version"));
    r["version_gpu"] = version(leer_meta_u32(bd->get(), "bench_gpu_version"));
    r["version_lab"] = version(leer_meta_u32(bd->get(), "lab_version"));
    // Prepared, not run: whether the table is there, however many rows it has.
    sqlite3_stmt* s = nullptr;
    const bool tabla = sqlite3_prepare_v2(bd->get(), "SELECT 1 FROM bench_runs LIMIT 1", -1, &s, nullptr) == SQLITE_OK;
    sqlite3_finalize(s);
    // Without the table the reply keeps the versions just read, empty lists and "hay" false, and
    // the hall is not asked for.
    if (!tabla)
      return r;
    r["hay"] = true;
    r["filas"] = todas_las_filas(bd->get(), "SELECT * FROM bench_runs ORDER BY position");
    // A database without this table still answers: todas_las_filas then returns an empty list.
    r["lab"] = todas_las_filas(bd->get(), "SELECT * FROM lab_runs ORDER BY position");
    salon_fama_bench(datos, bd->get(), r);
    return r;
  }
  // With no database time to compare against, a hall with any non-empty time is taken; "hay" is
  // then derived from whether rows came with it.
  salon_fama_bench(datos, nullptr, r);
  r["hay"] = !r["filas"].empty() || !r["lab"].empty();
  return r;
}

tareas::Tarea<Resultado<json::Valor>> bench_comunidad() {
  co_return co_await tareas::en_bloqueante([]() -> Resultado<json::Valor> {
    const auto datos = archivos::carpeta_datos();
    if (!datos)
      return comunidad_bench({});
    return comunidad_bench(*datos);
  });
}

Resultado<std::optional<std::string>> guardar_imagen_bench(std::string nombre, std::string bytes) {
  plataforma::PeticionDialogo p;
  p.titulo = std::string(tr("Guardar la imagen"));
  p.guardar = true;
  p.nombre_propuesto = std::move(nombre);
  p.filtros = {{"PNG", {"png"}}};
  auto elegida = plataforma::elegir_ruta(p);
  // Two layers to tell apart: the outer one is a failed dialog, the inner one a dialog closed
  // without a choice, which is passed on as a success with no path.
  if (!elegida)
    return std::unexpected(elegida.error());
  if (!*elegida)
    return std::optional<std::string>{};
  if (auto w = escribir_todo(**elegida, bytes); !w)
    return std::unexpected(w.error());
  // A Linux path can hold bytes that are not UTF-8. The file is already written under its real
  // path; only the copy for the reply is repaired.
  return std::optional<std::string>{texto::reparar_utf8((*elegida)->string())};
}

tareas::Tarea<Resultado<json::Valor>> bench_guardar_imagen(std::string nombre, std::string datos) {
  // Decoded before the dialog opens, so bad image data fails without asking the user for a place.
  auto bytes = decodificar_base64(datos);
  if (!bytes)
    co_return std::unexpected(bytes.error());
  // A named lambda that copies what it needs: the coroutine frame keeps it alive across the wait.
  auto trabajo = [nombre, b = *bytes]() -> Resultado<json::Valor> {
    auto r = guardar_imagen_bench(nombre, b);
    if (!r)
      return std::unexpected(r.error());
    // The page gets the path as text, or null when no place was chosen.
    return *r ? json::Valor(**r) : json::Valor();
  };
  auto r = co_await tareas::en_bloqueante(trabajo);
  co_return r;
}

void registrar_comandos_comunidad() {
  comandos::registrar<"bench_comunidad">(bench_comunidad);
  comandos::registrar<"bench_guardar_imagen">(bench_guardar_imagen);
}

}  // namespace zidivur::bench
