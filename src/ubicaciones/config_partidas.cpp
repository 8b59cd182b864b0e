// The configuration that belongs to a save folder (declared in motores.h).
#include <algorithm>
#include <array>

#include "nucleo/listados.h"
#include "nucleo/texto.h"
#include "ubicaciones/filtro.h"
#include "ubicaciones/motores.h"

namespace zidivur::ubicaciones {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 6> carpetas_de_config = {"config",        "configs",     "settings",
                                                                "configuration", "preferences", "prefs"};
// With their dot, since they are compared with the end of the lower-cased file name.
constexpr std::array<std::string_view, 3> extensiones_de_config = {".ini", ".cfg", ".conf"};
// Counted from 0 at the starting folder, so folders down to three levels below it are listed and a
// match may lie in the last of them, as in "a/b/c/config".
constexpr int profundidad_maxima = 3;

bool es_carpeta(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

// A "Saved/SaveGames" folder, in any case, has its configuration beside it in "Saved/Config", so
// the save folder itself isn't searched, even when that sibling is missing. por_componentes comes
// first because a trailing separator would leave the file name empty.
std::vector<fs::path> config_de_partidas(const fs::path& carpeta) {
  const auto propia = por_componentes(carpeta);
  if (texto::minusculas(propia.filename().string()) == "savegames" &&
      texto::minusculas(propia.parent_path().filename().string()) == "saved") {
    const auto config = propia.parent_path() / "Config";
    return es_carpeta(config) ? std::vector<fs::path>{config} : std::vector<fs::path>{};
  }
  std::vector<fs::path> r;
  buscar_configuracion(carpeta, {}, 0, r);
  return r;
}

// Adds to acumulado and never clears it, so callers can gather several searches in one list. A
// matching folder is added whole and not entered; a folder that can't be listed is skipped without
// an error.
void buscar_configuracion(const fs::path& carpeta, const std::vector<fs::path>& conocidas, int profundidad,
                          std::vector<fs::path>& acumulado) {
  const auto listado = listados::listar(carpeta);
  if (!listado)
    return;
  // entradas and rutas run in parallel: the same index gives an entry and its path.
  for (std::size_t i = 0; i < listado->entradas.size(); ++i) {
    const auto& e = listado->entradas[i];
    const fs::path& ruta = listado->rutas[i];
    const std::string& nombre = e.nombre;
    if (std::ranges::any_of(conocidas, [&](const fs::path& c) { return dentro_por_componentes(ruta, c); }))
      continue;
    // The listing's own type answers for all but links (followed, as is_directory does).
    const bool es_dir = listados::es_carpeta(carpeta, e);
    if (es_ruido(nombre, es_dir))
      continue;
    // acumulado may hold finds from an earlier search, and the same path must not be added twice.
    if (std::ranges::any_of(acumulado, [&](const fs::path& a) { return misma_ruta(a, ruta); }))
      continue;
    const std::string bajo = texto::minusculas(nombre);
    if (es_dir) {
      if (std::ranges::find(carpetas_de_config, bajo) != carpetas_de_config.end())
        acumulado.push_back(ruta);
      else if (profundidad < profundidad_maxima)
        buscar_configuracion(ruta, conocidas, profundidad + 1, acumulado);
    } else if (profundidad <= 1 &&
               std::ranges::any_of(extensiones_de_config, [&](std::string_view e) { return bajo.ends_with(e); })) {
      // Files count only in the starting folder or one level below: "a/game.ini" is taken,
      // "a/b/game.ini" isn't.
      acumulado.push_back(ruta);
    }
  }
}

CarpetasConfigDePartidas::CarpetasConfigDePartidas(std::vector<fs::path> partidas, std::vector<fs::path> excluidas)
    : partidas_(std::move(partidas)), excluidas_(std::move(excluidas)) {}

// Searches one save folder at a time, and only when the previous one's finds are used up, so a
// caller that stops early spares the remaining walks. A returned path is moved out of actuales_,
// which is sound because actual_ has already passed it.
std::optional<fs::path> CarpetasConfigDePartidas::siguiente() {
  while (true) {
    while (actual_ < actuales_.size()) {
      auto& ruta = actuales_[actual_++];
      if (std::ranges::none_of(excluidas_, [&](const fs::path& e) { return dentro_por_componentes(ruta, e); }))
        return std::move(ruta);
    }
    if (partida_ >= partidas_.size())
      return std::nullopt;
    actuales_ = config_de_partidas(partidas_[partida_++]);
    actual_ = 0;
  }
}

}  // namespace zidivur::ubicaciones
