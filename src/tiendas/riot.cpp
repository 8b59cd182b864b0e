#include "tiendas/riot.h"

#include <cstdlib>

#include "nucleo/ajenos.h"
#include "nucleo/texto.h"
#include "tiendas/ajeno_json.h"
#include "tiendas/ejecutable.h"
#include "tiendas/heroic.h"
#include "tiendas/lector_seguro.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

namespace {

constexpr std::pair<std::string_view, std::string_view> productos[] = {{"league_of_legends", "League of Legends"},
                                                                       {"bacon", "Legends of Runeterra"},
                                                                       {"teamfighttactics", "Teamfight Tactics"},
                                                                       {"valorant", "VALORANT"},
                                                                       {"lion", "2XKO"}};

std::optional<fs::path> cliente_riot(const fs::path& base) {
  const auto v = leer_json_archivo(base / "RiotClientInstalls.json");
  if (!v)
    return std::nullopt;
  for (const auto* clave : {"rc_default", "rc_live"}) {
    const auto* t = ajeno::texto(*v, clave);
    std::error_code ec;
    if (t && fs::is_regular_file(*t, ec))
      return fs::path(*t);
  }
  return std::nullopt;
}

std::optional<Juego> producto(const fs::path& entrada, const std::optional<fs::path>& cliente) {
  const auto nombre = entrada.filename().string();
  const auto punto = nombre.find('.');
  if (punto == std::string::npos)
    return std::nullopt;
  const auto id = nombre.substr(0, punto);
  const auto linea = nombre.substr(punto + 1);
  std::error_code ec;
  if (linea.find('.') != std::string::npos || !fs::is_regular_file(entrada / (nombre + ".ok"), ec))
    return std::nullopt;
  const auto yaml = ajenos::leer_texto(entrada / (nombre + ".product_settings.yaml"));
  const auto ruta = yaml ? ruta_instalacion_riot(*yaml) : std::nullopt;
  if (!ruta || !fs::is_directory(*ruta, ec))
    return std::nullopt;
  Juego j;
  if (cliente) {
    j.lanzador = Ejecutable{
        cliente->string(), cliente->parent_path().string(), {"--launch-product=" + id, "--launch-patchline=" + linea}};
  } else {
    const auto exe = exe_principal(*ruta);
    if (!exe)
      return std::nullopt;
    j.lanzador = Ejecutable{exe->string(), *ruta, {}};
  }
  j.nombre = nombre_producto_riot(id);
  if (linea != "live") {
    std::string mayus = linea;
    for (auto& c : mayus)
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    j.nombre += " (" + mayus + ")";
  }
  j.id = "riot:" + nombre;
  j.tienda = Tienda::riot;
  j.id_tienda = nombre;
  j.carpeta = *ruta;
  j.instalado = true;
  return j;
}

}  // namespace

std::optional<fs::path> carpeta_riot() {
  const char* datos = std::getenv("ProgramData");
  if (!datos)
    return std::nullopt;
  return fs::path(datos) / "Riot Games";
}

std::string nombre_producto_riot(std::string_view id) {
  for (const auto& [clave, nombre] : productos)
    if (clave == id)
      return std::string(nombre);
  std::string r;
  std::size_t inicio = 0;
  while (true) {
    const auto fin = id.find('_', inicio);
    const auto pieza = id.substr(inicio, fin == std::string_view::npos ? std::string_view::npos : fin - inicio);
    if (inicio > 0)
      r += ' ';
    if (!pieza.empty()) {
      std::size_t pos = 0;
      texto::siguiente_caracter(pieza, pos);
      r += texto::mayusculas(pieza.substr(0, pos));
      r += pieza.substr(pos);
    }
    if (fin == std::string_view::npos)
      return r;
    inicio = fin + 1;
  }
}

std::optional<std::string> ruta_instalacion_riot(std::string_view yaml) {
  constexpr std::string_view clave = "product_install_full_path:";
  std::size_t inicio = 0;
  while (inicio <= yaml.size()) {
    const auto fin = yaml.find('\n', inicio);
    auto linea = yaml.substr(inicio, fin == std::string_view::npos ? std::string_view::npos : fin - inicio);
    inicio = fin == std::string_view::npos ? yaml.size() + 1 : fin + 1;
    linea = texto::recortar(linea);
    if (!linea.starts_with(clave))
      continue;
    auto v = texto::recortar(linea.substr(clave.size()));
    while (!v.empty() && (v.front() == '"' || v.front() == '\''))
      v.remove_prefix(1);
    while (!v.empty() && (v.back() == '"' || v.back() == '\''))
      v.remove_suffix(1);
    std::string r;
    for (std::size_t i = 0; i < v.size(); ++i) {
      r += v[i];
      if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == '\\')
        ++i;
    }
    if (r.empty())
      return std::nullopt;
    return r;
  }
  return std::nullopt;
}

std::vector<Juego> juegos_riot() {
  return sin_excepciones([&]() -> std::vector<Juego> {
    const auto base = carpeta_riot();
    if (!base)
      return {};
    const auto cliente = cliente_riot(*base);
    std::vector<Juego> r;
    std::error_code ec;
    fs::directory_iterator it(*base / "Metadata", ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
      if (auto j = producto(it->path(), cliente))
        r.push_back(std::move(*j));
    return r;
  });
}

}  // namespace zidivur::tiendas
