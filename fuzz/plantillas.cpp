// Save-path templates, wildcard patterns and registry keys come from the public database, the user's
// exclusion text and copy archives; app.info and Ren'Py scripts from installed games. None may crash us,
// no expanded template or accepted write may climb out of its folder with "..", and no accepted database
// template may lack a root or name the user's keys.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ubicaciones/comodin.h"
#include "ubicaciones/filtro.h"
#include "ubicaciones/motores.h"
#include "ubicaciones/plantillas.h"
#include "ubicaciones/reglas.h"
#include "ubicaciones/seguro.h"

namespace {

using namespace zidivur::ubicaciones;

bool sube(std::string_view ruta) {
  for (std::size_t desde = 0;;) {
    const auto barra = ruta.find('/', desde);
    if (ruta.substr(desde, barra == std::string_view::npos ? std::string_view::npos : barra - desde) == "..")
      return true;
    if (barra == std::string_view::npos)
      return false;
    desde = barra + 1;
  }
}

const VariablesRuta& variables() {
  static const VariablesRuta v = [] {
    VariablesRuta r;
    r.variables = {{"<home>", "/pfx/drive_c/users/steamuser"},
                   {"<osUserName>", "steamuser"},
                   {"<winAppData>", "/pfx/drive_c/users/steamuser/AppData/Roaming"},
                   {"<winDocuments>", "/pfx/drive_c/users/steamuser/Documents"}};
    r.raiz_steam = "/steam";
    r.usuario_steam = 42;
    return r;
  }();
  return v;
}

// Fixed limits, so that a run never depends on the machine's HOME.
const LimitesPlantillas& limites() {
  static const LimitesPlantillas l = [] {
    LimitesPlantillas r;
    r.variables.variables = {{"<home>", "/casa/jugador"},
                             {"<xdgData>", "/casa/jugador/.local/share"},
                             {"<xdgConfig>", "/casa/jugador/.config"},
                             {"<osUserName>", "jugador"}};
    r.vedadas = {{"casa", "jugador", ".ssh"}, {"casa", "jugador", ".local", "share", "keyrings"}};
    r.contenidas = {{"casa", "jugador"}};
    return r;
  }();
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  const auto corte = texto.find('\0');
  const auto primero = texto.substr(0, corte);
  const auto segundo = corte == std::string_view::npos ? std::string_view() : texto.substr(corte + 1);

  zidivur::tiendas::Juego juego;
  juego.tienda = zidivur::tiendas::Tienda::steam;
  juego.carpeta = std::string(segundo);
  if (const auto ruta = expandir_plantilla_steam(primero, juego, variables()); ruta && sube(*ruta))
    __builtin_trap();

  if (plantilla_aceptable(primero, limites())) {
    std::string t(primero);
    std::ranges::replace(t, '\\', '/');
    if (!t.starts_with('<') || sube(t) || t == "<home>/.ssh" || t.starts_with("<home>/.ssh/"))
      __builtin_trap();
  }

  const auto patron = a_caracteres(primero), nombre = a_caracteres(segundo);
  (void)coincide_comodin(patron, nombre);
  if (const auto glob = patron_glob(patron))
    (void)coincide_patron(*glob, nombre);

  RaicesToken raices{.raices = {{"<home>", "/pfx/drive_c/users/steamuser"}}, .usuario = "steamuser", .id_tienda = "42"};
  (void)ruta_a_plantilla(raices, std::string(primero), std::string(segundo));

  const std::vector<RaizObservada> observadas = {{"/pfx/Documents", RaizObservada::Tipo::usuario},
                                                 {"/juego", RaizObservada::Tipo::juego}};
  if (const auto carpeta = aceptar_ruta_observada(std::string(primero), observadas, {}); carpeta && sube(carpeta->string()))
    __builtin_trap();

  (void)leer_app_info(texto);
  (void)save_directory_de_renpy(texto);
  (void)comprobar_clave_registro(texto);
  (void)normalizar_titulo_guardado(juego);
  return 0;
}
