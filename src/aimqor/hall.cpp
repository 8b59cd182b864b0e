/*
 * Keeps the sharing choice and the page's settings in one JSON file of the data folder, and
 * fetches the hall entry from the backend with a second file as its cache. A change to the
 * settings reads the whole file, alters one field and writes it back under one mutex, so that two
 * changes made at once do not lose each other. A download reads its cache first, probes the
 * backend for the entry's `actualizado` value alone, and asks for the full row only when that
 * value differs from the cached one.
 */
#include "aimqor/hall.h"

#include "bench/ajustes.h"
#include "contribuir/ajustes.h"
#include "contribuir/transporte.h"
#include "nucleo/archivos.h"

namespace zidivur::aimqor {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Held from reading the settings file to writing it back. leer_ajustes_hall does not take it: the
// writers call that function with the lock held, and a std::mutex cannot be locked twice by one
// thread.
std::mutex& bloqueo_ajustes_hall() {
  static std::mutex m;
  return m;
}

std::optional<fs::path> ruta_ajustes_hall() {
  return archivos::ruta_datos("aimqor_ajustes.json");
}

// Accepts two shapes: an object with optional members, or an array of exactly two values in the
// order compartir, interfaz. [true, null] gives compartir = true and no interfaz. A null or absent
// member leaves its field unset; a compartir of another type rejects the whole text.
Resultado<AjustesHall> ajustes_hall_de_texto(std::string_view texto) {
  auto v = json::parsear_estricto(texto);
  if (!v)
    return std::unexpected(v.error());
  AjustesHall a;
  const auto compartir = [&](const json::Valor& c) -> Resultado<void> {
    if (c.is_boolean())
      a.compartir = c.get<bool>();
    else if (!c.is_null())
      return fallo("compartir: se esperaba true, false o null");
    return {};
  };
  if (v->is_array()) {
    if (v->size() != 2)
      return fallo("se esperaban dos valores");
    if (auto r = compartir((*v)[0]); !r)
      return std::unexpected(r.error());
    if (!(*v)[1].is_null())
      a.interfaz = (*v)[1];
    return a;
  }
  if (!v->is_object())
    return fallo("se esperaba un objeto");
  if (const auto it = v->find("compartir"); it != v->end())
    if (auto r = compartir(*it); !r)
      return std::unexpected(r.error());
  if (const auto it = v->find("interfaz"); it != v->end() && !it->is_null())
    a.interfaz = *it;
  return a;
}

std::string texto_ajustes_hall(const AjustesHall& a) {
  json::Valor j = json::Valor::object();
  // Written as null while undecided, which the reader turns back into an unset field, so an
  // undecided choice survives a save of the other setting.
  j["compartir"] = a.compartir ? json::Valor(*a.compartir) : json::Valor(nullptr);
  if (a.interfaz)
    j["interfaz"] = *a.interfaz;
  return json::bonito(j);
}

AjustesHall leer_ajustes_hall() {
  const auto ruta = ruta_ajustes_hall();
  if (!ruta)
    return {};
  auto a = archivos::leer_con_regla<AjustesHall>(*ruta, ajustes_hall_de_texto, AjustesHall{});
  return a ? std::move(*a) : AjustesHall{};
}

Resultado<void> guardar_interfaz(const json::Valor& ajustes) {
  // The limit applies to the compact form, while the file itself is written indented.
  if (!ajustes.is_object() || json::compacto(ajustes).size() > tamano_maximo_interfaz)
    return fallo("ajustes no válidos");
  std::lock_guard l(bloqueo_ajustes_hall());
  const auto ruta = ruta_ajustes_hall();
  if (!ruta)
    return fallo("sin carpeta de datos");
  // Read again under the lock so that the stored sharing choice is carried over into the new file.
  auto a = leer_ajustes_hall();
  a.interfaz = ajustes;
  if (!archivos::escribir_atomico(*ruta, texto_ajustes_hall(a)))
    return fallo("no se pudo guardar");
  return {};
}

void cambiar_compartir(bool si) {
  std::lock_guard l(bloqueo_ajustes_hall());
  const auto ruta = ruta_ajustes_hall();
  if (!ruta)
    return;
  auto a = leer_ajustes_hall();
  a.compartir = si;
  archivos::escribir_atomico(*ruta, texto_ajustes_hall(a));
}

ConsultaHall& consulta_hall_aim() {
  static ConsultaHall c;
  return c;
}

namespace {

constexpr std::size_t limite_cache = 16u << 20;

// The cache file's entry; nothing when it is missing. A file that exists but cannot be read, is too large or is
// not an entry is moved aside, so that the next fresh entry does not overwrite what it holds.
std::optional<json::Valor> leer_cache_hall(const fs::path& ruta) {
  auto l = archivos::leer_texto_con_reintentos(ruta);
  if (l.estado == archivos::Estado::falta)
    return std::nullopt;
  if (l.estado != archivos::Estado::leido) {
    archivos::apartar_danado(ruta, l.motivo);
    return std::nullopt;
  }
  if (l.texto.size() > limite_cache) {
    archivos::apartar_danado(ruta, "demasiado grande");
    return std::nullopt;
  }
  auto v = json::parsear(l.texto);
  if (!v || !v->is_object()) {
    archivos::apartar_danado(ruta, v ? "no es una entrada del Hall of Fame" : v.error());
    return std::nullopt;
  }
  return std::move(*v);
}

}  // namespace

std::optional<json::Valor> descargar_hall(std::string_view clave, std::string_view archivo, ConsultaHall& consulta) {
  const auto ruta = archivos::ruta_datos(archivo);
  if (!ruta)
    return std::nullopt;
  auto cache = leer_cache_hall(*ruta);
  // What the cache offers as an answer: nothing without a cached entry, but a JSON null when the
  // entry exists and lacks "datos".
  const auto datos_guardados = [&]() -> std::optional<json::Valor> {
    if (!cache)
      return std::nullopt;
    const auto it = cache->find("datos");
    return it == cache->end() ? json::Valor(nullptr) : *it;
  };
  {
    std::lock_guard l(consulta.m);
    const auto ahora = reloj::monotono();
    if (consulta.ultima && ahora - *consulta.ultima < 60s)
      return datos_guardados();
    // Noted before the request, so a failed attempt also counts and the next one waits 60 s. The
    // lock ends here and is not held during the network calls.
    consulta.ultima = ahora;
  }
  const auto valor_de = [](const json::Valor& o, const char* k) {
    const auto it = o.find(k);
    return it == o.end() ? json::Valor(nullptr) : *it;
  };
  const json::Valor actualizado = cache ? valor_de(*cache, "actualizado") : json::Valor(nullptr);
  const auto sonda = contribuir::consultar_backend(clave, "actualizado");
  if (!sonda || !*sonda || !(*sonda)->is_object())
    return datos_guardados();
  // With no cache the left-hand side is compared with null, so a probe without "actualizado" also
  // ends here, with nothing.
  if (json::iguales(valor_de(**sonda, "actualizado"), actualizado))
    return datos_guardados();
  const auto fila = contribuir::consultar_backend(clave, "actualizado,datos");
  if (!fila || !*fila || !(*fila)->is_object())
    return datos_guardados();
  // The whole row is stored, since the next probe is compared with its "actualizado". The result
  // of the write is not checked: the fresh data is returned either way.
  archivos::escribir_atomico(*ruta, json::compacto(**fila));
  return valor_de(**fila, "datos");
}

PermisosCompartir compartir_permisos() {
  PermisosCompartir p;
  p.activo = contribuir::activado() && contribuir::metricas_leer().aimqor;
  // An unset optional differs from false, so an undecided choice counts as sharing here; only a
  // stored false turns it off.
  p.compartir = leer_ajustes_hall().compartir != false;
  p.apodo = bench::leer_ajustes_bench().apodo;
  p.elegido = bench::hay_ajustes_bench();
  return p;
}

}  // namespace zidivur::aimqor
