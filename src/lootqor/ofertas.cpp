/*
 * Reads and writes the files of the offers' folder and derives from an offer the keys that tie
 * those files together. The list goes from bytes to a size and depth check, to the parser, to
 * offers without duplicates, and then through the filters for ended offers and hidden stores.
 * Parsed lists and sheets are remembered beside their bytes, in memories shared by all threads
 * under a mutex. The functions for marks and settings take no lock themselves: a caller that
 * reads, changes and writes back must hold the matching lock throughout.
 */
#include "lootqor/ofertas.h"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <set>
#include <memory>
#include <system_error>
#include <unordered_map>

#include "nucleo/archivos.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "plataforma/puente.h"

namespace zidivur::lootqor {
namespace fs = std::filesystem;
using namespace archivos;
using namespace texto;

namespace {

bool ascii_alnum(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// Reads n decimal digits at p; false when any is missing.
bool digitos(std::string_view t, std::size_t& p, std::size_t n, int& valor) {
  // The position moves only when all n digits are there, so a failed read leaves p where it was.
  if (p + n > t.size())
    return false;
  valor = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = t[p + i];
    if (c < '0' || c > '9')
      return false;
    valor = valor * 10 + (c - '0');
  }
  p += n;
  return true;
}

bool caracter(std::string_view t, std::size_t& p, char c) {
  if (p >= t.size() || t[p] != c)
    return false;
  ++p;
  return true;
}

bool bisiesto(int a) {
  return (a % 4 == 0 && a % 100 != 0) || a % 400 == 0;
}

int dias_del_mes(int a, int m) {
  static constexpr int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be within 1 to 12, as it indexes the table; leer_rfc3339 tests it
  // earlier in the same condition.
  return m == 2 && bisiesto(a) ? 29 : dias[m - 1];
}

// What was parsed from a file, kept beside the very bytes it came from: every call still reads the file
// whole, and only bytes exactly equal to those met last time at that path skip the parser. The list reads
// every offer's sheet on each call; this keeps it near the cost of the reads.
template <class T>
class Memoria {
 public:
  // Nothing when derivar refuses the text (not remembered, so the refusal's effects happen every time).
  template <class F>
  std::optional<std::shared_ptr<const T>> obtener(const fs::path& ruta, const std::string& bytes, F&& derivar) {
    {
      // The lock covers the lookup but not the parsing, so a slow parse does not hold up other
      // threads. Two threads may parse the same bytes at once; the later insertion replaces the
      // earlier one.
      std::lock_guard l(m_);
      if (const auto it = e_.find(ruta.native()); it != e_.end() && it->second.first == bytes)
        return it->second.second;
    }
    auto v = derivar(std::string_view(bytes));
    if (!v)
      return std::nullopt;
    auto p = std::make_shared<const T>(std::move(*v));
    std::lock_guard l(m_);
    // A few hundred offers at most; paths of offers that left must not pile up.
    if (e_.size() >= 512)
      e_.clear();
    e_.insert_or_assign(ruta.native(), std::pair{bytes, p});
    // Shared ownership keeps this result alive for the caller even if another thread clears or
    // replaces the entry.
    return p;
  }

 private:
  std::mutex m_;
  std::unordered_map<std::string, std::pair<std::string, std::shared_ptr<const T>>> e_;
};

Memoria<std::vector<Oferta>>& memoria_listas() {
  static Memoria<std::vector<Oferta>> m;
  return m;
}
Memoria<Ficha>& memoria_fichas() {
  static Memoria<Ficha> m;
  return m;
}

}  // namespace

std::optional<fs::path> carpeta_ofertas() {
  return ruta_datos("gratis");
}

std::string_view id_tienda_oferta(std::string_view tienda) {
  static constexpr std::pair<std::string_view, std::string_view> tabla[] = {
      {"Steam", "steam"}, {"Epic Games", "epic"}, {"GOG", "gog"},        {"Amazon Prime Gaming", "amazon"},
      {"itch.io", "itch"}, {"Ubisoft", "ubisoft"}, {"EA", "ea"}};
  for (const auto& [nombre, id] : tabla)
    if (nombre == tienda)
      return id;
  return "otra";
}

// The id "steam:+12" of a Steam offer loses its prefix, becomes "-12", is trimmed to "12" and
// gives "steam-12". The store part comes from the offer's store name, not from the id's prefix.
// The slug holds only ASCII letters, digits and "-", so it cannot add a path separator to the
// folder name. Ids that differ only in their symbols or in case can share a key, and
// ofertas_de_documento keeps the first of them.
std::string clave_oferta(const Oferta& o) {
  std::string_view id = o.id;
  if (const auto dos = id.find(':'); dos != std::string_view::npos)
    id.remove_prefix(dos + 1);
  const std::string bajo = minusculas(id);
  std::string slug;
  std::size_t pos = 0;
  // The limit counts decoded characters, and each adds exactly one byte to the slug, so it never
  // exceeds 80 bytes.
  for (std::size_t n = 0; n < 80 && pos < bajo.size(); ++n) {
    const char32_t c = siguiente_caracter(bajo, pos);
    slug += ascii_alnum(c) ? static_cast<char>(c) : '-';
  }
  const auto ini = slug.find_first_not_of('-');
  slug = ini == std::string::npos ? std::string() : slug.substr(ini, slug.find_last_not_of('-') - ini + 1);
  return std::string(id_tienda_oferta(o.tienda)) + "-" + slug;
}

// "Half-Life 2" becomes "halflife2", so punctuation and spacing do not keep the store's title and
// the offer's title apart.
std::string nombre_normalizado(std::string_view nombre) {
  std::string solo;
  std::size_t pos = 0;
  while (pos < nombre.size()) {
    const char32_t c = siguiente_caracter(nombre, pos);
    if (es_alfanumerico(c))
      anadir_utf8(solo, c);
  }
  return minusculas(solo);
}

// Built from the title rather than the id, so a mark still applies when the same game is offered
// again in that store under another id.
std::string clave_marca_oferta(const Oferta& o) {
  return std::string(id_tienda_oferta(o.tienda)) + ":" + nombre_normalizado(o.nombre);
}

// Walks the text once from left to right, each helper moving p past what it accepts. Every part
// must be present and nothing may follow the offset.
std::optional<std::int64_t> leer_rfc3339(std::string_view t) {
  std::size_t p = 0;
  int anio, mes, dia, hora, minuto, segundo;
  if (!digitos(t, p, 4, anio) || !caracter(t, p, '-') || !digitos(t, p, 2, mes) || !caracter(t, p, '-') ||
      !digitos(t, p, 2, dia))
    return std::nullopt;
  if (p >= t.size() || (t[p] != 'T' && t[p] != 't' && t[p] != ' '))
    return std::nullopt;
  ++p;
  if (!digitos(t, p, 2, hora) || !caracter(t, p, ':') || !digitos(t, p, 2, minuto) || !caracter(t, p, ':') ||
      !digitos(t, p, 2, segundo))
    return std::nullopt;
  // Second 60 is allowed for leap seconds; timegm carries it into the next minute.
  if (mes < 1 || mes > 12 || dia < 1 || dia > dias_del_mes(anio, mes) || hora > 23 || minuto > 59 || segundo > 60)
    return std::nullopt;
  // A fraction needs at least one digit and is then dropped, as the result is in whole seconds.
  if (caracter(t, p, '.')) {
    const std::size_t ini = p;
    while (p < t.size() && t[p] >= '0' && t[p] <= '9')
      ++p;
    if (p == ini)
      return std::nullopt;
  }
  std::int64_t desfase = 0;
  // Testing for the letter already consumes it, and the offset stays zero, so this branch has
  // nothing left to do.
  if (caracter(t, p, 'Z') || caracter(t, p, 'z')) {
  } else if (p < t.size() && (t[p] == '+' || t[p] == '-')) {
    const int signo = t[p] == '-' ? -1 : 1;
    ++p;
    int dh, dm;
    if (!digitos(t, p, 2, dh) || !caracter(t, p, ':') || !digitos(t, p, 2, dm) || dh > 23 || dm > 59)
      return std::nullopt;
    // "+02:00" gives 7200, which is subtracted at the end: 12:00+02:00 is 10:00 UTC.
    desfase = signo * (dh * 3600 + dm * 60);
  } else {
    return std::nullopt;
  }
  if (p != t.size())
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = anio - 1900;
  tm.tm_mon = mes - 1;
  tm.tm_mday = dia;
  tm.tm_hour = hora;
  tm.tm_min = minuto;
  tm.tm_sec = segundo;
  // timegm reads the fields as UTC, so the computer's own time zone has no influence.
  return static_cast<std::int64_t>(timegm(&tm)) - desfase;
}

std::optional<std::int64_t> fin_oferta(const Oferta& o) {
  // An end date that cannot be read counts the same as none, so such an offer is never taken as
  // ended.
  return o.fin ? leer_rfc3339(*o.fin) : std::nullopt;
}

Resultado<json::Valor> leer_documento_ofertas(std::string_view texto) {
  // Both limits are tested on the raw text, before the parser builds anything from it.
  if (texto.size() > tamano_maximo_lista)
    return std::unexpected(std::string("la lista de ofertas es demasiado grande"));
  if (json::anida_mas_de(texto, profundidad_maxima_lista))
    return std::unexpected(std::string("la lista de ofertas anida demasiado"));
  return json::parsear_estricto(texto);
}

std::vector<Oferta> ofertas_de_documento(const json::Valor& documento) {
  std::vector<Oferta> ofertas;
  if (!documento.is_object())
    return ofertas;
  const auto it = documento.find("ofertas");
  if (it == documento.end() || !it->is_array())
    return ofertas;
  std::set<std::string> claves;
  for (const auto& e : *it) {
    auto o = json::registro_de_valor<Oferta>(e);
    if (!o || recortar(o->id).empty() || recortar(o->nombre).empty())
      continue;
    // The key is claimed only after the entry has passed the tests above, so an unusable entry
    // cannot push out a good one with the same key.
    if (!claves.insert(clave_oferta(*o)).second)
      continue;
    ofertas.push_back(std::move(*o));
  }
  return ofertas;
}

// A missing file is simply an empty list, while an unreadable, damaged or refused one is also set
// aside. A valid document without an "ofertas" array gives an empty list and stays in place.
std::vector<Oferta> leer_ofertas(const fs::path& carpeta) {
  const fs::path ruta = carpeta / "lista.json";
  auto l = leer_texto_con_reintentos(ruta);
  switch (l.estado) {
    case Estado::falta:
      return {};
    case Estado::ilegible:
    case Estado::danado:
      apartar_danado(ruta, l.motivo);
      return {};
    case Estado::leido:
      break;
  }
  std::string motivo;
  // Refusals are not remembered, so whenever the result is empty the parser has just run and
  // motivo holds its reason.
  const auto v = memoria_listas().obtener(ruta, l.texto, [&](std::string_view t) -> std::optional<std::vector<Oferta>> {
    auto doc = leer_documento_ofertas(t);
    if (!doc) {
      motivo = doc.error();
      return std::nullopt;
    }
    return ofertas_de_documento(*doc);
  });
  if (!v) {
    apartar_danado(ruta, motivo);
    return {};
  }
  // Returns a copy, because the remembered list is shared and the callers filter theirs.
  return **v;
}

std::vector<Oferta> quitar_terminadas(std::vector<Oferta> ofertas, std::int64_t ahora) {
  std::erase_if(ofertas, [&](const Oferta& o) {
    const auto fin = fin_oferta(o);
    // The end second itself already counts as ended; an offer without an end stays.
    return fin && ahora >= *fin;
  });
  return ofertas;
}

std::vector<Oferta> ofertas_con_ajustes(const fs::path& carpeta) {
  const auto ajustes = leer_ajustes_lootqor(carpeta);
  auto ofertas = quitar_terminadas(leer_ofertas(carpeta), reloj::unix_segundos());
  std::erase_if(ofertas, [&](const Oferta& o) {
    return std::ranges::find(ajustes.ocultas, id_tienda_oferta(o.tienda)) != ajustes.ocultas.end();
  });
  return ofertas;
}

// A missing, unreadable or unparsable sheet gives nothing and the file is left alone. The refresh
// then starts from an empty sheet and writes a new one.
std::optional<Ficha> leer_ficha_oferta(const fs::path& carpeta_oferta) {
  const fs::path ruta = carpeta_oferta / "ficha.json";
  const auto l = leer_texto_con_reintentos(ruta, Reintentos::no);
  if (l.estado != Estado::leido)
    return std::nullopt;
  const auto f = memoria_fichas().obtener(ruta, l.texto, [](std::string_view t) -> std::optional<Ficha> {
    auto r = json::leer_registro<Ficha>(t);
    return r ? std::optional<Ficha>(std::move(*r)) : std::nullopt;
  });
  return f ? std::optional<Ficha>(**f) : std::nullopt;
}

bool guardar_ficha_oferta(const fs::path& carpeta_oferta, const Ficha& f) {
  return escribir_atomico(carpeta_oferta / "ficha.json", json::compacto(json::Valor(f)));
}

AjustesOfertas leer_ajustes_lootqor(const fs::path& carpeta) {
  return leer_registro<AjustesOfertas>(carpeta / "ajustes.json");
}

bool guardar_ajustes_lootqor(const fs::path& carpeta, const AjustesOfertas& a) {
  crear_carpeta(carpeta);
  return escribir_atomico(carpeta / "ajustes.json", json::compacto(json::Valor(a)));
}

// Being local to a function, each lock is created on first use, and every caller gets the same
// one.
std::mutex& cerrojo_marcas() {
  static std::mutex m;
  return m;
}
std::mutex& cerrojo_ajustes() {
  static std::mutex m;
  return m;
}
std::mutex& cerrojo_vistas() {
  static std::mutex m;
  return m;
}
std::mutex& cerrojo_vistos() {
  static std::mutex m;
  return m;
}

Marcas leer_marcas_ofertas(const fs::path& carpeta) {
  return leer_registro<Marcas>(carpeta / "marcas.json");
}

bool guardar_marcas_ofertas(const fs::path& carpeta, const Marcas& m) {
  crear_carpeta(carpeta);
  // Starts as an object so that an empty map is still written as an object.
  json::Valor j = json::Valor::object();
  for (const auto& [k, v] : m)
    j[k] = v;
  return escribir_atomico(carpeta / "marcas.json", json::compacto(j));
}

// With referencia false, setting true stores the key and setting false erases it. Marks that only
// repeat the reference take no space in the file.
void poner_marca_oferta(Marcas& m, const std::string& clave, bool valor, bool referencia) {
  if (valor == referencia) {
    m.erase(clave);
    return;
  }
  // A key already present is updated even when the map is full; only new keys are turned away.
  if (const auto it = m.find(clave); it != m.end())
    it->second = valor;
  else if (m.size() < maximo_marcas)
    m.emplace(clave, valor);
}

std::vector<std::string> leer_lista_json(const fs::path& ruta) {
  return leer_registro<std::vector<std::string>>(ruta);
}

bool guardar_lista_json(const fs::path& ruta, const std::vector<std::string>& ids) {
  crear_carpeta(ruta.parent_path());
  return escribir_atomico(ruta, json::compacto(json::Valor(ids)));
}

std::int64_t leer_vistas(const fs::path& carpeta) {
  const auto vistas = leer_lista_json(carpeta / "vistas.json");
  const std::set<std::string> vistas_set(vistas.begin(), vistas.end());
  std::int64_t n = 0;
  // Compares the raw id, not the offer's key. Each id missing from the set adds one.
  for (const auto& o : ofertas_con_ajustes(carpeta))
    n += !vistas_set.contains(o.id);
  return n;
}

void emitir_ofertas_nuevas(const fs::path& carpeta) {
  plataforma::emitir("lootqor_nuevos", json::Valor(leer_vistas(carpeta)));
}

std::optional<fs::path> buscar_portada_guardada(const fs::path& carpeta_oferta, std::string_view tipo) {
  for (const char* ext : {"jpg", "png", "webp", "gif", "avif"}) {
    const fs::path ruta = carpeta_oferta / (std::string(tipo) + "." + ext);
    std::error_code ec;
    if (fs::is_regular_file(ruta, ec))
      return ruta;
  }
  return std::nullopt;
}

ImagenesGuardadas imagenes_guardadas(const fs::path& carpeta_oferta) {
  static constexpr std::string_view extensiones[] = {"jpg", "png", "webp", "gif", "avif"};
  ImagenesGuardadas r;
  // A rank is the extension's place in the list, and lower is better. Both start one past the last
  // place, so any valid file wins at first; after "portada.png" (1), "portada.jpg" (0) takes over,
  // whatever order the folder is listed in.
  std::size_t rango_portada = std::size(extensiones), rango_fondo = std::size(extensiones);
  std::error_code ec;
  for (fs::directory_iterator it(carpeta_oferta, ec), fin; !ec && it != fin; it.increment(ec)) {
    const auto nombre = it->path().filename().string();
    // Splitting at the first dot makes "portada.jpg.tmp" end in "jpg.tmp", which is no known
    // extension, so it is passed over.
    const auto punto = nombre.find('.');
    if (punto == std::string::npos)
      continue;
    const std::string_view tipo = std::string_view(nombre).substr(0, punto);
    const auto ext = std::ranges::find(extensiones, std::string_view(nombre).substr(punto + 1));
    if (ext == std::end(extensiones) || (tipo != "portada" && tipo != "fondo"))
      continue;
    // A separate error code, since the loop stops as soon as ec is set.
    std::error_code e2;
    if (!it->is_regular_file(e2))
      continue;
    const auto rango = static_cast<std::size_t>(ext - std::begin(extensiones));
    auto& actual = tipo == "portada" ? rango_portada : rango_fondo;
    if (rango < actual) {
      actual = rango;
      (tipo == "portada" ? r.portada : r.fondo) = nombre;
    }
  }
  return r;
}

// New means neither announced before nor from a hidden store.
bool es_nueva_oferta(const std::vector<std::string>& anunciados, const AjustesOfertas& a, const Oferta& o) {
  return std::ranges::find(anunciados, o.id) == anunciados.end() &&
         std::ranges::find(a.ocultas, id_tienda_oferta(o.tienda)) == a.ocultas.end();
}

void crear_carpeta(const fs::path& carpeta) {
  std::error_code ec;
  fs::create_directories(carpeta, ec);
}

}  // namespace zidivur::lootqor
