/*
 * Keeps two sets of user choices: the contribution settings in contribuir.json and the metric
 * switches in metricas.json. Settings are served from a copy in memory tied to the file's path,
 * and changes to them run as read, change, atomic write and copy update under cerrojo_ajustes.
 * Metric switches are read from their file on each call. When contribuir_activar or
 * guardar_metricas cannot save a switch-off, a cap in memory holds it, and the readers apply that
 * cap over what the file says. cerrojo_ajustes is taken before cerrojo_cache, and that order must
 * be kept to avoid a deadlock.
 */
#include "contribuir/ajustes.h"

#include <sodium.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>

#include "nucleo/archivos.h"
#include "nucleo/tr.h"

namespace zidivur::contribuir {
namespace {

constexpr std::size_t profundidad_maxima = 64;
// 8 MiB, or 8,388,608 bytes; a text of exactly this size still passes.
constexpr std::size_t limite_archivo = 8 << 20;

// Guards the slot returned by cache(). It is not held during disk access, so readers do not wait
// for a slow file.
std::mutex cerrojo_cache;
// The settings and the file they came from: a changed data folder is read anew.
struct Cache {
  // Empty when there is no data folder; two empty paths compare equal, so the settings then live
  // in memory.
  std::optional<std::filesystem::path> ruta;
  Ajustes ajustes;
};
std::optional<Cache>& cache() {
  static std::optional<Cache> c;
  return c;
}
// Every read-change-save of the file; plain readers do not take it.
std::mutex cerrojo_ajustes;

// A switch-off that could not be written still holds in this process: the file may say on, and whatever
// reads the settings again (a changed data folder, a test forgetting the copy) must not send behind the
// user's back. A later switch-on that reaches the disk lifts it.
std::atomic<bool> apagado_sin_guardar = false;

// Consent switches the user turned off in a change that could not be written: they stay off in this process,
// whatever the file says, until a change reaches the disk.
std::mutex cerrojo_tope_metricas;
std::optional<Metricas> tope_metricas;

// Can turn activado off but not on. It works on the copy being returned, so the slot keeps its own
// value.
Ajustes con_tope(Ajustes a) {
  if (apagado_sin_guardar.load())
    a.activado = false;
  return a;
}

// Size and depth are checked before parsing, so an oversized or deeply nested text does not reach
// the parser.
Resultado<json::Valor> parsear_limitado(std::string_view texto) {
  if (texto.size() > limite_archivo)
    return fallo("demasiado grande");
  if (json::anida_mas_de(texto, profundidad_maxima))
    return fallo("anidado demasiado profundo");
  return json::parsear_estricto(texto);
}

// A missing key or a value of another type leaves destino at its default, so one odd field does
// not cost the user the rest of the file.
template <class T>
void campo(const json::Valor& v, const char* clave, T& destino) {
  const auto it = v.find(clave);
  if (it == v.end())
    return;
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean())
      destino = it->get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string())
      destino = it->get<std::string>();
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (it->is_array()) {
      // A list replaces the default instead of adding to it, and elements that are not strings are
      // skipped: ["a", 3, "b"] gives "a" and "b".
      destino.clear();
      for (const auto& e : *it)
        if (e.is_string())
          destino.push_back(e.get<std::string>());
    }
  } else {
    // Negative, fractional and too large numbers are ignored, not cut down: for a 32-bit T,
    // 4294967296 leaves the default in place.
    if (it->is_number_unsigned() && it->template get<std::uint64_t>() <= std::numeric_limits<T>::max())
      destino = static_cast<T>(it->template get<std::uint64_t>());
  }
}

std::optional<std::filesystem::path> ruta_ajustes() {
  return archivos::ruta_datos("contribuir.json");
}

// A missing file or data folder gives the defaults and leaves the disk alone. A text that can be
// read but is not valid settings is treated like a damaged file.
Ajustes leer_del_disco() {
  const auto ruta = ruta_ajustes();
  if (!ruta)
    return {};
  auto l = archivos::leer_texto_con_reintentos(*ruta);
  if (l.estado == archivos::Estado::falta)
    return {};
  // Unreadable after the retries counts as damaged: moved aside, so that the next save cannot replace what
  // it still holds.
  if (l.estado == archivos::Estado::danado || l.estado == archivos::Estado::ilegible) {
    archivos::apartar_danado(*ruta, l.motivo);
    return {};
  }
  auto a = leer_ajustes(l.texto);
  if (!a) {
    archivos::apartar_danado(*ruta, a.error());
    return {};
  }
  return std::move(*a);
}

}  // namespace

// 16 random bytes as 32 lower-case hex digits. The result is empty if libsodium cannot start;
// callers here treat an empty identifier as not yet made, so a later call tries again.
std::string hex_aleatorio() {
  if (sodium_init() < 0)
    return {};
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  static constexpr char hex[] = "0123456789abcdef";
  std::string r;
  for (const auto c : b) {
    r += hex[c >> 4];
    r += hex[c & 15];
  }
  return r;
}

// The dashes go before bytes 4, 6, 8 and 10, giving groups of 8, 4, 4, 4 and 12 digits. The two
// masks fix the marker bits and keep the rest random: 0xab in byte 6 becomes 0x4b, 0xff in byte 8
// becomes 0xbf.
std::string nuevo_uuid() {
  if (sodium_init() < 0)
    return {};
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char hex[] = "0123456789abcdef";
  std::string r;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10)
      r += '-';
    r += hex[b[i] >> 4];
    r += hex[b[i] & 15];
  }
  return r;
}

// Looks into a given settings file without touching the copy in memory. It neither retries nor
// moves a damaged file aside, unlike leer_del_disco.
std::optional<std::string> instalacion_de(const std::filesystem::path& ruta) {
  const auto l = archivos::leer_texto_con_reintentos(ruta, archivos::Reintentos::no);
  if (l.estado != archivos::Estado::leido)
    return std::nullopt;
  auto a = leer_ajustes(l.texto);
  if (!a || a->instalacion.empty())
    return std::nullopt;
  return a->instalacion;
}

Resultado<Ajustes> leer_ajustes(std::string_view texto) {
  auto v = parsear_limitado(texto);
  if (!v)
    return std::unexpected(v.error());
  if (!v->is_object())
    return fallo("se esperaba un objeto");
  Ajustes a;
  campo(*v, "activado", a.activado);
  campo(*v, "instalacion", a.instalacion);
  campo(*v, "huellas", a.huellas);
  campo(*v, "ultimo_intento", a.ultimo_intento);
  campo(*v, "ultimo_error", a.ultimo_error);
  campo(*v, "ultimo_envio", a.ultimo_envio);
  campo(*v, "hw_huella", a.hw_huella);
  campo(*v, "hw_enviado", a.hw_enviado);
  campo(*v, "red_enviada", a.red_enviada);
  campo(*v, "formato", a.formato);
  campo(*v, "motivo_error", a.motivo_error);
  campo(*v, "motivo_fecha", a.motivo_fecha);
  return a;
}

std::string escribir_ajustes(const Ajustes& a) {
  return json::bonito(json::Valor(a));
}

Ajustes contribuir_leer() {
  const auto ruta = ruta_ajustes();
  {
    std::lock_guard l(cerrojo_cache);
    if (cache() && cache()->ruta == ruta)
      return con_tope(cache()->ajustes);
  }
  // Read outside the slot's lock: the retries may take 450 ms. Two first readers both read; the first to
  // fill the slot wins, and both give what the file held.
  auto leidos = leer_del_disco();
  std::lock_guard l(cerrojo_cache);
  // Checked again because a save may have filled the slot during the read; what was just read
  // would then be older and must not replace it.
  if (!cache() || cache()->ruta != ruta)
    cache() = Cache{ruta, std::move(leidos)};
  return con_tope(cache()->ajustes);
}

// The copy takes the new settings even if the write fails, so they hold until exit or until the
// copy is dropped. It does not take cerrojo_ajustes: id_instalacion calls it with that lock held,
// and std::mutex cannot be locked twice by one thread.
bool guardar_ajustes_contribuir(const Ajustes& a) {
  bool escrito = false;
  const auto ruta = ruta_ajustes();
  if (ruta)
    escrito = archivos::escribir_atomico(*ruta, escribir_ajustes(a));
  std::lock_guard l(cerrojo_cache);
  cache() = Cache{ruta, a};
  return escrito;
}

void olvidar_ajustes_contribuir() {
  std::lock_guard l(cerrojo_cache);
  cache().reset();
}

// Lifts both caps but leaves the settings copy; olvidar_ajustes_contribuir drops that one.
void olvidar_topes() {
  apagado_sin_guardar = false;
  std::lock_guard l(cerrojo_tope_metricas);
  tope_metricas.reset();
}

// The lock covers both the check and the save, so two first callers cannot make two different
// identifiers.
std::string id_instalacion() {
  std::lock_guard l(cerrojo_ajustes);
  auto a = contribuir_leer();
  if (a.instalacion.empty()) {
    a.instalacion = hex_aleatorio();
    (void)guardar_ajustes_contribuir(a);
  }
  return a.instalacion;
}

// cambio runs with cerrojo_ajustes held, so it must not call this function, id_instalacion or
// contribuir_activar, which would deadlock. If the write fails the copy keeps its former contents.
// Without a data folder the change is kept in memory and counts as a success.
Resultado<Ajustes> modificar_ajustes_contribuir(const std::function<void(Ajustes&)>& cambio) {
  std::lock_guard l(cerrojo_ajustes);
  auto a = contribuir_leer();
  cambio(a);
  const auto ruta = ruta_ajustes();
  if (ruta && !archivos::escribir_atomico(*ruta, escribir_ajustes(a)))
    return fallo(std::string(tr("No se pudieron guardar los cambios en el disco.")));
  std::lock_guard c(cerrojo_cache);
  cache() = Cache{ruta, a};
  return a;
}

Resultado<void> contribuir_activar(bool activo) {
  std::lock_guard l(cerrojo_ajustes);
  const auto antes = contribuir_leer();
  auto a = antes;
  a.activado = activo;
  // Made when sharing is turned on and none exists; turning it off keeps the identifier, so
  // turning it on again reuses it.
  if (activo && a.instalacion.empty())
    a.instalacion = hex_aleatorio();
  const auto ruta = ruta_ajustes();
  if (ruta && !archivos::escribir_atomico(*ruta, escribir_ajustes(a))) {
    // The most restrictive of what the file holds and what was asked stays in force until exit.
    if (!activo)
      apagado_sin_guardar = true;
    auto queda = antes;
    // On to off gives off, and off to on stays off, since the file does not hold the new consent.
    // Starting from antes also drops an identifier made for the failed change.
    queda.activado = antes.activado && activo;
    std::lock_guard c(cerrojo_cache);
    cache() = Cache{ruta, queda};
    return fallo(std::string(tr("No se pudieron guardar los cambios en el disco.")));
  }
  // Either saved choice lifts the cap, because the file now agrees with the user. Until the copy
  // is replaced below, readers still get the former one.
  apagado_sin_guardar = false;
  std::lock_guard c(cerrojo_cache);
  cache() = Cache{ruta, a};
  return {};
}

bool activado() {
  return contribuir_leer().activado;
}

namespace {

// The order must match campos_metricas, which pairs with it by index. Files in list form also
// depend on it, so reordering would change what they mean.
constexpr const char* claves_metricas[] = {"rutas", "hardware", "pantallas", "perifericos", "red",
                                           "pais",  "partidas", "bench",     "aimqor"};

// The pointers lead into m, which must outlive the array.
std::array<bool*, 9> campos_metricas(Metricas& m) {
  return {&m.rutas, &m.hardware, &m.pantallas, &m.perifericos, &m.red, &m.pais, &m.partidas, &m.bench, &m.aimqor};
}

}  // namespace

// Takes an object by key or a list by position; whatever is absent keeps its default, so [false,
// true] sets rutas off and hardware on and leaves the rest. Unlike campo, a value that is not a
// boolean rejects the whole text, as does a list of more than nine.
Resultado<Metricas> leer_metricas(std::string_view texto) {
  auto v = parsear_limitado(texto);
  if (!v)
    return std::unexpected(v.error());
  Metricas m;
  auto campos = campos_metricas(m);
  if (v->is_object()) {
    for (std::size_t i = 0; i < campos.size(); ++i)
      if (const auto it = v->find(claves_metricas[i]); it != v->end()) {
        if (!it->is_boolean())
          return fallo(std::string("se esperaba un booleano en ") + claves_metricas[i]);
        *campos[i] = it->get<bool>();
      }
    return m;
  }
  if (v->is_array()) {
    if (v->size() > campos.size())
      return fallo("demasiados valores");
    for (std::size_t i = 0; i < v->size(); ++i) {
      if (!(*v)[i].is_boolean())
        return fallo("se esperaba un booleano");
      *campos[i] = (*v)[i].get<bool>();
    }
    return m;
  }
  return fallo("se esperaba un objeto o una lista");
}

// Stricter than leer_metricas: each switch must be present and boolean, so no default can stand in
// for a choice the caller left out.
Resultado<Metricas> metricas_completas(const json::Valor& v) {
  if (!v.is_object())
    return fallo("se esperaba un objeto");
  Metricas m;
  auto campos = campos_metricas(m);
  for (std::size_t i = 0; i < campos.size(); ++i) {
    const auto it = v.find(claves_metricas[i]);
    if (it == v.end() || !it->is_boolean())
      return fallo(std::string("se esperaba un booleano en ") + claves_metricas[i]);
    *campos[i] = it->get<bool>();
  }
  return m;
}

std::string escribir_metricas(const Metricas& m) {
  return json::bonito(json::Valor(m));
}

namespace {

// Switch by switch, on only where both are on; the copy of b is there because campos_metricas
// needs a mutable object.
Metricas y(Metricas a, const Metricas& b) {
  auto ca = campos_metricas(a);
  Metricas copia = b;
  auto cb = campos_metricas(copia);
  for (std::size_t i = 0; i < ca.size(); ++i)
    *ca[i] = *ca[i] && *cb[i];
  return a;
}

Metricas metricas_del_archivo();

}  // namespace

// The cap comes last, so it also holds over the defaults given for a missing file.
Metricas metricas_leer() {
  auto m = metricas_del_archivo();
  std::lock_guard l(cerrojo_tope_metricas);
  return tope_metricas ? y(m, *tope_metricas) : m;
}

namespace {
// A missing file gives the defaults, but a damaged one is replaced by a file with everything off;
// otherwise the next read would find no file and return to the defaults.
Metricas metricas_del_archivo() {
  const Metricas apagadas{false, false, false, false, false, false, false, false, false};
  const auto ruta = archivos::ruta_datos("metricas.json");
  if (!ruta)
    return {};
  auto l = archivos::leer_texto_con_reintentos(*ruta);
  if (l.estado == archivos::Estado::falta)
    return {};
  // The file is left in place, so a later read can still recover the user's choices.
  if (l.estado == archivos::Estado::ilegible)
    return apagadas;
  // Starts as a failure with the read's reason, so a damaged file takes the same way out as a text
  // that does not parse.
  Resultado<Metricas> m = fallo(l.motivo);
  if (l.estado == archivos::Estado::leido)
    m = leer_metricas(l.texto);
  if (m)
    return *m;
  // Nothing is shared until the user decides again.
  archivos::apartar_danado(*ruta, m.error());
  (void)archivos::escribir_atomico(*ruta, escribir_metricas(apagadas));
  return apagadas;
}
}  // namespace

Resultado<void> guardar_metricas(const Metricas& m) {
  const auto ruta = archivos::ruta_datos("metricas.json");
  // Held across the write, so that with two savers the cap matches whichever finished last.
  std::lock_guard l(cerrojo_tope_metricas);
  if (!ruta || !archivos::escribir_atomico(*ruta, escribir_metricas(m))) {
    // Failed saves can only narrow the cap: if one turns red off and the next turns red on and
    // pais off, both stay off until a save succeeds. Having no data folder counts as a failure
    // here.
    tope_metricas = y(tope_metricas.value_or(Metricas{}), m);
    return fallo(std::string(tr("No se pudieron guardar los cambios en el disco.")));
  }
  tope_metricas.reset();
  return {};
}

}  // namespace zidivur::contribuir
