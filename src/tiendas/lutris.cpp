#include "tiendas/lutris.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "nucleo/ajenos.h"
#include "nucleo/sqlite.h"
#include "tiendas/lector_seguro.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

namespace {

// A game's YAML file is a few KiB; anything far larger is not one.
constexpr std::size_t limite_yml = std::size_t{1} << 20;

constexpr std::string_view consulta =
    "SELECT id, slug, name, directory, configpath, lastplayed, playtime FROM games WHERE installed = 1 AND "
    "IFNULL(runner, '') <> 'steam' AND IFNULL(service, '') <> 'steam'";

bool es_blanco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view recortar(std::string_view s) {
  while (!s.empty() && es_blanco(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && es_blanco(s.back()))
    s.remove_suffix(1);
  return s;
}

// A column that may be NULL: false when it holds another type than T (the row is then skipped).
template <class T, class Leer>
bool opcional(const sqlite::Fila& f, int c, std::optional<T>& destino, Leer leer) {
  if (f.nulo(c))
    return true;
  destino = leer(c);
  return destino.has_value();
}

}  // namespace

std::optional<fs::path> carpeta_datos_lutris() {
  const char* home = std::getenv("HOME");
  if (!home)
    return std::nullopt;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const fs::path datos = xdg ? fs::path(xdg) : fs::path(home) / ".local/share";
  for (const auto& c : {datos / "lutris", fs::path(home) / ".var/app/net.lutris.Lutris/data/lutris"}) {
    std::error_code ec;
    if (fs::is_regular_file(c / "pga.db", ec))
      return c;
  }
  return std::nullopt;
}

std::optional<FilaLutris> fila_lutris(const sqlite::Fila& f) {
  FilaLutris r;
  const auto id = f.entero(0);
  if (!id)
    return std::nullopt;
  r.id = *id;
  std::optional<std::string> slug, nombre;
  const auto texto = [&](int c) { return f.texto(c); };
  const auto entero = [&](int c) { return f.entero(c); };
  // Lutris writes play time as REAL; an INTEGER is the same number.
  const auto horas = [&](int c) -> std::optional<double> {
    if (auto e = f.entero(c))
      return static_cast<double>(*e);
    return f.real(c);
  };
  if (!opcional(f, 1, slug, texto) || !opcional(f, 2, nombre, texto) || !opcional(f, 3, r.directorio, texto) ||
      !opcional(f, 4, r.configpath, texto) || !opcional(f, 5, r.ultima_partida, entero) ||
      !opcional(f, 6, r.horas, horas))
    return std::nullopt;
  r.slug = slug.value_or("");
  r.nombre = nombre.value_or("");
  if (r.nombre.empty())
    return std::nullopt;
  return r;
}

std::vector<FilaLutris> leer_juegos_lutris() {
  const auto carpeta = carpeta_datos_lutris();
  if (!carpeta)
    return {};
  const auto base = sqlite::BaseLectura::abrir(*carpeta / "pga.db");
  if (!base)
    return {};
  std::vector<FilaLutris> r;
  const auto fin = base->consultar(consulta, [&](const sqlite::Fila& f) {
    if (auto fila = fila_lutris(f))
      r.push_back(std::move(*fila));
  });
  // A query cut for its budget read a hostile file: what it gave is not Lutris's list.
  if (fin.como == sqlite::Fin::cortada)
    return {};
  return r;
}

bool es_launcher_ankama(const FilaLutris& fila) {
  const auto n = recortar(fila.nombre);
  constexpr std::string_view buscado = "ankama launcher";
  return fila.slug.starts_with("ankama-launcher") ||
         (n.size() == buscado.size() && std::equal(n.begin(), n.end(), buscado.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         }));
}

std::optional<std::uint64_t> minutos_de_horas(double horas) {
  if (!(horas > 0))
    return std::nullopt;
  const double m = std::round(horas * 60.0);
  // 2^64 as a double: anything at or above it does not fit.
  if (m >= 18446744073709551616.0)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(m);
}

std::optional<Juego> juego_lutris(const FilaLutris& fila) {
  if (es_launcher_ankama(fila))
    return std::nullopt;
  Juego j;
  j.id_tienda = fila.slug.empty() ? std::to_string(fila.id) : fila.slug;
  j.id = "lutris:" + j.id_tienda;
  j.tienda = Tienda::lutris;
  j.nombre = fila.nombre;
  if (fila.directorio && !fila.directorio->empty())
    j.carpeta = *fila.directorio;
  if (fila.ultima_partida && *fila.ultima_partida > 0)
    j.ultima_vez = static_cast<std::uint64_t>(*fila.ultima_partida);
  if (fila.horas)
    j.minutos_tienda = minutos_de_horas(*fila.horas);
  j.lanzador = Enlace{"lutris:rungameid/" + std::to_string(fila.id)};
  j.instalado = true;
  return j;
}

std::vector<Juego> juegos_lutris() {
  return sin_excepciones([] {
    std::vector<Juego> r;
    for (const auto& f : leer_juegos_lutris())
      if (auto j = juego_lutris(f))
        r.push_back(std::move(*j));
    return r;
  });
}

std::optional<std::string> leer_yml_lutris(const FilaLutris& fila) {
  if (!fila.configpath || fila.configpath->empty())
    return std::nullopt;
  const auto carpeta = carpeta_datos_lutris();
  const char* home = std::getenv("HOME");
  if (!carpeta || !home)
    return std::nullopt;
  const auto nombre = *fila.configpath + ".yml";
  for (const auto& c : {*carpeta / "games" / nombre, fs::path(home) / ".config/lutris/games" / nombre}) {
    std::error_code ec;
    if (fs::is_regular_file(c, ec))
      return ajenos::leer_texto(c, limite_yml);
  }
  return std::nullopt;
}

std::optional<std::string> leer_seccion_game_yml(std::string_view yml, std::string_view clave) {
  bool dentro = false;
  while (!yml.empty()) {
    const auto fin = yml.find('\n');
    const auto linea = yml.substr(0, fin);
    yml = fin == std::string_view::npos ? std::string_view() : yml.substr(fin + 1);
    if (!linea.empty() && !es_blanco(linea.front())) {
      auto l = linea;
      while (!l.empty() && es_blanco(l.back()))
        l.remove_suffix(1);
      dentro = l == "game:";
      continue;
    }
    if (!dentro)
      continue;
    const auto l = recortar(linea);
    if (!l.starts_with(clave))
      continue;
    auto valor = recortar(l.substr(clave.size()));
    while (!valor.empty() && (valor.front() == '"' || valor.front() == '\''))
      valor.remove_prefix(1);
    while (!valor.empty() && (valor.back() == '"' || valor.back() == '\''))
      valor.remove_suffix(1);
    if (valor.empty())
      return std::nullopt;
    return std::string(valor);
  }
  return std::nullopt;
}

}  // namespace zidivur::tiendas
