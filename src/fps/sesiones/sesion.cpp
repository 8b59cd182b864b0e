// "fps.json": its record, reader and writer.
#include "fps/sesiones/sesion.h"

#include <algorithm>
#include <cmath>

#include "nucleo/archivos.h"

namespace zidivur::graficos {
namespace {

// A file larger than this is not one the recorder wrote: a thousand sessions of a few hundred bytes each.
constexpr std::size_t max_bytes = std::size_t{16} << 20;
constexpr std::size_t max_anidamiento = 64;

json::Valor numero(std::optional<float> f) {
  if (!f || !std::isfinite(*f))
    return nullptr;
  return json::flotante(*f);
}
template <class T>
json::Valor opcional(const std::optional<T>& v) {
  return v ? json::Valor(*v) : json::Valor(nullptr);
}

// Fields the file must hold; the others read as "" / false / null when missing.
template <class T>
void exigido(const json::Valor& j, const char* clave, T& destino) {
  if (!j.contains(clave))
    throw json::ErrorRegistro(std::string("falta ") + clave);
  json::leer_campo(j, clave, destino);
}
// A float that may be null (written so when it was not finite).
void flotante_exigido(const json::Valor& j, const char* clave, float& destino) {
  if (!j.contains(clave))
    throw json::ErrorRegistro(std::string("falta ") + clave);
  const auto& v = j.at(clave);
  if (v.is_null()) {
    destino = NAN;
    return;
  }
  json::leer_campo(j, clave, destino);
}

}  // namespace

bool Sesion::operator==(const Sesion& o) const {
  const auto mismo = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  const bool graficos_iguales =
      graficos.has_value() == o.graficos.has_value() && (!graficos || json::iguales(*graficos, *o.graficos));
  return id == o.id && nombre == o.nombre && fecha == o.fecha && segundos == o.segundos && frames == o.frames &&
         mismo(fps_media, o.fps_media) && mismo(fps_mediana, o.fps_mediana) && mismo(fps_1_bajo, o.fps_1_bajo) &&
         tirones == o.tirones && gpu_uso_pct == o.gpu_uso_pct && cuello == o.cuello && ram_max_pct == o.ram_max_pct &&
         virtual_max_pct == o.virtual_max_pct && vram_max_gb == o.vram_max_gb && cpu_temp_max == o.cpu_temp_max &&
         gpu_temp_max == o.gpu_temp_max && ram_temp_max == o.ram_temp_max &&
         generacion_detectada == o.generacion_detectada && generacion_desconocida == o.generacion_desconocida &&
         graficos_iguales && enviada == o.enviada && monitor == o.monitor && gpu == o.gpu && cpu == o.cpu &&
         sistema == o.sistema && whea == o.whea;
}

json::Valor a_json(const Whea& w) {
  json::Valor j = json::Valor::object();
  j["total"] = w.total;
  j["procesador"] = w.procesador;
  j["memoria"] = w.memoria;
  j["pcie"] = w.pcie;
  j["driver"] = w.driver;
  return j;
}

json::Valor a_json(const Sesion& s) {
  json::Valor j = json::Valor::object();
  j["id"] = s.id;
  j["nombre"] = s.nombre;
  j["fecha"] = s.fecha;
  j["segundos"] = s.segundos;
  j["frames"] = s.frames;
  j["fps_media"] = numero(s.fps_media);
  j["fps_mediana"] = numero(s.fps_mediana);
  j["fps_1_bajo"] = numero(s.fps_1_bajo);
  j["tirones"] = s.tirones;
  j["gpu_uso_pct"] = numero(s.gpu_uso_pct);
  j["cuello"] = opcional(s.cuello);
  j["ram_max_pct"] = opcional(s.ram_max_pct);
  j["virtual_max_pct"] = opcional(s.virtual_max_pct);
  j["vram_max_gb"] = numero(s.vram_max_gb);
  j["cpu_temp_max"] = numero(s.cpu_temp_max);
  j["gpu_temp_max"] = numero(s.gpu_temp_max);
  j["ram_temp_max"] = numero(s.ram_temp_max);
  j["generacion_detectada"] = s.generacion_detectada;
  j["generacion_desconocida"] = s.generacion_desconocida;
  j["graficos"] = s.graficos ? *s.graficos : json::Valor(nullptr);
  j["enviada"] = s.enviada;
  j["monitor"] = opcional(s.monitor);
  j["gpu"] = s.gpu;
  j["cpu"] = s.cpu;
  j["sistema"] = s.sistema;
  j["whea"] = s.whea ? a_json(*s.whea) : json::Valor(nullptr);
  return j;
}

bool serializar_sesion_fps(const Sesion& s, std::string& salida) {
  try {
    salida += json::compacto(a_json(s));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

Resultado<Sesion> sesion_de_json(const json::Valor& j) {
  try {
    json::exigir_objeto(j);
    Sesion s;
    exigido(j, "id", s.id);
    exigido(j, "nombre", s.nombre);
    exigido(j, "fecha", s.fecha);
    exigido(j, "segundos", s.segundos);
    exigido(j, "frames", s.frames);
    flotante_exigido(j, "fps_media", s.fps_media);
    flotante_exigido(j, "fps_mediana", s.fps_mediana);
    flotante_exigido(j, "fps_1_bajo", s.fps_1_bajo);
    exigido(j, "tirones", s.tirones);
    json::leer_campo(j, "gpu_uso_pct", s.gpu_uso_pct);
    json::leer_campo(j, "cuello", s.cuello);
    json::leer_campo(j, "ram_max_pct", s.ram_max_pct);
    json::leer_campo(j, "virtual_max_pct", s.virtual_max_pct);
    json::leer_campo(j, "vram_max_gb", s.vram_max_gb);
    json::leer_campo(j, "cpu_temp_max", s.cpu_temp_max);
    json::leer_campo(j, "gpu_temp_max", s.gpu_temp_max);
    json::leer_campo(j, "ram_temp_max", s.ram_temp_max);
    exigido(j, "generacion_detectada", s.generacion_detectada);
    json::leer_campo(j, "generacion_desconocida", s.generacion_desconocida);
    if (const auto it = j.find("graficos"); it != j.end() && !it->is_null())
      s.graficos = *it;
    json::leer_campo(j, "enviada", s.enviada);
    json::leer_campo(j, "monitor", s.monitor);
    json::leer_campo(j, "gpu", s.gpu);
    json::leer_campo(j, "cpu", s.cpu);
    json::leer_campo(j, "sistema", s.sistema);
    if (const auto it = j.find("whea"); it != j.end() && !it->is_null()) {
      json::exigir_objeto(*it);
      Whea w;
      json::leer_campo(*it, "total", w.total);
      json::leer_campo(*it, "procesador", w.procesador);
      json::leer_campo(*it, "memoria", w.memoria);
      json::leer_campo(*it, "pcie", w.pcie);
      json::leer_campo(*it, "driver", w.driver);
      s.whea = w;
    }
    return s;
  } catch (const std::exception& e) {
    return fallo(e.what());
  }
}

Resultado<std::vector<Sesion>> leer_texto_sesiones(std::string_view texto) {
  if (texto.size() > max_bytes)
    return fallo("más de 16 MiB");
  if (json::anida_mas_de(texto, max_anidamiento))
    return fallo("anidado demasiado hondo");
  auto v = json::parsear_estricto(texto);
  if (!v)
    return std::unexpected(v.error());
  if (!v->is_array())
    return fallo("se esperaba una lista");
  std::vector<Sesion> r;
  r.reserve(v->size());
  for (const auto& e : *v) {
    auto s = sesion_de_json(e);
    if (!s)
      return fallo("sesión " + std::to_string(r.size() + 1) + ": " + s.error());
    r.push_back(std::move(*s));
  }
  return r;
}

std::vector<Sesion> leer_sesiones_fps() {
  const auto ruta = archivos::ruta_datos("fps.json");
  if (!ruta)
    return {};
  auto r = archivos::leer_con_regla<std::vector<Sesion>>(*ruta, leer_texto_sesiones, std::vector<Sesion>{});
  return r ? std::move(*r) : std::vector<Sesion>{};
}

bool guardar_sesiones_fps(const std::vector<Sesion>& sesiones) {
  const auto ruta = archivos::ruta_datos("fps.json");
  if (!ruta)
    return false;
  std::string texto = "[";
  for (const auto& s : sesiones) {
    if (texto.size() > 1)
      texto += ',';
    if (!serializar_sesion_fps(s, texto))
      return false;
  }
  texto += ']';
  return archivos::escribir_atomico(*ruta, texto);
}

std::mutex& bloqueo_fps_json() {
  static std::mutex m;
  return m;
}

std::vector<Sesion> sesiones_fps_juego(std::string_view id) {
  std::vector<Sesion> r;
  for (auto& s : leer_sesiones_fps())
    if (s.id == id)
      r.push_back(std::move(s));
  std::reverse(r.begin(), r.end());
  return r;
}

}  // namespace zidivur::graficos
