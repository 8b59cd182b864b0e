#include "graficos/prefijo.h"

#include <cstdlib>
#include <string_view>
#include <system_error>
#include <variant>

#include "nucleo/json.h"
#include "nucleo/rutas.h"
#include "nucleo/texto.h"
#include "tiendas/heroic.h"
#include "tiendas/lutris.h"
#include "tiendas/prefijos.h"
#include "tiendas/steam.h"

namespace zidivur::graficos {
namespace fs = std::filesystem;
using tiendas::Tienda;

namespace {

// A prefix is only a prefix when Wine's simulated C: drive is there; a folder left behind after an
// uninstall must not send saves into nowhere.
std::optional<fs::path> aceptado(const fs::path& candidato) {
  std::error_code ec;
  if (fs::is_directory(rutas::unir(candidato, "drive_c"), ec))
    return candidato;
  return std::nullopt;
}

std::optional<fs::path> buscar_proton(const tiendas::Juego& juego) {
  const auto app = tiendas::decimal_u32(juego.id_tienda);
  if (!app)
    return std::nullopt;
  // <library>/steamapps/common/<game> names its own library first: a game of a second library keeps its
  // prefix there even when libraryfolders.vdf cannot be read.
  std::optional<fs::path> primera;
  if (juego.carpeta) {
    std::string texto = *juego.carpeta;
    while (texto.size() > 1 && texto.ends_with('/'))
      texto.pop_back();
    const fs::path carpeta(texto);
    if (carpeta.has_parent_path() && carpeta.parent_path().has_parent_path())
      primera = carpeta.parent_path().parent_path();
  }
  return tiendas::buscar_prefijo_proton(primera, std::to_string(*app));
}

const json::Valor* miembro(const json::Valor& v, std::string_view clave) {
  if (!v.is_object())
    return nullptr;
  const auto it = v.find(clave);
  return it == v.end() ? nullptr : &*it;
}

std::optional<std::string> texto_en(const std::optional<json::Valor>& raiz, std::string_view a, std::string_view b) {
  if (!raiz)
    return std::nullopt;
  const auto* m = miembro(*raiz, a);
  const auto* t = m ? miembro(*m, b) : nullptr;
  if (!t || !t->is_string())
    return std::nullopt;
  return t->get<std::string>();
}

// The title only names a subfolder of Heroic's default prefix folder when it is one plain component; a
// title like "../x" or "/x" would point the saves of the game anywhere.
bool un_componente(std::string_view nombre) {
  return !nombre.empty() && nombre != "." && nombre != ".." && nombre.find('/') == std::string_view::npos &&
         nombre.find('\0') == std::string_view::npos;
}

std::optional<fs::path> buscar_heroic(const tiendas::Juego& juego) {
  if (!tiendas::es_juego_heroic(juego))
    return std::nullopt;
  for (const auto& h : tiendas::carpeta_config_heroic()) {
    // The per-game file is named by the id; an id that is not one plain component names no file of Heroic's.
    if (un_componente(juego.id_tienda))
      if (auto p = texto_en(tiendas::leer_json_archivo(h / "GamesConfig" / (juego.id_tienda + ".json")),
                            juego.id_tienda, "winePrefix"))
        if (auto a = aceptado(*p))
          return a;
    const auto defecto = texto_en(tiendas::leer_json_archivo(h / "config.json"), "defaultSettings", "winePrefix");
    if (!defecto)
      continue;
    if (un_componente(juego.nombre))
      if (auto a = aceptado(fs::path(*defecto) / juego.nombre))
        return a;
    if (auto a = aceptado(*defecto))
      return a;
  }
  return std::nullopt;
}

std::optional<fs::path> buscar_lutris(const tiendas::Juego& juego) {
  for (const auto& fila : tiendas::leer_juegos_lutris()) {
    if (fila.slug != juego.id_tienda && std::to_string(fila.id) != juego.id_tienda)
      continue;
    const auto yml = tiendas::leer_yml_lutris(fila);
    const auto prefijo = yml ? tiendas::leer_seccion_game_yml(*yml, "prefix:") : std::nullopt;
    const auto ruta = prefijo ? tiendas::expandir_home(*prefijo) : std::nullopt;
    return ruta ? aceptado(*ruta) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<fs::path> buscar_umu(const tiendas::Juego& juego) {
  const auto* exe = std::get_if<tiendas::Ejecutable>(&juego.lanzador);
  if (!exe || !tiendas::es_exe(exe->ruta))
    return std::nullopt;
  const auto p = tiendas::resolver_prefijo_umu(juego);
  return p ? aceptado(*p) : std::nullopt;
}

bool es_public(std::string_view nombre) {
  constexpr std::string_view p = "public";
  if (nombre.size() != p.size())
    return false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    char c = nombre[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != p[i])
      return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> prefijo_del_juego(const tiendas::Juego& juego) {
  std::optional<fs::path> p;
  switch (juego.tienda) {
    case Tienda::steam:
      p = buscar_proton(juego);
      break;
    case Tienda::gog:
    case Tienda::epic:
    case Tienda::amazon:
    case Tienda::sinlauncher:
      p = buscar_heroic(juego);
      break;
    case Tienda::lutris:
      p = buscar_lutris(juego);
      break;
    default:
      break;
  }
  return p ? p : buscar_umu(juego);
}

std::string usuario_windows_del_prefijo(const fs::path& prefijo) {
  const auto usuarios = rutas::unir(prefijo, {"drive_c", "users"});
  std::error_code ec;
  if (fs::is_directory(rutas::unir(usuarios, "steamuser"), ec))
    return "steamuser";
  if (const char* u = std::getenv("USER"); u && *u && fs::is_directory(rutas::unir(usuarios, u), ec))
    return u;
  fs::directory_iterator it(usuarios, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ec_tipo;
    const auto nombre = texto::reparar_utf8(it->path().filename().native());
    if (it->is_directory(ec_tipo) && !es_public(nombre))
      return nombre;
  }
  return "steamuser";
}

}  // namespace zidivur::graficos
