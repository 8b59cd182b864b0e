// Unreal Engine 3: the [SystemSettings] section of a *SystemSettings.ini.
#include <algorithm>
#include <map>

#include "graficos/lectores.h"
#include "graficos/texto_ajustes.h"
#include "graficos/vocabulario.h"
#include "nucleo/texto.h"

namespace zidivur::graficos {
std::optional<ResumenGraficos> leer_graficos_ue3(std::string_view texto, std::string_view origen) {
  std::map<std::string, std::string> ajustes;
  bool dentro = false;
  cada_linea(texto, [&](std::string_view bruta) {
    const auto linea = texto::recortar(bruta);
    if (linea.starts_with('[')) {
      // Each header switches reading on or off, so lines before the first header are ignored, and
      // a section that appears twice is merged with the last value of each key kept.
      dentro = minusculas_ascii(linea) == "[systemsettings]";
      return;
    }
    const auto igual = linea.find('=');
    if (!dentro || igual == std::string_view::npos)
      return;
    // Keys are stored in lower case, so the names looked up below must be written that way.
    ajustes[minusculas_ascii(texto::recortar(linea.substr(0, igual)))] = std::string(texto::recortar(linea.substr(igual + 1)));
  });
  const auto valor = [&](std::string_view clave) -> const std::string* {
    const auto it = ajustes.find(std::string(clave));
    return it == ajustes.end() ? nullptr : &it->second;
  };
  const auto numero = [&](std::string_view clave) {
    const auto* v = valor(clave);
    // An absent key and an unreadable number both end as no value.
    return v ? leer_f32(*v) : std::nullopt;
  };
  const auto verdadero = [](const std::string& v) { return minusculas_ascii(v) == "true"; };

  auto r = resumen_vacio("Unreal Engine 3", origen);
  if (const auto modo = numero("detailmode")) {
    // The word follows the level as shown, to the hundredth.
    const float media = centesimas(std::min(*modo, 2.0f) * 1.5f);
    r.calidad_media = media;
    r.calidad = std::string(palabra_nivel(media));
    r.detalles["DetailMode"] = decimal_corto(*modo);
  }
  for (const std::string_view clave : {"dynamicshadows", "bloom", "motionblur", "ambientocclusion", "depthoffield",
                                       "maxanisotropy", "maxshadowresolution"})
    if (const auto* v = valor(clave))
      r.detalles[std::string(clave)] = *v;
  const auto ancho = numero("resx");
  const auto alto = numero("resy");
  // Both sides are needed; one alone leaves the resolution empty.
  if (ancho && alto)
    r.resolucion = std::to_string(truncar_cuenta(*ancho)) + "x" + std::to_string(truncar_cuenta(*alto));
  const auto* sin_bordes = valor("borderless");
  const auto* completa = valor("fullscreen");
  // Borderless wins over fullscreen when both are true. If it is false or absent, the fullscreen
  // key decides, and without that key the mode stays unknown.
  if (sin_bordes && verdadero(*sin_bordes))
    r.pantalla = "sin bordes";
  else if (completa)
    r.pantalla = verdadero(*completa) ? "completa" : "ventana";
  // Only the word "true", in whatever case, turns it on; "1" reads as off.
  if (const auto* v = valor("usevsync"))
    r.vsync = verdadero(*v);
  if (const auto escala = numero("screenpercentage"))
    r.escala_render = redondear_cuenta(*escala);
  return si_tiene_calidad_o_resolucion(std::move(r));
}

}  // namespace zidivur::graficos
