// The two decision tables: Intel Core i3/i5/i7/i9 by generation and suffix, numbered AMD Ryzen by series and
// suffix. First matching row wins; a model the tables do not list is "no row", never a guess.
#include <algorithm>
#include <initializer_list>

#include "igpu/igpu.h"

namespace zidivur::igpu {
namespace {

Igpu nombre(std::string n) {
  return {Hallazgo::nombre, std::move(n)};
}
// The name stays empty, as Igpu requires for anything but a found name; the comparison operator
// looks at both fields.
const Igpu sin_grafica{Hallazgo::sin_grafica, {}};
const Igpu sin_fila{};

// Takes everything after "Intel ", so it also serves the Iris names and the UHD names that carry a
// model number instead of a unit count.
Igpu hd(std::string_view resto) {
  return nombre("Intel " + std::string(resto));
}
Igpu uhd(std::uint32_t unidades) {
  return nombre(formatear_igpu_intel("UHD Graphics", unidades));
}
Igpu iris_xe(std::uint32_t unidades) {
  return nombre(formatear_igpu_intel("Iris Xe Graphics", unidades));
}
Igpu iris_plus(std::uint32_t unidades) {
  return nombre(formatear_igpu_intel("Iris Plus Graphics", unidades));
}
Igpu vega(int n) {
  return nombre(formatear_vega(n));
}
Igpu radeon(std::string_view n) {
  return nombre("AMD Radeon " + std::string(n));
}

bool es_digito(char c) {
  return c >= '0' && c <= '9';
}
bool es_letra(char c) {
  return c >= 'a' && c <= 'z';
}

// The SKU digits as text, which must be exactly three.
bool sku_en(std::string_view sku, std::initializer_list<std::string_view> lista) {
  return sku.size() == 3 && std::find(lista.begin(), lista.end(), sku) != lista.end();
}

bool en(std::uint32_t r, std::initializer_list<std::uint32_t> lista) {
  return std::find(lista.begin(), lista.end(), r) != lista.end();
}

}  // namespace

std::string formatear_igpu_intel(std::string_view nombre_grafica, std::uint32_t unidades) {
  return "Intel " + std::string(nombre_grafica) + " (" + std::to_string(unidades) + " EU)";
}

std::string formatear_vega(int n) {
  return "AMD Radeon Vega " + std::to_string(n);
}

Igpu identificar_igpu(std::uint32_t nivel, std::string_view digitos, std::string_view s) {
  // Guarantees the indexing and digit arithmetic below: there are at least four characters and all
  // are digits.
  if ((digitos.size() != 4 && digitos.size() != 5) || !std::all_of(digitos.begin(), digitos.end(), es_digito))
    return sin_fila;
  const bool cinco = digitos.size() == 5;
  // Two digits of generation from the tenth on (10110, 1165), one before (8750).
  const std::size_t largo_g = cinco || digitos[0] == '1' ? 2 : 1;
  // "10110" gives generation 10 and SKU "110", "8750" gives 8 and "750", "1165" gives 11 and "65".
  // A four-digit model starting with 1 thus has a two-digit SKU, which sku_en never matches.
  const std::uint32_t g = largo_g == 2 ? static_cast<std::uint32_t>((digitos[0] - '0') * 10 + (digitos[1] - '0'))
                                       : static_cast<std::uint32_t>(digitos[0] - '0');
  const auto sku = digitos.substr(largo_g);

  // Decided before the generation, so it holds even for one the table lacks. "x" and "xe" are
  // compared whole, which lets "hx" go on to the rows below.
  if (s.find('f') != std::string_view::npos || s == "x" || s == "xe")
    return sin_grafica;
  // "p" counts as desktop only before generation 10. Later it is a one-letter mobile suffix, so
  // "1270p" reaches the last row of generations 12 to 14.
  const bool escritorio =
      s.empty() || s == "s" || s == "t" || s == "k" || s == "ks" || s == "te" || (s == "p" && g < 10);
  const bool una = !escritorio && s.size() == 1 && es_letra(s[0]);
  const bool dos = !escritorio && s.size() == 2;
  // True for "h", "hq", "hk" and also "hx", so a row meant for "hx" alone has to come before the
  // general "h" row.
  const bool h = s.starts_with('h');
  const auto una_es = [&](char letra) { return una && s[0] == letra; };
  // Execution units for the larger Iris Xe: 80 for tiers 3 and 5, 96 above. Generations 12 to 14
  // give tier 3 its own count before using this.
  const std::uint32_t e = nivel <= 5 ? 80 : 96;

  switch (g) {
    case 6:
      // Must precede the general desktop row: an i7-6800K has SKU "800" and no graphics, while an
      // i7-6700 has "700" and gets HD Graphics 530.
      if (escritorio && nivel == 7 && (sku.starts_with('8') || sku.starts_with('9')))
        return sin_grafica;
      if (escritorio && digitos == "6098")
        return hd("HD Graphics 510");
      if (escritorio)
        return hd("HD Graphics 530");
      // The listed SKUs are exceptions: "6260u" gives Iris Graphics 540, "6267u" gives 550, and
      // any other "u" model falls to HD Graphics 520.
      if (una_es('u'))
        return sku_en(sku, {"260", "360", "560", "650"}) ? hd("Iris Graphics 540")
               : sku_en(sku, {"267", "287", "567"})      ? hd("Iris Graphics 550")
                                                          : hd("HD Graphics 520");
      if (una_es('y'))
        return hd("HD Graphics 515");
      if (h)
        return sku_en(sku, {"770", "970"}) ? hd("Iris Pro Graphics 580") : hd("HD Graphics 530");
      return sin_fila;
    case 7:
      if (escritorio)
        return hd("HD Graphics 630");
      if (una_es('u'))
        return sku_en(sku, {"260", "360", "560", "660"}) ? hd("Iris Plus Graphics 640")
               : sku_en(sku, {"267", "287", "567"})      ? hd("Iris Plus Graphics 650")
                                                          : hd("HD Graphics 620");
      if (una_es('y'))
        return hd("HD Graphics 615");
      if (h)
        return hd("HD Graphics 630");
      return sin_fila;
    case 8:
    case 9:
      // Generations 8 and 9 share these rows, but the "u", "y" and "g" ones ask for generation 8;
      // a ninth-generation model with such a suffix ends as "no row".
      if (g == 8 && una_es('u'))
        return sku_en(sku, {"259", "269", "279", "559", "569"}) ? hd("Iris Plus Graphics 655") : hd("UHD Graphics 620");
      if (g == 8 && una_es('y'))
        return hd("UHD Graphics 615");
      if (g == 8 && una_es('g'))
        return hd("HD Graphics 630");
      if (escritorio || h)
        return hd("UHD Graphics 630");
      return sin_fila;
    case 10:
      // The digit count separates families within generation 10: "10400" is a five-digit desktop
      // model, while "1035" with "g4" takes its graphics from the suffix and gives 48 EU.
      if (cinco && escritorio)
        return hd("UHD Graphics 630");
      if (cinco && h)
        return uhd(24);
      if (dos && s == "g1")
        return uhd(32);
      if (dos && s == "g4")
        return iris_plus(48);
      if (dos && s == "g7")
        return iris_plus(64);
      if (una_es('u'))
        return digitos == "10110" ? uhd(23) : uhd(24);
      return sin_fila;
    case 11:
      // The first SKU digit decides: "11400" gives UHD Graphics 730, "11600k" gives 750.
      if (cinco && escritorio)
        return sku.starts_with('4') ? hd("UHD Graphics 730") : hd("UHD Graphics 750");
      // "11300h" gives 80 EU of Iris Xe, "11370h" gives 96, and an unlisted SKU such as "11800h"
      // gives UHD with 16.
      if (cinco && h)
        return sku == "300"                       ? iris_xe(80)
               : sku_en(sku, {"320", "370", "375"}) ? iris_xe(96)
                                                    : uhd(16);
      if (dos && s == "g4")
        return uhd(48);
      if (dos && s == "g7")
        return iris_xe(e);
      return sin_fila;
    case 12:
    case 13:
    case 14:
      if (cinco && escritorio)
        return !sku.empty() && sku[0] >= '0' && sku[0] <= '4' ? hd("UHD Graphics 730") : hd("UHD Graphics 770");
      // Must stay above the "h" row, which also accepts "hx": an i7-13650HX gives 32 EU here but
      // would match SKU "650" there and give 64.
      if (cinco && s.starts_with("hx"))
        return uhd(nivel <= 5 ? 16 : 32);
      // The SKU exceptions are tried before the tier, so "13420h" gives 48 EU and "13620h" gives
      // 64, whereas an i7-12700H reaches the last branch and gives Iris Xe with 96.
      if (cinco && h)
        return sku_en(sku, {"420", "450"})   ? uhd(48)
               : sku_en(sku, {"620", "650"}) ? uhd(64)
               : nivel == 3                  ? uhd(48)
                                             : iris_xe(e);
      // Four-digit models of generations 12 and 13: an i3-1215U gives UHD with 64 EU, an i5-1235U
      // Iris Xe with 80.
      if (!cinco && g <= 13 && (una_es('u') || una_es('p')))
        return nivel == 3 ? uhd(64) : iris_xe(e);
      return sin_fila;
    default:
      return sin_fila;
  }
}

Igpu igpu_amd(std::uint32_t modelo, std::string_view s) {
  // Tested before the series, so "7500f" does not reach the plain desktop row of series 7, and an
  // unknown series with "f" still reports no graphics.
  if (s.find('f') != std::string_view::npos)
    return sin_grafica;
  const bool plano = s.empty() || s == "x" || s == "xt" || s == "x3d";
  const bool g = s.starts_with('g');
  // "hx" counts as mobile too, which is why series 7 tests `hx` before `movil`.
  const bool movil = s.starts_with('h') || s.starts_with('u') || s.starts_with('c');
  const bool hx = s.starts_with("hx");
  // 7840 splits into series 7 and remainder 840, whose hundreds digit is 8.
  const auto serie = modelo / 1000, r = modelo % 1000;
  const auto centenas = r / 100;

  switch (serie) {
    case 1:
      return sin_grafica;
    case 2:
      // 2200G gives Vega 8 and 2400G gives Vega 11; "ge" models follow the same split.
      if (g)
        return vega(r < 400 ? 8 : 11);
      if (movil) {
        if (r == 200)
          return vega(3);
        if (r == 300)
          return vega(6);
        if (r == 500 || r == 600)
          return vega(8);
        if (r == 700)
          return vega(10);
        if (r == 800)
          return vega(11);
      }
      // Leaving the switch instead of returning lets the last line decide by suffix: 2700X has no
      // graphics, while a mobile number not listed above has no row.
      break;
    case 3:
      if (g)
        return vega(r < 400 ? 8 : 11);
      if (movil) {
        if (en(r, {200, 250}))
          return vega(3);
        if (en(r, {300, 350}))
          return vega(6);
        if (en(r, {450, 500, 550}))
          return vega(8);
        if (r == 580)
          return vega(9);
        if (en(r, {700, 750}))
          return vega(10);
        if (r == 780)
          return vega(11);
      }
      break;
    case 4:
      if (g) {
        if (en(r, {300, 350}))
          return vega(6);
        if (en(r, {600, 650}))
          return vega(7);
        if (en(r, {700, 750}))
          return vega(8);
      }
      if (movil) {
        if (r == 300)
          return vega(5);
        if (en(r, {450, 500, 600}))
          return vega(6);
        if (en(r, {680, 700}))
          return vega(7);
        if (en(r, {900, 980}))
          return vega(8);
        // The one number here whose graphics depend on the suffix: 4800U gives Vega 8, 4800H and
        // 4800HS give Vega 7.
        if (r == 800)
          return vega(s == "u" ? 8 : 7);
      }
      break;
    case 5:
      if (g) {
        if (r == 300)
          return vega(6);
        if (en(r, {500, 600}))
          return vega(7);
        if (r == 700)
          return vega(8);
      }
      if (movil) {
        if (en(r, {300, 400, 425, 560}))
          return vega(6);
        if (en(r, {500, 600, 625}))
          return vega(7);
        if (en(r, {700, 800, 825, 900, 980}))
          return vega(8);
      }
      break;
    case 6:
      // A range instead of a list: 6800H gives 680M, 6600H gives 660M. Any suffix that is not
      // mobile is "no row" here, even a plain desktop one.
      if (movil)
        return radeon(r >= 700 ? "680M" : "660M");
      return sin_fila;
    case 7:
      if (plano)
        return radeon("Graphics (2 CU)");
      // Without this test first, 7945HX would go on as a mobile model ending in 45 and come out as
      // 780M.
      if (hx)
        return radeon("610M");
      if (movil) {
        // In mobile series 7 the last two digits choose the graphics family and the hundreds digit
        // the size within it: 7730U gives Vega 8, 7530U Vega 7, 7735HS 680M, 7640HS 760M. Other
        // endings have no row.
        const auto decenas = r % 100;
        if (decenas == 20)
          return radeon("610M");
        if (decenas == 30)
          return vega(centenas == 3 ? 6 : centenas == 4 || centenas == 5 ? 7 : 8);
        if (decenas == 35 || decenas == 36)
          return radeon(r >= 700 ? "680M" : "660M");
        if (decenas == 40 || decenas == 45)
          return radeon(centenas == 4 || centenas == 5 ? "740M" : centenas == 6 ? "760M" : "780M");
      }
      return sin_fila;
    case 8:
      // 8500G gives 740M, 8600G gives 760M and 8700G gives 780M; a remainder below 300 also gets
      // 780M.
      if (g || movil)
        return radeon(r >= 300 && r < 600 ? "740M" : r >= 600 && r < 700 ? "760M" : "780M");
      return sin_fila;
    case 9:
      if (plano)
        return radeon("Graphics (2 CU)");
      if (hx)
        return radeon("610M");
      return sin_fila;
    default:
      return sin_fila;
  }
  // Series 2 to 5: a desktop part without graphics, or a model the table does not list.
  return plano ? sin_grafica : sin_fila;
}

}  // namespace zidivur::igpu
