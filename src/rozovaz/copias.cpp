/*
 * Translates copies between their forms: the file name and disk data in a game's folder, the JSON
 * record of a copy, and the JSON text of an index. Listing a folder works from names and stat
 * alone and opens no archive, so slot and motive are read back out of the file name. Index text is
 * checked field by field and the first problem is returned as an error, while the JSON record
 * reader throws. Nothing here keeps state between calls.
 */
#include "rozovaz/copias.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>

#include "nucleo/texto.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace {

// Ties a motive to `nombre`, the identifier written to and read from JSON, and `palabras`, its
// wording in plain words.
struct NombresMotivo {
  Motivo motivo;
  std::string_view nombre;
  std::string_view palabras;
};
// Rows must stand in the order of the enumerators' values: nombre_motivo and palabras_motivo use
// the value as an index without comparing `motivo`, so a swapped row would give wrong names.
constexpr std::array<NombresMotivo, 5> motivos = {{
    {Motivo::manual, "manual", "manual"},
    {Motivo::al_cerrar, "al_cerrar", "al cerrar"},
    {Motivo::antes_de_restaurar, "antes_de_restaurar", "antes de restaurar"},
    {Motivo::durante_la_partida, "durante_la_partida", "durante la partida"},
    {Motivo::cierre_inesperado, "cierre_inesperado", "tras un cierre inesperado"},
}};

// A parsed index is small: anything larger or deeper is not one of ours.
constexpr std::size_t indice_maximo = 16u << 20;
constexpr std::size_t profundidad_maxima = 64;


std::string falta(std::string_view campo) {
  return "missing field `" + std::string(campo) + "`";
}
std::string tipo_invalido(std::string_view campo, std::string_view esperado) {
  return "invalid type for `" + std::string(campo) + "`: expected " + std::string(esperado);
}

// The range is checked before the cast, so 4294967296 read as a 32-bit field is an error instead
// of wrapping to 0. Negative numbers and fractions are refused as a wrong type.
template <class T>
Resultado<T> entero(const json::Valor& v, std::string_view campo) {
  if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<std::int64_t>() >= 0))
    return fallo(tipo_invalido(campo, "an unsigned integer"));
  const auto n = v.get<std::uint64_t>();
  if (n > std::numeric_limits<T>::max())
    return fallo("invalid value for `" + std::string(campo) + "`: out of range");
  return static_cast<T>(n);
}

Resultado<std::string> texto_de(const json::Valor& o, std::string_view campo) {
  const auto it = o.find(campo);
  if (it == o.end())
    return fallo(falta(campo));
  if (!it->is_string())
    return fallo(tipo_invalido(campo, "a string"));
  return it->get<std::string>();
}

// `defecto` stands in only for an absent field. One that is present but not a boolean, null
// included, is still an error.
Resultado<bool> booleano_de(const json::Valor& o, std::string_view campo, std::optional<bool> defecto) {
  const auto it = o.find(campo);
  if (it == o.end()) {
    if (defecto)
      return *defecto;
    return fallo(falta(campo));
  }
  if (!it->is_boolean())
    return fallo(tipo_invalido(campo, "a boolean"));
  return it->get<bool>();
}

Resultado<Parte> leer_parte(const json::Valor& v) {
  if (!v.is_object())
    return fallo(tipo_invalido("partes", "an array of objects"));
  Parte p;
  auto original = texto_de(v, "original");
  if (!original)
    return fallo(original.error());
  p.original = std::move(*original);
  auto carpeta = booleano_de(v, "es_carpeta", std::nullopt);
  if (!carpeta)
    return fallo(carpeta.error());
  p.es_carpeta = *carpeta;
  // The only optional field of a part: an index without it still reads, as false.
  auto registro = booleano_de(v, "registro", false);
  if (!registro)
    return fallo(registro.error());
  p.registro = *registro;
  return p;
}

}  // namespace

std::string_view nombre_motivo(Motivo m) {
  return motivos[static_cast<std::size_t>(m)].nombre;
}

std::string_view palabras_motivo(Motivo m) {
  return motivos[static_cast<std::size_t>(m)].palabras;
}

std::optional<Motivo> motivo_por_nombre(std::string_view nombre) {
  for (const auto& m : motivos)
    if (m.nombre == nombre)
      return m.motivo;
  return std::nullopt;
}

// The words searched for are the table's `palabras` with a space before them, spelled out again
// here, so a new wording has to change in both places. A name with none of them counts as manual.
Motivo motivo_del_archivo(std::string_view archivo) {
  // The first that holds wins: a copy taken before a restore may also carry an earlier motive's words.
  if (archivo.find(" antes de restaurar") != std::string_view::npos)
    return Motivo::antes_de_restaurar;
  if (archivo.find(" al cerrar") != std::string_view::npos)
    return Motivo::al_cerrar;
  if (archivo.find(" tras un cierre inesperado") != std::string_view::npos)
    return Motivo::cierre_inesperado;
  if (archivo.find(" durante la partida") != std::string_view::npos)
    return Motivo::durante_la_partida;
  return Motivo::manual;
}

void to_json(json::Valor& j, const Copia& c) {
  j = json::Valor::object();
  j["archivo"] = c.archivo;
  j["fecha"] = c.fecha;
  j["motivo"] = nombre_motivo(c.motivo);
  j["tamano"] = c.tamano;
  j["hueco"] = c.hueco ? json::Valor(*c.hueco) : json::Valor(nullptr);
  j["omitidos"] = c.omitidos;
  j["enlaces"] = c.enlaces;
  j["fijada"] = c.fijada;
}

// Fills a local record and moves it into `c` at the very end, so an exception halfway leaves the
// caller's copy as it was.
void from_json(const json::Valor& j, Copia& c) {
  json::exigir_objeto(j);
  Copia r;
  json::leer_campo(j, "archivo", r.archivo);
  json::leer_campo(j, "fecha", r.fecha);
  if (const auto it = j.find("motivo"); it != j.end()) {
    // A motive that is not a string ends up empty like an unknown name, and both throw. An absent
    // motive keeps the record's default.
    const auto m = it->is_string() ? motivo_por_nombre(it->get<std::string>()) : std::nullopt;
    if (!m)
      throw std::runtime_error("unknown variant for `motivo`");
    r.motivo = *m;
  }
  json::leer_campo(j, "tamano", r.tamano);
  json::leer_campo(j, "hueco", r.hueco);
  json::leer_campo(j, "omitidos", r.omitidos);
  json::leer_campo(j, "enlaces", r.enlaces);
  json::leer_campo(j, "fijada", r.fijada);
  c = std::move(r);
}

std::string indice_a_texto(const Indice& indice) {
  json::Valor j = json::Valor::object();
  j["version"] = indice.version;
  j["juego"] = indice.juego;
  j["id"] = indice.id;
  j["fecha"] = indice.fecha;
  j["motivo"] = nombre_motivo(indice.motivo);
  j["partes"] = json::Valor::array();
  for (const auto& p : indice.partes) {
    json::Valor parte = json::Valor::object();
    parte["original"] = p.original;
    parte["es_carpeta"] = p.es_carpeta;
    parte["registro"] = p.registro;
    j["partes"].push_back(std::move(parte));
  }
  // Written as null when there is no count, which leer_indice_texto reads back as no count.
  j["omitidos"] = indice.omitidos ? json::Valor(*indice.omitidos) : json::Valor(nullptr);
  return json::bonito(j);
}

// Size and nesting are tested on the raw text before parsing, so an oversized or very deep index
// never reaches the parser. Unknown fields are ignored, and the version is stored without being
// compared to anything.
Resultado<Indice> leer_indice_texto(std::string_view texto) {
  if (texto.size() > indice_maximo)
    return fallo("index too large");
  if (json::anida_mas_de(texto, profundidad_maxima))
    return fallo("recursion limit exceeded");
  auto valor = json::parsear_estricto(texto);
  if (!valor)
    return fallo(valor.error());
  const auto& o = *valor;
  if (!o.is_object())
    return fallo("invalid type: expected struct Indice");
  Indice indice;
  const auto version = o.find("version");
  if (version == o.end())
    return fallo(falta("version"));
  auto v = entero<std::uint32_t>(*version, "version");
  if (!v)
    return fallo(v.error());
  indice.version = *v;
  for (auto [campo, destino] : {std::pair{"juego", &indice.juego}, {"id", &indice.id}, {"fecha", &indice.fecha}}) {
    auto t = texto_de(o, campo);
    if (!t)
      return fallo(t.error());
    *destino = std::move(*t);
  }
  auto motivo = texto_de(o, "motivo");
  if (!motivo)
    return fallo(motivo.error());
  const auto m = motivo_por_nombre(*motivo);
  if (!m)
    return fallo("unknown variant `" + *motivo +
                 "`, expected one of `manual`, `al_cerrar`, `antes_de_restaurar`, `durante_la_partida`, "
                 "`cierre_inesperado`");
  indice.motivo = *m;
  const auto partes = o.find("partes");
  if (partes == o.end())
    return fallo(falta("partes"));
  if (!partes->is_array())
    return fallo(tipo_invalido("partes", "a sequence"));
  for (const auto& p : *partes) {
    auto parte = leer_parte(p);
    if (!parte)
      return fallo(parte.error());
    indice.partes.push_back(std::move(*parte));
  }
  if (const auto omitidos = o.find("omitidos"); omitidos != o.end() && !omitidos->is_null()) {
    auto n = entero<std::uint64_t>(*omitidos, "omitidos");
    if (!n)
      return fallo(n.error());
    indice.omitidos = *n;
  }
  return indice;
}

// Each forbidden character becomes a space, then the ends are trimmed: "Nave: Dos?" gives "Nave
// Dos", with two spaces inside. Different titles can share a folder, as "A:B" and "A?B" both give
// "A B".
fs::path carpeta_del_juego(const fs::path& copias, std::string_view nombre) {
  std::string limpio;
  limpio.reserve(nombre.size());
  const std::string reparado = texto::reparar_utf8(nombre);
  for (std::size_t pos = 0; pos < reparado.size();) {
    const std::size_t inicio = pos;
    // Moves `pos` past one whole character, so the bytes from `inicio` to `pos` are copied
    // together and a multibyte letter is never split.
    const char32_t c = texto::siguiente_caracter(reparado, pos);
    const bool prohibido = c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
                           std::u32string_view(U"\"*/:<>?\\|").find(c) != std::u32string_view::npos;
    if (prohibido)
      limpio += ' ';
    else
      limpio.append(reparado, inicio, pos - inicio);
  }
  std::string resultado(texto::recortar(limpio));
  // A title of dots alone, such as "..", is emptied here and becomes "Juego". With separators
  // already replaced, the result stays a direct child of `copias`.
  while (!resultado.empty() && resultado.back() == '.')
    resultado.pop_back();
  if (resultado.empty())
    resultado = "Juego";
  return copias / resultado;
}

// Reads the number between the first marker and the next bracket: "x [Hueco +07].zip" leaves
// "+07", then "07", and answers 7.
std::optional<std::uint32_t> hueco_del_nombre(std::string_view archivo) {
  constexpr std::string_view marca = " [Hueco ";
  const auto i = archivo.find(marca);
  if (i == std::string_view::npos)
    return std::nullopt;
  auto resto = archivo.substr(i + marca.size());
  const auto cierre = resto.find(']');
  if (cierre == std::string_view::npos)
    return std::nullopt;
  resto = resto.substr(0, cierre);
  // from_chars takes no plus sign, so one is removed by hand; a second one fails the digit test
  // below.
  if (resto.starts_with('+'))
    resto.remove_prefix(1);
  if (resto.empty() || resto.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::uint32_t n = 0;
  const auto [fin, error] = std::from_chars(resto.data(), resto.data() + resto.size(), n);
  // Only digits get this far, so an error here means the number does not fit: 4294967296 gives no
  // slot.
  if (error != std::errc{} || fin != resto.data() + resto.size())
    return std::nullopt;
  return n;
}

std::vector<Copia> lista_de_copias(const fs::path& copias, std::string_view nombre) {
  return copias_de_la_carpeta(carpeta_del_juego(copias, nombre));
}

// A folder that is missing or cannot be opened gives an empty list, and an error midway ends the
// walk with the copies found so far.
std::vector<Copia> copias_de_la_carpeta(const fs::path& carpeta) {
  std::vector<Copia> lista;
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
    std::string archivo = texto::reparar_utf8(it->path().filename().native());
    if (!archivo.ends_with(".zip"))
      continue;
    struct stat st{};
    // Times before 1970 are skipped because `fecha` is unsigned and would turn them into huge
    // dates. The entry's own path is used, since `archivo` may have been repaired.
    if (::stat(it->path().c_str(), &st) != 0 || st.st_mtim.tv_sec < 0)
      continue;
    // The fields not set below keep their defaults, as neither the name nor stat tells them.
    Copia c;
    c.fecha = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
    c.tamano = static_cast<std::uint64_t>(st.st_size);
    c.hueco = hueco_del_nombre(archivo);
    c.motivo = motivo_del_archivo(archivo);
    c.archivo = std::move(archivo);
    lista.push_back(std::move(c));
  }
  // Descending order, by the first 19 bytes of the name, then file time, then whole name. A
  // changed file time therefore moves a copy only among those sharing that beginning: with times
  // 100 and 200, the 200 comes first. Shorter names are compared whole.
  std::stable_sort(lista.begin(), lista.end(), [](const Copia& a, const Copia& b) {
    const auto fa = std::string_view(a.archivo).substr(0, 19);
    const auto fb = std::string_view(b.archivo).substr(0, 19);
    if (fa != fb)
      return fa > fb;
    if (a.fecha != b.fecha)
      return a.fecha > b.fecha;
    return a.archivo > b.archivo;
  });
  return lista;
}

}  // namespace zidivur::rozovaz
