/*
 * Turns a requirement text, or a bare hardware name, into scores that can be compared.
 * limpiar_html_requisitos_con flattens the HTML to lines, splits each at its first colon and, by
 * the label, sends the value to memoria_con, cpu_con or gpu_con. Those lower-case the text, run
 * the patterns of an Expresiones over it and turn the captures into sizes or scores through tables
 * and factors. A requirement keeps the lowest score of a line, while the public name functions
 * hand back all of them.
 */
#include "requisitos/analisis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string>

#include "nucleo/texto.h"
#include "requisitos/expresiones.h"

namespace zidivur::requisitos {
namespace {

// Works in one left-to-right pass, so text just inserted is not searched again: "ab" to "b" turns
// "aab" into "ab". `de` must not be empty, since `desde` would then never advance and the loop
// would not end.
void reemplazar_todo(std::string& s, std::string_view de, std::string_view a) {
  if (s.find(de) == std::string::npos)
    return;
  std::string r;
  r.reserve(s.size());
  std::size_t desde = 0;
  for (auto pos = s.find(de); pos != std::string::npos; pos = s.find(de, desde)) {
    r.append(s, desde, pos - desde);
    r.append(a);
    desde = pos + de.size();
  }
  r.append(s, desde);
  s = std::move(r);
}

bool contiene(std::string_view s, std::string_view parte) {
  return s.find(parte) != std::string_view::npos;
}

bool solo_ascii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

// The analysis reads lower-cased valid UTF-8 only: a stray byte becomes U+FFFD first. Store texts are nearly
// always ASCII, which needs neither the repair nor Unicode case mapping.
std::string en_minusculas(std::string_view texto) {
  if (solo_ascii(texto)) {
    std::string r(texto);
    for (auto& c : r)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    return r;
  }
  return texto::minusculas(texto::reparar_utf8(texto));
}

// Succeeds only if the whole view is a decimal number that fits; empty, partly numeric and
// overflowing input gives nothing. The patterns' \d also accepts digits of other scripts, which
// from_chars does not.
std::optional<unsigned> numero(std::string_view s) {
  unsigned v = 0;
  const auto [fin, err] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (err != std::errc() || fin != s.data() + s.size())
    return std::nullopt;
  return v;
}

bool es_digito_ascii(char c) {
  return c >= '0' && c <= '9';
}

std::uint32_t redondear(double v) {
  return static_cast<std::uint32_t>(std::lround(v));
}

std::optional<float> memoria_con(const Expresiones& e, std::string_view texto) {
  const auto bajo = en_minusculas(texto);
  const auto c = e.primera(Patron::memoria, bajo);
  if (!c)
    return std::nullopt;
  std::string cifra(c->grupos[0]);
  std::replace(cifra.begin(), cifra.end(), ',', '.');
  float v = 0;
  const auto [fin, err] = std::from_chars(cifra.data(), cifra.data() + cifra.size(), v);
  if (err != std::errc() || fin != cifra.data() + cifra.size())
    return std::nullopt;
  // "gb" and a bare "g" both count as gigabytes; only "mb" is scaled, so "512 mb" gives 0.5.
  if (c->grupos[1] == "mb")
    v /= 1024.0f;
  return v;
}

// Lower-casing comes first so that "(R)" and "(TM)" are found too: "Intel(R) Core(TM) i5-4460"
// becomes "intel core i5-4460".
std::string sin_marcas_cpu(std::string_view texto) {
  auto s = en_minusculas(texto);
  reemplazar_todo(s, "(r)", "");
  reemplazar_todo(s, "(tm)", "");
  return solo_ascii(s) ? s : texto::reemplazar_marcas_registradas(s, "");
}

// Goes from the most precise naming to the vaguest and stops at the first tier that yields
// anything: model numbers, then bare families and a few old names, then core counts. The tiers
// must stay apart: "i5-4460" also matches intel_solo, whose 3800 would undercut the model's own
// 4560 once the lowest is taken.
std::vector<std::uint32_t> cpu_con(const Expresiones& e, std::string_view texto) {
  const auto s = sin_marcas_cpu(texto);
  std::vector<std::uint32_t> r;
  e.todas(Patron::intel, s, [&](const Coincidencia& c) {
    r.push_back(puntos_cpu_intel(numero(c.grupos[0]).value_or(9), c.grupos[1]));
  });
  e.todas(Patron::ultra, s, [&](const Coincidencia& c) {
    r.push_back(c.grupos[0] == "5" ? 25000 : c.grupos[0] == "7" ? 30000 : 38000);
  });
  e.todas(Patron::ryzen, s, [&](const Coincidencia& c) {
    r.push_back(puntos_cpu_ryzen(numero(c.grupos[0]).value_or(9), c.grupos[1]));
  });
  // The first digit is the multiplier: "fx-8350" gives 8 × 1050 = 8400, as does every other 8xxx
  // number.
  e.todas(Patron::fx, s, [&](const Coincidencia& c) {
    if (const auto n = numero(c.grupos[0]))
      r.push_back(*n * 1050);
  });
  if (!r.empty())
    return r;
  // With "2000" the generation is 2 and the factor 1.0, so a bare "i5" scores its base, 3800. The
  // "1000" below does the same for a Ryzen: a bare "ryzen 5" gives 12000.
  e.todas(Patron::intel_solo, s, [&](const Coincidencia& c) {
    r.push_back(puntos_cpu_intel(numero(c.grupos[0]).value_or(9), "2000"));
  });
  e.todas(Patron::ryzen_solo, s, [&](const Coincidencia& c) {
    r.push_back(puntos_cpu_ryzen(numero(c.grupos[0]).value_or(9), "1000"));
  });
  if (contiene(s, "core 2 quad") || contiene(s, "phenom ii x4") || contiene(s, "athlon ii x4"))
    r.push_back(2200);
  else if (contiene(s, "core 2 duo") || contiene(s, "athlon 64 x2") || contiene(s, "phenom ii x2"))
    r.push_back(1000);
  if (!r.empty())
    return r;
  struct Nucleos {
    std::array<std::string_view, 3> palabras;
    std::uint32_t puntos;
  };
  // Row order decides: the first row with a hit answers alone, so a text with both "dual" and
  // "quad" gives 3500.
  static constexpr std::array<Nucleos, 4> por_nucleos = {{
      {{"8-core", "octa", "8 core"}, 9000},
      {{"6-core", "hexa", "6 core"}, 6500},
      {{"quad", "4-core", "4 core"}, 3500},
      {{"dual", "2-core", "2 core"}, 1500},
  }};
  for (const auto& n : por_nucleos)
    for (const auto p : n.palabras)
      if (contiene(s, p))
        return {n.puntos};
  return r;
}

// A score per model number, with the variant's where it has one.
struct Modelo {
  unsigned numero;
  std::uint32_t puntos;
  std::uint32_t ti = 0;     // GeForce Ti, Radeon XT
  std::uint32_t super = 0;  // GeForce Super, Radeon XTX
};

// A linear search, so the tables need no sorting. Null stands for an unreadable number as well as
// an unlisted one; otherwise the pointer leads into the table itself.
const Modelo* buscar_modelo(std::span<const Modelo> tabla, std::optional<unsigned> n) {
  if (!n)
    return nullptr;
  const auto it = std::find_if(tabla.begin(), tabla.end(), [&](const Modelo& m) { return m.numero == *n; });
  return it == tabla.end() ? nullptr : &*it;
}

// The number alone is the key; the rtx, gtx, gts or gt before it is not consulted. A zero means no
// separate score: {1650, 7800, 0, 10000} has a Super but no Ti.
constexpr Modelo tabla_geforce[] = {
    {240, 600},   {710, 600},   {250, 900},   {730, 900},   {260, 1100},  {640, 1100},  {275, 1200},
    {280, 1300},  {285, 1500},  {450, 1500},  {430, 700},   {440, 1000},  {460, 2500},  {465, 2800},
    {470, 3100},  {480, 3500},  {550, 1900},  {560, 2900, 3200},          {570, 3700},  {580, 4200},
    {590, 5000},  {760, 5000},  {630, 800},   {650, 1900, 2800},          {660, 4200, 4600},
    {670, 5500},  {2050, 5500}, {680, 5900},  {690, 7000},  {740, 2000},  {750, 3400, 3900},
    {770, 6200},  {780, 8200, 9500},          {950, 5300},  {960, 6000},  {970, 9700},
    {980, 11100, 13400},        {1030, 2700}, {1050, 4900, 6000},         {1060, 10000},
    {1070, 13400, 14300},       {1080, 15300, 18300},       {1630, 4800}, {1650, 7800, 0, 10000},
    {1660, 11300, 11700, 11900},              {2060, 14000, 0, 16500},    {2070, 16500, 0, 18200},
    {2080, 18700, 21500, 19500},              {3050, 12800},              {3060, 17000, 20000},
    {3070, 22000, 23000},       {3080, 24500, 26000},       {3090, 26500}, {4050, 15000},
    {4060, 19800, 22500},       {4070, 27000, 31000, 30000},              {4080, 35000, 0, 36000},
    {4090, 38000},              {5050, 16000},              {5060, 20000, 23000},
    {5070, 28000, 32000},       {5080, 36000},              {5090, 40000},
};

// Radeon RX: `ti` holds the XT score, `super` the XTX score.
constexpr Modelo tabla_rx[] = {
    {460, 4000},  {470, 7000},  {5300, 7000}, {480, 8500},  {550, 2800},  {560, 4500},
    {570, 7300},  {580, 8800},  {590, 9500},  {5500, 9000}, {5600, 13800}, {5700, 15000, 16500},
    {6400, 5700}, {6500, 7500}, {6600, 14000, 15700},       {6650, 16000}, {6700, 17500, 19000},
    {6750, 19500}, {6800, 22500, 24000},      {6900, 25000}, {6950, 25500}, {7600, 16000, 16500},
    {7700, 21000}, {7800, 23500}, {7900, 25000, 28500, 31000},              {9060, 20000},
    {9070, 27500, 30000},
};

// R7 and R9 by series × 1000 + number.
constexpr Modelo tabla_r[] = {
    {7240, 1000}, {7250, 1500}, {7260, 2800}, {7265, 3500}, {7360, 3000}, {7370, 3800}, {9270, 4300},
    {9280, 5500}, {9380, 5500}, {9285, 5800}, {9290, 7900}, {9370, 4000}, {9390, 8500},
};

constexpr Modelo tabla_hd_amd[] = {
    {2900, 350},  {3850, 450},  {3870, 500},  {4670, 600},  {4770, 1000}, {4850, 1200}, {4870, 1500},
    {5770, 1500}, {4890, 1600}, {7750, 1600}, {5670, 800},  {5750, 1300}, {6750, 1300}, {5830, 2000},
    {6790, 2000}, {5850, 2400}, {7770, 2400}, {5870, 2800}, {7790, 2800}, {5970, 3500}, {7850, 3500},
    {6570, 700},  {6670, 1100}, {6770, 1400}, {6850, 2300}, {6870, 2700}, {6950, 3000}, {6970, 3100},
    {6990, 4500}, {7870, 4100}, {7950, 5000}, {7970, 5700}, {7990, 7500},
};

// The table goes first, or the ranges would hide its finer scores. An unlisted number is graded by
// range: 7730 gives 1500, 6450 gives 900 and 4350 gives 400.
std::uint32_t puntos_hd_amd(unsigned v) {
  if (const auto* m = buscar_modelo(tabla_hd_amd, v))
    return m->puntos;
  if (v >= 7000 && v <= 7999)
    return 1500;
  if (v >= 5000 && v <= 6999)
    return 900;
  return 400;
}

std::uint32_t puntos_hd_intel(unsigned v) {
  switch (v) {
    case 2000: return 200;
    case 2500: case 3000: return 250;
    case 4000: case 4200: return 450;
    case 4400: case 4600: case 5000: return 650;
    case 5500: case 5600: case 6000: return 800;
    default: return 400;
  }
}

// Also reached by numbers under 1000 that puntos_hd took for AMD: a bare "hd 630" ends here with
// 1100.
std::uint32_t puntos_hd_bajo(unsigned v) {
  switch (v) {
    case 500: case 505: case 510: case 600: case 610: return 600;
    case 515: case 520: case 530: return 950;
    case 615: case 620: case 630: return 1100;
    default: return 400;
  }
}

// `c` must come from a match on this same `texto`, because its offset indexes it. "radeon hd 7870"
// names the maker and gives 4100; a bare "hd 4000" is in numeros_intel and gives 450; a bare "hd
// 7850" is not, so it counts as AMD and gives 3500.
std::uint32_t puntos_hd(std::string_view texto, const Coincidencia& c) {
  // The maker is told by the few bytes before the number, or else by the number itself.
  std::size_t desde = c.inicio >= 12 ? c.inicio - 12 : 0;
  while (desde > 0 && (static_cast<unsigned char>(texto[desde]) & 0xC0) == 0x80)
    --desde;
  const auto antes = texto.substr(desde, c.inicio - desde);
  static constexpr std::array<std::string_view, 10> numeros_intel = {"2000", "2500", "3000", "4000", "4200",
                                                                     "4400", "4600", "5000", "5500", "6000"};
  bool amd;
  // A named maker beats the number: "amd hd 5000" gives the AMD range's 900, although 5000 alone
  // would be read as Intel and give 650.
  if (contiene(antes, "intel"))
    amd = false;
  else if (contiene(antes, "radeon") || contiene(antes, "amd") || contiene(antes, "ati"))
    amd = true;
  else
    amd = std::find(numeros_intel.begin(), numeros_intel.end(), c.grupos[0]) == numeros_intel.end();
  const auto v = numero(c.grupos[0]);
  if (!v)
    return 400;
  if (amd && *v >= 1000)
    return puntos_hd_amd(*v);
  if (*v >= 2000)
    return puntos_hd_intel(*v);
  return puntos_hd_bajo(*v);
}

// Spaces are put in because the patterns ask for a word boundary: in "nvidiagtx 970" the gtx would
// otherwise go unseen. Dropping "(tm)" lets "Radeon(TM) 780M" match radeon_movil.
std::string sin_marcas_gpu(std::string_view texto) {
  auto s = en_minusculas(texto);
  reemplazar_todo(s, "(r)", "");
  reemplazar_todo(s, "(tm)", "");
  reemplazar_todo(s, "geforce", " ");
  reemplazar_todo(s, "nvidia", " nvidia ");
  return solo_ascii(s) ? s : texto::reemplazar_marcas_registradas(s, "");
}

// Runs every family over the whole text and collects all hits, without the tiers of cpu_con: "GTX
// 970 / RX 470" gives 9700 and 7000. GeForce, RX, R7 and R9 numbers missing from their tables add
// nothing, whereas the other numbered families have a default score.
std::vector<std::uint32_t> gpu_con(const Expresiones& e, std::string_view texto) {
  const auto s = sin_marcas_gpu(texto);
  std::vector<std::uint32_t> r;
  e.todas(Patron::geforce, s, [&](const Coincidencia& c) {
    const auto* m = buscar_modelo(tabla_geforce, numero(c.grupos[1]));
    if (!m)
      return;
    // A variant without its own score falls back to the plain model: "gtx 970 ti" gives 9700,
    // while "gtx 1050 ti" gives 6000.
    if (c.grupos[2] == "ti" && m->ti)
      r.push_back(m->ti);
    else if (c.grupos[2] == "super" && m->super)
      r.push_back(m->super);
    else
      r.push_back(m->puntos);
  });
  e.todas(Patron::radeon_rx, s, [&](const Coincidencia& c) {
    const auto* m = buscar_modelo(tabla_rx, numero(c.grupos[0]));
    if (!m)
      return;
    if (c.grupos[1] == "xt" && m->ti)
      r.push_back(m->ti);
    else if (c.grupos[1] == "xtx" && m->super)
      r.push_back(m->super);
    else
      r.push_back(m->puntos);
  });
  e.todas(Patron::radeon_r, s, [&](const Coincidencia& c) {
    const auto serie = numero(c.grupos[0]);
    const auto n = numero(c.grupos[1]);
    if (!serie || !n)
      return;
    const auto* m = buscar_modelo(tabla_r, *serie * 1000 + *n);
    if (!m)
      return;
    std::uint32_t v = m->puntos;
    // An x adds about a twelfth, rounded down: "r9 270x" gives 4300 + 358 = 4658. The product is
    // taken in 64 bits so that it cannot overflow.
    if (!c.grupos[2].empty())
      v += static_cast<std::uint32_t>(std::uint64_t{v} * 10923 / 131072);
    r.push_back(v);
  });
  // The same text is not counted again by the hd pattern below, whose word boundary fails after
  // the "u".
  e.todas(Patron::intel_uhd, s, [&](const Coincidencia& c) {
    switch (numero(c.grupos[0]).value_or(0)) {
      case 770: r.push_back(1700); break;
      case 750: r.push_back(1500); break;
      case 730: case 630: r.push_back(1300); break;
      case 610: r.push_back(700); break;
      default: r.push_back(1000);
    }
  });
  e.todas(Patron::hd, s, [&](const Coincidencia& c) { r.push_back(puntos_hd(s, c)); });
  e.todas(Patron::arc, s, [&](const Coincidencia& c) {
    const auto n = numero(c.grupos[1]).value_or(0);
    // The letter must be looked at before the number, as both series have a 580: "arc b580" gives
    // 17000 and "arc a580" gives 12000.
    if (c.grupos[0] == "b")
      r.push_back(n == 580 ? 17000 : n == 570 ? 15500 : 8000);
    else
      r.push_back(n == 770 ? 14500 : n == 750 ? 13500 : n == 580 ? 12000 : n == 380 ? 5000 : n == 310 ? 3000 : 8000);
  });
  if (contiene(s, "iris xe"))
    r.push_back(2700);
  e.todas(Patron::vega, s, [&](const Coincidencia& c) {
    switch (numero(c.grupos[0]).value_or(0)) {
      case 64: r.push_back(13000); break;
      case 56: r.push_back(12000); break;
      case 11: r.push_back(2600); break;
      case 10: r.push_back(2400); break;
      case 8: r.push_back(2000); break;
      case 7: r.push_back(1800); break;
      default: r.push_back(1500);
    }
  });
  e.todas(Patron::mx, s, [&](const Coincidencia& c) {
    switch (numero(c.grupos[0]).value_or(0)) {
      case 570: r.push_back(6000); break;
      case 550: r.push_back(5000); break;
      case 450: r.push_back(4300); break;
      case 350: case 330: r.push_back(2900); break;
      case 250: case 150: r.push_back(2600); break;
      case 230: r.push_back(2000); break;
      case 130: r.push_back(1400); break;
      default: r.push_back(1200);
    }
  });
  e.todas(Patron::radeon_movil, s, [&](const Coincidencia& c) {
    switch (numero(c.grupos[0]).value_or(0)) {
      case 890: r.push_back(9000); break;
      case 880: r.push_back(8200); break;
      case 780: r.push_back(7500); break;
      case 760: r.push_back(6000); break;
      case 680: r.push_back(6500); break;
      case 660: r.push_back(4800); break;
      default: r.push_back(3000);
    }
  });
  if (contiene(s, "radeon vii"))
    r.push_back(16000);
  // The longer name goes first: "r9 fury x" also contains "r9 fury" and would otherwise score
  // 9700.
  if (contiene(s, "fury x"))
    r.push_back(10200);
  else if (contiene(s, "r9 fury") || contiene(s, "radeon fury"))
    r.push_back(9700);
  if (contiene(s, "custom gpu 0405") || contiene(s, "custom gpu 0932") || contiene(s, "van gogh") ||
      contiene(s, "steam deck"))
    r.push_back(3800);
  return r;
}

enum class Clase { vram, ram, grafica, procesador, ninguna };

// Expects a lower-cased label. The order matters: "video memory" also ends in "memory" and
// "graphics memory" also contains "graphics", so the video-memory test must precede both. An
// unknown label, such as "os", gives ninguna and its line is ignored.
Clase clase_de(std::string_view etiqueta) {
  if (contiene(etiqueta, "video memory") || contiene(etiqueta, "graphics memory") || contiene(etiqueta, "gpu memory") ||
      etiqueta == "vram")
    return Clase::vram;
  if (etiqueta.ends_with("memory"))
    return Clase::ram;
  if (contiene(etiqueta, "graphics") || contiene(etiqueta, "video card") || etiqueta == "video" ||
      contiene(etiqueta, "gpu"))
    return Clase::grafica;
  if (contiene(etiqueta, "processor") || etiqueta == "cpu")
    return Clase::procesador;
  return Clase::ninguna;
}

// Names on one line are treated as alternatives, the weakest being enough: 9700 and 7000 give
// 7000. An empty list gives nothing, not zero.
std::optional<std::uint32_t> menor(const std::vector<std::uint32_t>& v) {
  if (v.empty())
    return std::nullopt;
  return *std::min_element(v.begin(), v.end());
}

}  // namespace

// The level sets a base and the generation, read from the digits, a factor. "4460" is generation
// 4, so an i5 gives 3800 × 1.2 = 4560. "1165" has four digits but starts with 1, so it is
// generation 11 and an i7 gives 5500 × 2.9 = 15950. Numbers of up to three digits take 0.8: an i7
// "920" gives 4400.
std::uint32_t puntos_cpu_intel(unsigned nivel, std::string_view digitos) {
  const double base = nivel == 3 ? 2000 : nivel == 5 ? 3800 : nivel == 7 ? 5500 : 8000;
  static constexpr std::array<double, 13> por_generacion = {0.8, 1.0, 1.1, 1.2, 1.25, 1.35, 1.45,
                                                            2.1, 2.3, 2.6, 2.9, 4.3, 5.5};
  const auto caracteres = texto::longitud(digitos);
  double factor;
  if (digitos.empty() || !es_digito_ascii(digitos[0])) {
    factor = caracteres <= 3 ? 0.8 : 1.0;
  } else if (caracteres <= 3) {
    factor = 0.8;
  } else {
    std::optional<unsigned> generacion;
    if (caracteres >= 5 || digitos[0] == '1') {
      if (digitos.size() >= 2 && es_digito_ascii(digitos[1]))
        generacion = unsigned(digitos[0] - '0') * 10 + unsigned(digitos[1] - '0');
    } else {
      generacion = unsigned(digitos[0] - '0');
    }
    // The range test also guards the array index. Generations above 13 and unreadable ones share
    // 5.8: an i5 "14600" gives 22040.
    factor = generacion && *generacion >= 1 && *generacion <= 13 ? por_generacion[*generacion - 1] : 5.8;
  }
  return redondear(base * factor);
}

// Only the first digit counts: a Ryzen 7 "5800" gives 16000 × 1.8 = 28800. Empty digits are read
// as a space and take the neutral 1.0.
std::uint32_t puntos_cpu_ryzen(unsigned nivel, std::string_view digitos) {
  const double base = nivel == 3 ? 6500 : nivel == 5 ? 12000 : nivel == 7 ? 16000 : 26000;
  double factor = 1.0;
  switch (digitos.empty() ? ' ' : digitos[0]) {
    case '1': factor = 1.0; break;
    case '2': factor = 1.1; break;
    case '3': factor = 1.45; break;
    case '4': factor = 1.3; break;
    case '5': factor = 1.8; break;
    case '6': factor = 1.9; break;
    case '7': factor = 2.35; break;
    case '8': factor = 2.4; break;
    case '0': case '9': factor = 2.7; break;
    default: factor = 1.0;
  }
  return redondear(base * factor);
}

std::optional<float> memoria_gb_texto(std::string_view texto) {
  return memoria_con(expresiones(), texto);
}

std::vector<std::uint32_t> clases_cpu_texto(std::string_view texto) {
  return cpu_con(expresiones(), texto);
}

std::vector<std::uint32_t> modelos_hw_texto(std::string_view texto) {
  return gpu_con(expresiones(), texto);
}

std::optional<Req> limpiar_html_requisitos(std::string_view texto) {
  return limpiar_html_requisitos_con(expresiones(), texto);
}

std::optional<Req> limpiar_html_requisitos_con(const Expresiones& e, std::string_view entrada) {
  if (entrada.size() > tamano_maximo_texto_requisitos)
    return std::nullopt;
  std::string s(entrada);
  // Line ends must be set before the tags are stripped, or neighbouring lines would run together
  // and only the first label would be seen.
  for (const auto salto : {"<br>", "<br/>", "<br />", "</li>", "</p>"})
    reemplazar_todo(s, salto, "\n");
  std::string plano;
  plano.reserve(s.size());
  bool en_etiqueta = false;
  for (const char c : s) {
    if (c == '<')
      en_etiqueta = true;
    else if (c == '>')
      en_etiqueta = false;
    else if (!en_etiqueta)
      plano.push_back(c);
  }
  // The ampersand goes first, so an entity that was escaped twice is resolved as well.
  reemplazar_todo(plano, "&amp;", "&");
  reemplazar_todo(plano, "&nbsp;", " ");
  reemplazar_todo(plano, "&quot;", "\"");
  reemplazar_todo(plano, "&#39;", "'");
  if (!solo_ascii(plano))
    plano = texto::reparar_utf8(plano);

  Req r;
  std::size_t desde = 0;
  // The last line needs no newline: `fin` becomes the size, and `desde` one more, which ends the
  // loop. An empty text makes one harmless round.
  while (desde <= plano.size()) {
    auto fin = plano.find('\n', desde);
    if (fin == std::string::npos)
      fin = plano.size();
    const std::string_view linea(plano.data() + desde, fin - desde);
    desde = fin + 1;
    const auto dos_puntos = linea.find(':');
    if (dos_puntos == std::string_view::npos)
      continue;
    const auto etiqueta = en_minusculas(texto::recortar(linea.substr(0, dos_puntos)));
    const auto valor = texto::recortar(linea.substr(dos_puntos + 1));
    switch (clase_de(etiqueta)) {
      case Clase::vram:
        // Assigned outright, so a later video-memory line replaces an earlier one, and also a size
        // taken from a graphics line, even when it holds no size itself.
        r.vram_gb = memoria_con(e, valor);
        break;
      case Clase::ram:
        r.ram_gb = memoria_con(e, valor);
        break;
      case Clase::grafica: {
        const auto puntos = gpu_con(e, valor);
        r.gpu = menor(puntos);
        r.gpu_texto = std::string(texto::cortar(valor, 160));
        // When no known card is named, a size on the graphics line is taken as its video memory:
        // "2 GB DirectX 11 card" gives 2. A size already found is kept, and one above 24 is not
        // accepted.
        if (puntos.empty() && !r.vram_gb)
          if (const auto gb = memoria_con(e, valor); gb && *gb <= 24.0f)
            r.vram_gb = gb;
        break;
      }
      case Clase::procesador:
        r.cpu = menor(cpu_con(e, valor));
        r.cpu_texto = std::string(texto::cortar(valor, 160));
        break;
      case Clase::ninguna:
        break;
    }
  }
  if (!r.ram_gb && !r.gpu && !r.cpu && !r.vram_gb)
    return std::nullopt;
  return r;
}

}  // namespace zidivur::requisitos
