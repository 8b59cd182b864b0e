/*
 * Turns the words and numbers of settings files into one scale and one set of labels. Words are
 * first reduced by palabra_normalizada and looked up in small tables, giving levels from 0 to 3
 * that resumir_niveles averages and poner_nivel writes into the summary. Upscalers and frame
 * generation are recognised by pieces of the key, then judged by the cleaned value. Table order
 * matters wherever a piece of text is searched for, since the first match wins. No state is kept
 * between calls; the functions that change anything change the summary they are given.
 */
#include "graficos/vocabulario.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "nucleo/texto.h"

namespace zidivur::graficos {
namespace {

// from_chars reads a minus sign but not a plus sign; the files write either.
std::string_view sin_mas(std::string_view t) {
  // Takes off one plus sign and only before something that is not a sign, so "+-5" stays whole and
  // fails in from_chars instead of reading as -5.
  if (t.size() > 1 && t[0] == '+' && t[1] != '+' && t[1] != '-')
    return t.substr(1);
  return t;
}

bool contiene(std::string_view texto, std::string_view parte) { return texto.find(parte) != std::string_view::npos; }

// The word has to be stored already reduced, "veryhigh" and not "Very High", because
// buscar_palabra reduces only the text it is asked about.
struct Palabra {
  std::string_view palabra;
  float nivel;
};

std::optional<float> buscar_palabra(std::span<const Palabra> tabla, std::string_view palabra) {
  const auto reducida = palabra_normalizada(palabra);
  for (const auto& p : tabla)
    if (p.palabra == reducida)
      return p.nivel;
  return std::nullopt;
}

// One optional "+", then digits of the base only (from_chars alone would take a "-").
std::optional<std::uint32_t> leer_u32_en(std::string_view texto, int base) {
  const auto t = texto.starts_with('+') ? texto.substr(1) : texto;
  // Turns away an empty text, a lone "+", and a second sign as in "++5".
  if (t.empty() || t[0] == '-' || t[0] == '+')
    return std::nullopt;
  std::uint32_t v = 0;
  const auto fin = t.data() + t.size();
  const auto [p, ec] = std::from_chars(t.data(), fin, v, base);
  // The digits must reach the end and fit: "60fps" stops early and 4294967296 is out of range, and
  // both give nullopt. In base 16 a "0x" prefix fails as well, stopping at the "x".
  if (ec != std::errc() || p != fin)
    return std::nullopt;
  return v;
}

// Floats of this size lie 256 apart, so the next one is 2^32 itself, whose conversion to a 32-bit
// unsigned integer is undefined.
constexpr float tope_cuenta = 4294967040.0f;  // the largest float below 2^32

}  // namespace

std::optional<float> leer_f32(std::string_view texto) {
  const auto t = sin_mas(texto);
  if (t.empty())
    return std::nullopt;
  float v = 0;
  const auto fin = t.data() + t.size();
  auto [p, ec] = std::from_chars(t.data(), fin, v, std::chars_format::general);
  // Anything left over rejects the text, so "1.5f" and "60 " are not numbers; callers trim first.
  // On a range error p still points past the number, so this test holds for that case too.
  if (p != fin)
    return std::nullopt;
  // from_chars leaves v untouched on a range error, so the value is made here: "1e60" gives
  // infinity, "1e-60" gives 0, and the sign is put back afterwards.
  if (ec == std::errc::result_out_of_range) {
    // The ordinary conversion gives an infinity for what is too large and a zero for what is too small.
    const bool negativo = t[0] == '-';
    const bool diminuto = contiene(t, "e-") || contiene(t, "E-");
    v = diminuto ? 0.0f : std::numeric_limits<float>::infinity();
    return negativo ? -v : v;
  }
  if (ec != std::errc())
    return std::nullopt;
  return v;
}

std::optional<std::uint32_t> leer_u32(std::string_view texto) { return leer_u32_en(texto, 10); }

std::optional<std::uint32_t> leer_u32_hex(std::string_view texto) { return leer_u32_en(texto, 16); }

std::uint32_t truncar_cuenta(float v) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(v > 0))
    return 0;
  if (v > tope_cuenta)
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

std::uint32_t redondear_cuenta(float v) { return truncar_cuenta(std::round(v)); }

float centesimas(float v) { return std::round(v * 100.0f) / 100.0f; }

std::string decimal_corto(float v) {
  // Named apart because to_chars would spell it in lower case.
  if (std::isnan(v))
    return "NaN";
  // Fixed form is long for extreme values: the largest float takes 39 digits, which still fits.
  // to_chars writes no closing zero, hence the string built from both ends.
  std::array<char, 64> b{};
  const auto [p, ec] = std::to_chars(b.data(), b.data() + b.size(), v, std::chars_format::fixed);
  if (ec != std::errc())
    return "0";
  return std::string(b.data(), p);
}

std::string palabra_normalizada(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size();) {
    // Through unsigned char, because bytes above 0x7F would be negative where char is signed and
    // would pass for ASCII in the next test.
    const auto c = static_cast<unsigned char>(texto[i]);
    if (c < 0x80) {
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
        r.push_back(static_cast<char>(c));
      else if (c >= 'A' && c <= 'Z')
        r.push_back(static_cast<char>(c - 'A' + 'a'));
      ++i;
      continue;
    }
    const auto inicio = i;
    // Moves i past the whole UTF-8 character; this is the only step forward on this branch. The
    // bytes from inicio to i are then lower-cased as one piece.
    const char32_t cp = texto::siguiente_caracter(texto, i);
    if (texto::es_alfanumerico(cp))
      r += texto::minusculas(texto.substr(inicio, i - inicio));
  }
  return r;
}

std::optional<float> normalizar_calidad(std::string_view palabra) {
  // "Very High" is 2.4 here, just under the 2.5 where palabra_nivel begins to say "ultra".
  static constexpr Palabra tabla[] = {{"low", 0},   {"medium", 1},  {"high", 2},     {"veryhigh", 2.4f},
                                      {"ultra", 3}, {"optimal", 3}, {"ultrahigh", 3}};
  return buscar_palabra(tabla, palabra);
}

std::optional<float> nivel_preset_unreal(std::string_view palabra) {
  // For Unreal the same "Very High" is 3 and reads as "ultra", so the two tables cannot be merged.
  static constexpr Palabra tabla[] = {
      {"low", 0},  {"lowest", 0},   {"verylow", 0},  {"mid", 1},     {"medium", 1}, {"normal", 1},
      {"high", 2}, {"epic", 3},     {"ultra", 3},    {"veryhigh", 3}, {"max", 3},    {"maximum", 3},
      {"badass", 3}, {"cinematic", 3}};
  return buscar_palabra(tabla, palabra);
}

std::string_view palabra_nivel(float nivel) {
  if (nivel < 0.75f)
    return "bajo";
  if (nivel < 1.6f)
    return "medio";
  if (nivel < 2.5f)
    return "alto";
  return "ultra";
}

void poner_nivel(ResumenGraficos& r, float nivel) {
  // Number and word can part at a border: 2.496 is stored as 2.5, yet its word is "alto" because
  // the word is chosen before rounding.
  r.calidad_media = centesimas(nivel);
  r.calidad = std::string(palabra_nivel(nivel));
}

bool resumir_niveles(ResumenGraficos& r, std::span<const float> niveles) {
  // Keeps a level set earlier and avoids dividing by zero. As an example, 3, 3 and 2 average
  // 2.667, stored as 2.67 with "ultra".
  if (niveles.empty())
    return false;
  float suma = 0;
  for (const float n : niveles)
    suma += n;
  poner_nivel(r, suma / static_cast<float>(niveles.size()));
  return true;
}

std::string valor_limpio(std::string_view valor) {
  // Trimmed before the quotes come off, so spaces inside the quotes remain.
  auto t = texto::recortar(valor);
  while (!t.empty() && t.front() == '"')
    t.remove_prefix(1);
  while (!t.empty() && t.back() == '"')
    t.remove_suffix(1);
  return texto::minusculas(t);
}

bool es_apagado(std::string_view limpio) {
  return limpio.empty() || limpio == "0" || limpio == "none" || limpio == "off" || limpio == "false" ||
         limpio == "disabled";
}

std::optional<std::string_view> tecnologia_escalado(std::string_view clave) {
  // The key must come in lower case. One that names two brands goes to the first tested here.
  if (contiene(clave, "dlss"))
    return "DLSS";
  if (contiene(clave, "fsr") || contiene(clave, "fidelityfx"))
    return "FSR";
  if (contiene(clave, "xess"))
    return "XeSS";
  return std::nullopt;
}

std::optional<std::string_view> modo_escalado(std::string_view modo) {
  std::string m(modo);
  for (char& c : m)
    if (c == '_')
      c = ' ';
  // Longer modes stand before the words they contain: "ultra_performance" becomes "ultra
  // performance" and matches the second row, where "performance" placed first would have made it
  // "rendimiento".
  static constexpr std::pair<std::string_view, std::string_view> tabla[] = {
      {"ultraperformance", "ultra rendimiento"}, {"ultra performance", "ultra rendimiento"},
      {"performance", "rendimiento"},           {"balanced", "equilibrado"},
      {"ultraquality", "ultra calidad"},        {"ultra quality", "ultra calidad"},
      {"quality", "calidad"},                   {"dlaa", "DLAA"},
      {"native", "nativo"}};
  for (const auto& [palabra, etiqueta] : tabla)
    if (contiene(m, palabra))
      return etiqueta;
  return std::nullopt;
}

std::optional<std::string> escalado_de_entradas(std::span<const Entrada> entradas) {
  std::optional<std::string> candidato;
  for (const auto& [clave, valor] : entradas) {
    const auto k = texto::minusculas(clave);
    const auto tecnologia = tecnologia_escalado(k);
    if (!tecnologia)
      continue;
    const auto v = valor_limpio(valor);
    // An entry that is off is passed over; it does not cancel a candidate found before.
    if (es_apagado(v))
      continue;
    if (const auto etiqueta = modo_escalado(v))
      return std::string(*tecnologia) + " (" + std::string(*etiqueta) + ")";
    // Without a mode label the entry counts only if it looks like a switch, by its key or its
    // value. Each such entry replaces the candidate, and a later mode label still beats it.
    if (contiene(k, "enable") || contiene(k, "mode") || v == "1" || v == "true")
      candidato = std::string(*tecnologia);
  }
  return candidato;
}

namespace {

// explicita means the key itself names the brand; otherwise nombre is empty and the brand has to
// be found elsewhere.
struct Tecnica {
  bool explicita;
  std::string_view nombre;
};

std::optional<Tecnica> tecnologia_generacion(std::string_view reducida) {
  // Brand pieces come before the generic ones, so a key holding both "dlssg" and "framegeneration"
  // is taken as DLSS.
  static constexpr std::pair<std::string_view, Tecnica> tabla[] = {
      {"dlssg", {true, "DLSS"}},         {"fidelityfxfi", {true, "FSR"}}, {"frameinterpolation", {true, "FSR"}},
      {"xefg", {true, "XeSS"}},          {"xessfg", {true, "XeSS"}},      {"framegeneration", {false, ""}},
      {"framegen", {false, ""}}};
  for (const auto& [palabra, t] : tabla)
    if (contiene(reducida, palabra))
      return t;
  return std::nullopt;
}

}  // namespace

Generacion generacion_de_entradas(std::span<const Entrada> entradas, const std::optional<std::string>& escalado) {
  bool vista_apagada = false;
  for (const auto& [clave, valor] : entradas) {
    const auto tecnica = tecnologia_generacion(palabra_normalizada(clave));
    if (!tecnica)
      continue;
    // o keeps its capitals because it may be returned as the name; v is the lower-case copy used
    // for comparing.
    auto o = texto::recortar(valor);
    while (!o.empty() && o.front() == '"')
      o.remove_prefix(1);
    while (!o.empty() && o.back() == '"')
      o.remove_suffix(1);
    const auto v = texto::minusculas(o);
    if (es_apagado(v)) {
      // Remembered but not final: a later entry that is on still wins.
      vista_apagada = true;
      continue;
    }
    if (tecnica->explicita) {
      // With the brand in the key, any number but zero means on, so a value of 2 counts as well.
      const auto n = leer_f32(v);
      if ((n && *n != 0) || v == "on" || v == "enabled" || v == "true")
        return {Generacion::Estado::encendida, std::string(tecnica->nombre)};
      continue;
    }
    if (v == "1" || v == "true" || v == "on" || v == "enabled") {
      // A generic switch borrows the brand of the upscaler: with "FSR (calidad)" the name is
      // "FSR". With no known brand a plain yes is shown.
      std::string nombre = "Sí";
      for (const std::string_view marca : {"DLSS", "FSR", "XeSS"})
        if (escalado && escalado->starts_with(marca)) {
          nombre = std::string(marca);
          break;
        }
      return {Generacion::Estado::encendida, std::move(nombre)};
    }
    // A generic key with some other number, such as 2, says nothing certain and is skipped. Other
    // text is itself the name: "FSR3" is returned as written.
    if (leer_f32(o))
      continue;
    return {Generacion::Estado::encendida, std::string(o)};
  }
  return {vista_apagada ? Generacion::Estado::apagada : Generacion::Estado::nada, {}};
}

void aplicar_generacion(ResumenGraficos& r, const Generacion& g) {
  if (g.estado == Generacion::Estado::encendida) {
    r.generacion_frames = g.nombre;
    r.generacion_leida = true;
  } else if (g.estado == Generacion::Estado::apagada) {
    // generacion_frames is not cleared here; with Estado::nada neither field is touched.
    r.generacion_leida = true;
  }
}

}  // namespace zidivur::graficos
