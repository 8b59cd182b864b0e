/*
 * Turns the public database's rules for one game into existing settings paths and registry keys.
 * The rules arrive sorted and without repeats; a "config" value is expanded as a template and then
 * matched on disk, while a "registry" value is kept when comprobar_clave_registro answers nothing.
 * That check returns the refusal text, so an empty answer means the key is accepted. Nothing is
 * kept between calls.
 */
#include "ubicaciones/reglas.h"

#include <algorithm>
#include <array>

#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::ubicaciones {

namespace {

// The first segments under "HKCU\Software\" that belong to the system, not to a game.
constexpr std::array<std::string_view, 7> ramas_del_sistema = {
    "microsoft", "classes", "policies", "wow6432node", "appdatalow", "clients", "registeredapplications"};

bool empieza_sin_caso_ascii(std::string_view texto, std::string_view prefijo) {
  if (texto.size() < prefijo.size())
    return false;
  for (std::size_t i = 0; i < prefijo.size(); ++i) {
    const auto baja = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (baja(texto[i]) != baja(prefijo[i]))
      return false;
  }
  return true;
}

bool clave_aceptable(std::string_view clave) {
  static constexpr std::string_view prefijo = "HKCU\\Software\\";
  if (!empieza_sin_caso_ascii(clave, prefijo))
    return false;
  std::string_view resto = clave.substr(prefijo.size());
  while (resto.ends_with('\\'))
    resto.remove_suffix(1);
  // The last piece is pushed before the loop ends, so even an empty remainder gives one segment
  // and front() below is valid. "HKCU\Software\Foo\\Bar" splits into "Foo", "" and "Bar" and is
  // refused for its blank middle, while trailing separators were already dropped.
  std::vector<std::string_view> segmentos;
  for (std::size_t desde = 0;;) {
    const auto barra = resto.find('\\', desde);
    segmentos.push_back(resto.substr(desde, barra == std::string_view::npos ? std::string_view::npos : barra - desde));
    if (barra == std::string_view::npos)
      break;
    desde = barra + 1;
  }
  if (std::ranges::any_of(segmentos, [](std::string_view s) { return texto::recortar(s).empty(); }))
    return false;
  // The table is in lower case, so the segment must be too. "HKCU\Software\Microsoft\X" is
  // refused, but "HKCU\Software\Foo\Microsoft" passes because only the first segment is compared.
  const std::string primero = texto::minusculas(segmentos.front());
  return std::ranges::find(ramas_del_sistema, primero) == ramas_del_sistema.end();
}

}  // namespace

bd_publica::ReglasConfig buscar_reglas_juego(const tiendas::Juego& juego) {
  auto reglas = bd_publica::config_de_juego(juego.id, bd_publica::clave_de_nombre(juego.nombre));
  // unique drops only equal neighbours, so the sort has to come first.
  std::ranges::sort(reglas);
  const auto repetidas = std::ranges::unique(reglas);
  reglas.erase(repetidas.begin(), repetidas.end());
  return reglas;
}

ReglasResueltas resolver_reglas_guardado(const tiendas::Juego& juego, const VariablesRuta& variables) {
  ReglasResueltas r;
  for (const auto& [tipo, valor] : buscar_reglas_juego(juego)) {
    if (tipo == "registry") {
      if (!comprobar_clave_registro(valor))
        r.claves_registro.push_back(valor);
    } else if (tipo == "config") {
      if (const auto ruta = expandir_plantilla_steam(valor, juego, variables)) {
        auto encontradas = resolver_plantillas_glob(*ruta);
        r.rutas_config.insert(r.rutas_config.end(), std::make_move_iterator(encontradas.begin()),
                              std::make_move_iterator(encontradas.end()));
      }
    }
  }
  return r;
}

std::optional<std::string> comprobar_clave_registro(std::string_view clave) {
  const std::string texto = texto::reparar_utf8(clave);
  if (clave_aceptable(texto))
    return std::nullopt;
  return texto::rellenar_plantilla(
      tr("Esta copia quiere tocar la clave del registro {clave}, que no es de un juego: no se restaura por seguridad."),
      {{"clave", texto}});
}

}  // namespace zidivur::ubicaciones
