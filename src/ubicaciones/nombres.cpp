// The name tests of motores.h: title variants and project words.
#include "ubicaciones/motores.h"

#include <algorithm>
#include <array>

#include "bd_publica/reglas.h"

namespace zidivur::ubicaciones {

namespace {

// Compared whole with a name key, not as a prefix: "demo" matches, "demolition" does not. Entries
// must therefore be written as keys, in lower case and without spaces.
constexpr std::array<std::string_view, 30> palabras_de_proyecto = {
    "game",    "games",   "client",          "project",        "myproject",  "main",     "app",     "win64",
    "win32",   "binaries", "engine",         "content",        "shipping",   "release",  "build",   "windows",
    "windowsnoeditor", "x64", "bin",         "data",           "unity",      "unreal",   "default", "defaultcompany",
    "newunityproject", "myproject1", "template", "demo",       "test",       "launcher"};

// Both year forms are needed, since a title ending in "gameoftheyearedition" does not end in
// "gameoftheyear".
constexpr std::array<std::string_view, 8> finales_de_edicion = {
    "enhanced", "remastered", "definitiveedition", "goty", "gameoftheyearedition", "gameoftheyear",
    "completeedition", "specialedition"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> series = {
    {{"grandtheftauto", "gta"}, {"reddeadredemption", "rdr"}, {"callofduty", "cod"}}};

// Each search resumes after the inserted text, so a replacement is not scanned again. "cubogoty"
// becomes "cubogameoftheyear".
std::string sin_goty(std::string texto) {
  static constexpr std::string_view goty = "goty", largo = "gameoftheyear";
  for (auto pos = texto.find(goty); pos != std::string::npos; pos = texto.find(goty, pos + largo.size()))
    texto.replace(pos, goty.size(), largo);
  return texto;
}

}  // namespace

// Endings and series names are both taken from the base key, not from each other's results.
// "cubogoty" yields itself, "cubo" and "cubogameoftheyear".
std::vector<std::string> normalizar_titulo_guardado(const tiendas::Juego& juego) {
  const std::string base = bd_publica::clave_de_nombre(juego.nombre);
  std::vector<std::string> variantes{base};
  for (const auto final : finales_de_edicion)
    if (base.ends_with(final))
      variantes.push_back(base.substr(0, base.size() - final.size()));
  for (const auto& [largo, corto] : series)
    if (base.starts_with(largo))
      variantes.push_back(std::string(corto) + base.substr(largo.size()));
  // The count is fixed first because the loop appends to the vector it reads; indices stay valid
  // when it reallocates.
  const std::size_t hasta_aqui = variantes.size();
  for (std::size_t i = 0; i < hasta_aqui; ++i)
    if (variantes[i].find("goty") != std::string::npos)
      variantes.push_back(sin_goty(variantes[i]));
  if (juego.tienda == tiendas::Tienda::rockstar)
    variantes.push_back(bd_publica::clave_de_nombre(juego.id_tienda));
  std::erase_if(variantes, [](const std::string& v) { return texto::longitud(v) < 3; });
  // unique removes only neighbouring repeats, and regla_renpy searches this list by bisection, so
  // the order is part of the contract.
  std::ranges::sort(variantes);
  const auto repetidas = std::ranges::unique(variantes);
  variantes.erase(repetidas.begin(), repetidas.end());
  return variantes;
}

// The length is tested first, so a name whose key is empty also counts as a project name.
bool es_nombre_de_proyecto(std::string_view nombre) {
  const std::string r = bd_publica::clave_de_nombre(nombre);
  return texto::longitud(r) < 3 || std::ranges::find(palabras_de_proyecto, r) != palabras_de_proyecto.end();
}

// Merging empty with missing spares callers from building paths on an empty base.
std::optional<std::string> buscar_variable_no_vacia(const texto::Variables& variables, std::string_view token) {
  auto valor = texto::buscar_variable(variables, token);
  if (!valor || valor->empty())
    return std::nullopt;
  return valor;
}

}  // namespace zidivur::ubicaciones
