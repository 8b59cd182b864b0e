#include "lanzar/lanzar.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "lanzar/proton.h"
#include "nucleo/proceso.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/abridor.h"
#include "plataforma/gui.h"
#include "tiendas/biblioteca.h"
#include "tiendas/prefijos.h"
#include "tiendas/steam.h"

namespace zidivur::lanzar {
namespace fs = std::filesystem;
namespace {

// The launch links that the library's readers write, and no other: a store's scheme with the start
// those readers give it. Steam and Lutris links end in a number; Steam's handler takes more after one.
struct FormaEnlace {
  std::string_view inicio;
  bool solo_numero;
};
constexpr std::array<FormaEnlace, 8> ENLACES_DE_TIENDAS = {{
    {"steam://rungameid/", true},
    {"steam://install/", true},
    {"lutris:rungameid/", true},
    {"heroic://launch?", false},
    {"heroic://ping", false},
    {"com.epicgames.launcher://apps/", false},
    {"goggalaxy://openGameView/", false},
    {"amazon-games://play/", false},
}};

// The first folder of PATH that holds an entry "umu-run".
std::optional<fs::path> buscar_umu() {
  const char* path = std::getenv("PATH");
  if (!path)
    return std::nullopt;
  std::string_view resto(path);
  while (true) {
    const auto fin = resto.find(':');
    const auto carpeta = resto.substr(0, fin);
    // An empty entry means the working folder, as the shell reads PATH.
    const fs::path candidato = fs::path(carpeta.empty() ? "." : std::string(carpeta)) / "umu-run";
    std::error_code ec;
    if (fs::symlink_status(candidato, ec).type() != fs::file_type::not_found && !ec)
      return candidato;
    if (fin == std::string_view::npos)
      return std::nullopt;
    resto.remove_prefix(fin + 1);
  }
}

Resultado<void> iniciar(proceso::Orden orden) {
  auto pid = proceso::lanzar_separado(orden);
  if (!pid)
    return std::unexpected(pid.error());
  return {};
}

std::optional<fs::path> carpeta_de_trabajo(const std::string& carpeta) {
  if (carpeta.empty())
    return std::nullopt;
  return fs::path(carpeta);
}

Resultado<void> lanzar_windows(const tiendas::Juego& j, const tiendas::Ejecutable& e) {
  std::error_code ec;
  if (!fs::exists(e.ruta, ec))
    return fallo(texto::rellenar_plantilla(tr("No se encuentra el juego en {ruta}: ¿lo has movido o borrado?"),
                                           {{"ruta", e.ruta}}));
  const auto proton = buscar_proton(j);
  if (!proton)
    return fallo("sin_proton");
  const auto prefijo = tiendas::resolver_prefijo_umu(j);
  if (!prefijo)
    return fallo(std::string(tr("No se encuentra la carpeta personal")));
  fs::create_directories(*prefijo, ec);
  if (ec)
    return fallo(ec.message());

  proceso::Orden orden;
  orden.carpeta = carpeta_de_trabajo(e.carpeta);
  if (const auto umu = buscar_umu()) {
    orden.argumentos = {umu->string(), e.ruta};
    orden.entorno = {{"WINEPREFIX", prefijo->string()}, {"PROTONPATH", proton->ruta.string()}, {"GAMEID", "umu-default"}};
  } else {
    // Proton looks for its prefix in "pfx" inside the compatibility-data folder: ours is the folder itself.
    const auto pfx = *prefijo / "pfx";
    if (!fs::exists(pfx, ec)) {
      if (fs::is_symlink(pfx, ec))
        fs::remove(pfx, ec);
      fs::create_directory_symlink(".", pfx, ec);
    }
    const auto steam = tiendas::ruta_steam();
    orden.argumentos = {(proton->ruta / "proton").string(), "run", e.ruta};
    orden.entorno = {{"STEAM_COMPAT_DATA_PATH", prefijo->string()},
                     {"STEAM_COMPAT_CLIENT_INSTALL_PATH", steam ? steam->string() : std::string()}};
  }
  orden.argumentos.insert(orden.argumentos.end(), e.argumentos.begin(), e.argumentos.end());
  return iniciar(std::move(orden));
}

}  // namespace

Abridor abridor_del_escritorio() {
  return {[](const std::string& uri) {
            return plataforma::en_hilo_gui_y_esperar([&] { return plataforma::abrir_direccion(uri); });
          },
          [](const fs::path& carpeta) {
            return plataforma::en_hilo_gui_y_esperar([&] { return plataforma::abrir_carpeta(carpeta); });
          }};
}

bool uri_de_tienda(std::string_view uri) {
  // Control characters and blanks have no place in a store link; a handler might split on them.
  if (std::any_of(uri.begin(), uri.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
    return false;
  return std::any_of(ENLACES_DE_TIENDAS.begin(), ENLACES_DE_TIENDAS.end(), [&](const FormaEnlace& f) {
    if (!uri.starts_with(f.inicio))
      return false;
    const auto resto = uri.substr(f.inicio.size());
    if (!f.solo_numero)
      return f.inicio != "heroic://ping" || resto.empty();
    return !resto.empty() && std::all_of(resto.begin(), resto.end(), [](char c) { return c >= '0' && c <= '9'; });
  });
}

Resultado<void> lanzar(const tiendas::Juego& j, const Abridor& abridor) {
  if (const auto* enlace = std::get_if<tiendas::Enlace>(&j.lanzador)) {
    if (!uri_de_tienda(enlace->uri))
      return fallo(std::string(tr("Este enlace no es de ninguna tienda de la biblioteca: no se abre")));
    return abridor.uri(enlace->uri);
  }
  const auto& e = std::get<tiendas::Ejecutable>(j.lanzador);
  if (tiendas::es_exe(e.ruta))
    return lanzar_windows(j, e);
  proceso::Orden orden;
  orden.argumentos = {e.ruta};
  orden.argumentos.insert(orden.argumentos.end(), e.argumentos.begin(), e.argumentos.end());
  orden.carpeta = carpeta_de_trabajo(e.carpeta);
  return iniciar(std::move(orden));
}

Resultado<void> abrir_carpeta_de(const tiendas::Juego& j, const Abridor& abridor) {
  if (!j.carpeta || j.carpeta->empty())
    return fallo(std::string(tr("Este juego no tiene carpeta conocida")));
  return abridor.carpeta(fs::path(*j.carpeta));
}

Resultado<void> lanzar_juego(std::string id, tiendas::Biblioteca& b) {
  auto j = tiendas::buscar_juego(b, id);
  if (!j)
    return std::unexpected(j.error());
  // A program named only by the saved library file could be anything someone wrote there: it runs once this
  // run's scan has found the game itself. Store links are checked against the stores' forms anyway.
  if (j->de_archivo && std::holds_alternative<tiendas::Ejecutable>(j->lanzador))
    return fallo(std::string(tr("Todavía se está leyendo tu biblioteca: prueba a abrirlo en un momento")));
  return lanzar(*j, abridor_del_escritorio());
}

Resultado<void> abrir_carpeta(std::string id, tiendas::Biblioteca& b) {
  auto j = tiendas::buscar_juego(b, id);
  if (!j)
    return std::unexpected(j.error());
  return abrir_carpeta_de(*j, abridor_del_escritorio());
}

}  // namespace zidivur::lanzar
