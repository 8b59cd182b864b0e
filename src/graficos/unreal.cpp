// Unreal Engine 4/5: GameUserSettings.ini (and the "r." console variables of Engine.ini beside it).
#include <algorithm>

#include "graficos/carpetas.h"
#include "graficos/lectores.h"
#include "graficos/texto_ajustes.h"
#include "graficos/vocabulario.h"
#include "nucleo/texto.h"

namespace zidivur::graficos {
namespace {

// What leer_ini makes of the file: sections are flattened away, lines stay in file order and
// repeated names are all kept. A value that is a list of quoted pairs is also taken apart into
// tuplas, while its whole line still lands in entradas.
struct IniUnreal {
  std::vector<Entrada> entradas;
  std::vector<Entrada> tuplas;

  // The last line of that name, in whatever section.
  const std::string* buscar(std::string_view nombre) const {
    // Walked backwards so that a later line overrides an earlier one of the same name. The pointer
    // goes into entradas, so it holds only while this IniUnreal lives and the vector is not
    // changed.
    for (auto it = entradas.rbegin(); it != entradas.rend(); ++it)
      if (igual_sin_caso(it->first, nombre))
        return &it->second;
    return nullptr;
  }
};

// (("Shadows","High"),("Textures","Epic")): of each bracketed pair, the second and fourth parts between quotes.
void anadir_tuplas(std::string_view valor, std::vector<Entrada>& tuplas) {
  std::size_t desde = 0;
  while (true) {
    // With (("Shadows","High"),("Textures","Epic")) the first cut is at 18, giving the piece
    // (("Shadows","High". The search resumes at 21, past the three characters of the separator,
    // and with no further cut the rest of the text is the last piece.
    const auto corte = valor.find("),(", desde);
    const auto pieza = valor.substr(desde, corte == std::string_view::npos ? std::string_view::npos : corte - desde);
    const auto partes = partir_en_comillas(pieza, 4);
    if (partes.size() >= 4)
      tuplas.emplace_back(std::string(texto::recortar(partes[1])), std::string(texto::recortar(partes[3])));
    if (corte == std::string_view::npos)
      break;
    desde = corte + 3;
  }
}

IniUnreal leer_ini(std::string_view texto) {
  IniUnreal ini;
  // False at the start, so keys written before the first section header are kept.
  bool ignorada = false;
  cada_linea(texto, [&](std::string_view bruta) {
    const auto linea = texto::recortar(bruta);
    if (linea.starts_with('[')) {
      // Sections whose name begins with "default", in either case, are dropped whole. Otherwise
      // their values, coming later in the file, could win in buscar over the ones in force.
      ignorada = empieza_sin_caso(linea.substr(1), "default");
      return;
    }
    // Only the first "=" separates, so a value may hold more of them. Lines without one are passed
    // over.
    const auto igual = linea.find('=');
    if (igual == std::string_view::npos || ignorada)
      return;
    const auto valor = linea.substr(igual + 1);
    if (texto::recortar(valor).starts_with("((\""))
      anadir_tuplas(valor, ini.tuplas);
    ini.entradas.emplace_back(std::string(texto::recortar(linea.substr(0, igual))),
                              std::string(texto::recortar(valor)));
  });
  return ini;
}

// Takes the pointer buscar gives, so a missing key and an unreadable number both come out as
// nullopt.
std::optional<float> numero(const std::string* v) { return v ? leer_f32(*v) : std::nullopt; }

// An axis of the resolution: the main key when it is a positive number, else the confirmed one when a number.
std::optional<float> eje(const IniUnreal& ini, std::string_view principal, std::string_view confirmada) {
  // A main key of 0, a negative one or one that is no number falls through to the confirmed key.
  // That second value comes back with its sign unchecked, which is why leer_graficos_unreal tests
  // both axes for being above 0.
  if (const auto* v = ini.buscar(principal); v) {
    if (const auto n = leer_f32(*v); n && *n > 0)
      return n;
  }
  if (const auto* v = ini.buscar(confirmada))
    return leer_f32(*v);
  return std::nullopt;
}

void calidad_sg(const IniUnreal& ini, ResumenGraficos& r, std::vector<float>& niveles) {
  for (const auto& [clave, valor] : ini.entradas) {
    // This prefix must match in case, unlike the names that buscar compares.
    if (!clave.starts_with("sg."))
      continue;
    std::string_view resto = std::string_view(clave).substr(3);
    const auto v = leer_f32(valor);
    // A render scale in percent, not a level: it goes to escala_render and stays out of the
    // average. A value of 0 or an unreadable one clears what an earlier line had set.
    if (igual_sin_caso(resto, "ResolutionQuality")) {
      if (v && *v > 0)
        r.escala_render = redondear_cuenta(*v);
      else
        r.escala_render.reset();
      continue;
    }
    if (!v)
      continue;
    // "ShadowQuality" is listed as "Shadow"; the loop also takes off a doubled ending.
    while (resto.ends_with("Quality"))
      resto.remove_suffix(7);
    r.detalles[std::string(resto)] = valor;
    // The average works on a scale that ends at 3, so sg.ShadowQuality=4 adds 3 while the details
    // keep showing "4".
    niveles.push_back(std::min(*v, 3.0f));
  }
}

void calidad_tuplas(const IniUnreal& ini, ResumenGraficos& r, std::vector<float>& niveles) {
  std::vector<float> de_tuplas;
  for (const auto& [clave, valor] : ini.tuplas)
    if (const auto n = nivel_preset_unreal(valor))
      de_tuplas.push_back(*n);
  // Fewer than three recognised preset words are not taken as a quality list, and the result of
  // calidad_sg stands. Nothing in r has been touched by then, which is why the details are filled
  // in a second pass.
  if (de_tuplas.size() < 3)
    return;
  // Replaces the levels from the "sg." keys instead of joining them, so the average speaks of one
  // source only. The details, by contrast, are merged.
  niveles = std::move(de_tuplas);
  for (const auto& [clave, valor] : ini.tuplas)
    if (nivel_preset_unreal(valor))
      r.detalles[clave] = valor;
}

void limite(const IniUnreal& ini, ResumenGraficos& r) {
  // The first of three steps, each able to override the one before: the plain number, then a
  // switch that is off, then the limit mode. A limit of 0 stands for unlimited.
  if (const auto n = numero(ini.buscar("FrameRateLimit")))
    r.limite_fps = redondear_cuenta(*n);
  // Written as palabra_normalizada leaves a key, lower case and without punctuation; a new name in
  // another form would never match.
  static constexpr std::string_view interruptores[] = {"limitframerate",        "blimitframerate",
                                                       "useframeratelimit",     "buseframeratelimit",
                                                       "frameratelimitenabled", "bframeratelimitenabled"};
  for (const auto& [clave, valor] : ini.entradas) {
    if (std::ranges::find(interruptores, palabra_normalizada(clave)) == std::end(interruptores))
      continue;
    const auto v = texto::minusculas(valor);
    if (v == "0" || v == "off" || v == "false" || v == "disabled") {
      r.limite_fps = 0;
      break;
    }
  }
  const auto* modo = ini.buscar("FrameRateLimitMode");
  if (!modo)
    return;
  const auto n = palabra_normalizada(*modo);
  if (n == "unlimited") {
    r.limite_fps = 0;
  } else if (n == "custom") {
    // A custom mode without a readable number clears the limit, since the plain FrameRateLimit is
    // not the one in use.
    if (const auto c = numero(ini.buscar("CustomFrameRateLimit")))
      r.limite_fps = redondear_cuenta(*c);
    else
      r.limite_fps.reset();
  } else {
    // Other modes carry the limit in their name: "FPS_120" gives "120". Without digits leer_u32
    // gets an empty text, returns nullopt, and the limit found so far stays.
    std::string cifras;
    for (const char c : *modo)
      if (c >= '0' && c <= '9')
        cifras.push_back(c);
    if (const auto v = leer_u32(cifras))
      r.limite_fps = v;
  }
}

void escalado_tuplas(const IniUnreal& ini, ResumenGraficos& r) {
  // Asked only when the plain keys named no upscaler. The pairs ("UpscalingMethod","DLSS") and
  // ("UpscalingMode","Balanced") give "DLSS (equilibrado)".
  const auto metodo = std::ranges::find_if(ini.tuplas, [](const Entrada& t) {
    const auto k = palabra_normalizada(t.first);
    return k.find("upscalingmethod") != std::string::npos || k == "upscaler";
  });
  if (metodo == ini.tuplas.end())
    return;
  const auto alto = texto::mayusculas(metodo->second);
  std::string tecnologia;
  if (alto.find("DLSS") != std::string::npos)
    tecnologia = "DLSS";
  else if (alto.find("FSR") != std::string::npos)
    tecnologia = "FSR";
  else if (alto.find("XESS") != std::string::npos)
    tecnologia = "XeSS";
  else
    return;
  // Whole names here, so that the "upscalingmethod" pair is not mistaken for the mode.
  const auto modo = std::ranges::find_if(ini.tuplas, [](const Entrada& t) {
    const auto k = palabra_normalizada(t.first);
    return k == "upscaling" || k == "upscalingmode" || k == "upscalingquality";
  });
  const auto etiqueta = modo_escalado(modo == ini.tuplas.end() ? std::string() : valor_limpio(modo->second));
  r.escalado = etiqueta ? tecnologia + " (" + std::string(*etiqueta) + ")" : tecnologia;
}

// A missing key counts as false, and so does "1".
bool verdadero(const std::string* v) { return v && igual_sin_caso(*v, "true"); }

// Runs after the general reading and overrides its quality, upscaler and frame generation.
void marvel(const IniUnreal& ini, ResumenGraficos& r) {
  static constexpr std::string_view nombres[] = {"ViewDistance", "AntiAliasing", "Shadow",
                                                 "GlobalIllumination", "Reflection", "PostProcess",
                                                 "Texture", "Effects", "Foliage"};
  std::vector<float> niveles;
  for (const auto n : nombres) {
    // try_emplace keeps a value already read and puts "2" only where the group is missing, so an
    // absent group counts as high. With all nine absent the average is 2, "alto".
    const auto& valor = r.detalles.try_emplace(std::string(n), "2").first->second;
    if (const auto v = leer_f32(valor))
      niveles.push_back(std::min(*v, 3.0f));
  }
  resumir_niveles(r, niveles);
  r.escalado.reset();
  // Set whether or not a key is found: here the absence of all three means off, not unknown.
  r.generacion_leida = true;
  if (verdadero(ini.buscar("bDlssFrameGeneration")))
    r.generacion_frames = "DLSS";
  else if (verdadero(ini.buscar("bFSRFrameGeneration")))
    r.generacion_frames = "FSR";
  else if (verdadero(ini.buscar("bXeFrameGeneration")))
    r.generacion_frames = "XeSS";
  else
    r.generacion_frames.reset();
}

}  // namespace

std::optional<ResumenGraficos> leer_graficos_unreal(std::string_view texto, std::string_view origen) {
  const auto ini = leer_ini(texto);
  auto r = resumen_vacio("Unreal Engine", origen);
  std::vector<float> niveles;
  calidad_sg(ini, r, niveles);
  calidad_tuplas(ini, r, niveles);
  resumir_niveles(r, niveles);
  // A preset named outright beats the average just computed, so this has to come after
  // resumir_niveles.
  if (const auto* preset = ini.buscar("ActiveGraphicsPreset"))
    if (const auto n = nivel_preset_unreal(*preset))
      poner_nivel(r, *n);

  const auto ancho = eje(ini, "ResolutionSizeX", "LastUserConfirmedResolutionSizeX");
  const auto alto = eje(ini, "ResolutionSizeY", "LastUserConfirmedResolutionSizeY");
  if (ancho && alto && *ancho > 0 && *alto > 0)
    r.resolucion = std::to_string(truncar_cuenta(*ancho)) + "x" + std::to_string(truncar_cuenta(*alto));

  const std::string* modo = ini.buscar("FullscreenMode");
  if (!modo)
    modo = ini.buscar("LastConfirmedFullscreenMode");
  if (!modo)
    modo = ini.buscar("PreferredFullscreenMode");
  if (modo) {
    const auto m = texto::recortar(*modo);
    if (m == "0")
      r.pantalla = "completa";
    else if (m == "1")
      r.pantalla = "sin bordes";
    else if (m == "2")
      r.pantalla = "ventana";
  }

  limite(ini, r);
  if (const auto* v = ini.buscar("bUseVSync"))
    r.vsync = igual_sin_caso(*v, "true");

  // The upscaler is settled before frame generation, because a generic generation switch takes its
  // brand from r.escalado.
  r.escalado = escalado_de_entradas(ini.entradas);
  if (!r.escalado)
    escalado_tuplas(ini, r);

  // Plain lines go before the pairs: generacion_de_entradas stops at the first entry that is on.
  auto todas = ini.entradas;
  todas.insert(todas.end(), ini.tuplas.begin(), ini.tuplas.end());
  aplicar_generacion(r, generacion_de_entradas(todas, r.escalado));

  // Looked for in the raw text because leer_ini keeps no section names.
  if (texto.find("[/Script/Marvel.MarvelGameUserSettings]") != std::string_view::npos)
    marvel(ini, r);
  return si_tiene_calidad_o_resolucion(std::move(r));
}

// Fills gaps only: what the settings file already said is kept. The sections of Engine.ini are not
// told apart, and just the keys starting with "r." count.
void nombre_escalado(ResumenGraficos& r, std::string_view engine_ini) {
  std::vector<Entrada> cvars;
  cada_linea(engine_ini, [&](std::string_view bruta) {
    const auto linea = texto::recortar(bruta);
    const auto igual = linea.find('=');
    if (igual == std::string_view::npos)
      return;
    const auto clave = texto::recortar(linea.substr(0, igual));
    if (empieza_sin_caso(clave, "r."))
      cvars.emplace_back(std::string(clave), std::string(texto::recortar(linea.substr(igual + 1))));
  });
  if (!r.escalado)
    r.escalado = escalado_de_entradas(cvars);
  // Uses the upscaler as it stands now, perhaps named a moment ago by these same variables.
  if (!r.generacion_frames)
    aplicar_generacion(r, generacion_de_entradas(cvars, r.escalado));
}

std::optional<std::filesystem::path> carpeta_marvel() {
  auto local = appdata_local_windows();
  if (!local)
    return std::nullopt;
  return *local / "Marvel" / "Saved";
}

}  // namespace zidivur::graficos
