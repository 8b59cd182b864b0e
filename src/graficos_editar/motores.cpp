// Which settings of each engine's file the editor offers, with which keys, labels, kinds and choices.
#include <algorithm>

#include "graficos/texto_ajustes.h"
#include "graficos_editar/internos.h"
#include "graficos_editar/opciones.h"
#include "graficos_editar/texto_editor.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::graficos_editar {
namespace {

using graficos::igual_sin_caso;
using Lista = std::vector<AjusteGrafico>;

// Built on each call, so the labels follow whatever tr returns at that moment.
std::vector<std::string> traducidos(std::initializer_list<std::string_view> es) {
  std::vector<std::string> r;
  for (const auto t : es)
    r.emplace_back(tr(t));
  return r;
}

// Returns the first match, the same one the writers look up. The pointer goes into the vector,
// which must not grow or go away while it is used.
const EntradaIni* buscar_ini(const std::vector<EntradaIni>& e, std::string_view clave) {
  for (const auto& x : e)
    if (igual_sin_caso(x.clave, clave))
      return &x;
  return nullptr;
}

// For files where the same key may stand in several sections and only one of them is meant.
const EntradaIni* buscar_ini(const std::vector<EntradaIni>& e, std::string_view seccion, std::string_view clave) {
  for (const auto& x : e)
    if (igual_sin_caso(x.seccion, seccion) && igual_sin_caso(x.clave, clave))
      return &x;
  return nullptr;
}

// A case-sensitive substring search, so callers pass text that is already in lower case.
bool contiene_alguna(std::string_view texto, std::initializer_list<std::string_view> palabras) {
  return std::any_of(palabras.begin(), palabras.end(), [&](auto p) { return texto.find(p) != std::string_view::npos; });
}

// The resolution's option, its two values joined by "x".
AjusteGrafico opcion_resolucion(std::string valor) {
  // The list has to be built in its own statement: the order in which arguments are evaluated is
  // unspecified, and valor is moved away in the next call.
  auto opciones = lista_resoluciones(valor);
  return opcion_lista("@resolucion", std::string(tr("Resolución")), "Pantalla", std::move(valor), std::move(opciones), true);
}

// Puts the entry first. Its default empty value is what the writers of "@calidad" treat as leaving
// the separate levels alone; Dunia passes the file's own text instead.
Opciones con_personalizada(Opciones o, std::string personalizada_valor = "") {
  o.insert(o.begin(), {std::move(personalizada_valor), std::string(tr("Personalizada"))});
  return o;
}

// --- Unreal Engine 4/5 ---------------------------------------------------------------------------------

bool es_clave_sg(std::string_view k) { return k.starts_with("sg.") && !igual_sin_caso(k, "sg.ResolutionQuality"); }

// Offers only what the file already holds, since the writer changes lines but adds none. The known
// settings come first, and the remaining booleans of the user settings sections follow.
Lista unreal(std::string_view texto) {
  const auto e = entradas_ini_editor(texto);
  const auto niveles = traducidos({"Bajo", "Medio", "Alto", "Épico", "Cine"});
  Lista r;
  // Pointers into e, which is not changed after this point.
  std::vector<const EntradaIni*> sg;
  for (const auto& x : e)
    if (es_clave_sg(x.clave))
      sg.push_back(&x);
  if (!sg.empty()) {
    // The general level is shown only when all the parts agree: 3, 3, 3 shows 3, while 3, 2, 3
    // selects the empty "Personalizada" entry.
    const bool iguales = std::all_of(sg.begin(), sg.end(), [&](auto* x) { return x->valor == sg.front()->valor; });
    auto o = lista_niveles(niveles, 0, 4);
    if (!iguales)
      o = con_personalizada(std::move(o));
    r.push_back(opcion_lista("@calidad", std::string(tr("Calidad general")), "Calidad",
                             iguales ? sg.front()->valor : "", std::move(o), true));
  }
  const auto* x = buscar_ini(e, "ResolutionSizeX");
  const auto* y = buscar_ini(e, "ResolutionSizeY");
  // Both halves are needed, because one option stands for the pair and the writer splits it again.
  if (x && y)
    r.push_back(opcion_resolucion(x->valor + "x" + y->valor));
  if (const auto* m = buscar_ini(e, "FullscreenMode"))
    r.push_back(opcion_lista("FullscreenMode", std::string(tr("Modo de pantalla")), "Pantalla", m->valor,
                             lista_modos_pantalla("0", "1", "2"), true));
  if (const auto* l = buscar_ini(e, "FrameRateLimit")) {
    // The file holds a decimal such as "60.000000" but the choices are whole numbers, so it is
    // rounded to "60". Text that is not a number gives an empty selection.
    const auto n = leer_real(l->valor);
    r.push_back(opcion_lista("FrameRateLimit", std::string(tr("Límite de FPS")), "Pantalla",
                             n ? std::to_string(redondear(*n)) : "", lista_limites_fps(l->valor), true));
  }
  // As elsewhere in these builders, a switch whose value does not read as a boolean is left out
  // rather than shown in a guessed state.
  if (const auto* v = buscar_ini(e, "bUseVSync"))
    if (const auto b = leer_booleano(v->valor))
      r.push_back(opcion_si_no("bUseVSync", "VSync", "Pantalla", *b, true));
  if (const auto* q = buscar_ini(e, "sg.ResolutionQuality"))
    if (const auto n = leer_real(q->valor))
      r.push_back(opcion_numero("sg.ResolutionQuality", std::string(tr("Escala de resolución (%)")), "Pantalla", *n, 25,
                                100, 1, false));
  for (const auto* s : sg)
    r.push_back(opcion_lista(s->clave, etiqueta_ajuste(s->clave), "Calidad", s->valor, lista_niveles(niveles, 0, 4), false));
  for (const auto& s : e) {
    // Section and key are lowered only for the word searches below; the option keeps the key as
    // the file spells it, because the writer looks up the old value by that exact spelling.
    const auto seccion = graficos::minusculas_ascii(s.seccion);
    const auto clave = texto::minusculas(s.clave);
    if (!contiene_alguna(seccion, {"gameusersettings", "playersettings"}) || !s.clave.starts_with('b') ||
        s.clave == "bUseVSync")
      continue;
    // Leaves out booleans about sound, voice, tutorials, benchmarks and other bookkeeping. A word
    // anywhere in the key is enough: "bShowSubtitles" is dropped because of "subtitle".
    if (contiene_alguna(clave, {"benchmark", "hasperformed", "primaryis", "dirty", "upgrade", "firstrun", "voice",
                                "pushtotalk", "survey", "overriden", "voip", "audio", "sound", "streamer", "profanity",
                                "splitscreen", "stamina", "retching", "engoodification", "subtitle", "crossplay",
                                "tutorial", "lastuserconfirmed", "desiredscreen"}))
      continue;
    // Skips a key already offered above or found earlier in another section, compared exactly;
    // quitar_repetidas later does the same with case ignored.
    if (std::any_of(r.begin(), r.end(), [&](const auto& a) { return a.clave == s.clave; }))
      continue;
    const auto b = leer_booleano(s.valor);
    if (!b)
      continue;
    const bool pantalla = contiene_alguna(clave, {"hdrdisplayoutput", "dynamicresolution"});
    r.push_back(opcion_si_no(s.clave, etiqueta_ajuste(s.clave), pantalla ? "Pantalla" : "Otros", *b, false));
  }
  return r;
}

// --- Unreal Engine 3 -----------------------------------------------------------------------------------

Lista ue3(std::string_view texto) {
  // Only this section is kept because escribir_graficos_ue3 writes to no other; an option taken
  // from elsewhere could be shown but not changed.
  std::vector<EntradaIni> e;
  for (auto& x : entradas_ini_editor(texto))
    if (igual_sin_caso(x.seccion, "SystemSettings"))
      e.push_back(std::move(x));
  Lista r;
  const auto* x = buscar_ini(e, "ResX");
  const auto* y = buscar_ini(e, "ResY");
  if (x && y)
    r.push_back(opcion_resolucion(x->valor + "x" + y->valor));
  if (const auto* f = buscar_ini(e, "Fullscreen"))
    if (const auto completa = leer_booleano(f->valor)) {
      const auto* b = buscar_ini(e, "Borderless");
      // A missing or unreadable Borderless counts as false.
      const bool sin_bordes = b && leer_booleano(b->valor) == true;
      auto o = lista_modos_pantalla("completa", "sin_bordes", "ventana");
      // The second entry is the borderless mode. Without a Borderless line the writer has nowhere
      // to store it, so the choice is removed. This depends on the order in which
      // lista_modos_pantalla returns its three modes.
      if (!b)
        o.erase(o.begin() + 1);
      // Borderless wins over Fullscreen: if both are true the option shows "sin_bordes".
      r.push_back(opcion_lista("@pantalla", std::string(tr("Modo de pantalla")), "Pantalla",
                               sin_bordes ? "sin_bordes" : *completa ? "completa" : "ventana", std::move(o), true));
    }
  if (const auto* v = buscar_ini(e, "UseVsync"))
    if (const auto b = leer_booleano(v->valor))
      r.push_back(opcion_si_no("UseVsync", "VSync", "Pantalla", *b, true));
  if (const auto* d = buscar_ini(e, "DetailMode"))
    r.push_back(opcion_lista("DetailMode", etiqueta_ajuste("DetailMode"), "Calidad", d->valor,
                             lista_niveles(traducidos({"Bajo", "Medio", "Alto"}), 0, 2), true));
  if (const auto* a = buscar_ini(e, "MaxAnisotropy"))
    r.push_back(opcion_lista("MaxAnisotropy", etiqueta_ajuste("MaxAnisotropy"), "Calidad", a->valor, lista_anisotropico(),
                             false));
  if (const auto* p = buscar_ini(e, "ScreenPercentage"))
    if (const auto n = leer_real(p->valor))
      r.push_back(opcion_numero("ScreenPercentage", std::string(tr("Escala de resolución (%)")), "Pantalla", *n, 25, 100,
                                1, false));
  // Offers the other booleans of the section. The three skipped keys are already covered; another
  // key offered above whose value also reads as a boolean is added again here and removed by
  // quitar_repetidas, which keeps the first.
  for (const auto& s : e) {
    const auto k = graficos::minusculas_ascii(s.clave);
    if (k == "fullscreen" || k == "borderless" || k == "usevsync")
      continue;
    if (const auto b = leer_booleano(s.valor))
      r.push_back(opcion_si_no(s.clave, etiqueta_ajuste(s.clave), "Calidad", *b, false));
  }
  return r;
}

// --- Source ----------------------------------------------------------------------------------------------

struct Par {
  std::string clave, valor;
};

std::vector<Par> pares_entre_comillas(std::string_view texto) {
  std::vector<Par> r;
  graficos::cada_linea(texto, [&](std::string_view l) {
    // Split at the quotes, a line "key" "value" has the key in piece 1 and the value in piece 3. A
    // line with a single quoted word gives only three pieces and is passed over.
    const auto p = graficos::partir_en_comillas(l);
    if (p.size() >= 4)
      r.push_back({std::string(texto::recortar(p[1])), std::string(texto::recortar(p[3]))});
  });
  return r;
}

// Keys are compared without regard to case, as fijar_convar does when it writes.
const Par* buscar_par(const std::vector<Par>& e, std::string_view clave) {
  for (const auto& x : e)
    if (igual_sin_caso(x.clave, clave))
      return &x;
  return nullptr;
}

}  // namespace

// Column n holds what overall level n sets. The table is read both ways: source() uses it to
// recognise the level of a file and escribir_graficos_cs2 to write one, so a changed cell affects
// both. Some rows repeat a value, for example texture detail, which is 2 for levels 2 and 3.
const FilaPresetSource preset_source[8] = {
    {"setting.videocfg_shadow_quality", {"0", "1", "2", "3"}},
    {"setting.videocfg_texture_detail", {"0", "1", "2", "2"}},
    {"setting.r_texturefilteringquality", {"0", "1", "3", "5"}},
    {"setting.shaderquality", {"0", "0", "1", "1"}},
    {"setting.videocfg_particle_detail", {"0", "1", "2", "3"}},
    {"setting.videocfg_ao_detail", {"0", "1", "2", "2"}},
    {"setting.msaa_samples", {"0", "2", "4", "8"}},
    {"setting.videocfg_hdr_detail", {"3", "3", "-1", "-1"}},
};

namespace {

// Only the label is translated; the value is the text that goes into the file and stays as it is.
Opciones pares_traducidos(std::initializer_list<std::pair<std::string_view, std::string_view>> p, bool traducir = true) {
  Opciones r;
  for (const auto& [v, l] : p)
    r.emplace_back(std::string(v), std::string(traducir ? tr(l) : l));
  return r;
}

// Handles two sets of keys. The screen options are common to both; after them the file's own keys
// decide between a short list and the detailed one with a general level.
Lista source(std::string_view texto) {
  const auto e = pares_entre_comillas(texto);
  const auto niveles = traducidos({"Bajo", "Medio", "Alto", "Muy alto"});
  Lista r;
  const auto* w = buscar_par(e, "setting.defaultres");
  const auto* h = buscar_par(e, "setting.defaultresheight");
  if (w && h)
    r.push_back(opcion_resolucion(w->valor + "x" + h->valor));
  if (const auto* f = buscar_par(e, "setting.fullscreen")) {
    const auto* b = buscar_par(e, "setting.nowindowborder");
    // Full screen is checked first, so a file with both flags at 1 shows "completa". A missing
    // border flag means a window.
    const char* v = f->valor == "1" ? "completa" : b && b->valor == "1" ? "sin_bordes" : "ventana";
    r.push_back(opcion_lista("@pantalla", std::string(tr("Modo de pantalla")), "Pantalla", v,
                             lista_modos_pantalla("completa", "sin_bordes", "ventana"), true));
  }
  if (const auto* v = buscar_par(e, "setting.mat_vsync"))
    r.push_back(opcion_si_no("setting.mat_vsync", "VSync", "Pantalla", v->valor == "1", true));
  // One key with this prefix is enough to take the file for the detailed set. Without any, the
  // short table below is used and no general level is offered.
  const bool nuevo = std::any_of(e.begin(), e.end(), [](const Par& p) { return p.clave.starts_with("setting.videocfg_"); });
  if (!nuevo) {
    struct Corta {
      std::string_view clave, es, en;
      // The highest level offered, counted from 0: a maximum of 2 gives "Bajo", "Medio" and
      // "Alto".
      int maximo;
      bool principal;
    };
    static constexpr Corta corta[] = {
        {"setting.gpu_level", "Efectos", "Effects", 3, true},
        {"setting.cpu_level", "Detalle (procesador)", "Detail (CPU)", 2, false},
        {"setting.gpu_mem_level", "Texturas", "Textures", 2, false},
        {"setting.mem_level", "Memoria", "Memory", 2, false},
        {"setting.shaderquality", "Sombreado", "Shading", 1, false},
        {"setting.csm_quality_level", "Sombras", "Shadows", 3, false},
    };
    for (const auto& c : corta)
      if (const auto* p = buscar_par(e, c.clave))
        r.push_back(opcion_lista(std::string(c.clave), etiqueta_bilingue(c.es, c.en), "Calidad", p->valor,
                                 lista_niveles(niveles, 0, c.maximo), c.principal));
    return r;
  }
  std::string nivel;
  // Takes the lowest level whose column matches every row present in the file; rows the file lacks
  // do not count against it. A file with only the HDR row at "3" fits levels 0 and 1 and is shown
  // as 0. If shadow quality is 3 and the rest are at level 2, no column fits and nivel stays
  // empty.
  for (int n = 0; n < 4 && nivel.empty(); ++n)
    if (std::all_of(std::begin(preset_source), std::end(preset_source), [&](const FilaPresetSource& f) {
          const auto* p = buscar_par(e, f.clave);
          return !p || p->valor == f.valores[n];
        }))
      nivel = std::to_string(n);
  auto o = lista_niveles(niveles, 0, 3);
  // The empty entry is added only when no level matched, so it is not offered as a choice on a
  // file that has a clear level.
  if (nivel.empty())
    o = con_personalizada(std::move(o));
  r.push_back(opcion_lista("@calidad", std::string(tr("Calidad general")), "Calidad", nivel, std::move(o), true));
  struct Detalle {
    std::string_view clave, es, en;
    Opciones opciones;
  };
  // Built on each call and not static, because the choices carry translated labels.
  const std::vector<Detalle> detalle = {
      {"setting.videocfg_shadow_quality", "Calidad de las sombras", "Shadow quality", lista_niveles(niveles, 0, 3)},
      {"setting.videocfg_dynamic_shadows", "Sombras dinámicas", "Dynamic shadows",
       pares_traducidos({{"0", "Solo el sol"}, {"1", "Todas"}})},
      {"setting.videocfg_texture_detail", "Detalle de modelos y texturas", "Model / texture detail",
       lista_niveles(traducidos({"Bajo", "Medio", "Alto"}), 0, 2)},
      {"setting.r_texturefilteringquality", "Filtrado de texturas", "Texture filtering",
       [] {
         // The two named filters are translated, while the AF names are added afterwards exactly
         // as written.
         auto filtros = pares_traducidos({{"0", "Bilineal"}, {"1", "Trilineal"}});
         filtros.insert(filtros.end(), {{"2", "AF 2x"}, {"3", "AF 4x"}, {"4", "AF 8x"}, {"5", "AF 16x"}});
         return filtros;
       }()},
      {"setting.shaderquality", "Detalle del sombreado", "Shader detail", pares_traducidos({{"0", "Bajo"}, {"1", "Alto"}})},
      {"setting.videocfg_particle_detail", "Detalle de partículas", "Particle detail", lista_niveles(niveles, 0, 3)},
      {"setting.videocfg_ao_detail", "Oclusión ambiental", "Ambient occlusion",
       pares_traducidos({{"0", "Desactivada"}, {"1", "Media"}, {"2", "Alta"}})},
      {"setting.msaa_samples", "Antialiasing (MSAA)", "Anti-aliasing (MSAA)",
       [] {
         auto muestras = pares_traducidos({{"0", "Ninguno"}});
         muestras.insert(muestras.end(), {{"2", "2x MSAA"}, {"4", "4x MSAA"}, {"8", "8x MSAA"}});
         return muestras;
       }()},
      {"setting.videocfg_hdr_detail", "Alto rango dinámico", "High dynamic range",
       pares_traducidos({{"3", "Rendimiento"}, {"-1", "Calidad"}})},
      {"setting.videocfg_fsr_detail", "FidelityFX Super Resolution", "FidelityFX Super Resolution",
       pares_traducidos({{"0", "Desactivado"}, {"1", "Ultra calidad"}, {"2", "Calidad"}, {"3", "Equilibrado"},
                         {"4", "Rendimiento"}})},
      {"setting.r_low_latency", "Baja latencia (Reflex / Anti-Lag)", "Low latency (Reflex / Anti-Lag)",
       pares_traducidos({{"0", "Desactivado"}, {"1", "Activado"}, {"2", "Activado + Boost"}})},
  };
  // The table fixes the order on the page; keys missing from the file are skipped.
  for (const auto& d : detalle)
    if (const auto* p = buscar_par(e, d.clave))
      r.push_back(opcion_lista(std::string(d.clave), etiqueta_bilingue(d.es, d.en), "Calidad", p->valor, d.opciones, false));
  return r;
}

// --- RAGE --------------------------------------------------------------------------------------------------

}  // namespace

// The writer caps a general level with these maxima and rage() builds each element's list from
// them, so the page and the file stay within the same range. Particles and water are the two rows
// that go from 2 to 3 in the enhanced edition.
const FilaCalidadRage calidades_rage[9] = {
    {"ShadowQuality", 3, 3}, {"ReflectionQuality", 3, 3}, {"TextureQuality", 2, 2},
    {"ParticleQuality", 2, 3}, {"WaterQuality", 2, 3},      {"GrassQuality", 3, 3},
    {"ShaderQuality", 2, 2}, {"PostFX", 3, 3},             {"Tessellation", 3, 3},
};

// The whole path is searched, so the name of a folder is enough.
bool ruta_es_enhanced(std::string_view ruta) { return texto::minusculas(ruta).find("enhanced") != std::string::npos; }

namespace {

// The comparison is exact, unlike in the INI lookups, because fijar_elemento_rage also searches
// for the name with its case.
const ElementoRage* buscar_elemento(const std::vector<ElementoRage>& e, std::string_view nombre) {
  for (const auto& x : e)
    if (x.nombre == nombre)
      return &x;
  return nullptr;
}

// The path serves only to tell the edition, which decides how far the quality lists reach.
Lista rage(std::string_view texto, std::string_view ruta) {
  const auto e = elementos_xml_rage(texto);
  const bool enhanced = ruta_es_enhanced(ruta);
  const auto niveles = traducidos({"Normal", "Alta", "Muy alta", "Ultra"});
  Lista r;
  const auto* w = buscar_elemento(e, "ScreenWidth");
  const auto* h = buscar_elemento(e, "ScreenHeight");
  if (w && h)
    r.push_back(opcion_resolucion(w->valor + "x" + h->valor));
  // In this file 0 is full screen, 2 is borderless and 1 is a window, hence the unusual order of
  // the arguments.
  if (const auto* x = buscar_elemento(e, "Windowed"))
    r.push_back(opcion_lista("Windowed", std::string(tr("Modo de pantalla")), "Pantalla", x->valor,
                             lista_modos_pantalla("0", "2", "1"), true));
  if (const auto* x = buscar_elemento(e, "VSync"))
    r.push_back(opcion_lista("VSync", "VSync", "Pantalla", x->valor,
                             pares_traducidos({{"0", "No"}, {"1", "Sí"}, {"2", "A la mitad"}}), true));
  if (const auto* x = buscar_elemento(e, "FrameLimit"))
    r.push_back(opcion_lista("FrameLimit", std::string(tr("Límite de FPS")), "Pantalla", x->valor,
                             lista_limites_fps(x->valor), true));
  const bool alguna = std::any_of(std::begin(calidades_rage), std::end(calidades_rage),
                                  [&](const auto& f) { return buscar_elemento(e, f.elemento) != nullptr; });
  if (alguna) {
    // The general level is not worked out from the file: the option always starts on the empty
    // "Elige…" entry, which the writer ignores, and acts only when a level is chosen.
    auto o = lista_niveles(niveles, 0, 3);
    o.insert(o.begin(), {"", std::string(tr("Elige…"))});
    r.push_back(opcion_lista("@calidad", std::string(tr("Calidad general")), "Calidad", "", std::move(o), true));
  }
  for (const auto& f : calidades_rage)
    if (const auto* x = buscar_elemento(e, f.elemento)) {
      // A stored value above the usual maximum stretches the list so that it can still be shown:
      // with a maximum of 3 and a stored 5 the list runs from 0 to 5. The cap of 1000 keeps a huge
      // number in the file from building an enormous list.
      const unsigned long long tope = enhanced ? f.tope_enhanced : f.tope;
      const auto valor = leer_natural(x->valor).value_or(0);
      r.push_back(opcion_lista(x->nombre, etiqueta_ajuste(x->nombre), "Calidad", x->valor,
                               lista_niveles(niveles, 0, static_cast<long long>(std::min<unsigned long long>(std::max(tope, valor), 1000))),
                               false));
    }
  for (const char* n : {"SSAO", "SSAOType"})
    if (const auto* x = buscar_elemento(e, n))
      r.push_back(opcion_lista(n, etiqueta_ajuste(n), "Calidad", x->valor,
                               lista_niveles(traducidos({"No", "Normal", "Alta"}), 0, 2), false));
  if (const auto* x = buscar_elemento(e, "AnisotropicFiltering"))
    r.push_back(opcion_lista("AnisotropicFiltering", etiqueta_ajuste("AnisotropicFiltering"), "Calidad", x->valor,
                             lista_anisotropico(), false));
  // Fractions from 0 to 1 in steps of 0.05. An element whose text is not a number is left out.
  for (const char* n : {"CityDensity", "PedVarietyMultiplier", "VehicleVarietyMultiplier", "MotionBlurStrength"})
    if (const auto* x = buscar_elemento(e, n))
      if (const auto v = leer_real(x->valor))
        r.push_back(opcion_numero(n, etiqueta_ajuste(n), "Calidad", *v, 0, 1, 0.05, false));
  // The booleans not covered above, taken only from directly under "graphics". If one of the
  // elements offered earlier also reads as a boolean, quitar_repetidas drops this second option.
  for (const auto& x : e) {
    if (x.padre != "graphics")
      continue;
    const auto b = leer_booleano(x.valor);
    if (!b)
      continue;
    // Only the heading depends on this prefix; of these options just "Raytracing_Enabled" is a
    // main one.
    const bool rt = (x.nombre.size() > 9 && x.nombre.starts_with("Raytracing")) || x.nombre.starts_with("RT");
    r.push_back(opcion_si_no(x.nombre, etiqueta_ajuste(x.nombre), rt ? "Ray tracing" : "Otros", *b,
                             x.nombre == "Raytracing_Enabled"));
  }
  return r;
}

// --- REDengine 4 -----------------------------------------------------------------------------------------

}  // namespace

// The string "High" gives High without quotes, the number 60 gives 60 and true gives true. The
// page's choices and the writer's search for the index both use this text, so they have to go
// through the same function.
std::string texto_valor_json(const json::Valor& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

namespace {

// Walks the file's own groups and options, so the order on the page is the file's. Text that is
// not JSON, or has no "data" array, gives no options rather than an error.
Lista redengine4(std::string_view texto, const std::optional<std::string>& marca) {
  auto doc = json::parsear(texto);
  if (!doc || !doc->is_object())
    return {};
  const auto datos = doc->find("data");
  if (datos == doc->end() || !datos->is_array())
    return {};
  // Gives an empty name for anything that is not an object with a string "name", so the
  // comparisons below simply fail.
  const auto nombre_de = [](const json::Valor& o) -> std::string {
    if (!o.is_object())
      return {};
    const auto n = o.find("name");
    return n != o.end() && n->is_string() ? n->get<std::string>() : std::string{};
  };
  // Found in a pass of their own, because the options that depend on them may stand before the
  // switches in the file.
  bool hdr = false, estereo = false;
  {
    bool visto_hdr = false, visto_estereo = false;
    for (const auto& g : *datos) {
      if (!g.is_object() || g.value("group_name", json::Valor()) != "/video/display")
        continue;
      const auto o = g.find("options");
      if (o == g.end() || !o->is_array())
        continue;
      for (const auto& op : *o) {
        const auto n = nombre_de(op);
        const auto v = op.is_object() ? op.find("value") : op.end();
        // Only the first entry of each name decides; a repeated one further on is ignored.
        if (n == "HDRModes" && !visto_hdr) {
          visto_hdr = true;
          // HDR counts as on for any text other than an empty one or "None".
          hdr = v != op.end() && v->is_string() && !v->get<std::string>().empty() && v->get<std::string>() != "None";
        } else if (n == "Odyssey3D_StereoEnabled" && !visto_estereo) {
          visto_estereo = true;
          estereo = v != op.end() && v->is_boolean() && v->get<bool>();
        }
      }
    }
  }
  struct Grupo {
    std::string_view nombre;
    std::string etiqueta;
  };
  // Groups outside this table are not offered. The names are also the first half of each option's
  // key, so they must match the file exactly.
  const Grupo grupos[] = {{"/video/display", "Pantalla"},
                          {"/graphics/presets", etiqueta_bilingue("Escalado y calidad", "Upscaling and quality")},
                          {"/graphics/advanced", etiqueta_bilingue("Avanzados", "Advanced")},
                          {"/graphics/raytracing", etiqueta_bilingue("Ray tracing", "Ray tracing")}};
  // Matched by option name alone, whichever of the four groups it is in.
  static constexpr std::string_view principales[] = {"OutputMonitor",    "Resolution",     "WindowMode", "MaximumFPS_OnOff",
                                                     "MaximumFPS_Value", "TextureQuality", "RayTracing"};
  Lista r;
  for (const auto& g : *datos) {
    if (!g.is_object())
      continue;
    const auto gn = g.find("group_name");
    if (gn == g.end() || !gn->is_string())
      continue;
    const auto grupo = std::find_if(std::begin(grupos), std::end(grupos), [&](const Grupo& x) { return x.nombre == gn->get<std::string>(); });
    if (grupo == std::end(grupos))
      continue;
    const auto ops = g.find("options");
    if (ops == g.end() || !ops->is_array())
      continue;
    for (const auto& op : *ops) {
      if (!op.is_object())
        continue;
      const auto n = op.find("name");
      const auto t = op.find("type");
      const auto v = op.find("value");
      if (n == op.end() || !n->is_string() || t == op.end() || !t->is_string() || v == op.end())
        continue;
      const auto nombre = n->get<std::string>();
      const auto tipo = t->get<std::string>();
      if (nombre.size() > 11 && nombre.ends_with("_UNSUPPORTED"))
        continue;
      static constexpr std::string_view de_hdr[] = {"TonemappingMidpoint", "MinMonitorBrightness", "MaxMonitorBrightness",
                                                    "HDR10PlusGaming",     "PaperWhiteLevel",      "Saturation"};
      // Without HDR these options are hidden, and so are the stereo ones below when stereo is off;
      // the writer does not touch them either way unless a change names them.
      if (!hdr && std::find(std::begin(de_hdr), std::end(de_hdr), nombre) != std::end(de_hdr))
        continue;
      if (!estereo && nombre.starts_with("Odyssey3D_"))
        continue;
      // When the brand is not known nothing is filtered. With "AMD", for example, the Reflex,
      // DLSS, DLAA, Xell and XESS options disappear and FSR_AntiLag2Mode stays.
      if (marca) {
        if ((nombre == "ReflexMode" || nombre.starts_with("DLSS") || nombre.starts_with("DLAA")) && *marca != "NVIDIA")
          continue;
        if ((nombre.starts_with("Xell") || nombre.starts_with("XESS")) && *marca != "Intel")
          continue;
        if (nombre == "FSR_AntiLag2Mode" && *marca != "AMD")
          continue;
      }
      std::optional<AjusteGrafico> a;
      const std::string_view palabra = grupo->nombre == "/video/display" ? std::string_view("Pantalla") : grupo->etiqueta;
      // A slider needs a numeric value and both limits, or the option is skipped; a missing step
      // counts as 1. The types "int_list" and "float_list" do not come here but are offered as
      // lists below.
      if (tipo == "int" || tipo == "float") {
        const auto mn = op.find("min_value");
        const auto mx = op.find("max_value");
        if (!v->is_number() || mn == op.end() || !mn->is_number() || mx == op.end() || !mx->is_number())
          continue;
        const auto st = op.find("step_value");
        // The key is left empty in all these calls and filled in once at the end of the loop.
        a = opcion_numero("", etiqueta_ajuste(nombre), palabra,
                          v->get<double>(), mn->get<double>(), mx->get<double>(),
                          st != op.end() && st->is_number() ? st->get<double>() : 1.0, false);
      } else if (tipo == "bool") {
        a = opcion_si_no("", etiqueta_ajuste(nombre), palabra, v->is_boolean() && v->get<bool>(), false);
      } else {
        const auto valor = texto_valor_json(*v);
        if (nombre == "OutputMonitor") {
          // The saved monitor number, at least 1, is passed on for the list: "3" gives 3, while
          // "0" or unreadable text gives 1.
          const auto cuantas = std::max<unsigned long long>(1, leer_natural(valor).value_or(1));
          a = opcion_lista("", std::string(tr("Pantalla para jugar")), palabra, valor, lista_pantallas(cuantas), false);
        } else if (nombre == "Resolution") {
          a = opcion_lista("", std::string(tr("Resolución")), palabra, valor, lista_resoluciones(valor), false);
        } else if (nombre == "WindowMode") {
          a = opcion_lista("", std::string(tr("Modo de pantalla")), palabra, valor,
                           lista_modos_pantalla("Fullscreen", "BorderlessWindowed", "Windowed"), false);
        } else if (const auto vs = op.find("values"); vs != op.end() && vs->is_array()) {
          // The file's own choices serve as both value and label, so the chosen text can be found
          // again among "values" when it is written.
          Opciones o;
          for (const auto& x : *vs)
            o.emplace_back(texto_valor_json(x), texto_valor_json(x));
          a = opcion_lista("", etiqueta_ajuste(nombre), palabra, valor, std::move(o), false);
        } else {
          // Without a list of choices there is nothing to pick from, so the option is not offered.
          continue;
        }
      }
      if (nombre == "MaximumFPS_OnOff")
        a->nombre = tr("Limitar FPS");
      else if (nombre == "MaximumFPS_Value")
        a->nombre = tr("Límite de FPS");
      else if (nombre == "ReflexMode")
        a->nombre = "NVIDIA Reflex";
      else if (nombre == "XellMode")
        a->nombre = "Intel XeLL";
      else if (nombre == "FSR_AntiLag2Mode")
        a->nombre = "AMD Anti-Lag 2";
      // This is the form escribir_graficos_redengine4 splits at the first bar, such as
      // "/graphics/presets|TextureQuality". The group names in the table contain no bar, so the
      // split falls in the right place.
      a->clave = std::string(grupo->nombre) + "|" + nombre;
      a->principal = std::find(std::begin(principales), std::end(principales), nombre) != std::end(principales);
      r.push_back(std::move(*a));
    }
  }
  return r;
}

// --- REDengine 3 -----------------------------------------------------------------------------------------

Lista redengine3(std::string_view texto) {
  // Every lookup here names its section, and the keys repeat it as "section|name" so that the
  // writer changes the same line.
  const auto e = entradas_ini_editor(texto);
  Lista r;
  if (const auto* x = buscar_ini(e, "Viewport", "Resolution")) {
    // The file stores the resolution in quotes. They are removed for the page and put back by
    // escribir_graficos_redengine3.
    std::string_view v = x->valor;
    while (v.starts_with('"'))
      v.remove_prefix(1);
    while (v.ends_with('"'))
      v.remove_suffix(1);
    r.push_back(opcion_resolucion(std::string(v)));
  }
  // Here 2 is full screen, 1 is borderless and 0 is a window.
  if (const auto* x = buscar_ini(e, "Viewport", "FullScreenMode"))
    r.push_back(opcion_lista("Viewport|FullScreenMode", std::string(tr("Modo de pantalla")), "Pantalla", x->valor,
                             lista_modos_pantalla("2", "1", "0"), true));
  if (const auto* x = buscar_ini(e, "Viewport", "VSync"))
    if (const auto b = leer_booleano(x->valor))
      r.push_back(opcion_si_no("Viewport|VSync", "VSync", "Pantalla", *b, true));
  if (const auto* x = buscar_ini(e, "Engine", "LimitFPS"))
    r.push_back(opcion_lista("Engine|LimitFPS", std::string(tr("Límite de FPS")), "Pantalla", x->valor,
                             quitar_sin_limite(lista_limites_fps(x->valor)), true));
  if (const auto* x = buscar_ini(e, "PostProcess", "SSAOEnabled")) {
    // "No" is translated; the names of the two techniques are added as they are.
    auto o = pares_traducidos({{"0", "No"}});
    o.insert(o.end(), {{"1", "SSAO"}, {"2", "HBAO+"}});
    r.push_back(opcion_lista("PostProcess|SSAOEnabled", std::string(tr("Oclusión ambiental")), "Calidad", x->valor,
                             std::move(o), true));
  }
  if (const auto* x = buscar_ini(e, "Rendering", "HairWorksLevel"))
    r.push_back(opcion_lista("Rendering|HairWorksLevel", std::string(tr("Pelo y pelaje (HairWorks)")), "Calidad", x->valor,
                             pares_traducidos({{"0", "No"}, {"1", "Solo Geralt"}, {"2", "Todos"}}), false));
  // The z in the key is what is looked for in the file; with another spelling the option would not
  // be found.
  if (const auto* x = buscar_ini(e, "Rendering", "MaxTextureAnizotropy"))
    r.push_back(opcion_lista("Rendering|MaxTextureAnizotropy", std::string(tr("Filtrado anisotrópico")), "Calidad",
                             x->valor, lista_anisotropico_desde_uno(), false));
  struct Interruptor {
    std::string_view seccion, clave, etiqueta;
  };
  // Each section and key pair must match the file, and the third text is the label to translate.
  // Entries missing from the file are skipped by the loop below.
  static constexpr Interruptor interruptores[] = {
      {"Rendering/RT", "EnableRT", "Trazado de rayos"},
      {"Rendering/RT", "RTAOEnabled", "Oclusión ambiental (RT)"},
      {"Rendering", "SSREnabled", "Reflejos en pantalla (SSR)"},
      {"PostProcess", "AllowAntialias", "Antialiasing"},
      {"PostProcess", "AllowMotionBlur", "Desenfoque de movimiento"},
      {"PostProcess", "AllowBlur", "Desenfoque"},
      {"PostProcess", "AllowBloom", "Resplandor (bloom)"},
      {"PostProcess", "AllowDOF", "Profundidad de campo"},
      {"PostProcess", "AllowLightShafts", "Rayos de luz"},
      {"PostProcess", "AllowVignette", "Viñeta"},
      {"PostProcess", "AllowChromaticAberration", "Aberración cromática"},
      {"PostProcess", "AllowLensEffects", "Efectos de lente"},
  };
  for (const auto& i : interruptores)
    if (const auto* x = buscar_ini(e, i.seccion, i.clave))
      if (const auto b = leer_booleano(x->valor))
        r.push_back(opcion_si_no(std::string(i.seccion) + "|" + std::string(i.clave), std::string(tr(i.etiqueta)),
                                 "Calidad", *b, i.clave == "EnableRT"));
  return r;
}

// --- Dunia -------------------------------------------------------------------------------------------------

}  // namespace

// Tries three layouts in a fixed order. The builder and the writer both ask here, so they read and
// write the same attributes. With a VideoModeProfile of "1" the full screen profile is used, with
// any other value the window's. The names returned are literals and do not depend on the text's
// lifetime.
std::optional<LugarResolucionDunia> claves_resolucion_dunia(std::string_view texto) {
  using graficos::atributo_xml;
  if (const auto p = atributo_xml(texto, "RenderProfile", "VideoModeProfile"))
    return LugarResolucionDunia{*p == "1" ? "VideoModeProfileFullscreen" : "VideoModeProfileWindow", "width", "height"};
  if (atributo_xml(texto, "VideoMode", "width"))
    return LugarResolucionDunia{"VideoMode", "width", "height"};
  if (atributo_xml(texto, "RenderProfile", "ResolutionX"))
    return LugarResolucionDunia{"RenderProfile", "ResolutionX", "ResolutionY"};
  return std::nullopt;
}

namespace {

Lista dunia(std::string_view texto) {
  using graficos::atributo_xml;
  // Returns a view into texto, or nothing when the attribute is missing; a value that has to be
  // kept is copied into a string.
  const auto rp = [&](std::string_view a) { return atributo_xml(texto, "RenderProfile", a); };
  Lista r;
  if (const auto lugar = claves_resolucion_dunia(texto)) {
    const auto w = atributo_xml(texto, lugar->elemento, lugar->ancho);
    const auto h = atributo_xml(texto, lugar->elemento, lugar->alto);
    if (w && h)
      r.push_back(opcion_resolucion(std::string(*w) + "x" + std::string(*h)));
  }
  const auto perfil = rp("VideoModeProfile");
  // Both attributes must be there. Profile "1" with window mode "0" is full screen and with any
  // other mode borderless; any other profile is a window.
  if (const auto modo = atributo_xml(texto, "VideoModeProfileFullscreen", "windowMode"); perfil && modo)
    r.push_back(opcion_lista("@pantalla", std::string(tr("Modo de pantalla")), "Pantalla",
                             *perfil == "1" ? (*modo == "0" ? "completa" : "sin_bordes") : "ventana",
                             lista_modos_pantalla("completa", "sin_bordes", "ventana"), true));
  // The preset is preferred when the file has both, and any text except "off" counts as on. The
  // plain VSync attribute has a key of its own, since the writer stores it as 1 or 0 and not as on
  // or off.
  if (const auto p = rp("VSyncPreset"))
    r.push_back(opcion_si_no("@vsync", "VSync", "Pantalla", !igual_sin_caso(*p, "off"), true));
  else if (const auto v = rp("VSync"))
    r.push_back(opcion_si_no("RenderProfile|VSync", "VSync", "Pantalla", *v != "0", true));
  if (const auto on = rp("FrameRateLockEnabled")) {
    // "0" stands for no limit, and the writer turns it into a disabled lock. The number is read
    // only when the lock is on, from FrameRateLockValue first and then from FrameRateLock.
    std::string v = "0";
    if (*on == "1") {
      if (const auto x = rp("FrameRateLockValue"))
        v = *x;
      else if (const auto y = rp("FrameRateLock"))
        v = *y;
    }
    r.push_back(opcion_lista("@limite", std::string(tr("Límite de FPS")), "Pantalla", v, lista_limites_fps(v), true));
  }
  // The file's fraction is shown in percent and rounded, because the product may miss the whole
  // number slightly: 0.57 * 100 falls just below 57.
  if (const auto s = rp("ResolutionScale"))
    if (const auto x = leer_real(*s))
      r.push_back(opcion_numero("@escala", std::string(tr("Escala de resolución (%)")), "Pantalla",
                                static_cast<double>(redondear(*x * 100)), 50, 200, 5, false));
  if (const auto f = atributo_xml(texto, "ResolutionConfig", "FidelityFxSuperResolutionEnabled")) {
    // "no" is the page's word for switched off. When it is on but the mode is missing, "1" is
    // assumed.
    std::string v = "no";
    if (*f == "1")
      v = std::string(atributo_xml(texto, "ResolutionConfig", "FidelityFxSuperResolutionMode").value_or("1"));
    r.push_back(opcion_lista("@fsr", "FidelityFX Super Resolution", "Pantalla", v,
                             pares_traducidos({{"no", "Desactivado"}, {"0", "Ultra calidad"}, {"1", "Calidad"},
                                               {"2", "Equilibrado"}, {"3", "Rendimiento"}}),
                             false));
  }
  // Tells the five named levels, in any case, from other text such as "custom".
  const auto es_calidad = [](std::string_view v) {
    const auto m = graficos::minusculas_ascii(v);
    return m == "low" || m == "medium" || m == "high" || m == "veryhigh" || m == "ultrahigh";
  };
  if (const auto q = rp("Quality")) {
    auto o = lista_calidades();
    // A value outside the five levels gets its own entry holding that same text, so the list can
    // show it as selected and choosing it again writes it unchanged.
    if (!es_calidad(*q))
      o = con_personalizada(std::move(o), std::string(*q));
    r.push_back(opcion_lista("RenderProfile|Quality", std::string(tr("Calidad general")), "Calidad", std::string(*q),
                             std::move(o), true));
  }
  // Works on the first quality element only. The 9 skipped characters are the length of "<quality
  // " with its space.
  if (const auto ini = texto.find("<quality "); ini != std::string_view::npos) {
    const auto fin = texto.find('>', ini);
    if (fin != std::string_view::npos) {
      // Cutting at the quotes makes names and values alternate: WaterQuality="high"
      // ShadowQuality="low" gives a name piece, high, a name piece, low and an empty rest.
      const auto piezas = graficos::partir_en_comillas(texto.substr(ini + 9, fin - ini - 9));
      struct Parte {
        std::string_view parte, es, en;
      };
      static constexpr Parte partes[] = {
          {"Water", "Agua", "Water"},
          {"PostFx", "Posprocesado", "Post-processing"},
          {"Shadow", "Sombras", "Shadows"},
          {"Texture", "Texturas", "Textures"},
          {"Terrain", "Terreno", "Terrain"},
          {"Ambient", "Oclusión ambiental", "Ambient occlusion"},
          {"Shading", "Sombreado", "Shading"},
          {"Geometry", "Geometría", "Geometry"},
          {"Vegetation", "Vegetación", "Vegetation"},
          {"Environment", "Entorno", "Environment"},
          {"VolumetricFog", "Niebla volumétrica", "Volumetric fog"},
          {"VolumetricClouds", "Nubes volumétricas", "Volumetric clouds"},
      };
      // Steps over name and value together; the condition i + 1 leaves out the last piece, which
      // has no value after it.
      for (std::size_t i = 0; i + 1 < piezas.size(); i += 2) {
        // The piece still has blanks and the equals sign around the name. They are cut first, and
        // then only what follows the last space is kept.
        auto nombre = texto::recortar(piezas[i]);
        while (nombre.ends_with('='))
          nombre.remove_suffix(1);
        if (const auto esp = nombre.rfind(' '); esp != std::string_view::npos)
          nombre.remove_prefix(esp + 1);
        const auto valor = piezas[i + 1];
        // Attributes that do not end in "Quality", or whose value is not one of the five levels,
        // are not offered, because the list could not show them.
        if (nombre.size() <= 6 || !nombre.ends_with("Quality") || !es_calidad(valor))
          continue;
        auto corto = nombre;
        while (corto.ends_with("Quality"))
          corto.remove_suffix(7);
        // "WaterQuality" is looked up as "Water"; a part missing from the table gets a label made
        // from its own name.
        const auto p = std::find_if(std::begin(partes), std::end(partes), [&](const Parte& x) { return x.parte == corto; });
        // The "quality|" prefix names the element for the writer and also makes it set the overall
        // level to "custom" when a part changes.
        r.push_back(opcion_lista("quality|" + std::string(nombre),
                                 p != std::end(partes) ? etiqueta_bilingue(p->es, p->en) : etiqueta_desde_clave(corto),
                                 "Calidad", std::string(valor), lista_calidades(), false));
      }
    }
  }
  struct Interruptor {
    std::string_view atributo, es, en;
  };
  // These attributes are also in the writer's list of switches, which turns the value into "1" or
  // "0". One added here has to be added there too.
  static constexpr Interruptor interruptores[] = {
      {"MotionBlur", "Desenfoque de movimiento", "Motion blur"},
      {"HDTexturesEnabled", "Texturas HD", "HD textures"},
      {"DxrReflections", "Reflejos con trazado de rayos", "Ray-traced reflections"},
      {"DxrShadows", "Sombras con trazado de rayos", "Ray-traced shadows"},
  };
  // Any value but "0" counts as on.
  for (const auto& i : interruptores)
    if (const auto v = rp(i.atributo))
      r.push_back(opcion_si_no("RenderProfile|" + std::string(i.atributo), etiqueta_bilingue(i.es, i.en), "Otros",
                               *v != "0", false));
  return r;
}

}  // namespace

namespace {

// A key the file holds twice (in two sections, or twice in one) is offered once, as its first entry: the one
// whose value the writer looks up and changes. A second option with the same key would be a change the page
// calls saved while the writer drops it. RAGE and REDengine 4 match keys exactly, the others with ASCII case
// ignored.
void quitar_repetidas(std::uint8_t motor, Lista& r) {
  const bool exactas = motor == 3 || motor == 4;
  std::vector<std::string> vistas;
  // vistas is captured by reference, so it is shared even if the algorithm copies the predicate.
  // The linear search is enough for the few options of one file.
  std::erase_if(r, [&](const AjusteGrafico& a) {
    auto k = exactas ? a.clave : graficos::minusculas_ascii(a.clave);
    if (std::find(vistas.begin(), vistas.end(), k) != vistas.end())
      return true;
    vistas.push_back(std::move(k));
    return false;
  });
}

Lista opciones_del_motor(std::uint8_t motor, std::string_view texto, std::string_view ruta,
                         const std::optional<std::string>& marca) {
  // The indices must agree with those in escribir_graficos: an engine offered here without a
  // writer there could be shown but not saved.
  switch (motor) {
    case 0: return unreal(texto);
    case 1: return ue3(texto);
    case 2: return source(texto);
    case 3: return rage(texto, ruta);
    case 4: return redengine4(texto, marca);
    case 5: return dunia(texto);
    case 7: return redengine3(texto);
    default: return {};
  }
}

}  // namespace

// Works on the text alone and reads no file; the path is used only to recognise the RAGE edition.
std::vector<AjusteGrafico> opciones_de_texto(std::uint8_t motor, std::string_view texto, std::string_view ruta,
                                             const std::optional<std::string>& marca) {
  auto r = opciones_del_motor(motor, texto, ruta, marca);
  quitar_repetidas(motor, r);
  return r;
}

std::vector<AjusteGrafico> leer_opciones_graficos(const graficos::ResumenGraficos& fuente,
                                                  const std::optional<std::string>& marca) {
  const auto motor = motor_graficos(fuente.motor);
  // Checked before the disk is touched, as these engines have nothing to offer.
  if (motor == motor_unity || motor == motor_no_editable)
    return {};
  // A file that cannot be read gives an empty list, the same as a file without known settings.
  const auto t = leer_archivo_editor(fuente.origen);
  if (!t)
    return {};
  return opciones_de_texto(motor, t->texto, fuente.origen, marca);
}

// Marks the options whose name is merely their key turned into words, meaning that no better label
// was found. Only engines 1 and 3 are marked, and main options keep their flag as it was.
void marcar_internos(std::uint8_t motor, std::vector<AjusteGrafico>& ajustes) {
  if (motor != 1 && motor != 3)
    return;
  for (auto& a : ajustes) {
    if (a.principal)
      continue;
    // Only what follows the last bar is compared, since labels are made without the section; a key
    // without a bar is taken whole.
    const auto barra = a.clave.rfind('|');
    a.interno = etiqueta_desde_clave(barra == std::string::npos ? std::string_view(a.clave)
                                                                 : std::string_view(a.clave).substr(barra + 1)) == a.nombre;
  }
}

}  // namespace zidivur::graficos_editar
