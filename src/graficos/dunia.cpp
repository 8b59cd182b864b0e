// Dunia (Far Cry): GamerProfile.xml, read as text through the attributes of three elements and the quality
// tag's attribute list.
#include "graficos/lectores.h"
#include "graficos/texto_ajustes.h"
#include "graficos/vocabulario.h"
#include "nucleo/texto.h"

namespace zidivur::graficos {
namespace {

// <quality TextureQuality="Low" …>: each attribute whose name ends with "Quality" is a level and a detail.
void calidades_de_etiqueta(std::string_view texto, ResumenGraficos& r, std::vector<float>& niveles) {
  // The space after the name keeps a longer element name from matching. "<Quality " is tried only
  // when the lower-case form is absent, and only the first tag found is read.
  auto inicio = texto.find("<quality ");
  if (inicio == std::string_view::npos)
    inicio = texto.find("<Quality ");
  if (inicio == std::string_view::npos)
    return;
  const auto cierre = texto.find('>', inicio);
  if (cierre == std::string_view::npos)
    return;
  const auto etiqueta = texto.substr(inicio, cierre - inicio);
  // Even pieces end in an attribute's name and odd ones are its value: TextureQuality="Low" gives
  // a piece ending in TextureQuality= and then Low. The loop steps by two and leaves out a last
  // piece with no value after it.
  const auto piezas = partir_en_comillas(etiqueta);
  for (std::size_t i = 0; i + 1 < piezas.size(); i += 2) {
    auto nombre = texto::recortar(piezas[i]);
    while (nombre.ends_with('='))
      nombre.remove_suffix(1);
    // The last word: the element's name or the previous value's closing quote stand before it.
    std::size_t k = nombre.size();
    while (k > 0 && nombre[k - 1] != ' ' && nombre[k - 1] != '\t' && nombre[k - 1] != '\n' && nombre[k - 1] != '\r')
      --k;
    nombre = nombre.substr(k);
    if (!nombre.ends_with("Quality"))
      continue;
    // A word that normalizar_calidad does not know adds neither a level nor a detail.
    const auto nivel = normalizar_calidad(piezas[i + 1]);
    if (!nivel)
      continue;
    niveles.push_back(*nivel);
    // 7 is the length of "Quality", so "TextureQuality" is stored under "Texture", with the file's
    // own wording as its value.
    r.detalles[std::string(nombre.substr(0, nombre.size() - 7))] = std::string(piezas[i + 1]);
  }
}

}  // namespace

std::optional<ResumenGraficos> leer_graficos_dunia(std::string_view texto, std::string_view origen) {
  const auto perfil = [&](std::string_view atributo) { return atributo_xml(texto, "RenderProfile", atributo); };
  auto r = resumen_vacio("Dunia (Far Cry)", origen);

  std::vector<float> niveles;
  calidades_de_etiqueta(texto, r, niveles);
  const auto calidad = perfil("Quality");
  // A recognised overall Quality decides the level and the collected levels are then unused,
  // though the details stay in the summary.
  if (const auto n = calidad ? normalizar_calidad(*calidad) : std::nullopt)
    poner_nivel(r, *n);
  else
    resumir_niveles(r, niveles);

  const auto modo = perfil("VideoModeProfile");
  // VideoModeProfile picks the element that de_video reads: absent means "VideoMode", "1" the
  // full-screen profile, anything else the window profile.
  const std::string_view video = !modo        ? "VideoMode"
                                 : *modo == "1" ? "VideoModeProfileFullscreen"
                                                : "VideoModeProfileWindow";
  const auto de_video = [&](std::string_view atributo) { return atributo_xml(texto, video, atributo); };
  auto ancho = de_video("width");
  // Width and height fall back to RenderProfile separately, so the two may come from different
  // elements.
  if (!ancho)
    ancho = perfil("ResolutionX");
  auto alto = de_video("height");
  if (!alto)
    alto = perfil("ResolutionY");
  if (ancho && alto)
    r.resolucion = std::string(*ancho) + "x" + std::string(*alto);

  const auto ventana = de_video("windowMode");
  // "0" means full screen in whichever element was picked. Another value is told apart only by a
  // profile element; under plain "VideoMode" it falls through to RenderProfile's Fullscreen.
  if (ventana && *ventana == "0") {
    r.pantalla = "completa";
  } else if (ventana && video != "VideoMode") {
    r.pantalla = video == "VideoModeProfileFullscreen" ? "sin bordes" : "ventana";
  } else if (const auto completa = perfil("Fullscreen")) {
    r.pantalla = *completa == "1" ? "completa" : "ventana";
  }

  // VSyncPreset wins over VSync when both are there, and any preset but "off" counts as on.
  if (const auto preset = perfil("VSyncPreset"))
    r.vsync = !igual_sin_caso(*preset, "off");
  else if (const auto v = perfil("VSync"))
    r.vsync = *v != "0";

  if (const auto activo = perfil("FrameRateLockEnabled")) {
    // Zero is set as soon as the attribute exists, so a lock that is switched off differs from a
    // file that mentions none.
    r.limite_fps = 0;
    if (*activo == "1") {
      auto valor = perfil("FrameRateLockValue");
      if (!valor)
        valor = perfil("FrameRateLock");
      if (const auto n = valor ? leer_u32(*valor) : std::nullopt)
        r.limite_fps = n;
    }
  }
  // The file holds a factor and the summary a percentage: 0.75 becomes 75.
  if (const auto escala = perfil("ResolutionScale"))
    if (const auto x = leer_f32(*escala))
      r.escala_render = redondear_cuenta(*x * 100.0f);

  if (const auto fsr = atributo_xml(texto, "ResolutionConfig", "FidelityFxSuperResolutionEnabled"); fsr && *fsr == "1") {
    static constexpr std::string_view modos[] = {" (ultra calidad)", " (calidad)", " (equilibrado)", " (rendimiento)"};
    const auto m = atributo_xml(texto, "ResolutionConfig", "FidelityFxSuperResolutionMode");
    std::string escalado = "FSR";
    // The check for one digit from 0 to 3 keeps the index inside modos: "2" gives "FSR
    // (equilibrado)", and any other text leaves plain "FSR".
    if (m && m->size() == 1 && (*m)[0] >= '0' && (*m)[0] <= '3')
      escalado += modos[(*m)[0] - '0'];
    r.escalado = std::move(escalado);
  }

  const auto reflejos = perfil("DxrReflections");
  const auto sombras = perfil("DxrShadows");
  // One attribute is enough for an answer; with both absent trazado_rayos is not touched.
  if (reflejos || sombras)
    r.trazado_rayos = (reflejos && *reflejos == "1") || (sombras && *sombras == "1");
  return si_tiene_calidad_o_resolucion(std::move(r));
}

}  // namespace zidivur::graficos
