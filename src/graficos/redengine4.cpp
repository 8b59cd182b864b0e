// REDengine 4: UserSettings.json, groups of named options ("/video/display" + "Resolution"…).
#include <algorithm>
#include <map>

#include "graficos/lectores.h"
#include "graficos/vocabulario.h"
#include "nucleo/json.h"
#include "nucleo/texto.h"

namespace zidivur::graficos {
namespace {

// Copies the stretches between matches, so a replacement is not scanned again: "FSR" can become
// "FSR " without matching itself. `antes` must not be empty, or the search would never move on.
std::string reemplazar_todo(std::string_view texto, std::string_view antes, std::string_view despues) {
  std::string r;
  std::size_t desde = 0;
  for (auto p = texto.find(antes); p != std::string_view::npos; p = texto.find(antes, desde)) {
    r.append(texto.substr(desde, p - desde));
    r.append(despues);
    desde = p + antes.size();
  }
  r.append(texto.substr(desde));
  return r;
}

bool contiene(std::string_view texto, std::string_view parte) { return texto.find(parte) != std::string_view::npos; }

// Puts an option's word on the 0 to 3 scale. Words outside the list give nothing, so a switch such
// as "On" neither enters the average nor the details.
std::optional<float> nivel_avanzado(std::string_view valor) {
  if (valor == "Off" || valor == "Low")
    return 0.0f;
  if (valor == "Medium")
    return 1.0f;
  if (valor == "High")
    return 2.0f;
  if (valor == "Ultra" || valor == "Insane" || valor == "Psycho")
    return 3.0f;
  return std::nullopt;
}

// Works in two steps: ResolutionScaling holds the name of the method, and that name is in turn the
// option that holds its mode. With "FSR3" there, the mode is read from "/graphics/presets/FSR3".
std::optional<std::string> escalado_red(const std::map<std::string, std::string>& ajustes) {
  const auto it = ajustes.find("/graphics/presets/ResolutionScaling");
  if (it == ajustes.end() || it->second == "Off")
    return std::nullopt;
  const auto& metodo = it->second;
  const auto nombre = nombre_escalado_red(metodo);
  const auto m = texto::minusculas(metodo);
  const auto modo = ajustes.find("/graphics/presets/" + metodo);
  const auto d = valor_limpio(modo == ajustes.end() ? std::string_view() : std::string_view(modo->second));
  const auto marca = tecnologia_escalado(m);
  // With no known brand, or with the method's own mode off, only the method's name is returned,
  // without a mode.
  if (!marca || es_apagado(d))
    return nombre;
  std::string texto;
  if (const auto etiqueta = modo_escalado(d))
    texto = std::string(*marca) + " (" + std::string(*etiqueta) + ")";
  else if (contiene(m, "enable") || contiene(m, "mode") || d == "1" || d == "true")
    texto = std::string(*marca);
  else
    return nombre;
  // The brand stands for the game's own name of the technique: "FSR3" reads "FSR 3.1 (equilibrado)".
  const std::string_view segunda = contiene(m, "dlss") ? "DLSS" : contiene(m, "xess") ? "XeSS" : "FSR";
  // Only the brand is swapped and the mode in brackets stays: "FSR (equilibrado)" with the name
  // "FSR 3.1" becomes "FSR 3.1 (equilibrado)".
  return reemplazar_todo(texto, segunda, nombre);
}

}  // namespace

// Also used for the frame-generation value. The two exact cases come first because the general
// rule would turn "FSR3" into "FSR 3"; it is meant for the rest, such as "FSR4" to "FSR 4".
std::string nombre_escalado_red(std::string_view valor) {
  if (valor == "FSR2")
    return "FSR 2.1";
  if (valor == "FSR3")
    return "FSR 3.1";
  // Trimming removes the blank left when the value ends in "FSR". The result is copied into a
  // string before the temporaries it was cut from are destroyed.
  return std::string(texto::recortar(reemplazar_todo(reemplazar_todo(valor, "FSR", "FSR "), "XESS", "XeSS")));
}

// Flattens the nested groups into one map of full option paths, then fills the summary from fixed
// paths. Text that is not a JSON object with a "data" array gives nothing, while a malformed group
// or option inside it is just skipped.
std::optional<ResumenGraficos> leer_graficos_redengine4(std::string_view texto, std::string_view origen) {
  const auto doc = json::parsear(texto);
  if (!doc || !doc->is_object())
    return std::nullopt;
  const auto datos = doc->find("data");
  if (datos == doc->end() || !datos->is_array())
    return std::nullopt;

  auto r = resumen_vacio("REDengine", origen);
  std::map<std::string, std::string> ajustes;
  std::vector<float> niveles;
  for (const auto& grupo : *datos) {
    if (!grupo.is_object())
      continue;
    const auto nombre_grupo = grupo.find("group_name");
    const std::string ruta =
        nombre_grupo != grupo.end() && nombre_grupo->is_string() ? nombre_grupo->get<std::string>() : std::string();
    const auto opciones = grupo.find("options");
    if (opciones == grupo.end() || !opciones->is_array())
      continue;
    for (const auto& opcion : *opciones) {
      if (!opcion.is_object())
        continue;
      const auto nombre = opcion.find("name");
      const auto valor = opcion.find("value");
      if (nombre == opcion.end() || !nombre->is_string() || valor == opcion.end())
        continue;
      // Values that are not strings are kept as their JSON text, so the lookups below compare text
      // only.
      auto texto_valor = valor->is_string() ? valor->get<std::string>() : json::compacto(*valor);
      // Only this group feeds the average and the details, and only with words that nivel_avanzado
      // knows.
      if (ruta == "/graphics/advanced")
        if (const auto n = nivel_avanzado(texto_valor)) {
          niveles.push_back(*n);
          r.detalles[nombre->get<std::string>()] = texto_valor;
        }
      // The text is moved away here, so the details must take their copy before this. A repeated
      // option keeps its last value.
      ajustes[ruta + "/" + nombre->get<std::string>()] = std::move(texto_valor);
    }
  }
  // Returns a pointer into `ajustes`, or null when the option is absent. It stays valid because
  // the map is not changed after the loop.
  const auto valor = [&](std::string_view clave) -> const std::string* {
    const auto it = ajustes.find(std::string(clave));
    return it == ajustes.end() ? nullptr : &it->second;
  };

  // A recognised preset decides the level alone. The first three must match exactly, while the top
  // level accepts longer names: "RayTracingMedium" counts as 3. No preset, or another word such as
  // "Custom", leaves the decision to the levels gathered above.
  const auto* preset = valor("/graphics/presets/QuickPresets");
  if (preset && *preset == "Low")
    poner_nivel(r, 0);
  else if (preset && *preset == "Medium")
    poner_nivel(r, 1);
  else if (preset && *preset == "High")
    poner_nivel(r, 2);
  else if (preset && (contiene(*preset, "Ultra") || contiene(*preset, "RayTracing") || contiene(*preset, "Overdrive")))
    poner_nivel(r, 3);
  else
    resumir_niveles(r, niveles);

  if (const auto* v = valor("/video/display/Resolution"))
    r.resolucion = *v;
  if (const auto* v = valor("/video/display/WindowMode"))
    r.pantalla = *v == "Windowed" ? "ventana" : *v == "Fullscreen" ? "completa" : "sin bordes";
  if (const auto* v = valor("/video/display/VSync"))
    r.vsync = !contiene(*v, "Off");
  // The number counts only while its switch is "True"; otherwise the limit stays empty, even if a
  // number is stored.
  if (const auto* v = valor("/video/display/MaximumFPS_OnOff"); v && *v == "True")
    if (const auto* cifra = valor("/video/display/MaximumFPS_Value"))
      r.limite_fps = leer_u32(*cifra);
  r.escalado = escalado_red(ajustes);
  if (const auto* v = valor("/graphics/presets/FrameGeneration")) {
    // Set even when the value is "Off", so that a setting that is off can be told from a file
    // without the setting.
    r.generacion_leida = true;
    if (!v->empty() && *v != "Off")
      r.generacion_frames = nombre_escalado_red(*v);
  }
  if (const auto* v = valor("/graphics/raytracing/RayTracing"))
    r.trazado_rayos = *v == "True";

  // Looked up in the raw text, whatever their values. The quotes are part of each search, so a
  // longer name that merely contains one does not count. Both FSR entries give the same technique,
  // hence the duplicate check below.
  static constexpr std::pair<std::string_view, std::string_view> menciones[] = {
      {"\"FSR3_FrameGeneration\"", "FSR"},
      {"\"FSR4_FrameGeneration\"", "FSR"},
      {"\"XESS_FrameGeneration\"", "XeSS"},
      {"\"DLSSFrameGen\"", "DLSS"}};
  for (const auto& [mencion, tecnica] : menciones)
    if (contiene(texto, mencion) && std::ranges::find(r.generaciones, tecnica) == r.generaciones.end())
      r.generaciones.emplace_back(tecnica);
  return si_tiene_calidad_o_resolucion(std::move(r));
}

}  // namespace zidivur::graficos
