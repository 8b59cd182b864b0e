// REDengine 3: user.settings or dx12user.settings, INI sections whose quality settings are distances and
// densities turned into levels by their thresholds.
#include <array>

#include "graficos/carpetas.h"
#include "graficos/lectores.h"
#include "graficos/texto_ajustes.h"
#include "graficos/vocabulario.h"
#include "nucleo/texto.h"

namespace zidivur::graficos {
namespace {

// The three views point into the settings text, so an Ajuste must not outlive it; the reader
// copies what it keeps into strings.
struct Ajuste {
  std::string_view seccion;
  std::string_view clave;
  std::string_view valor;
};

// Settings keep file order, duplicates included. One that stands before any header gets an empty
// section, and a line without '=' is dropped. The split is at the first '=', so later ones stay in
// the value.
std::vector<Ajuste> leer_ajustes(std::string_view texto) {
  std::vector<Ajuste> r;
  std::string_view seccion;
  cada_linea(texto, [&](std::string_view bruta) {
    const auto linea = texto::recortar(bruta);
    if (linea.empty())
      return;
    if (linea.size() >= 2 && linea.front() == '[' && linea.back() == ']') {
      seccion = linea.substr(1, linea.size() - 2);
      return;
    }
    const auto igual = linea.find('=');
    if (igual != std::string_view::npos)
      r.push_back({seccion, texto::recortar(linea.substr(0, igual)), texto::recortar(linea.substr(igual + 1))});
  });
  return r;
}

// The first match wins when a key is repeated within its section.
std::optional<std::string_view> buscar_ajuste_ini(const std::vector<Ajuste>& ajustes, std::string_view seccion,
                                                  std::string_view clave) {
  for (const auto& a : ajustes)
    if (igual_sin_caso(a.seccion, seccion) && igual_sin_caso(a.clave, clave))
      return a.valor;
  return std::nullopt;
}

struct Umbrales {
  std::string_view seccion;
  std::string_view clave;
  // The values that mean levels 0, 1, 2 and 3, in that order. They may rise or fall but neighbours
  // must differ, since nivel_por_umbrales divides by their distance.
  std::array<float, 4> t;
};

constexpr Umbrales calidades[] = {
    {"Rendering", "GrassDensity", {1400, 2400, 3500, 4750}},
    {"Rendering/SpeedTree", "FoliageDistanceScale", {1.0f, 1.2f, 1.5f, 1.8f}},
    {"Rendering/SpeedTree", "GrassDistanceScale", {1.0f, 1.5f, 2.0f, 2.5f}},
    {"PostProcess", "GTAOQuality", {0, 1, 2, 3}},
    {"Foliage", "MaxVisibilityDepth", {4, 8, 12, 24}},
    {"Rendering", "GlobalOceanTesselationFactor", {8, 16, 32, 48}},
    {"Rendering", "MaxTextureAnizotropy", {1, 4, 8, 16}},
    {"LevelOfDetail", "DecalsHideDistance", {15, 30, 40, 80}},
    // A smaller error threshold draws the terrain finer.
    {"Rendering", "TerrainScreenSpaceErrorThreshold", {4, 3, 2, 1.6f}},
};

std::optional<float> nivel_por_umbrales(const std::vector<Ajuste>& ajustes, const Umbrales& u) {
  const auto v = buscar_ajuste_ini(ajustes, u.seccion, u.clave);
  const auto leido = v ? leer_f32(*v) : std::nullopt;
  if (!leido)
    return std::nullopt;
  auto p = u.t;
  float x = *leido;
  // Falling thresholds are negated together with the value, so one set of comparisons serves both
  // directions. For the terrain error, 2.5 becomes -2.5 between -3 and -2, which gives level 1.5.
  if (!(p[3] > p[0])) {
    for (float& t : p)
      t = -t;
    x = -x;
  }
  if (x <= p[0])
    return 0.0f;
  if (x > p[3])
    return 3.0f;
  // Interpolates inside the step that holds x: a GrassDensity of 2950 lies halfway between 2400
  // and 3500 and gives 1.5. The two returns above have already dealt with values outside the
  // thresholds.
  for (int k = 0; k < 3; ++k)
    if (x <= p[k + 1])
      return static_cast<float>(k) + (x - p[k]) / (p[k + 1] - p[k]);
  return std::nullopt;  // NaN passes none of the comparisons
}

// Only the word counts, in any case; "1" is false here.
bool verdadero(std::string_view v) { return igual_sin_caso(v, "true"); }

}  // namespace

std::optional<ResumenGraficos> leer_graficos_redengine3(std::string_view texto, std::string_view origen) {
  const auto ajustes = leer_ajustes(texto);
  const auto buscar = [&](std::string_view seccion, std::string_view clave) {
    return buscar_ajuste_ini(ajustes, seccion, clave);
  };
  auto r = resumen_vacio("REDengine 3", origen);
  if (auto v = buscar("Viewport", "Resolution")) {
    // The quotes are trimmed from the view alone, and a value without an 'x' is not taken as a
    // resolution.
    while (v->starts_with('"'))
      v->remove_prefix(1);
    while (v->ends_with('"'))
      v->remove_suffix(1);
    if (v->find('x') != std::string_view::npos)
      r.resolucion = std::string(*v);
  }
  // These numbers do not mean what RAGE's Windowed numbers mean, so the two mappings cannot be
  // shared.
  if (const auto v = buscar("Viewport", "FullScreenMode")) {
    if (*v == "0")
      r.pantalla = "ventana";
    else if (*v == "1")
      r.pantalla = "sin bordes";
    else if (*v == "2")
      r.pantalla = "completa";
  }
  if (const auto v = buscar("Viewport", "VSync"))
    r.vsync = verdadero(*v);
  if (const auto v = buscar("Engine", "LimitFPS"))
    r.limite_fps = leer_u32(*v);
  if (const auto v = buscar("Rendering/RT", "EnableRT"))
    r.trazado_rayos = verdadero(*v);

  std::vector<float> niveles;
  for (const auto& u : calidades)
    if (const auto n = nivel_por_umbrales(ajustes, u))
      niveles.push_back(*n);
  resumir_niveles(r, niveles);

  // "5" selects FSR and "7" XeSS; with any other mode escalado is not touched.
  if (const auto modo = buscar("PostProcess", "AAMode"); modo && modo->size() == 1 && (*modo == "5" || *modo == "7")) {
    static constexpr std::string_view fsr[] = {"calidad", "equilibrado", "rendimiento", "ultra rendimiento"};
    static constexpr std::string_view xess[] = {"ultra calidad plus", "ultra calidad", "calidad",
                                                "equilibrado",        "rendimiento",   "ultra rendimiento"};
    const bool es_fsr = *modo == "5";
    const std::span<const std::string_view> etiquetas = es_fsr ? std::span<const std::string_view>(fsr) : std::span<const std::string_view>(xess);
    const std::string tecnica = es_fsr ? "FSR" : "XeSS";
    const auto calidad = buscar("PostProcess", es_fsr ? "FSR2Quality" : "XESSQuality");
    const auto indice = calidad ? leer_u32(*calidad) : std::nullopt;
    // The labels start at stored value 2: FSR2Quality 3 gives "FSR (equilibrado)" and XESSQuality
    // 4 gives "XeSS (calidad)". Checking for at least 2 first keeps the unsigned subtraction from
    // wrapping. A value outside the list names the technique alone.
    if (indice && *indice >= 2 && *indice - 2 < etiquetas.size())
      r.escalado = tecnica + " (" + std::string(etiquetas[*indice - 2]) + ")";
    else
      r.escalado = tecnica;
  }

  static constexpr std::pair<std::string_view, std::string_view> generaciones[] = {
      {"FSRFramegen", "FSR"}, {"DLSSGMode", "DLSS"}, {"XessFrameGeneration", "XeSS"}};
  for (const auto& [clave, tecnica] : generaciones) {
    const auto v = buscar("PostProcess", clave);
    if (!v)
      continue;
    // The key's presence is enough, even when it says off: generacion_de_la_partida then trusts
    // the settings and does not search the disk.
    r.generacion_leida = true;
    // The first technique switched on is kept, so the table's order decides when several are.
    if (!r.generacion_frames && (*v == "true" || *v == "True" || *v == "1"))
      r.generacion_frames = std::string(tecnica);
  }

  for (const auto& a : ajustes)
    for (const std::string_view s : {"Viewport", "Engine", "PostProcess", "Rendering", "Rendering/RT"})
      if (igual_sin_caso(a.seccion, s)) {
        // Details are stored under the key without its section, so when a key occurs twice in the
        // listed sections the later value stays.
        r.detalles[std::string(a.clave)] = std::string(a.valor);
        break;
      }

  // Levels alone are not enough for this reader: without a resolution or a known display mode it
  // returns nothing.
  if (!r.resolucion && !r.pantalla)
    return std::nullopt;
  return r;
}

std::optional<std::filesystem::path> archivo_redengine3(const std::filesystem::path& carpeta) {
  std::vector<std::filesystem::path> candidatos;
  // Only names that es_archivo accepts become candidates, so the list may be empty when
  // mas_reciente gets it.
  for (const char* nombre : {"user.settings", "dx12user.settings"})
    if (es_archivo(carpeta / nombre))
      candidatos.push_back(carpeta / nombre);
  return mas_reciente(std::move(candidatos));
}

}  // namespace zidivur::graficos
