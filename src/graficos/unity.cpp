// Unity: player preferences, under Windows a registry key named after the company and the product (so in
// Wine's user.reg inside the game's prefix), on Linux an XML "prefs" file under unity3d/<company>/<product>.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

// Has to stand before the include: pcre2.h uses it to map the generic names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "graficos/carpetas.h"
#include "graficos/lectores.h"
#include "graficos/texto_ajustes.h"
#include "graficos/vocabulario.h"
#include "nucleo/ajenos.h"
#include "nucleo/texto.h"

namespace zidivur::graficos {
namespace fs = std::filesystem;
namespace {

std::string reemplazar_todo(std::string texto, std::string_view antes, std::string_view despues) {
  // Edits in place and goes on after the inserted text, so four backslashes become two and not
  // one. `antes` must not be empty.
  for (auto p = texto.find(antes); p != std::string::npos; p = texto.find(antes, p + despues.size()))
    texto.replace(p, antes.size(), despues);
  return texto;
}

// A folder name that stays in its folder: a company or product from a game's app.info or from a database
// rule is outside text, and "..", "/" or an empty name would read a preferences file anywhere in the home.
bool componente_seguro(std::string_view c) {
  return !c.empty() && c != "." && c != ".." && c.find('/') == std::string_view::npos &&
         c.find('\0') == std::string_view::npos;
}

// The compiled expression, once per process; each call gets its own match data.
const pcre2_code* expresion_prefs() {
  // Null if the pattern does not compile, which preferencias_prefs checks. It is kept for the life
  // of the process and not freed.
  static pcre2_code* const codigo = [] {
    int error = 0;
    PCRE2_SIZE donde = 0;
    // Group 1 is the name and group 2 the number. Entries of another type do not match and are
    // passed over.
    static constexpr char patron[] = R"re(<pref name="([^"]+)" type="int">(-?\d+)</pref>)re";
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(patron), PCRE2_ZERO_TERMINATED, 0, &error, &donde, nullptr);
  }();
  return codigo;
}

// However a file is written, one search gives up after this many steps of the matcher.
pcre2_match_context* limite_prefs() {
  // If no context can be created, null is passed on, and pcre2 then matches with its default
  // limits.
  static pcre2_match_context* const contexto = [] {
    auto* c = pcre2_match_context_create(nullptr);
    if (c)
      pcre2_set_match_limit(c, 1'000'000);
    return c;
  }();
  return contexto;
}

// A stored int kept only within 0..4294967295.
std::optional<std::uint32_t> entero_prefs(std::string_view cifras) {
  // Read as 64 bits so that values just outside the range are parsed and then refused: 4294967295
  // is kept, while 4294967296 and -1 give nothing. The whole text must be digits, apart from a
  // sign.
  std::int64_t v = 0;
  const auto fin = cifras.data() + cifras.size();
  const auto [p, ec] = std::from_chars(cifras.data(), fin, v);
  if (ec != std::errc() || p != fin || v < 0 || v > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::optional<fs::path> carpeta_config() {
  // A relative XDG_CONFIG_HOME is ignored, as the XDG convention asks, and the home folder is used
  // instead.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && fs::path(x).is_absolute())
    return fs::path(x);
  if (const char* h = std::getenv("HOME"))
    return fs::path(h) / ".config";
  return std::nullopt;
}

// The prefix's user.reg: three levels above drive_c/users/<user>.
std::optional<fs::path> user_reg_de(fs::path perfil) {
  // A trailing slash counts as an empty last name. Left in place, it would use up one of the three
  // steps below.
  while (perfil.has_relative_path() && perfil.filename().empty())
    perfil = perfil.parent_path();
  // From /p/drive_c/users/steamuser the steps reach users, drive_c and /p, giving /p/user.reg. A
  // path too short for three steps gives nothing.
  for (int i = 0; i < 3; ++i) {
    if (!perfil.has_relative_path())
      return std::nullopt;
    perfil = perfil.parent_path();
  }
  return perfil / "user.reg";
}

}  // namespace

// Finds the section of the key and collects its values until the next header. Nothing means that
// the key is not there; an empty list means that it is there without values. leer_registro_wine
// relies on this difference to decide whether to try the Linux file.
std::optional<std::vector<Preferencia>> preferencias_user_reg(std::string_view texto, std::string_view empresa,
                                                               std::string_view producto) {
  std::string buscada = "Software\\";
  buscada += empresa;
  buscada += '\\';
  buscada += producto;
  std::optional<std::vector<Preferencia>> r;
  bool terminado = false;
  cada_linea(texto, [&](std::string_view linea) {
    if (terminado)
      return;
    if (linea.starts_with('[')) {
      // A header after the wanted section ends the reading, so a second section of the same name
      // is not looked at.
      if (r) {
        terminado = true;
        return;
      }
      const auto nombre = linea.substr(1, linea.find(']') == std::string_view::npos ? std::string_view::npos
                                                                                    : linea.find(']') - 1);
      // The file doubles the backslashes inside a key, while `buscada` has single ones, so they
      // are undone before comparing. Case is ignored, as in the Windows registry.
      if (igual_sin_caso(reemplazar_todo(std::string(nombre), "\\\\", "\\"), buscada))
        r.emplace();
      return;
    }
    if (!r || !linea.starts_with('"'))
      return;
    const auto fin_nombre = linea.find("\"=", 1);
    if (fin_nombre == std::string_view::npos)
      return;
    Preferencia p;
    p.nombre = reemplazar_todo(reemplazar_todo(std::string(linea.substr(1, fin_nombre - 1)), "\\\"", "\""), "\\\\", "\\");
    const auto datos = linea.substr(fin_nombre + 2);
    // Other kinds of value keep their name but get no number, and leer_graficos_unity skips them.
    if (datos.starts_with("dword:"))
      p.numero = leer_u32_hex(texto::recortar(datos.substr(6)));
    r->push_back(std::move(p));
  });
  return r;
}

std::vector<Preferencia> preferencias_prefs(std::string_view texto) {
  std::vector<Preferencia> r;
  const auto* codigo = expresion_prefs();
  if (!codigo)
    return r;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> datos(
      pcre2_match_data_create_from_pattern(codigo, nullptr), pcre2_match_data_free);
  if (!datos)
    return r;
  const auto* sujeto = reinterpret_cast<PCRE2_SPTR>(texto.data());
  for (PCRE2_SIZE desde = 0; desde <= texto.size();) {
    const int n = pcre2_match(codigo, sujeto, texto.size(), desde, 0, datos.get(), limite_prefs());
    // Covers both no further match and an error such as the step limit. What was found so far is
    // returned.
    if (n < 3)
      break;
    // Start and end offsets in pairs: the whole match first, then the name, then the number.
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(datos.get());
    r.push_back({std::string(texto.substr(v[2], v[3] - v[2])), entero_prefs(texto.substr(v[4], v[5] - v[4]))});
    // Continues after the match; the other branch guarantees progress if a match were ever empty.
    desde = v[1] > v[0] ? v[1] : v[0] + 1;
  }
  return r;
}

std::optional<ResumenGraficos> leer_graficos_unity(std::string_view origen, const std::vector<Preferencia>& prefs) {
  auto r = resumen_vacio("Unity", origen);
  std::optional<std::uint32_t> ancho;
  std::optional<std::uint32_t> alto;
  for (const auto& p : prefs) {
    if (!p.numero)
      continue;
    const std::uint32_t n = *p.numero;
    // Unity appends "_h" and a hash of the name.
    const auto sufijo = p.nombre.rfind("_h");
    // Without "_h" the position is npos and the whole name is kept. "Screenmanager Resolution
    // Width_h123" gives "Screenmanager Resolution Width".
    const std::string_view base = std::string_view(p.nombre).substr(0, sufijo);
    if (base == "Screenmanager Fullscreen mode") {
      if (n == 0)
        r.pantalla = "completa";
      else if (n == 1)
        r.pantalla = "sin bordes";
      else if (n == 3)
        r.pantalla = "ventana";
      else
        r.pantalla.reset();
    } else if (base == "Screenmanager Is Fullscreen mode") {
      // Only fills a gap, whereas the mode above overwrites. So a mode of 0, 1 or 3 wins in
      // whichever order the two are stored.
      if (!r.pantalla)
        r.pantalla = n == 1 ? "completa" : "ventana";
    } else if (base == "Screenmanager Resolution Width") {
      ancho = n;
    } else if (base == "Screenmanager Resolution Height") {
      alto = n;
    } else if (base == "UnityGraphicsQuality") {
      r.detalles["Nivel de calidad"] = std::to_string(n);
      // Index 5 and above give the top level, 3; index 2 gives 2 * 3 / 5 = 1.2. The detail keeps
      // the index uncapped.
      poner_nivel(r, static_cast<float>(std::min<std::uint32_t>(n, 5)) * 3.0f / 5.0f);
    }
    // These searches run on every numbered preference, because games name such settings
    // themselves.
    const auto minus = texto::minusculas(base);
    if (minus.find("vsync") != std::string::npos)
      r.vsync = n != 0;
    // The range keeps switches and list positions from being taken for a frame rate: "MaxFPS" with
    // 60 is used, with 1 it is not. The last match wins.
    if ((minus.find("framerate") != std::string::npos || minus.find("fpslimit") != std::string::npos ||
         minus.find("targetfps") != std::string::npos || minus.find("maxfps") != std::string::npos) &&
        n >= 20 && n <= 1000)
      r.limite_fps = n;
  }
  // Joined after the loop because width and height may come in either order.
  if (ancho && alto)
    r.resolucion = std::to_string(*ancho) + "x" + std::to_string(*alto);
  return si_tiene_calidad_o_resolucion(std::move(r));
}

std::optional<ResumenGraficos> leer_registro_wine(std::string_view empresa, std::string_view producto) {
  // Each step that fails falls through to the Linux file. Once the registry key is found its
  // result is final, even if it holds neither quality nor resolution.
  if (const auto perfil = perfil_windows())
    if (const auto user_reg = user_reg_de(*perfil))
      if (const auto bytes = ajenos::leer_bytes(*user_reg, limite_ajustes))
        if (const auto prefs = preferencias_user_reg(texto::reparar_utf8(*bytes), empresa, producto))
          return leer_graficos_unity("HKCU\\Software\\" + std::string(empresa) + "\\" + std::string(producto), *prefs);
  const auto config = carpeta_config();
  // The names are checked only on this route: above they are just compared with text, but here
  // they become part of a path.
  if (!config || !componente_seguro(empresa) || !componente_seguro(producto))
    return std::nullopt;
  const auto ruta = *config / "unity3d" / fs::path(empresa) / fs::path(producto) / "prefs";
  const auto texto = ajenos::leer_texto(ruta, limite_ajustes);
  if (!texto)
    return std::nullopt;
  return leer_graficos_unity(ruta_a_texto(ruta), preferencias_prefs(*texto));
}

}  // namespace zidivur::graficos
