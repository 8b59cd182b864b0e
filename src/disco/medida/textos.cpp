// DiskQor's pure texts: the folder key, the cache's reader and writer, the netting and a mount-table line.
// Nothing here touches the disk, so the fuzz tree builds it alone.
#include <algorithm>
#include <array>

#include "disco/medida/medir.h"
#include "nucleo/texto.h"

namespace zidivur::discos {

// Writes the same four names that leer_texto_medidas demands, so a key renamed on one side only
// makes the saved text unreadable.
json::Valor a_json(const Medida& m) {
  json::Valor j = json::Valor::object();
  j["bytes"] = m.bytes;
  j["en_disco"] = m.en_disco;
  j["archivos"] = m.archivos;
  j["fecha"] = m.fecha;
  return j;
}

// The closing slash is what lets dentro_de compare keys as plain prefixes. "C:\Juegos" becomes
// "c:/juegos/", and an empty path becomes "/".
std::string clave_carpeta(std::string_view ruta) {
  std::string t(ruta);
  std::replace(t.begin(), t.end(), '\\', '/');
  t = texto::minusculas(t);
  if (t.empty() || t.back() != '/')
    t.push_back('/');
  return t;
}

Resultado<Medidas> leer_texto_medidas(std::string_view texto) {
  if (texto.size() > 64u * 1024 * 1024)
    return fallo("demasiado grande");
  // Two levels are the outer object and one object per folder; deeper text is refused before the
  // parser sees it.
  if (json::anida_mas_de(texto, 2))
    return fallo("anidado de más");
  auto v = json::parsear_estricto(texto);
  if (!v)
    return std::unexpected(v.error());
  if (!v->is_object())
    return fallo("no es un objeto");
  Medidas r;
  for (const auto& [clave, valor] : v->items()) {
    if (!valor.is_object())
      return fallo(clave + ": no es un objeto");
    Medida m;
    const std::array<std::pair<const char*, std::uint64_t*>, 4> campos = {
        {{"bytes", &m.bytes}, {"en_disco", &m.en_disco}, {"archivos", &m.archivos}, {"fecha", &m.fecha}}};
    for (const auto& [nombre, destino] : campos) {
      const auto it = valor.find(nombre);
      if (it == valor.end())
        return fallo(clave + ": falta " + nombre);
      // A negative or fractional number fails here, and one bad entry rejects the whole text.
      if (!it->is_number_unsigned())
        return fallo(clave + ": " + nombre + " no es un entero sin signo");
      *destino = it->get<std::uint64_t>();
    }
    r[clave] = m;
  }
  return r;
}

std::string texto_medidas(const std::vector<std::pair<std::string, Medida>>& medidas) {
  json::Valor j = json::Valor::object();
  for (const auto& [clave, m] : medidas)
    j[clave] = a_json(m);
  return json::compacto(j);
}

namespace {
// Keys end in a slash, so "c:/juegos2/" is not inside "c:/juegos/". A key is not inside itself
// either.
bool dentro_de(const std::string& interior, const std::string& exterior) {
  return interior.size() > exterior.size() && interior.compare(0, exterior.size(), exterior) == 0;
}
std::uint64_t restar(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }
}  // namespace

// Subtracts from each folder the ones directly below it. With a/ at 100 bytes, a/b/ at 40 and
// a/b/c/ at 10, the results are 60, 30 and 10. The amounts come from the untouched input, so the
// visiting order does not matter.
Medidas netear_medidas(const Medidas& medidas) {
  Medidas r = medidas;
  for (auto& [p, m] : r) {
    std::vector<const std::pair<const std::string, Medida>*> dentro;
    for (const auto& q : medidas)
      if (dentro_de(q.first, p))
        dentro.push_back(&q);
    for (const auto* q : dentro) {
      // A folder held by another one in the list is already counted in it; subtracting both would
      // take it off twice.
      const bool en_otra = std::any_of(dentro.begin(), dentro.end(),
                                       [&](const auto* o) { return o != q && dentro_de(q->first, o->first); });
      if (en_otra)
        continue;
      m.bytes = restar(m.bytes, q->second.bytes);
      m.en_disco = restar(m.en_disco, q->second.en_disco);
      m.archivos = restar(m.archivos, q->second.archivos);
    }
  }
  return r;
}

std::optional<Montaje> parsear_linea_montaje(std::string_view linea) {
  const auto esp = linea.find(' ');
  const auto dispositivo = linea.substr(0, esp);
  // Without a space, esp + 1 would wrap to 0 and the device would be read as the mount point.
  if (dispositivo.substr(0, 5) != "/dev/" || esp == std::string_view::npos)
    return std::nullopt;
  auto resto = linea.substr(esp + 1);
  std::string punto(resto.substr(0, resto.find(' ')));
  // The backslash escape goes last: "\134040" must end as the literal "\040", and decoding "\134"
  // earlier would leave a "\040" for a later pass to turn into a space.
  static constexpr std::array<std::pair<std::string_view, char>, 4> escapes = {
      {{"\\040", ' '}, {"\\011", '\t'}, {"\\012", '\n'}, {"\\134", '\\'}}};
  for (const auto& [escape, c] : escapes) {
    std::string r;
    std::size_t i = 0;
    while (true) {
      const auto j = punto.find(escape, i);
      if (j == std::string::npos)
        break;
      r.append(punto, i, j - i);
      r.push_back(c);
      i = j + escape.size();
    }
    r.append(punto, i);
    punto = std::move(r);
  }
  return Montaje{.punto = std::move(punto), .dispositivo = std::string(dispositivo)};
}

}  // namespace zidivur::discos
