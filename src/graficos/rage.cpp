// RAGE: settings.xml, read as text. A setting is an element whose first attribute is value="…".
#include <algorithm>

#include "graficos/lectores.h"
#include "graficos/vocabulario.h"

namespace zidivur::graficos {
namespace {

// Finds the exact text <elemento value=" and returns what stands before the next quote. The result
// is a view into texto, valid only as long as that text.
std::optional<std::string_view> valor_xml_rage(std::string_view texto, std::string_view elemento) {
  std::string apertura = "<";
  apertura += elemento;
  apertura += " value=\"";
  const auto inicio = texto.find(apertura);
  if (inicio == std::string_view::npos)
    return std::nullopt;
  const auto desde = inicio + apertura.size();
  const auto hasta = texto.find('"', desde);
  if (hasta == std::string_view::npos)
    return std::nullopt;
  return texto.substr(desde, hasta - desde);
}

}  // namespace

std::optional<ResumenGraficos> leer_graficos_rage(std::string_view texto, std::string_view origen) {
  // Each setting's own scale, brought to 0–3.
  static constexpr std::pair<std::string_view, float> calidades[] = {
      {"ShadowQuality", 3}, {"ReflectionQuality", 3}, {"TextureQuality", 2}, {"ParticleQuality", 2},
      {"WaterQuality", 2},  {"GrassQuality", 3},      {"ShaderQuality", 2},  {"SSAO", 2}};
  auto r = resumen_vacio("RAGE (Rockstar)", origen);
  std::vector<float> niveles;
  for (const auto& [elemento, maximo] : calidades) {
    const auto v = valor_xml_rage(texto, elemento);
    const auto n = v ? leer_f32(*v) : std::nullopt;
    // A setting that is missing or not a number is left out entirely and does not count as level
    // 0.
    if (!n)
      continue;
    r.detalles[std::string(elemento)] = decimal_corto(*n);
    // TextureQuality 1 on a scale of 2 gives 1.5, and ShadowQuality 4 on a scale of 3 is capped at
    // 3. The detail above keeps the file's own number.
    niveles.push_back(std::min(*n / maximo * 3.0f, 3.0f));
  }
  resumir_niveles(r, niveles);
  const auto ancho = valor_xml_rage(texto, "ScreenWidth");
  const auto alto = valor_xml_rage(texto, "ScreenHeight");
  if (ancho && alto)
    r.resolucion = std::string(*ancho) + "x" + std::string(*alto);
  // A number other than these three leaves pantalla as it was.
  if (const auto w = valor_xml_rage(texto, "Windowed")) {
    if (*w == "0")
      r.pantalla = "completa";
    else if (*w == "1")
      r.pantalla = "ventana";
    else if (*w == "2")
      r.pantalla = "sin bordes";
  }
  if (const auto v = valor_xml_rage(texto, "VSync"))
    r.vsync = *v != "0";
  // This setting is compared with the word "true", in lower case, where VSync is compared with a
  // digit.
  if (const auto rt = valor_xml_rage(texto, "Raytracing_Enabled"))
    r.trazado_rayos = *rt == "true";
  return si_tiene_calidad_o_resolucion(std::move(r));
}

}  // namespace zidivur::graficos
