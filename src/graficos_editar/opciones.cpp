/*
 * Builds the graphics settings that are shown for editing and turns each into JSON. The list
 * helpers produce value and label pairs, one of the option builders wraps such a list, a switch or
 * a number into an AjusteGrafico, and a_json writes it out. Values travel as text, so the number
 * writer and the readers at the end convert between text and C++ types without using the locale.
 * Labels are translated when an entry is built, so an entry keeps the language that was active at
 * that moment. Nothing here keeps mutable state between calls.
 */
#include "graficos_editar/opciones.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::graficos_editar {
namespace {

// JSON has no notation for infinity or NaN, so a non-finite limit goes out as null, just like a
// limit that was never set.
json::Valor rango(const std::optional<double>& x) {
  if (!x || !std::isfinite(*x))
    return nullptr;
  return *x;
}

// The group word as the page shows it: the three shared words are translated, an engine's own label is not.
bool es_palabra_de_grupo(std::string_view g) { return g == "Otros" || g == "Calidad" || g == "Pantalla"; }

// The lookup compares clave exactly with an already normalised key, so an entry written with
// capitals or a trailing "quality" would never match. The first match wins.
struct Etiqueta {
  std::string_view clave, es, en;
};
// Normalised engine keys ("sg." removed, lower case, trailing "quality" removed) and their labels.
constexpr Etiqueta etiquetas[] = {
    {"ambientocclusion", "Oclusión ambiental", "Ambient occlusion"},
    {"ssao", "Oclusión ambiental", "Ambient occlusion"},
    {"ssaotype", "Oclusión ambiental", "Ambient occlusion"},
    {"anisotropicfiltering", "Filtrado anisotrópico", "Anisotropic filtering"},
    {"anisotropy", "Filtrado anisotrópico", "Anisotropic filtering"},
    {"maxanisotropy", "Filtrado anisotrópico", "Anisotropic filtering"},
    {"antialiasing", "Antialiasing", "Anti-aliasing"},
    {"bcassharpening", "Nitidez (AMD CAS)", "Sharpening (AMD CAS)"},
    {"benablecas", "Nitidez (AMD CAS)", "Sharpening (AMD CAS)"},
    {"bchromaticaberration", "Aberración cromática", "Chromatic aberration"},
    {"benablecameramotionblur", "Desenfoque de movimiento (cámara)", "Camera motion blur"},
    {"benableperobjectmotionblur", "Desenfoque de movimiento (objetos)", "Per-object motion blur"},
    {"bflashlightshadows", "Sombras de la linterna", "Flashlight shadows"},
    {"bloom", "Resplandor (bloom)", "Bloom"},
    {"bmotionblur", "Desenfoque de movimiento", "Motion blur"},
    {"motionblur", "Desenfoque de movimiento", "Motion blur"},
    {"motionblurstrength", "Desenfoque de movimiento", "Motion blur"},
    {"busedynamicresolution", "Resolución dinámica", "Dynamic resolution"},
    {"busehdrdisplayoutput", "HDR", "HDR"},
    {"citydensity", "Densidad de población", "Population density"},
    {"depthoffield", "Profundidad de campo", "Depth of field"},
    {"dof", "Profundidad de campo", "Depth of field"},
    {"detailmode", "Nivel de detalle", "Detail level"},
    {"dynamicshadows", "Sombras dinámicas", "Dynamic shadows"},
    {"effects", "Efectos", "Effects"},
    {"foliage", "Vegetación", "Foliage"},
    {"globalillumination", "Iluminación global", "Global illumination"},
    {"grass", "Hierba", "Grass"},
    {"landscape", "Terreno", "Landscape"},
    {"msaa", "MSAA", "MSAA"},
    {"particle", "Partículas", "Particles"},
    {"pedvarietymultiplier", "Variedad de peatones", "Pedestrian variety"},
    {"postfx", "Efectos de posprocesado", "Post FX"},
    {"postprocess", "Posprocesado", "Post-processing"},
    {"raytracing", "Trazado de rayos", "Ray tracing"},
    {"raytracing_enabled", "Trazado de rayos", "Ray tracing"},
    {"reflection", "Reflejos", "Reflections"},
    {"shader", "Sombreadores", "Shaders"},
    {"shading", "Sombreado", "Shading"},
    {"shadow", "Sombras", "Shadows"},
    {"tessellation", "Teselado", "Tessellation"},
    {"texture", "Texturas", "Textures"},
    {"usevsync", "VSync", "VSync"},
    {"vsync", "VSync", "VSync"},
    {"vehiclevarietymultiplier", "Variedad de vehículos", "Vehicle variety"},
    {"viewdistance", "Distancia de visión", "View distance"},
    {"water", "Agua", "Water"},
};

// Decodes UTF-8 into whole characters so that the label code can look at the previous and next
// character by index. The loop ends only because each call to siguiente_caracter moves pos
// forward.
std::u32string caracteres(std::string_view s) {
  std::u32string r;
  std::size_t pos = 0;
  while (pos < s.size())
    r.push_back(texto::siguiente_caracter(s, pos));
  return r;
}

// The ICU tests work on full code points, so accented and non-Latin letters are classified too,
// whatever the C locale is.
bool mayuscula(char32_t c) { return u_isupper(static_cast<UChar32>(c)); }
bool minuscula(char32_t c) { return u_islower(static_cast<UChar32>(c)); }

// Removes the prefix as often as it repeats: "sg.sg.X" becomes "X". The prefix must not be empty,
// because every string starts with the empty one and the loop would not end.
std::string_view sin_prefijos(std::string_view s, std::string_view prefijo) {
  while (s.starts_with(prefijo))
    s.remove_prefix(prefijo.size());
  return s;
}

}  // namespace

// Each option becomes a two-element array, value first and label second, which keeps the list
// order. The setting's value stays text even for switches and numbers; only min, max and paso are
// written as numbers or null.
json::Valor a_json(const AjusteGrafico& a) {
  json::Valor opciones = json::Valor::array();
  for (const auto& [v, l] : a.opciones)
    opciones.push_back(json::Valor::array({v, l}));
  json::Valor j = json::Valor::object();
  j["clave"] = a.clave;
  j["nombre"] = a.nombre;
  j["grupo"] = a.grupo;
  j["tipo"] = a.tipo;
  j["valor"] = a.valor;
  j["opciones"] = std::move(opciones);
  j["min"] = rango(a.min);
  j["max"] = rango(a.max);
  j["paso"] = rango(a.paso);
  j["principal"] = a.principal;
  j["pantalla"] = a.pantalla;
  j["interno"] = a.interno;
  return j;
}

std::string etiqueta_grupo(std::string_view grupo) {
  return std::string(es_palabra_de_grupo(grupo) ? tr(grupo) : grupo);
}

namespace {
// Fills in what the three kinds of setting share. The builder that calls it adds the value and,
// where they apply, the options or limits.
AjusteGrafico base(std::string clave, std::string nombre, std::string_view grupo, const char* tipo, bool principal) {
  AjusteGrafico a;
  a.clave = std::move(clave);
  a.nombre = std::move(nombre);
  a.grupo = etiqueta_grupo(grupo);
  a.tipo = tipo;
  a.principal = principal;
  // Tests the word as passed in, not a.grupo, which already holds the translation and would not
  // match in another language.
  a.pantalla = grupo == "Pantalla";
  return a;
}
}  // namespace

// Makes sure that the current value can be selected: a value missing from the list is added at the
// end, so "7" gets a label such as "Actual (7)". An empty value adds nothing.
AjusteGrafico opcion_lista(std::string clave, std::string nombre, std::string_view grupo, std::string valor,
                           Opciones opciones, bool principal) {
  auto a = base(std::move(clave), std::move(nombre), grupo, "lista", principal);
  const bool esta = std::any_of(opciones.begin(), opciones.end(), [&](const auto& p) { return p.first == valor; });
  // This must come before valor is moved into the setting below, since both the new pair and its
  // label still read it.
  if (!valor.empty() && !esta)
    opciones.emplace_back(valor, std::string(tr("Actual")) + " (" + valor + ")");
  a.valor = std::move(valor);
  a.opciones = std::move(opciones);
  return a;
}

AjusteGrafico opcion_si_no(std::string clave, std::string nombre, std::string_view grupo, bool encendido,
                           bool principal) {
  auto a = base(std::move(clave), std::move(nombre), grupo, "si_no", principal);
  a.valor = encendido ? "1" : "0";
  return a;
}

AjusteGrafico opcion_numero(std::string clave, std::string nombre, std::string_view grupo, double valor, double min,
                            double max, double paso, bool principal) {
  auto a = base(std::move(clave), std::move(nombre), grupo, "numero", principal);
  a.valor = texto_numero(valor);
  a.min = min;
  a.max = max;
  a.paso = paso;
  return a;
}

// Compares the text exactly, so any other spelling of a listed size counts as a new one. An
// unlisted size goes last, labelled with its own text, and an empty one is ignored.
Opciones lista_resoluciones(std::string_view actual) {
  static constexpr std::string_view fijas[] = {"1280x720",  "1366x768",  "1600x900",  "1920x1080",
                                               "1920x1200", "2560x1080", "2560x1440", "2560x1600",
                                               "3440x1440", "3840x1600", "3840x2160", "5120x1440"};
  Opciones r;
  bool esta = false;
  for (const auto f : fijas) {
    r.emplace_back(f, f);
    esta = esta || f == actual;
  }
  if (!actual.empty() && !esta)
    r.emplace_back(actual, actual);
  return r;
}

// The caller supplies the value that stands for each mode; only the labels and their order are
// fixed here.
Opciones lista_modos_pantalla(std::string_view completa, std::string_view sin_bordes, std::string_view ventana) {
  return {{std::string(completa), std::string(tr("Pantalla completa"))},
          {std::string(sin_bordes), std::string(tr("Ventana sin bordes"))},
          {std::string(ventana), std::string(tr("Ventana"))}};
}

// The value "0" stands for no limit and comes first. The current limit is rounded before the
// comparison: "59.94" becomes 60 and adds nothing, while "72" adds "72 FPS" at the end. Text that
// is not wholly a number, such as "60 FPS", is ignored.
Opciones lista_limites_fps(std::string_view actual) {
  Opciones r{{"0", std::string(tr("Sin límite"))}};
  for (const int n : {30, 60, 75, 90, 100, 120, 144, 165, 180, 240, 360})
    r.emplace_back(std::to_string(n), std::to_string(n) + " FPS");
  if (const auto x = leer_real(actual)) {
    const auto t = std::to_string(redondear(*x));
    if (std::none_of(r.begin(), r.end(), [&](const auto& p) { return p.first == t; }))
      r.emplace_back(t, t + " FPS");
  }
  return r;
}

// Matches on the value "0" rather than on the label, so it works in every language. It takes the
// list by value, so the caller's copy is untouched unless it is moved in.
Opciones quitar_sin_limite(Opciones lista) {
  std::erase_if(lista, [](const auto& p) { return p.first == "0"; });
  return lista;
}

Opciones lista_anisotropico() {
  Opciones r;
  for (const char* n : {"0", "2", "4", "8", "16"})
    r.emplace_back(n, std::string(n) + "x");
  return r;
}

// Differs from lista_anisotropico only in starting at "1" instead of "0". With the wrong one of
// the two, opcion_lista would not find the lowest value and would add it as an extra entry at the
// end.
Opciones lista_anisotropico_desde_uno() {
  Opciones r;
  for (const char* n : {"1", "2", "4", "8", "16"})
    r.emplace_back(n, std::string(n) + "x");
  return r;
}

// The values are fixed words and do not follow the language; only the labels are translated.
Opciones lista_calidades() {
  return {{"low", std::string(tr("Bajo"))},
          {"medium", std::string(tr("Medio"))},
          {"high", std::string(tr("Alto"))},
          {"veryhigh", std::string(tr("Muy alto"))},
          {"ultrahigh", std::string(tr("Ultra"))}};
}

// Names are looked up by the level itself, not by its position in the range: levels 1 to 2 with
// names {a, b, c} give "b" and "c". A negative level, or one past the last name, is labelled with
// its number. If desde is above hasta, the list is empty.
Opciones lista_niveles(const std::vector<std::string>& nombres, long long desde, long long hasta) {
  Opciones r;
  for (long long i = desde; i <= hasta; ++i) {
    const auto v = std::to_string(i);
    r.emplace_back(v, i >= 0 && static_cast<unsigned long long>(i) < nombres.size() ? nombres[static_cast<std::size_t>(i)] : v);
  }
  return r;
}

// Numbers start at 1 and stop at 64 however large hasta is, which bounds the list; 0 gives an
// empty list.
Opciones lista_pantallas(unsigned long long hasta) {
  Opciones r;
  for (unsigned long long n = 1; n <= hasta && n <= 64; ++n) {
    const auto v = std::to_string(n);
    r.emplace_back(v, texto::rellenar_plantilla(n == 1 ? tr("Pantalla {n} (principal)") : tr("Pantalla {n}"), {{"n", v}}));
  }
  return r;
}

// Spanish and English come straight from the arguments. Any other language looks up the Spanish
// text as the key in its table and falls back to English when the table or the entry is missing.
std::string etiqueta_bilingue(std::string_view es, std::string_view en) {
  const auto idioma = idioma::idioma_actual();
  if (idioma == "es")
    return std::string(es);
  if (idioma == "en")
    return std::string(en);
  // The local variable idioma does not hide the namespace here, because a name before :: is looked
  // up only among namespaces and types.
  if (const auto* tabla = idioma::traducciones_idioma(idioma))
    if (const auto it = tabla->find(es); it != tabla->end())
      return it->second;
  return std::string(en);
}

// Example: "sg.ShadowQuality" is lowered and cut to "shadow", which finds "Sombras" or "Shadows".
// A key outside the table goes on in its original form, because the fallback needs the capitals to
// find the word breaks.
std::string etiqueta_ajuste(std::string_view clave) {
  auto normal = texto::minusculas(sin_prefijos(clave, "sg."));
  while (normal.ends_with("quality"))
    normal.resize(normal.size() - 7);
  for (const auto& e : etiquetas)
    if (e.clave == normal)
      return etiqueta_bilingue(e.es, e.en);
  return etiqueta_desde_clave(clave);
}

// Makes a readable label from the key alone: "sg.ViewDistance" gives "View distance", and
// "setting.max_fps" gives "max fps".
std::string etiqueta_desde_clave(std::string_view clave) {
  auto resto = caracteres(sin_prefijos(sin_prefijos(clave, "sg."), "setting."));
  // Drops a leading b only when a capital follows: "bMotionBlur" loses it, while "bloom" stays
  // whole.
  if (resto.size() >= 2 && resto[0] == U'b' && mayuscula(resto[1]))
    resto.erase(0, 1);
  for (auto& c : resto)
    if (c == U'_')
      c = U' ';
  std::string r;
  for (std::size_t i = 0; i < resto.size(); ++i) {
    char32_t c = resto[i];
    if (i > 0 && mayuscula(c)) {
      const char32_t antes = resto[i - 1];
      const bool despues_minuscula = i + 1 < resto.size() && minuscula(resto[i + 1]);
      // A word starts at a capital after a small letter, or at the last capital of a run when a
      // small letter follows. So "HDROutput" splits before the O and gives "HDR output", with the
      // run kept together.
      if ((minuscula(antes) || (mayuscula(antes) && despues_minuscula)) && !r.ends_with(' ')) {
        r.push_back(' ');
        // Only a capital followed by a small letter is lowered, so acronyms keep their form. The
        // arithmetic holds for A to Z alone; other capitals stay as they are.
        if (despues_minuscula && c >= U'A' && c <= U'Z')
          c = c - U'A' + U'a';
      }
    }
    texto::anadir_utf8(r, c);
  }
  return std::string(texto::recortar(r));
}

// Writes three decimals and then trims: 1.5 goes from "1.500" to "1.5", and 2 from "2.000" to "2".
// The buffer has room for the largest double, which needs 309 digits before the point. A failed
// conversion would give an empty string.
std::string texto_numero(double x) {
  // The page sends these texts back and the Dunia writer puts them in the file: a point, never the locale's mark.
  char b[512];
  const auto [fin, ec] = std::to_chars(b, b + sizeof b, x, std::chars_format::fixed, 3);
  std::string r = ec == std::errc{} ? std::string(b, fin) : std::string();
  // Zeros are trimmed only after a point has been found, so those of a whole number such as "100"
  // can't be lost.
  if (r.find('.') != std::string::npos) {
    while (r.ends_with('0'))
      r.pop_back();
    if (r.ends_with('.'))
      r.pop_back();
  }
  return r;
}

// Ignores case for ASCII letters and accepts only the two words; "1", "0" or text with spaces
// gives no value.
std::optional<bool> leer_booleano(std::string_view t) {
  std::string m;
  for (const char c : t)
    m.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (m == "true")
    return true;
  if (m == "false")
    return false;
  return std::nullopt;
}

// The whole text must be a number, so trailing characters or spaces give no value. One leading
// plus is removed first because from_chars does not accept it.
std::optional<double> leer_real(std::string_view t) {
  if (t.starts_with('+'))
    t.remove_prefix(1);
  if (t.empty() || t.starts_with('+'))
    return std::nullopt;
  double x = 0;
  const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
  // On a range error from_chars still reports where the number ended, so the end check holds for
  // that case too, but x is left unset and the result is chosen below: "1e999" gives infinity and
  // "-1e-999" gives -0.0.
  if (fin != t.data() + t.size() || (ec != std::errc{} && ec != std::errc::result_out_of_range))
    return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Beyond the range: infinity of that sign, or a value too small to tell from zero.
    const bool negativo = t.starts_with('-');
    const auto e = t.find_first_of("eE");
    const bool diminuto = e != std::string_view::npos && t.substr(e + 1).starts_with('-');
    return diminuto ? (negativo ? -0.0 : 0.0)
                    : (negativo ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
  }
  return x;
}

// Unlike leer_real, a number that does not fit gives no value instead of a limit. Decimals such as
// "3.0" are refused as well, since reading stops at the point.
std::optional<long long> leer_entero(std::string_view t) {
  if (t.starts_with('+'))
    t.remove_prefix(1);
  if (t.empty() || t.starts_with('+'))
    return std::nullopt;
  long long x = 0;
  const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
  if (ec != std::errc{} || fin != t.data() + t.size())
    return std::nullopt;
  return x;
}

// Same rules as leer_entero, but any minus sign is refused, even in "-0".
std::optional<unsigned long long> leer_natural(std::string_view t) {
  if (t.starts_with('+'))
    t.remove_prefix(1);
  if (t.empty() || t.starts_with('+') || t.starts_with('-'))
    return std::nullopt;
  unsigned long long x = 0;
  const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
  if (ec != std::errc{} || fin != t.data() + t.size())
    return std::nullopt;
  return x;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. NaN gives 0, and values beyond the
// range, infinities included, give the nearest limit, because casting them would be undefined
// behaviour.
long long redondear(double x) {
  if (std::isnan(x))
    return 0;
  const double r = std::round(x);
  // The constant is 2^63, one above the largest long long, which a double can't hold exactly. The
  // test therefore has to include equality.
  if (r >= 9.2233720368547758e18)
    return std::numeric_limits<long long>::max();
  if (r <= -9.2233720368547758e18)
    return std::numeric_limits<long long>::min();
  return static_cast<long long>(r);
}

}  // namespace zidivur::graficos_editar
