/*
 * Builds the list of screens from the probe document and picks the main one. Names and physical
 * sizes are first indexed by the EDID id inside their id texts, then the "pantallas" text is split
 * into entries, each of which looks up its name and size by that same id. The name has to be found
 * before the size, because digits in it can settle the diagonal. At the end the main screen's data
 * is copied to the summary fields, and a separate function turns the list into one line of text.
 */
#include "hw/pantallas.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

#include "hw/documento.h"
#include "hw/linux/lineas.h"
#include "nucleo/texto.h"

namespace zidivur::hw {
namespace {

using documento::lista_de;
using documento::miembro;
using documento::texto;

// Several codes may lead to one brand. The count is written out: a row more than 31 does not
// compile, so it must grow with the table.
constexpr std::array<std::pair<std::string_view, std::string_view>, 31> fabricantes = {{
    {"PHL", "Philips"}, {"GSM", "LG"},        {"LGD", "LG"},        {"SAM", "Samsung"},      {"SEC", "Samsung"},
    {"DEL", "Dell"},    {"AUS", "ASUS"},      {"ACI", "ASUS"},      {"BNQ", "BenQ"},         {"MSI", "MSI"},
    {"GBT", "Gigabyte"}, {"HWP", "HP"},       {"HPN", "HP"},        {"LEN", "Lenovo"},       {"ACR", "Acer"},
    {"VSC", "ViewSonic"}, {"AOC", "AOC"},     {"SNY", "Sony"},      {"IVM", "iiyama"},       {"HKC", "HKC"},
    {"KOE", "KOORUI"},  {"XMI", "Xiaomi"},    {"AOU", "AU Optronics"}, {"AUO", "AU Optronics"}, {"BOE", "BOE"},
    {"CMN", "Innolux"}, {"SHP", "Sharp"},     {"VLV", "Valve"},     {"NEC", "NEC"},          {"EIZ", "EIZO"},
    {"ENC", "EIZO"},
}};

constexpr std::array<double, 30> diagonales = {10.1, 11.6, 13.3, 14.0, 15.6, 16.0, 17.3, 18.5, 19.5, 21.5,
                                               22.0, 23.8, 24.0, 24.5, 25.0, 27.0, 28.0, 31.5, 32.0, 34.0,
                                               38.0, 40.0, 42.0, 43.0, 45.0, 48.0, 49.0, 55.0, 65.0, 77.0};

// The monitor's EDID id, the second "\"-separated part of an id text, upper-cased; none when there is no such
// part or it is empty (an empty code names no monitor, so it would join screens that are not the same).
std::optional<std::string> clave_de(std::string_view id) {
  // "MONITOR\DEL4123\card1-DP-1" gives "DEL4123". The first part is ignored, which lets ids with
  // different prefixes meet, and upper case makes the match independent of case.
  const auto primera = id.find('\\');
  if (primera == std::string_view::npos)
    return std::nullopt;
  auto resto = id.substr(primera + 1);
  resto = resto.substr(0, resto.find('\\'));
  if (resto.empty())
    return std::nullopt;
  return texto::mayusculas(resto);
}

// The whole text must be a decimal integer that fits. "59.94" gives 0, since parsing stops at the
// point, and so does an overflow.
std::uint32_t hz_de(std::string_view s) {
  if (s.starts_with('+'))
    s.remove_prefix(1);
  std::uint32_t v = 0;
  const auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && ec == std::errc() && fin == s.data() + s.size() ? v : 0;
}

double real(const json::Valor& v, std::string_view clave) {
  const auto* m = miembro(v, clave);
  return m && m->is_number() ? m->get<double>() : 0.0;
}

}  // namespace

// "GSM" with "27GP850" gives "LG 27GP850", while "DEL" with "DELL U2720Q" stays as it is because
// the model already starts with the brand. A code outside the table serves as the brand itself,
// and "PNP" counts as no brand. Without a model the brand stands alone.
std::string nombre_monitor(std::string_view fabricante, std::string_view modelo) {
  std::string marca(fabricante);
  for (const auto& [codigo, nombre] : fabricantes)
    if (codigo == fabricante)
      marca = nombre;
  if (fabricante == "PNP")
    marca.clear();
  if (modelo.empty())
    return marca;
  if (marca.empty() || texto::minusculas(modelo).starts_with(texto::minusculas(marca)))
    return std::string(modelo);
  return marca + " " + std::string(modelo);
}

// The diagonal comes from sides in whole centimetres, so it is slightly off and is snapped to a
// likely size. A 52 x 29 cm panel measures 23.44, and the table makes that 23.8.
double pulgadas_de(double d, std::string_view nombre) {
  for (const auto tramo : lineas::tramos_de_digitos(nombre)) {
    if (tramo.size() < 2)
      continue;
    const double v = (tramo[0] - '0') * 10 + (tramo[1] - '0');
    const double distancia = std::abs(v - d);
    // The name wins only when it differs by 0.75 to 2 inches: 25.3 with "XG27" gives 27. Closer
    // than that the table decides, as it knows decimal sizes; farther away the digits are taken
    // for something else.
    if (v >= 15 && v <= 65 && distancia >= 0.75 && distancia <= 2)
      return v;
  }
  double cercana = diagonales.front();
  for (const auto s : diagonales)
    if (std::abs(s - d) < std::abs(cercana - d))
      cercana = s;
  if (std::abs(cercana - d) <= 0.8)
    return cercana;
  // Nothing in the table is near enough, so the value is rounded to the nearest half inch: 36.2
  // gives 36.
  return std::round(2 * d) / 2;
}

void detectar_pantallas(const json::Valor& doc, Hw& hw) {
  std::map<std::string, std::string> nombres;
  for (const auto* m : lista_de(miembro(doc, "monitores")))
    if (const auto clave = clave_de(texto(*m, "id")))
      nombres[*clave] = nombre_monitor(texto(*m, "fab"), texto(*m, "modelo"));
  std::map<std::string, double> medidas;
  for (const auto* t : lista_de(miembro(doc, "tamanos")))
    if (const auto clave = clave_de(texto(*t, "id"))) {
      const double ancho = real(*t, "ancho"), alto = real(*t, "alto");
      // A side of zero means the size is unknown. Such a screen gets no entry and its diagonal is
      // left unset.
      if (ancho > 0 && alto > 0)
        medidas[*clave] = std::sqrt(ancho * ancho + alto * alto) / 2.54;
    }

  const auto lista = texto(doc, "pantallas");
  std::string_view resto = lista;
  while (true) {
    const auto coma = resto.find(',');
    // Empty pieces are skipped, so an empty text or a doubled comma adds no screen. A piece has
    // the form "*2560x1440@165|id", where the star and the id are optional.
    if (auto pieza = resto.substr(0, coma); !pieza.empty()) {
      Monitor m;
      if (pieza.starts_with('*')) {
        m.principal = true;
        pieza.remove_prefix(1);
      }
      const auto barra = pieza.find('|');
      const auto modo = pieza.substr(0, barra);
      const auto id = barra == std::string_view::npos ? std::string_view() : pieza.substr(barra + 1);
      const auto arroba = modo.find('@');
      m.resolucion = std::string(modo.substr(0, arroba));
      m.hz = arroba == std::string_view::npos ? 0 : hz_de(modo.substr(arroba + 1));
      // A screen without a usable id is still listed, with its resolution and rate alone.
      if (const auto clave = clave_de(id)) {
        m.codigo = *clave;
        if (const auto n = nombres.find(*clave); n != nombres.end())
          m.modelo = n->second;
        if (const auto d = medidas.find(*clave); d != medidas.end())
          m.pulgadas = pulgadas_de(d->second, m.modelo);
      }
      hw.monitores.push_back(std::move(m));
    }
    if (coma == std::string_view::npos)
      break;
    resto.remove_prefix(coma + 1);
  }
  if (hw.monitores.empty())
    return;
  const auto principal = std::find_if(hw.monitores.begin(), hw.monitores.end(), [](const Monitor& m) { return m.principal; });
  // The first starred screen, or the first in the list when none has a star. The early return
  // above guarantees that front() exists, and the vector no longer grows, so the reference stays
  // valid.
  auto& primero = principal == hw.monitores.end() ? hw.monitores.front() : *principal;
  primero.principal = true;
  hw.pantalla = primero.resolucion;
  hw.pantalla_hz = primero.hz;
  hw.pantalla_modelo = primero.modelo;
  hw.pantalla_pulgadas = primero.pulgadas;
}

// Gives text such as: 2560x1440@165 Dell U2724D 27" (principal). An empty model and a size of 0
// are left out.
std::string texto_pantallas(const std::vector<Monitor>& monitores) {
  std::string r;
  for (const auto& m : monitores) {
    if (!r.empty())
      r += ", ";
    r += m.resolucion + "@" + std::to_string(m.hz);
    if (!m.modelo.empty())
      r += " " + m.modelo;
    if (m.pulgadas > 0) {
      // The shortest form that reads back as the same number: 27 for 27.0, 23.8 for 23.8.
      char b[32];
      // to_chars writes no terminating null, so the text is built from the range up to `fin`, or
      // is empty on an error.
      const auto [fin, ec] = std::to_chars(b, b + sizeof b, m.pulgadas);
      r += " " + std::string(b, ec == std::errc() ? fin : b) + "\"";
    }
    if (m.principal)
      r += " (principal)";
  }
  return r;
}

}  // namespace zidivur::hw
