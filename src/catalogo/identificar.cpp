#include "catalogo/identificar.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "bd_publica/sqlite.h"
#include "nucleo/archivos.h"
#include "nucleo/texto.h"
#include "tiendas/ejecutable.h"
#include "tiendas/steam.h"

namespace zidivur::catalogo {
namespace fs = std::filesystem;
namespace {

using bd_publica::ConexionBd;
using bd_publica::Paso;

// Short folder names ("bin", "x64", "Data") are shared by countless games: they never decide alone.
constexpr std::size_t minimo_carpeta = 4;
// Only the folders nearest the executable say which game it is; higher up lie the user's own folders.
constexpr std::size_t carpetas_cercanas = 3;

bool igual_ascii(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto bajar = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return bajar(x) == bajar(y);
  });
}

bool alguna_igual(const std::vector<std::string>& carpetas, std::string_view nombre, std::size_t cuantas = SIZE_MAX) {
  const auto n = std::min(cuantas, carpetas.size());
  return std::any_of(carpetas.begin(), carpetas.begin() + static_cast<std::ptrdiff_t>(n),
                     [&](const std::string& c) { return igual_ascii(c, nombre); });
}

std::string texto_de(const fs::path& p) {
  return texto::reparar_utf8(p.native());
}

// Every text of the first column of a query with one text parameter; a statement that does not prepare, a
// parameter that does not bind or a failing step end the rows there.
std::vector<std::string> textos(const ConexionBd& bd, std::string_view sql, std::optional<std::string_view> p1) {
  std::vector<std::string> r;
  auto q = bd.preparar(sql);
  if (!q || (p1 && !q->ligar(1, *p1)))
    return r;
  while (q->paso() == Paso::fila)
    if (auto t = q->texto(0))
      r.emplace_back(*t);
  return r;
}

std::optional<std::string> primer_texto(const ConexionBd& bd, std::string_view sql, std::string_view p1) {
  auto q = bd.preparar(sql);
  if (!q || !q->ligar(1, p1) || q->paso() != Paso::fila)
    return std::nullopt;
  if (auto t = q->texto(0))
    return std::string(*t);
  return std::nullopt;
}

void ordenar_unicos(std::vector<std::string>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

constexpr std::string_view sql_carpeta_mas_vista =
    "SELECT value FROM game_hints WHERE game_id = ?1 AND kind = 'install_dir' ORDER BY installations DESC LIMIT 1";

// The name and store of an accepted id; nothing when the database has no name for it.
std::optional<Candidato> candidato_de(const ConexionBd& bd, const std::string& id, std::optional<std::string> carpeta,
                                      std::string_view fuente) {
  auto nombre = primer_texto(bd, "SELECT name FROM games WHERE id = ?1", id);
  if (!nombre)
    return std::nullopt;
  auto tienda = primer_texto(bd, "SELECT store FROM game_store_ids WHERE game_id = ?1 LIMIT 1", id);
  return Candidato{std::move(*nombre), tienda.value_or(""), std::move(carpeta), std::string(fuente)};
}

struct Derivados {
  std::string nombre_exe;  // file name, lower case
  std::string ruta;        // whole path with "/", lower case
  std::vector<std::string> carpetas;
};

std::optional<Candidato> bd_por_ejecutable(const ConexionBd& bd, const Derivados& d) {
  auto ids = textos(bd, "SELECT game_id FROM game_hints WHERE kind = 'main_exe' AND normalized = ?1", d.nombre_exe);
  if (auto q = bd.preparar("SELECT game_id, normalized FROM game_hints WHERE kind = 'exe'")) {
    while (q->paso() == Paso::fila) {
      const auto id = q->texto(0);
      const auto normalizado = q->texto(1);
      if (!id || !normalizado)
        continue;
      // The hint is a path inside the game's folder: it must match whole components, so "/" goes in front.
      // This cheap test first: the generic-name test below lowers a text, and every row passes here.
      const auto n = normalizado->size();
      if (d.ruta.size() <= n || !d.ruta.ends_with(*normalizado) || d.ruta[d.ruta.size() - n - 1] != '/')
        continue;
      // A generic last component ("bin/game.exe") matches the executables of countless games.
      if (!tiendas::es_game_exe(*normalizado))
        ids.emplace_back(*id);
    }
  }
  ordenar_unicos(ids);
  const std::string* aceptado = nullptr;
  std::optional<std::string> carpeta;
  for (const auto& id : ids) {
    auto c = primer_texto(bd, sql_carpeta_mas_vista, id);
    if (c && alguna_igual(d.carpetas, *c)) {
      aceptado = &id;
      carpeta = std::move(c);
      break;
    }
  }
  if (!aceptado) {
    if (ids.size() != 1 || tiendas::es_game_exe(d.nombre_exe))
      return std::nullopt;
    aceptado = &ids.front();
    carpeta = primer_texto(bd, sql_carpeta_mas_vista, *aceptado);
  }
  return candidato_de(bd, *aceptado, std::move(carpeta), "comunidad");
}

std::optional<Candidato> bd_por_carpeta(const ConexionBd& bd, const Derivados& d) {
  std::vector<std::string> ids;
  const auto n = std::min(carpetas_cercanas, d.carpetas.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto encontrados = textos(bd,
                              "SELECT DISTINCT game_id FROM game_hints WHERE kind = 'install_dir' AND normalized = ?1 "
                              "AND length(normalized) >= 4",
                              texto::minusculas(d.carpetas[i]));
    ids.insert(ids.end(), std::make_move_iterator(encontrados.begin()), std::make_move_iterator(encontrados.end()));
  }
  ordenar_unicos(ids);
  if (ids.size() != 1)
    return std::nullopt;
  auto carpeta =
      primer_texto(bd, "SELECT value FROM game_hints WHERE game_id = ?1 AND kind = 'install_dir' LIMIT 1", ids.front());
  return candidato_de(bd, ids.front(), std::move(carpeta), "carpeta");
}

std::optional<Candidato> steam(const fs::path& raiz, const Derivados& d, const std::vector<std::string>& carpetas,
                               std::string_view fuente) {
  auto app = leer_appinfo_steam(raiz, d.nombre_exe, carpetas);
  if (!app)
    return std::nullopt;
  return Candidato{std::move(app->nombre), "steam", std::move(app->carpeta), std::string(fuente)};
}

bool es_juego(const tiendas::DatosApp& a) {
  return igual_ascii(a.tipo, "game");
}

}  // namespace

std::vector<std::string> carpetas_del_ejecutable(const fs::path& exe) {
  std::vector<std::string> r;
  for (auto c = exe.parent_path(); !c.empty(); c = c.parent_path()) {
    if (c.has_filename())
      r.push_back(texto_de(c.filename()));
    if (c == c.parent_path())
      break;
  }
  return r;
}

std::optional<tiendas::DatosApp> leer_appinfo_steam(const fs::path& raiz, std::string_view nombre_exe,
                                                    const std::vector<std::string>& carpetas) {
  std::optional<tiendas::DatosApp> r;
  tiendas::consultar_appinfo(raiz, [&](const tiendas::MapaAppinfo& apps) {
    std::vector<const tiendas::DatosApp*> candidatos;
    for (const auto& [_, a] : apps)
      if (es_juego(a) && std::find(a.exes.begin(), a.exes.end(), nombre_exe) != a.exes.end())
        candidatos.push_back(&a);
    for (const auto* a : candidatos)
      if (!a->carpeta.empty() && alguna_igual(carpetas, a->carpeta)) {
        r = *a;
        return;
      }
    if (candidatos.size() == 1 && !tiendas::es_game_exe(nombre_exe)) {
      r = *candidatos.front();
      return;
    }
    // By folder names alone: only a name long enough to be a game's and held by one game.
    const tiendas::DatosApp* unico = nullptr;
    for (const auto& [_, a] : apps) {
      if (!es_juego(a) || texto::longitud(a.carpeta) < minimo_carpeta ||
          !alguna_igual(carpetas, a.carpeta, carpetas_cercanas))
        continue;
      if (unico)
        return;
      unico = &a;
    }
    if (unico)
      r = *unico;
  });
  if (r)
    r->nombre = texto::reparar_utf8(r->nombre);
  return r;
}

std::optional<Candidato> identificar_ejecutable(const fs::path& exe, const std::optional<fs::path>& datos,
                                                const std::optional<fs::path>& raiz_steam) try {
  Derivados d;
  d.nombre_exe = texto::minusculas(texto_de(exe.filename()));
  d.ruta = texto_de(exe);
  std::replace(d.ruta.begin(), d.ruta.end(), '\\', '/');
  d.ruta = texto::minusculas(d.ruta);
  d.carpetas = carpetas_del_ejecutable(exe);

  // Each step on its own: whatever fails inside one (a damaged page, memory) leaves the next ones to answer.
  // Each database step opens its own read-only connection and closes it at its end.
  const auto paso = [](auto&& f) -> std::optional<Candidato> {
    try {
      return f();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  const auto por_bd = [&](auto buscar) {
    return paso([&]() -> std::optional<Candidato> {
      if (!datos)
        return std::nullopt;
      auto bd = bd_publica::abrir_bd_publica(*datos);
      return bd ? buscar(*bd, d) : std::nullopt;
    });
  };
  const auto por_steam = [&](const std::vector<std::string>& carpetas, std::string_view fuente) {
    return paso([&]() { return raiz_steam ? steam(*raiz_steam, d, carpetas, fuente) : std::nullopt; });
  };
  if (auto c = por_bd(bd_por_ejecutable))
    return c;
  if (auto c = por_steam({}, "steam"))
    return c;
  if (auto c = por_bd(bd_por_carpeta))
    return c;
  return por_steam(d.carpetas, "carpeta");
} catch (const std::exception&) {
  return std::nullopt;
}

std::optional<Candidato> identificar_ejecutable(const fs::path& exe) {
  return identificar_ejecutable(exe, archivos::carpeta_datos(), tiendas::ruta_steam());
}

}  // namespace zidivur::catalogo
