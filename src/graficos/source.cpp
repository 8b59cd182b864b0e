// Source: a video.txt of quoted key-value lines, in two generations of keys; the newer one keeps its frame
// cap in cs2_machine_convars.vcfg beside it.
#include <algorithm>
#include <cmath>
#include <map>

#include "graficos/lectores.h"
#include "graficos/texto_ajustes.h"
#include "graficos/vocabulario.h"
#include "nucleo/texto.h"

namespace zidivur::graficos {
namespace {

// "key"  "value": the second and fourth pieces between quotes; lines with fewer pieces are not settings.
template <class F>
void cada_ajuste(std::string_view texto, F&& f) {
  // The line "setting.fullscreen" "1", with both parts quoted, is cut into an empty piece, the
  // key, the gap and the value. Keys are lowered, so callers must compare with lower-case names;
  // values keep their case and are views into `texto`.
  cada_linea(texto, [&](std::string_view linea) {
    const auto piezas = partir_en_comillas(linea, 4);
    if (piezas.size() == 4)
      f(texto::minusculas(texto::recortar(piezas[1])), texto::recortar(piezas[3]));
  });
}

// One row ties a key of the file to the label shown in the details and to the function that puts
// its number on the 0 to 3 scale.
struct Calidad {
  std::string_view clave;
  std::string_view detalle;
  float (*nivel)(float);
};

float por_msaa(float n) { return n >= 8 ? 3.0f : n >= 4 ? 2.0f : n >= 2 ? 1.0f : 0.0f; }

// The factors bring ranges of different length to the same top: a texture detail of 2 gives 2 *
// 1.5 = 3, and a shader quality of 1 gives 1 * 3 = 3. The caller clamps what falls outside.
constexpr Calidad nuevas[] = {
    {"setting.videocfg_shadow_quality", "Sombras", [](float n) { return n; }},
    {"setting.videocfg_texture_detail", "Texturas", [](float n) { return n * 1.5f; }},
    {"setting.r_texturefilteringquality", "Filtrado de texturas", [](float n) { return n * 0.6f; }},
    {"setting.shaderquality", "Sombreado", [](float n) { return n * 3.0f; }},
    {"setting.videocfg_particle_detail", "Partículas", [](float n) { return n; }},
    {"setting.videocfg_ao_detail", "Oclusión ambiental", [](float n) { return n * 1.5f; }},
    {"setting.msaa_samples", "Antialiasing (MSAA)", por_msaa},
};

// These need no function: their numbers are used directly as levels, capped at 3.
constexpr std::pair<std::string_view, std::string_view> antiguas[] = {
    {"setting.gpu_level", "Efectos"},         {"setting.cpu_level", "Detalle del modelo/CPU"},
    {"setting.gpu_mem_level", "Texturas"},    {"setting.mem_level", "Memoria"},
    {"setting.shaderquality", "Sombreado"},   {"setting.csm_quality_level", "Sombras"},
};

std::optional<std::uint32_t> limite_de_convars(std::string_view texto) {
  // The outer optional says whether an fps_max line was seen, the inner one whether its number
  // could be read. The first such line therefore decides even when it is unreadable, and later
  // ones are ignored.
  std::optional<std::optional<std::uint32_t>> decidido;
  cada_ajuste(texto, [&](std::string clave, std::string_view valor) {
    if (decidido || clave != "fps_max")
      return;
    const auto n = leer_f32(valor);
    decidido = n ? std::optional(redondear_cuenta(*n)) : std::nullopt;
  });
  return decidido.value_or(std::nullopt);
}

}  // namespace

std::optional<ResumenGraficos> leer_graficos_source(std::string_view texto, std::string_view origen,
                                                    const std::optional<std::string>& convars) {
  std::map<std::string, std::string> ajustes;
  // Here a repeated key keeps its last value, unlike fps_max above.
  cada_ajuste(texto, [&](std::string clave, std::string_view valor) { ajustes[std::move(clave)] = valor; });
  const auto numero = [&](std::string_view clave) -> std::optional<float> {
    const auto it = ajustes.find(std::string(clave));
    return it == ajustes.end() ? std::nullopt : leer_f32(it->second);
  };
  // One key of the newer generation is enough to choose the table and the source of the frame cap;
  // the two tables are never mixed.
  const bool nuevas_claves = std::ranges::any_of(
      ajustes, [](const auto& a) { return a.first.starts_with("setting.videocfg_"); });

  auto r = resumen_vacio("Source", origen);
  std::vector<float> niveles;
  if (nuevas_claves) {
    for (const auto& c : nuevas)
      if (const auto n = numero(c.clave)) {
        r.detalles[std::string(c.detalle)] = decimal_corto(*n);
        // The detail keeps the number as written, while the level is raised to 0 before scaling
        // and capped at 3 after it: a texture detail of 4 gives 6, then 3.
        niveles.push_back(std::min(c.nivel(std::max(*n, 0.0f)), 3.0f));
      }
    if (const auto fsr = numero("setting.videocfg_fsr_detail")) {
      static constexpr std::string_view modos[] = {"FSR (ultra calidad)", "FSR (calidad)", "FSR (equilibrado)",
                                                   "FSR (rendimiento)"};
      // Cut to a whole number before the range test, which keeps the index within the four names:
      // 1.8 becomes 1 and picks the first, 0.9 becomes 0 and picks none. NaN fails the test too.
      const float t = std::trunc(*fsr);
      if (t >= 1 && t <= 4)
        r.escalado = std::string(modos[static_cast<int>(t) - 1]);
    }
    if (convars)
      r.limite_fps = limite_de_convars(*convars);
  } else {
    for (const auto& [clave, detalle] : antiguas)
      if (const auto n = numero(clave)) {
        r.detalles[std::string(detalle)] = decimal_corto(*n);
        niveles.push_back(std::min(*n, 3.0f));
      }
    // Taken from the map, so the entries go in key order and not in file order.
    const std::vector<Entrada> en_orden(ajustes.begin(), ajustes.end());
    r.escalado = escalado_de_entradas(en_orden);
  }
  resumir_niveles(r, niveles);

  const auto ancho = numero("setting.defaultres");
  const auto alto = numero("setting.defaultresheight");
  if (ancho && alto)
    r.resolucion = std::to_string(truncar_cuenta(*ancho)) + "x" + std::to_string(truncar_cuenta(*alto));
  const auto completa = numero("setting.fullscreen");
  const auto sin_borde = numero("setting.nowindowborder");
  // A missing key counts as a border still in place.
  const bool borde_quitado = sin_borde && *sin_borde >= 1;
  // Fullscreen wins over the border setting. Fullscreen 0 with the border removed gives "sin
  // bordes", fullscreen 0 alone gives "ventana", and with neither key usable the mode stays empty.
  if (completa && *completa >= 1)
    r.pantalla = "completa";
  else if (completa || borde_quitado)
    r.pantalla = borde_quitado ? "sin bordes" : "ventana";
  if (const auto v = numero("setting.mat_vsync"))
    r.vsync = *v >= 1;
  return si_tiene_calidad_o_resolucion(std::move(r));
}

std::optional<ResumenGraficos> leer_graficos_cs2(std::string_view texto, std::string_view origen) {
  // Only the newer keys look at the machine file; the reader opens it only then.
  std::optional<std::string> convars;
  // The exact search comes first to spare a lowered copy of the whole text. The second one is
  // needed because keys are matched without case later. A hit only opens the machine file; the
  // parsed keys decide whether it is used.
  if (texto.find("setting.videocfg_") != std::string_view::npos ||
      texto::minusculas(texto).find("setting.videocfg_") != std::string::npos) {
    const auto carpeta = std::filesystem::path(origen).parent_path();
    if (!carpeta.empty())
      convars = leer_texto_bom(carpeta / nombre_convars);
  }
  return leer_graficos_source(texto, origen, convars);
}

}  // namespace zidivur::graficos
