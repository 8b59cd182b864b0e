/*
 * Turns the caves in the itch app's database into games started through their own executable.
 * juegos_itch opens the database, leer_cuevas_itch copies its rows out, and juego_itch judges each
 * row and looks on the disk for its folder and program. The program comes from the verdict's
 * chosen candidate when that file is there, else from a search of the base folder. Parsed verdicts
 * are shared by the whole process behind a mutex, while the disk checks are made anew for each
 * cave.
 */
#include "tiendas/itch.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "nucleo/fechas.h"
#include "nucleo/sqlite.h"
#include "nucleo/texto.h"
#include "tiendas/ajeno_json.h"
#include "tiendas/ejecutable.h"
#include "tiendas/lector_seguro.h"
#include "tiendas/memoria_contenido.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

namespace {

// A verdict lists a folder's executables: a few KiB. Far more is not a verdict.
constexpr std::size_t limite_veredicto = std::size_t{1} << 20;
// The depth of a candidate that states none. Any smaller stated depth beats it.
constexpr std::uint64_t sin_profundidad = 99;

// The column order is a contract with leer_cuevas_itch, which reads by index from 0 (id) to 7
// (last use). An empty still cover or custom folder falls through to the next choice. The left
// join keeps a cave without an install location; its joined path is then NULL, and the verdict may
// still give the folder.
constexpr std::string_view consulta =
    R"(SELECT c.id, g.title, COALESCE(NULLIF(g.still_cover_url, ''), g.cover_url), )"
    R"(COALESCE(g.classification, 'game'), )"
    R"(COALESCE(NULLIF(c.custom_install_folder, ''), l.path || '\' || c.install_folder_name), )"
    R"(c.verdict, c.seconds_run, c.last_touched_at FROM caves c JOIN games g ON g.id = c.game_id )"
    R"(LEFT JOIN install_locations l ON l.id = c.install_location_id)";

std::uint64_t profundidad(const json::Valor& candidato) {
  return ajeno::natural(ajeno::miembro(candidato, "depth")).value_or(sin_profundidad);
}

// What a cave takes from its verdict: the base folder and the chosen candidate's path, as written there.
struct DeVeredicto {
  // Unset when the verdict is too large, does not parse to an object or has no such text.
  std::optional<std::string> base;
  std::optional<std::string> ruta;
};

// Every scan meets the same verdicts again, and parsing them was most of the reader's work. The values
// are kept beside the verdict's very text, so a changed byte is parsed anew; the file system is still asked
// on every scan. Bounded by the texts' total size; a restart is imitated by olvidar().
class MemoriaVeredictos final : public MemoriaOlvidable {
 public:
  // Answers by copy, because another thread may clear the map at any moment. Parsing happens
  // outside the lock, so two threads may parse the same text at once; both get the same result and
  // only one is stored.
  DeVeredicto obtener(const std::string& texto) {
    {
      std::lock_guard l(m_);
      if (const auto it = por_texto_.find(texto); it != por_texto_.end())
        return it->second;
    }
    DeVeredicto r;
    // An oversized text gives an empty result, which is remembered like the others if it fits.
    if (texto.size() <= limite_veredicto)
      if (const auto v = json::parsear(texto); v && v->is_object()) {
        if (const auto* b = ajeno::texto(*v, "basePath"))
          r.base = *b;
        if (const auto* p = ruta_elegida_itch(*v))
          r.ruta = *p;
      }
    std::lock_guard l(m_);
    // When the new text would not fit, everything is dropped rather than choosing what to evict.
    // With 8,388,000 bytes held, 1,000 more would pass the 8,388,608 limit, so the map restarts
    // with just the new text.
    if (bytes_ + texto.size() > maximo_bytes) {
      por_texto_.clear();
      bytes_ = 0;
    }
    // The size is added only if the text went in; counting one that another thread had already
    // stored would make the total drift from the map.
    if (texto.size() <= maximo_bytes && por_texto_.emplace(texto, r).second)
      bytes_ += texto.size();
    return r;
  }

  void olvidar() override {
    std::lock_guard l(m_);
    por_texto_.clear();
    bytes_ = 0;
  }

 private:
  static constexpr std::size_t maximo_bytes = std::size_t{8} << 20;
  std::mutex m_;
  std::unordered_map<std::string, DeVeredicto> por_texto_;
  std::size_t bytes_ = 0;
};

MemoriaVeredictos& veredictos() {
  static MemoriaVeredictos m;
  return m;
}

}  // namespace

const std::string* ruta_elegida_itch(const json::Valor& veredicto) {
  const auto* candidatos = ajeno::miembro(veredicto, "candidates");
  if (!candidatos || !candidatos->is_array())
    return nullptr;
  const auto& lista = candidatos->get_ref<const json::Valor::array_t&>();
  // The first Windows candidate is the starting best and only those after it are compared, so the
  // choice is never null here. Its "path" may still be missing, which gives null.
  for (std::size_t i = 0; i < lista.size(); ++i)
    if (es_candidato_windows(lista[i]))
      return ajeno::texto(
          *elegir_candidato_itch(std::span(lista).subspan(i + 1), profundidad(lista[i]), &lista[i]), "path");
  return nullptr;
}

bool es_candidato_windows(const json::Valor& candidato) {
  const auto* f = ajeno::texto(candidato, "flavor");
  return f && *f == "windows";
}

const json::Valor* elegir_candidato_itch(std::span<const json::Valor> resto, std::uint64_t profundidad_mejor,
                                         const json::Valor* mejor) {
  for (const auto& c : resto) {
    if (!es_candidato_windows(c))
      continue;
    const auto p = profundidad(c);
    // Strictly smaller, so ties keep the earlier one: depths 3, 1, 1 choose the second.
    if (p < profundidad_mejor) {
      profundidad_mejor = p;
      mejor = &c;
    }
  }
  return mejor;
}

std::optional<fs::path> ruta_candidato(const fs::path& base, const std::string& relativa) {
  const fs::path r(relativa);
  if (relativa.empty() || r.is_absolute() || r.has_root_path())
    return std::nullopt;
  // Normalising first lets an inner ".." cancel out: "a/../b" is "b" and passes, while "a/../../b"
  // becomes "../b" and is refused. A path that folds to "." names the base itself, not a program.
  const auto normal = r.lexically_normal();
  if (normal.empty() || *normal.begin() == ".." || normal == ".")
    return std::nullopt;
  const auto ruta = base / normal;
  std::error_code ec;
  if (!fs::is_regular_file(ruta, ec))
    return std::nullopt;
  return ruta;
}

std::optional<std::int64_t> leer_ultimo_uso_itch(std::string_view t) {
  if (auto r = fechas::leer_rfc3339(t))
    return r;
  // Shorter text cannot hold a full date and time. Beyond the 19 characters, a fraction or zone is
  // ignored in this fallback.
  if (t.size() < 19)
    return std::nullopt;
  return fechas::leer_fecha_hora_utc(t.substr(0, 19));
}

std::vector<CuevaItch> leer_cuevas_itch(const sqlite::BaseLectura& base) {
  std::vector<CuevaItch> r;
  const auto fin = base.consultar(consulta, [&](const sqlite::Fila& f) {
    CuevaItch c;
    auto id = f.texto(0), titulo = f.texto(1), clasificacion = f.texto(3);
    // Leaves only this row out; the query goes on with the next.
    if (!id || !titulo || !clasificacion)
      return;
    // A NULL is absent; any other type than the expected one makes the row unreadable.
    const auto texto = [&](int col, std::optional<std::string>& d) { return f.nulo(col) || (d = f.texto(col)); };
    if (!texto(2, c.portada) || !texto(4, c.carpeta_instalacion) || !texto(5, c.veredicto) ||
        !texto(7, c.ultimo_uso) || !(f.nulo(6) || (c.segundos_jugados = f.entero(6))))
      return;
    c.id = std::move(*id);
    c.titulo = std::move(*titulo);
    c.clasificacion = std::move(*clasificacion);
    r.push_back(std::move(c));
  });
  // A query cut for its budget read a hostile file: none of its caves count.
  if (fin.como == sqlite::Fin::cortada)
    return {};
  return r;
}

std::optional<Juego> juego_itch(const CuevaItch& c) {
  // An empty classification passes as a game, as does a NULL one, which the query already turned
  // into "game".
  if (!c.clasificacion.empty() && c.clasificacion != "game")
    return std::nullopt;
  const auto titulo = texto::recortar(c.titulo);
  if (titulo.empty())
    return std::nullopt;
  const auto veredicto = c.veredicto ? veredictos().obtener(*c.veredicto) : DeVeredicto{};
  if (!veredicto.base && !c.carpeta_instalacion)
    return std::nullopt;
  // The verdict's base folder goes before the database's, since the candidate's path is joined to
  // this base.
  const fs::path base = veredicto.base ? *veredicto.base : *c.carpeta_instalacion;
  std::error_code ec;
  if (!fs::is_directory(base, ec))
    return std::nullopt;
  std::optional<fs::path> exe;
  if (veredicto.ruta)
    exe = ruta_candidato(base, *veredicto.ruta);
  // Also reached when the verdict chose a candidate whose path was refused or whose file is gone.
  if (!exe)
    exe = exe_principal(base);
  if (!exe)
    return std::nullopt;
  Juego j;
  j.id = "itch:" + c.id;
  j.id_tienda = c.id;
  j.tienda = Tienda::itch;
  j.nombre = std::string(titulo);
  j.carpeta = base.string();
  j.portada = c.portada;
  // Zero and negative times are left unset; a negative one would become a huge number in the
  // unsigned field.
  if (c.ultimo_uso)
    if (const auto t = leer_ultimo_uso_itch(*c.ultimo_uso); t && *t > 0)
      j.ultima_vez = static_cast<std::uint64_t>(*t);
  // Whole minutes, rounded down: 59 seconds leave the field unset, 60 give 1 and 150 give 2.
  if (c.segundos_jugados && *c.segundos_jugados >= 60)
    j.minutos_tienda = static_cast<std::uint64_t>(*c.segundos_jugados / 60);
  const auto padre = exe->parent_path();
  j.lanzador = Ejecutable{exe->string(), padre.empty() ? base.string() : padre.string(), {}};
  j.instalado = true;
  return j;
}

std::vector<Juego> juegos_itch() {
  return sin_excepciones([]() -> std::vector<Juego> {
    const char* appdata = std::getenv("APPDATA");
    if (!appdata)
      return {};
    // The app's relative path with its Windows separators, as written: one component on Linux.
    const auto base = sqlite::BaseLectura::abrir(fs::path(appdata) / "itch\\db\\butler.db");
    if (!base)
      return {};
    std::vector<Juego> r;
    for (const auto& c : leer_cuevas_itch(*base))
      if (auto j = juego_itch(c))
        r.push_back(std::move(*j));
    return r;
  });
}

}  // namespace zidivur::tiendas
