// The naming rules: which graphics names are integrated, and the processor families' rules tried in one fixed
// order, where the first expression that matches decides alone (a later rule never second-guesses it).
#include <algorithm>
#include <charconv>
#include <vector>
#include <optional>

#include "igpu/expresiones.h"
#include "igpu/igpu.h"
#include "nucleo/texto.h"

namespace zidivur::igpu {
namespace {

// No processor or graphics name is this long; a longer text is not searched (and names no integrated model).
constexpr std::size_t largo_maximo = 1024;

bool contiene(std::string_view texto, std::string_view parte) {
  return texto.find(parte) != std::string_view::npos;
}

std::string reemplazar_todo(std::string s, std::string_view que, std::string_view por) {
  // The search resumes after the inserted text, so a replacement is not itself replaced. `que`
  // must not be empty: an empty text is found at every position and the loop would never end.
  for (auto pos = s.find(que); pos != std::string::npos; pos = s.find(que, pos + por.size()))
    s.replace(pos, que.size(), por);
  return s;
}

// An absent group, one that does not start with a digit, or a number too large for 32 bits gives
// 0, because from_chars leaves `v` untouched when it fails.
std::uint32_t numero(std::optional<std::string_view> grupo) {
  std::uint32_t v = 0;
  if (grupo)
    std::from_chars(grupo->data(), grupo->data() + grupo->size(), v);
  return v;
}

std::string_view o_vacio(std::optional<std::string_view> grupo) {
  return grupo.value_or(std::string_view());
}

// "No row" and "no graphics" both become none here, so in either case the caller keeps the name
// the system reported.
std::optional<std::string> de_tabla(const Igpu& r) {
  if (r.hallazgo == Hallazgo::nombre)
    return r.nombre;
  return std::nullopt;
}

// --- AMD ---

std::optional<std::string> radeon_en_el_nombre(const Grupos& g) {
  std::string letra(o_vacio(g[2]));
  // Plain arithmetic is enough because the searched text is already lower case: groups "780" and
  // "m" give "AMD Radeon 780M".
  for (auto& c : letra)
    c = static_cast<char>(c - 'a' + 'A');
  return "AMD Radeon " + std::string(o_vacio(g[1])) + letra;
}

std::optional<std::string> vega_en_el_nombre(const Grupos& g) {
  return formatear_vega(static_cast<int>(numero(g[1])));
}

std::optional<std::string> ryzen_ai(const Grupos& g) {
  const auto n = numero(g[2]);
  // With the "max" group present a threshold decides, so any number gets a name: 395 gives 8060S,
  // 390 gives 8050S. Without it the number must be one of those listed below.
  if (g[1])
    return n > 394 ? "AMD Radeon 8060S" : "AMD Radeon 8050S";
  switch (n) {
    case 330: return "AMD Radeon 820M";
    case 340: return "AMD Radeon 840M";
    case 350: return "AMD Radeon 860M";
    case 360:
    case 365: return "AMD Radeon 880M";
    case 370:
    case 375: return "AMD Radeon 890M";
    default: return std::nullopt;
  }
}

std::optional<std::string> ryzen_z(const Grupos& g) {
  const auto variante = o_vacio(g[2]);
  // The variant is read differently per number: "z1" alone gives 740M, while "z2" alone gives the
  // 12 CU RDNA 3 name, which is also what an unrecognised variant of it gets.
  if (o_vacio(g[1]) == "1")
    return variante == "extreme" ? "AMD Radeon 780M" : "AMD Radeon 740M";
  if (variante == "extreme")
    return "AMD Radeon Graphics (16 CU, RDNA 3.5)";
  return variante == "go" ? "AMD Radeon Graphics (12 CU, RDNA 2)" : "AMD Radeon Graphics (12 CU, RDNA 3)";
}

std::optional<std::string> athlon(const Grupos& g) {
  const auto m = o_vacio(g[1]);
  // Models are compared as whole texts, suffix included, so "3150u" gives Vega 3, "3050u" gives
  // Vega 2, and a listed number with an unlisted suffix gives none.
  for (const std::string_view v : {"200ge", "220ge", "240ge", "300ge", "320ge", "3000g", "3150u", "3150c", "3150ge",
                                   "3150g", "300u"})
    if (m == v)
      return formatear_vega(3);
  for (const std::string_view v : {"3050u", "3050c", "3050e", "3050ge"})
    if (m == v)
      return formatear_vega(2);
  if (m == "7120u" || m == "7220u")
    return "AMD Radeon 610M";
  return std::nullopt;
}

std::optional<std::string> ryzen(const Grupos& g) {
  return de_tabla(igpu_amd(numero(g[1]), o_vacio(g[2])));
}

// --- Intel ---

std::optional<std::string> core_ultra(const Grupos& g) {
  const auto nivel = numero(g[1]);
  const auto serie = o_vacio(g[2]);
  const auto modelo = o_vacio(g[3]);
  const auto s = o_vacio(g[4]);
  // An "f" anywhere in the suffix ends the rule with none, so "kf" is caught before the "k" test
  // below could name graphics for it.
  if (contiene(s, "f"))
    return std::nullopt;
  if (serie == "1") {
    // "core ultra 5 125h" splits into tier 5, series "1", model "25" and suffix "h", giving 7 Xe;
    // "core ultra 7 155h" gives 8 Xe.
    if (s == "h")
      return nivel == 5 && modelo == "25" ? "Intel Arc Graphics (7 Xe)" : "Intel Arc Graphics (8 Xe)";
    if (s == "u")
      return "Intel Graphics (4 Xe)";
    return std::nullopt;
  }
  if (serie == "2") {
    if (s == "u")
      return "Intel Graphics (4 Xe)";
    if (s == "h")
      return nivel == 5 ? "Intel Arc 130T" : "Intel Arc 140T";
    if (s == "v")
      return nivel == 5 ? "Intel Arc 130V" : "Intel Arc 140V";
    // Here the two model digits decide and the tier does not: "225" gives 2 Xe, "235" gives 3 Xe,
    // "265k" gives 4 Xe. A model such as "225u" has already returned above.
    if (s == "k" || s == "t" || s.empty())
      return modelo == "25" ? "Intel Graphics (2 Xe)" : modelo == "35" ? "Intel Graphics (3 Xe)" : "Intel Graphics (4 Xe)";
  }
  return std::nullopt;
}

std::optional<std::string> core(const Grupos& g) {
  const auto nivel = numero(g[1]);
  const auto serie = o_vacio(g[2]);
  const auto s = o_vacio(g[4]);
  // Only these two pairs of series and suffix are known. "core 5 120u" has series "1" and suffix
  // "u", so tier 5 gives 80 EU; any tier other than 3 or 5 gives 96.
  if ((serie == "1" && s == "u") || (serie == "2" && s == "h"))
    return formatear_igpu_intel("Graphics", nivel == 3 ? 64 : nivel == 5 ? 80 : 96);
  return std::nullopt;
}

std::optional<std::string> intel_n(const Grupos& g) {
  // "n305" and "i3-n305" both arrive as 305 and give 32 EU. A number that could not be read is 0
  // and falls to the default.
  switch (numero(g[1])) {
    case 95: return formatear_igpu_intel("UHD Graphics", 16);
    case 97:
    case 100:
    case 150: return formatear_igpu_intel("UHD Graphics", 24);
    case 200:
    case 250:
    case 300:
    case 305:
    case 355: return formatear_igpu_intel("UHD Graphics", 32);
    default: return std::nullopt;
  }
}

std::optional<std::string> pentium_celeron_g(const Grupos& g) {
  struct Fila {
    std::vector<std::uint32_t> numeros;
    const char* nombre;
  };
  // Built on the first call and shared afterwards; the language makes that initialisation safe
  // between threads. No number appears in two rows, so their order does not matter, and a new
  // number must keep it so.
  static const Fila filas[] = {
      {{3900, 3920, 4400}, "Intel HD Graphics 510"},
      {{4500, 4520}, "Intel HD Graphics 530"},
      {{3930, 3950, 4560}, "Intel HD Graphics 610"},
      {{4600, 4620}, "Intel HD Graphics 630"},
      {{4900, 4920, 4930, 4950, 5400, 5420, 5900, 5905, 5920, 5925, 6400, 6405}, "Intel UHD Graphics 610"},
      {{5500, 5600, 5620, 6500, 6505, 6600, 6605}, "Intel UHD Graphics 630"},
      {{6900, 7400}, "Intel UHD Graphics 710"},
  };
  const auto n = numero(g[1]);
  for (const auto& f : filas)
    for (const auto v : f.numeros)
      if (v == n)
        return f.nombre;
  return std::nullopt;
}

std::optional<std::string> core_i(const Grupos& g) {
  return de_tabla(identificar_igpu(numero(g[1]), o_vacio(g[2]), o_vacio(g[3])));
}

// Ties an expression to the function that reads its groups. The function relies on that
// expression's group numbering, which the compiler cannot check, so a change to one needs a look
// at the other.
struct Regla {
  Patron patron;
  std::optional<std::string> (*nombrar)(const Grupos&);
};

// The first two rules take the graphics straight from the processor's text when it states them, so
// they win over any deduction from the model number.
constexpr Regla reglas_amd[] = {
    {Patron::radeon, radeon_en_el_nombre}, {Patron::radeon_vega, vega_en_el_nombre}, {Patron::ryzen_ai, ryzen_ai},
    {Patron::ryzen_z, ryzen_z},            {Patron::athlon, athlon},                 {Patron::ryzen, ryzen},
};

// A new rule belongs before any broader expression that would also match its names, because the
// search stops at the first match.
constexpr Regla reglas_intel[] = {
    {Patron::core_ultra, core_ultra},          {Patron::core, core}, {Patron::intel_n, intel_n},
    {Patron::pentium_celeron_g, pentium_celeron_g}, {Patron::core_i, core_i},
};

// Returns whatever the matching rule says, even none: a "core ultra" model with an "f" suffix ends
// here without trying the remaining Intel rules.
template <std::size_t N>
std::optional<std::string> aplicar(const Regla (&reglas)[N], std::string_view cpu) {
  for (const auto& r : reglas)
    if (const auto g = buscar(r.patron, cpu))
      return r.nombrar(*g);
  return std::nullopt;
}

}  // namespace

// Lower-casing comes first so that "(R)" and "(TM)" are found too. The marks become blanks instead
// of vanishing, which keeps "Core(TM)i7" as two words, and the doubled blanks this leaves are
// joined last.
std::string normalizar_nombre_hw(std::string_view nombre) {
  auto s = texto::minusculas(nombre);
  s = reemplazar_todo(std::move(s), "(r)", " ");
  s = reemplazar_todo(std::move(s), "(tm)", " ");
  return texto::espacios_simples(texto::reemplazar_marcas_registradas(s, " "));
}

bool marca_grafica(std::string_view gpu) {
  if (gpu.size() > largo_maximo)
    return false;
  const auto n = normalizar_nombre_hw(gpu);
  // Intel is settled first: a name containing "intel" is integrated unless the card expression
  // matches, and the AMD tests below do not see it.
  if (contiene(n, "intel"))
    return !buscar(Patron::arc, n);
  if (!contiene(n, "amd") && !contiene(n, "radeon"))
    return false;
  // Must come before the "graphics" test, or "AMD Radeon RX 6600 Graphics" would count as
  // integrated.
  if (contiene(n, "rx"))
    return false;
  if (contiene(n, "graphics") || buscar(Patron::radeon, n))
    return true;
  return contiene(n, "custom gpu");
}

std::string grafica_integrada_de_cpu(std::string_view gpu, std::string_view cpu) {
  const std::string sin_cambio(gpu);
  // A digit in the graphics name means it is already specific, as in "AMD Radeon 780M". The names
  // the tables give contain digits as well, so passing a result through again changes nothing.
  if (cpu.size() > largo_maximo || !marca_grafica(gpu) ||
      std::any_of(gpu.begin(), gpu.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return sin_cambio;
  const auto c = normalizar_nombre_hw(cpu);
  std::optional<std::string> r;
  // The maker's name is not required: "ryzen 7 7840hs" or "core i7-8750h" is enough to choose the
  // rules. A processor with none of these words leaves `r` empty and the graphics name unchanged.
  if (contiene(c, "amd") || contiene(c, "ryzen") || contiene(c, "athlon"))
    r = aplicar(reglas_amd, c);
  else if (contiene(c, "intel") || contiene(c, "core") || contiene(c, "pentium") || contiene(c, "celeron"))
    r = aplicar(reglas_intel, c);
  return r.value_or(sin_cambio);
}

}  // namespace zidivur::igpu

namespace zidivur::igpu {
namespace {

// The letters and digits of a name, each lower-cased on its own (so a final sigma stays σ).
std::u32string alfanumericos(std::string_view t) {
  std::u32string r;
  std::string uno;
  for (std::size_t pos = 0; pos < t.size();) {
    const char32_t c = texto::siguiente_caracter(t, pos);
    // ASCII is handled by hand, sparing the common case the round trip through a UTF-8 string
    // further down.
    if (c < 0x80) {
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
        r += c;
      else if (c >= 'A' && c <= 'Z')
        r += static_cast<char32_t>(c - 'A' + 'a');
      continue;
    }
    if (!texto::es_alfanumerico(c))
      continue;
    uno.clear();
    texto::anadir_utf8(uno, c);
    const auto bajo = texto::minusculas(uno);
    // The lower-case form may be longer than one character, so all of it is appended.
    for (std::size_t p = 0; p < bajo.size();)
      r += texto::siguiente_caracter(bajo, p);
  }
  return r;
}

}  // namespace

// Names left with no letters or digits compare equal, so "" matches "--".
bool iguales_alfanumericos(std::string_view a, std::string_view b) {
  return alfanumericos(a) == alfanumericos(b);
}

bool coincide_equipo(std::string_view gpu_sesion, std::string_view cpu_sesion, std::string_view gpu,
                     std::string_view cpu) {
  // Only the recorded name is made specific, so `gpu` must already be: a session with "AMD Radeon
  // Graphics" and "AMD Ryzen 7 7840HS" is compared as "AMD Radeon 780M". An empty recorded
  // graphics name stays empty and skips the check.
  const auto g = grafica_integrada_de_cpu(gpu_sesion, cpu_sesion);
  if (!g.empty() && !iguales_alfanumericos(g, gpu))
    return false;
  return cpu_sesion.empty() || iguales_alfanumericos(cpu_sesion, cpu);
}

}  // namespace zidivur::igpu
