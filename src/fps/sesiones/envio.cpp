// The community row of a recorded session.
#include "fps/sesiones/envio.h"

#include <cmath>
#include <limits>

#include "igpu/igpu.h"
#include "nucleo/fechas.h"

namespace zidivur::fps {
namespace {

json::Valor numero(float f) {
  return std::isfinite(f) ? json::Valor(json::flotante(f)) : json::Valor(nullptr);
}
json::Valor numero(std::optional<float> f) {
  return f ? numero(*f) : json::Valor(nullptr);
}
template <class T>
json::Valor opcional(const std::optional<T>& v) {
  return v ? json::Valor(*v) : json::Valor(nullptr);
}

// The session's UTC day, "%Y-%m-%d"; empty beyond the four-digit years.
std::string dia(std::uint64_t fecha) {
  constexpr std::uint64_t fin_del_9999 = 253'402'300'799;
  if (fecha > fin_del_9999)
    return {};
  return fechas::escribir_utc(static_cast<std::int64_t>(fecha)).substr(0, 10);
}

json::Valor de_graficos(const std::optional<json::Valor>& g, const char* clave) {
  if (!g || !g->is_object())
    return nullptr;
  const auto it = g->find(clave);
  return it == g->end() ? json::Valor(nullptr) : *it;
}

}  // namespace

FilaSesion sesiones_para_enviar(const EquipoEnvio& e, graficos::Sesion s) {
  const auto dos_puntos = s.id.find(':');
  std::string launcher = dos_puntos == std::string::npos ? "" : s.id.substr(0, dos_puntos);
  std::string tienda = dos_puntos == std::string::npos ? s.id : s.id.substr(dos_puntos + 1);
  if (launcher == "sinlauncher")
    launcher.clear(), tienda.clear();

  json::Valor f = json::Valor::object();
  f["juego"] = s.nombre;
  f["launcher"] = launcher;
  f["id_tienda"] = tienda;
  f["dia"] = dia(s.fecha);
  f["minutos"] = s.segundos / 60;
  f["fps_media"] = numero(s.fps_media);
  f["fps_mediana"] = numero(s.fps_mediana);
  f["fps_1_bajo"] = numero(s.fps_1_bajo);
  f["tirones"] = s.tirones;
  f["gpu_uso_pct"] = numero(s.gpu_uso_pct);
  f["cuello"] = opcional(s.cuello);
  f["whea"] = s.whea ? graficos::a_json(*s.whea) : json::Valor(nullptr);
  f["ram_max_pct"] = opcional(s.ram_max_pct);
  f["virtual_max_pct"] = opcional(s.virtual_max_pct);
  f["vram_max_gb"] = numero(s.vram_max_gb);
  f["ram_total_gb"] = e.ram_gb;
  f["memoria_virtual_gb"] = numero(e.memoria_virtual_gb);
  const auto generacion = de_graficos(s.graficos, "generacion_frames");
  if (s.generacion_detectada || (s.graficos && s.graficos->is_object() && !generacion.is_null()))
    f["generacion"] = true;
  else if (s.generacion_desconocida)
    f["generacion"] = nullptr;
  else
    f["generacion"] = false;
  for (const char* clave : {"motor", "calidad", "calidad_media", "resolucion", "pantalla", "escalado", "escala_render",
                            "limite_fps", "vsync", "trazado_rayos"})
    f[clave] = de_graficos(s.graficos, clave);
  f["monitor"] = e.monitor_permitido ? opcional(s.monitor) : json::Valor(nullptr);
  f["cpu"] = !e.cpu.empty() && !s.cpu.empty() ? s.cpu : e.cpu;
  // A session recorded on a generic integrated name is named, and compared, by its real model.
  if (e.gpu.empty())
    f["gpu"] = "";
  else if (!s.gpu.empty())
    f["gpu"] = igpu::grafica_integrada_de_cpu(s.gpu, s.cpu);
  else
    f["gpu"] = e.gpu;
  const bool mismo = s.gpu.empty() || e.gpu_comparacion.empty() || igpu::coincide_equipo(s, e.gpu_comparacion, s.cpu);
  f["vram_gb"] = mismo ? numero(e.vram_gb) : json::Valor(nullptr);
  f["gpu_w"] = mismo ? opcional(e.gpu_w) : json::Valor(nullptr);
  f["ram_gb"] = e.ram_gb;
  f["ram_mts"] = e.ram_mts;
  f["pantalla_hz"] = e.pantalla_hz;
  f["so"] = e.so;
  f["sistema"] = !s.sistema.empty() ? s.sistema : e.sistema;
  return {std::move(s.id), s.fecha, std::move(f)};
}

}  // namespace zidivur::fps
