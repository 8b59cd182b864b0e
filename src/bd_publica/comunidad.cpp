// The community figures of the public database: frame rates by card and settings, by processor, and memory
// use. Unlike the rules, one bad row is skipped alone.
#include <cstdint>
#include <map>

#include "bd_publica/comunidad.h"

namespace zidivur::bd_publica {
namespace {

using Mapa = std::map<std::string, JuegoComunidad>;  // ascending byte order of the game id

std::optional<std::uint32_t> cuenta(const Consulta& q, int col) {
  const auto v = q.entero(col);
  if (!v || *v < 0 || *v > 4'294'967'295LL)
    return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

std::optional<float> cifra(const Consulta& q, int col) {
  const auto v = q.numero(col);
  if (!v)
    return std::nullopt;
  return static_cast<float>(*v);
}

// A value that may be NULL: nothing inside means NULL; an outer nothing means a value of the wrong type.
template <class T>
std::optional<std::optional<T>> opcional(const Consulta& q, int col, std::optional<T> (*leer)(const Consulta&, int)) {
  if (q.nulo(col))
    return std::optional<T>{};
  auto v = leer(q, col);
  if (!v)
    return std::nullopt;
  return v;
}

std::optional<std::string> texto_de(const Consulta& q, int col) {
  const auto t = q.texto(col);
  return t ? std::optional<std::string>(*t) : std::nullopt;
}

// Runs the query; every row opens (or finds) the entry of the id in column 0, takes its name from column
// 1 when that is text, and hands the entry to `fila`. A step error ends the query.
template <class F>
void recorrer(const ConexionBd& bd, const std::string& sql, Mapa& mapa, F fila) {
  auto q = bd.preparar(sql);
  if (!q)
    return;
  // A game's rows usually come together: the last entry spares a lookup in the map.
  std::string ultimo;
  JuegoComunidad* juego = nullptr;
  while (q->paso() == Paso::fila) {
    const auto id = q->texto(0);
    if (!id)
      continue;
    if (!juego || *id != ultimo) {
      ultimo = *id;
      juego = &mapa[ultimo];
    }
    if (const auto nombre = q->texto(1))
      juego->nombre = *nombre;
    fila(*q, *juego);
  }
}

void leer_grupos(const ConexionBd& bd, Mapa& mapa) {
  const bool linux = bd.preparar("SELECT 1 FROM fps_groups_linux LIMIT 0").has_value();
  const std::string tabla = linux ? "fps_groups_linux" : "fps_groups";
  // The column is probed on the table that is read: a ray-tracing column of the other table says nothing
  // about this one, and naming a missing column would lose every row.
  const bool rt = bd.preparar("SELECT ray_tracing FROM " + tabla + " LIMIT 0").has_value();
  const std::string sql = "SELECT g.id, g.name, f.gpu, f.resolution, f.quality, f.frame_generation, f.upscaler, "
                          "f.installations, f.fps_avg, f.fps_1low, " +
                          std::string(rt ? "f.ray_tracing" : "0") + " FROM " + tabla +
                          " f JOIN games g ON g.id = f.game_id";
  recorrer(bd, sql, mapa, [](const Consulta& q, JuegoComunidad& j) {
    const auto gpu = q.texto(2), res = q.texto(3), cal = q.texto(4);
    const auto fg = q.entero(5);
    const auto esc = opcional<std::string>(q, 6, texto_de);
    const auto inst = cuenta(q, 7);
    const auto media = cifra(q, 8), baja = cifra(q, 9);
    const auto trazado = q.entero(10);
    if (!gpu || !res || !cal || !fg || !esc || !inst || !media || !baja || !trazado)
      return;
    j.grupos_fps.push_back({std::string(*gpu), std::string(*res), std::string(*cal), *fg != 0, *esc, *inst, *media,
                            *baja, *trazado != 0});
  });
}

}  // namespace

std::vector<JuegoComunidad> leer_comunidad(const ConexionBd& bd) {
  Mapa mapa;
  leer_grupos(bd, mapa);
  recorrer(bd, "SELECT g.id, g.name, c.cpu, c.installations, c.fps_avg FROM cpu_caps c JOIN games g ON g.id = c.game_id",
           mapa, [](const Consulta& q, JuegoComunidad& j) {
             const auto cpu = q.texto(2);
             const auto inst = cuenta(q, 3);
             const auto media = cifra(q, 4);
             if (cpu && inst && media)
               j.cpus.push_back({std::string(*cpu), *inst, *media});
           });
  recorrer(bd,
           "SELECT g.id, g.name, m.ram_used_gb, m.vram_used_gb FROM game_memory m JOIN games g ON g.id = m.game_id",
           mapa, [](const Consulta& q, JuegoComunidad& j) {
             const auto ram = opcional<float>(q, 2, cifra);
             const auto vram = opcional<float>(q, 3, cifra);
             if (!ram || !vram)
               return;
             j.ram_used_gb = *ram;
             j.vram_used_gb = *vram;
           });
  // Store keys and names only for games that already have an entry; these rows carry no name column.
  const auto ids = [&](std::string_view sql, std::string_view prefijo, bool clave) {
    auto q = bd.preparar(sql);
    if (!q)
      return;
    while (q->paso() == Paso::fila) {
      const auto id = q->texto(0), valor = q->texto(1);
      if (!id || !valor)
        continue;
      if (const auto it = mapa.find(std::string(*id)); it != mapa.end())
        it->second.ids.push_back(std::string(prefijo) + (clave ? clave_de_nombre(*valor) : std::string(*valor)));
    }
  };
  ids("SELECT game_id, store || ':' || store_game_id FROM game_store_ids", "", false);
  ids("SELECT id, name FROM games UNION SELECT game_id, value FROM game_hints WHERE kind = 'name'", "nombre:", true);
  std::vector<JuegoComunidad> lista;
  lista.reserve(mapa.size());
  for (auto& [id, j] : mapa)
    lista.push_back(std::move(j));
  return lista;
}

}  // namespace zidivur::bd_publica
