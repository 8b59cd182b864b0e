/*
 * Finds the Steam app id for a game title by querying the store's search and judging the names it
 * returns, and remembers the answers in portadas.json. buscar_appid_steam drives the work: it
 * consults the cache, then tries up to four wordings of the title, and buscar_en_tienda_steam
 * hands each response to elegir_resultado. Names are compared through keys that drop case,
 * punctuation and, in the looser passes, edition suffixes. A search that ends without an error is
 * stored, hit or miss, under the title's clave_titulo; a failed one stores nothing. Reading and
 * saving the file share one mutex, and saving merges with what is on disk.
 */
#include "portadas/busqueda.h"

#include <array>
#include <chrono>
#include <mutex>
#include <vector>

#include "nucleo/archivos.h"
#include "nucleo/direcciones.h"
#include "nucleo/http.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"

namespace zidivur::portadas {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Seconds, one less than seven days. The age test is inclusive, so a remembered miss is searched
// again once it is 604,800 seconds old.
constexpr std::uint64_t vigencia_no_encontrado = 604'799;
// Unix seconds. A miss dated earlier than this is searched again whatever its age; stored app ids
// are not held to it.
constexpr std::uint64_t fecha_minima_fiable = 1'793'650'000;

// Allocated once and never deleted, so the mutex has no destructor run at exit and stays usable by
// code that still runs then. It orders threads of this process, not other processes.
std::mutex& mutex_archivo() {
  static std::mutex& m = *new std::mutex;
  return m;
}

// A clock set before 1970 gives 0 instead of wrapping to a huge unsigned value.
std::uint64_t ahora() {
  const auto s = reloj::unix_segundos();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// Splits on whole code points, so white space outside ASCII separates words too. Runs of spaces,
// and spaces at either end, yield no empty words.
std::vector<std::string> palabras_por_espacios(std::string_view t) {
  std::vector<std::string> r;
  std::size_t pos = 0;
  std::string actual;
  while (pos < t.size()) {
    const auto inicio = pos;
    const char32_t c = texto::siguiente_caracter(t, pos);
    if (texto::es_espacio(c)) {
      if (!actual.empty())
        r.push_back(std::move(actual));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // gathered.
      actual.clear();
    } else {
      actual.append(t.substr(inicio, pos - inicio));
    }
  }
  if (!actual.empty())
    r.push_back(std::move(actual));
  return r;
}

std::string unir(const std::vector<std::string>& v) {
  std::string r;
  for (const auto& p : v) {
    if (!r.empty())
      r += ' ';
    r += p;
  }
  return r;
}

// Folds A to Z only; bytes of accented letters must match exactly.
bool igual_ascii_sin_caso(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y))
      return false;
  }
  return true;
}

bool alnum_ascii(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The last code point of s and where it starts.
std::pair<char32_t, std::size_t> ultimo_caracter(std::string_view s) {
  // s must not be empty, or size() - 1 wraps. The loop steps back over UTF-8 continuation bytes
  // and stops four bytes from the end, the longest a code point can be.
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && s.size() - i < 4)
    --i;
  std::size_t p = i;
  return {texto::siguiente_caracter(s, p), i};
}

// Strips code point by code point, since the two dashes take three bytes each. `parentesis` also
// removes an opening bracket left dangling once the suffix after it has been cut.
void quitar_al_final(std::string& s, bool parentesis) {
  while (!s.empty()) {
    const auto [c, inicio] = ultimo_caracter(s);
    if (texto::es_espacio(c) || c == '-' || c == ':' || c == U'\u2013' || c == U'\u2014' || (parentesis && c == '('))
      s.resize(inicio);
    else
      break;
  }
}

// Lower case, to match the lowered title. The first match wins, so longer phrases stand before
// their own endings: were "edition" tried first, "X Deluxe Edition" would stop at "X Deluxe",
// because "deluxe" alone is not listed.
constexpr std::array<std::string_view, 23> sufijos = {
    "game of the year edition", "game of the year", "goty edition", "goty", "definitive edition",
    "complete edition", "enhanced edition", "enhanced plus edition", "deluxe edition", "ultimate edition",
    "standard edition", "gold edition", "classic edition", "celebration edition", "20 year celebration",
    "anniversary edition", "directors cut", "director's cut", "final cut", "remastered", "legacy", "enhanced",
    "edition",
};

// Accepts signed and unsigned JSON integers but refuses negative ones, which would otherwise
// become huge ids.
std::optional<std::uint64_t> id_de(const json::Valor& item) {
  const auto it = item.find("id");
  if (it == item.end() || !it->is_number_integer())
    return std::nullopt;
  if (it->is_number_unsigned())
    return it->get<std::uint64_t>();
  const auto v = it->get<std::int64_t>();
  return v < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(v));
}

// The pointer refers into the JSON item, so it is valid only while the response lives and is
// unchanged. nullptr means the item is no object or has no text name.
const std::string* nombre_de(const json::Valor& item) {
  if (!item.is_object())
    return nullptr;
  const auto it = item.find("name");
  return it != item.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// A substring test on the lowered name, so a listed word also counts inside a longer one.
bool es_material_extra(const std::string& nombre) {
  const auto l = texto::minusculas(nombre);
  for (const std::string_view s : {"content", "dlc", "soundtrack", "pack", "season pass", "expansion", "bundle",
                                   "artbook", "upgrade", "demo"})
    if (l.find(s) != std::string::npos)
      return true;
  return false;
}

}  // namespace

// Keeps letters and digits, lowered: "Half-Life 2" gives "halflife2". The result is also the key
// of the saved cache, so a change here leaves existing entries unreachable. A title of symbols
// alone gives an empty key.
std::string clave_titulo(std::string_view t) {
  std::string r;
  std::size_t pos = 0;
  while (pos < t.size()) {
    const auto inicio = pos;
    const char32_t c = texto::siguiente_caracter(t, pos);
    if (texto::es_alfanumerico(c))
      r += texto::minusculas(t.substr(inicio, pos - inicio));
  }
  return r;
}

// A looser key than clave_titulo: it works word by word, drops "and" and turns the Roman numerals
// ii to ix into digits. "Baldur's Gate III" gives "baldursgate3", and "Command & Conquer" equals
// "Command and Conquer".
std::string clave_busqueda(std::string_view t) {
  const auto l = texto::minusculas(t);
  std::string r;
  std::string palabra;
  const auto cerrar = [&] {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> romanos = {{
        {"ii", "2"}, {"iii", "3"}, {"iv", "4"}, {"v", "5"}, {"vi", "6"}, {"vii", "7"}, {"viii", "8"}, {"ix", "9"}}};
    if (palabra.empty() || palabra == "and") {
      palabra.clear();
      return;
    }
    // Whole words only, so letters inside a word are untouched. "i" and "x" are not in the table
    // and stay as letters.
    for (const auto& [romano, cifra] : romanos)
      if (palabra == romano) {
        palabra = cifra;
        break;
      }
    r += palabra;
    palabra.clear();
  };
  std::size_t pos = 0;
  while (pos < l.size()) {
    const auto inicio = pos;
    const char32_t c = texto::siguiente_caracter(l, pos);
    if (texto::es_alfanumerico(c))
      palabra.append(l, inicio, pos - inicio);
    else
      cerrar();
  }
  // The last word has no separator after it to close it.
  cerrar();
  return r;
}

// Nested brackets are dropped as one. An unclosed "(" drops the rest of the text, while a ")" with
// no opening one is kept. Going byte by byte is sound because UTF-8 uses no ASCII bytes inside
// longer characters.
std::string quitar_parentesis(std::string_view t) {
  std::string guardado;
  int profundidad = 0;
  for (const char c : t) {
    if (c == '(') {
      ++profundidad;
    } else if (c == ')' && profundidad > 0) {
      --profundidad;
    } else if (profundidad == 0) {
      guardado += c;
    }
  }
  return unir(palabras_por_espacios(guardado));
}

// Cuts one suffix per turn until none matches, so stacked ones go too. "X: The Definitive Edition"
// becomes "X: The", then "X". If nothing would be left, as for a game called "Legacy", the title
// comes back as it was given.
std::string normalizar_titulo(std::string_view x) {
  std::string s(texto::recortar(texto::reemplazar_marcas_registradas(x, "")));
  for (;;) {
    const auto l = texto::minusculas(s);
    std::optional<std::size_t> corte;
    // The cut is measured in the lowered copy but applied to s. Lowering can change the byte
    // length of some characters, and the offsets would then not correspond.
    if (l.size() == s.size()) {
      for (const auto sufijo : sufijos) {
        if (!l.ends_with(sufijo))
          continue;
        // The suffix must start a word: "Expedition" ends in "edition" but is kept because "p"
        // comes before it.
        if (l.size() == sufijo.size() || !alnum_ascii(l[l.size() - sufijo.size() - 1])) {
          corte = l.size() - sufijo.size();
          break;
        }
      }
    }
    if (!corte) {
      quitar_al_final(s, false);
      return s.empty() ? std::string(x) : s;
    }
    s.resize(*corte);
    quitar_al_final(s, true);
    if (s.size() >= 4 && igual_ascii_sin_caso(std::string_view(s).substr(s.size() - 4), " the")) {
      s.resize(s.size() - 4);
      quitar_al_final(s, true);
    }
    if (s.empty())
      return std::string(x);
  }
}

// Tries passes from strict to loose, each over the whole list, so an exact name further down beats
// a loose match at the top. `clave` must come from clave_titulo; the looser keys are derived here
// from `titulo`.
std::optional<std::uint64_t> elegir_resultado(const json::Valor& respuesta, std::string_view clave,
                                              std::string_view titulo) {
  if (!respuesta.is_object())
    return std::nullopt;
  const auto items_it = respuesta.find("items");
  if (items_it == respuesta.end() || !items_it->is_array())
    return std::nullopt;
  const auto& items = *items_it;
  const auto pasada = [&](auto&& coincide) -> std::optional<std::uint64_t> {
    for (const auto& item : items) {
      const auto* n = nombre_de(item);
      if (!n || !coincide(*n))
        continue;
      // A matching name without a usable id does not end the pass; a later item may still match.
      if (const auto id = id_de(item))
        return id;
    }
    return std::nullopt;
  };
  if (auto r = pasada([&](const std::string& n) { return clave_titulo(n) == clave; }))
    return r;
  const auto kq = clave_busqueda(titulo);
  if (auto r = pasada([&](const std::string& n) { return clave_busqueda(n) == kq; }))
    return r;
  const auto t = normalizar_titulo(quitar_parentesis(titulo));
  const auto kt = clave_busqueda(t);
  // Keys under four bytes are too short to tell games apart once suffixes are gone.
  if (kt.size() >= 4)
    if (auto r = pasada([&](const std::string& n) { return clave_busqueda(normalizar_titulo(n)) == kt; }))
      return r;
  // The first item alone, for a title of two words or more: accepted when it is the same game under a
  // longer name, never a numbered sequel or add-on material.
  if (palabras_por_espacios(t).size() < 2 || items.empty())
    return std::nullopt;
  const auto* n = nombre_de(items.front());
  if (!n)
    return std::nullopt;
  const auto kf = clave_busqueda(normalizar_titulo(quitar_parentesis(*n)));
  // Needed because the prefix test below would accept sequels: for "Dark Souls", the item "Dark
  // Souls III" has the key "darksouls3", whose next character is a digit.
  if (kf.starts_with(kt) && kf.size() > kt.size() && kf[kt.size()] >= '0' && kf[kt.size()] <= '9')
    return std::nullopt;
  const bool extra = es_material_extra(*n);
  std::string_view b(*n);
  // Cutting at each mark in turn leaves the part before the earliest of them.
  for (const std::string_view corte : {":", "\u2013", "\u2014"}) {
    const auto p = b.find(corte);
    if (p != std::string_view::npos)
      b = b.substr(0, p);
  }
  // The spaces are required, so hyphenated names stay whole.
  if (const auto p = b.find(" - "); p != std::string_view::npos)
    b = b.substr(0, p);
  const auto kb = clave_busqueda(normalizar_titulo(b));
  // Either the part before the subtitle equals the title, or the full name begins with it: "Mass
  // Effect" accepts "Mass Effect Andromeda". Both ways refuse add-on material and keys under four
  // bytes.
  const bool acepta = kb == kt ? !extra && kt.size() >= 4
                               : kf.size() >= kt.size() && kf.starts_with(kt) && !extra && kt.size() >= 4;
  return acepta ? id_de(items.front()) : std::nullopt;
}

// `busqueda` is the text sent; `clave` and `titulo` are what the results are judged by, and may
// differ from it. An error means the search could not be done; an empty value means it was done
// and nothing matched. The caller depends on that difference.
Resultado<std::optional<std::uint64_t>> buscar_en_tienda_steam(std::string_view busqueda, std::string_view clave,
                                                               std::string_view titulo) {
  http::Peticion p;
  p.url = http::con_consulta(direcciones::direccion(direcciones::Servicio::tienda_steam) + "/api/storesearch/",
                             {{"term", std::string(busqueda)}, {"l", "english"}, {"cc", "US"}});
  p.total = 8s;
  p.conexion = 8s;
  p.limite_cuerpo = 8u << 20;
  const auto r = http::enviar(p);
  if (!r)
    return fallo(r.error());
  if (r->estado >= 400 || r->cortado)
    return fallo("HTTP " + std::to_string(r->estado));
  auto v = json::parsear(r->cuerpo);
  if (!v)
    return fallo(v.error());
  return elegir_resultado(*v, clave, titulo);
}

// A stored app id is returned at any age; a stored miss counts only while fresh. Otherwise the
// store is asked, in this thread, with one request per wording until one succeeds or fails.
std::optional<std::uint64_t> buscar_appid_steam(CachePortadas& cache, std::string_view titulo) {
  const auto k = clave_titulo(titulo);
  if (k.empty())
    return std::nullopt;
  if (const auto it = cache.entradas.find(k); it != cache.entradas.end()) {
    if (it->second.appid)
      return it->second.appid;
    const auto fecha = it->second.fecha;
    const auto t = ahora();
    // A stored date ahead of the clock counts as age 0; the unsigned subtraction would wrap.
    const auto edad = t > fecha ? t - fecha : 0;
    if (fecha >= fecha_minima_fiable && edad <= vigencia_no_encontrado)
      return std::nullopt;
  }
  std::optional<std::uint64_t> hallado;
  bool fallido = false;
  const auto intentar = [&](std::string_view busqueda, std::string_view clave, std::string_view q) {
    // The first hit or the first error ends the search; later wordings then send no request.
    if (hallado || fallido)
      return;
    auto r = buscar_en_tienda_steam(busqueda, clave, q);
    if (!r)
      fallido = true;
    else
      hallado = *r;
  };
  intentar(titulo, k, titulo);
  const auto palabras = palabras_por_espacios(titulo);
  {
    std::vector<std::string> quedan;
    for (const auto& p : palabras)
      if (p != "&" && !igual_ascii_sin_caso(p, "and"))
        quedan.push_back(p);
    // Skipped when no word was dropped, since the request would repeat the first one.
    if (quedan.size() != palabras.size())
      intentar(unir(quedan), k, titulo);
  }
  if (std::ranges::any_of(palabras, [](const std::string& p) { return igual_ascii_sin_caso(p, "goty"); })) {
    std::vector<std::string> nuevas;
    for (const auto& p : palabras)
      nuevas.push_back(igual_ascii_sin_caso(p, "goty") ? std::string("Game of the Year Edition") : p);
    auto n = unir(nuevas);
    // "X GOTY Edition" expands to a doubled "Edition", which is collapsed here; 15 is the length
    // of "Edition Edition". Searching again from the same p also collapses a third one.
    for (auto p = n.find("Edition Edition"); p != std::string::npos; p = n.find("Edition Edition", p))
      n.replace(p, 15, "Edition");
    // Results are judged by the expanded title, whose key differs from k; the answer is still
    // stored under k.
    intentar(n, clave_titulo(n), n);
  }
  if (!hallado && !fallido) {
    const auto t = normalizar_titulo(quitar_parentesis(titulo));
    if (clave_titulo(t) != k && t.size() >= 3)
      intentar(t, k, titulo);
  }
  // Leaving before the store step keeps a network error from being remembered as a miss for a
  // week.
  if (fallido)
    return std::nullopt;
  cache.entradas[k] = Entrada{.appid = hallado, .fecha = ahora(), .imagenes = std::nullopt};
  // Must come before saving, which writes only the keys listed in cambiadas.
  cache.cambiadas.insert(k);
  guardar_cache_portadas(cache);
  return hallado;
}

std::string cache_a_texto(const std::map<std::string, Entrada>& entradas) {
  json::Valor o = json::Valor::object();
  for (const auto& [k, e] : entradas) {
    json::Valor v = json::Valor::object();
    v["appid"] = e.appid;
    v["fecha"] = e.fecha;
    if (e.imagenes)
      v["imagenes"] = json::Valor::array({e.imagenes->first, e.imagenes->second});
    o[k] = std::move(v);
  }
  return json::compacto(o);
}

// All or nothing: one malformed entry rejects the whole text. "fecha" is required, while a missing
// or null "appid" is a remembered miss and a missing or null "imagenes" means none.
Resultado<std::map<std::string, Entrada>> cache_de_texto(std::string_view t) {
  auto v = json::parsear_estricto(t);
  if (!v)
    return fallo(v.error());
  if (!v->is_object())
    return fallo("se esperaba un objeto");
  std::map<std::string, Entrada> r;
  for (const auto& [k, e] : v->items()) {
    if (!e.is_object())
      return fallo("entrada " + k + ": se esperaba un objeto");
    Entrada x;
    const auto f = e.find("fecha");
    if (f == e.end() || !f->is_number_unsigned())
      return fallo("entrada " + k + ": falta \"fecha\"");
    x.fecha = f->get<std::uint64_t>();
    if (const auto a = e.find("appid"); a != e.end() && !a->is_null()) {
      if (!a->is_number_unsigned())
        return fallo("entrada " + k + ": \"appid\" no es un número");
      x.appid = a->get<std::uint64_t>();
    }
    if (const auto i = e.find("imagenes"); i != e.end() && !i->is_null()) {
      if (!i->is_array() || i->size() != 2 || !(*i)[0].is_string() || !(*i)[1].is_string())
        return fallo("entrada " + k + ": \"imagenes\" no son dos textos");
      x.imagenes = std::pair{(*i)[0].get<std::string>(), (*i)[1].get<std::string>()};
    }
    r.emplace(k, std::move(x));
  }
  return r;
}

namespace {

// The read rule, under the file's lock when saving. Nothing when the file was moved aside or could not be.
std::optional<std::map<std::string, Entrada>> leer_archivo(const fs::path& ruta) {
  return archivos::leer_con_regla<std::map<std::string, Entrada>>(ruta, cache_de_texto,
                                                                   std::map<std::string, Entrada>{});
}

}  // namespace

// When the file yields nothing the cache starts empty, but its path is set, so it can still be
// saved.
CachePortadas leer_cache_portadas(const fs::path& datos) {
  CachePortadas c;
  c.ruta = datos / "portadas.json";
  std::lock_guard l(mutex_archivo());
  if (auto e = leer_archivo(c.ruta))
    c.entradas = std::move(*e);
  return c;
}

// The lock covers reading, merging and writing, so two caches saving at once in this process
// cannot drop each other's entries. The mutex is not recursive: a caller must not already hold it.
void guardar_cache_portadas(CachePortadas& cache) {
  std::lock_guard l(mutex_archivo());
  // What others saved since our read stays; only our own changes go on top.
  auto en_disco = leer_archivo(cache.ruta).value_or(std::map<std::string, Entrada>{});
  for (const auto& k : cache.cambiadas)
    if (const auto it = cache.entradas.find(k); it != cache.entradas.end())
      en_disco[k] = it->second;
  std::error_code ec;
  fs::create_directories(cache.ruta.parent_path(), ec);
  archivos::escribir_atomico(cache.ruta, cache_a_texto(en_disco));
}

}  // namespace zidivur::portadas
