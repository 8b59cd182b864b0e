// Which process's frame rate the sample shows, from the frame-time state the receiver keeps.
#include <algorithm>
#include <cmath>

#include "sensores/linux/sensores_linux.h"

namespace zidivur::sensores {
namespace {

using namespace std::chrono_literals;

// A process counts while its last frame time is under 1.5 s old. The positive sum also matters to
// elegir_fotogramas, which divides by it.
bool vivo(const fps::ProcesoFps& p, reloj::Monotono ahora) {
  return p.ultima && ahora - *p.ultima < 1500ms && p.suma_ventana > 0;
}

// The live entry with the most frame times among those `vale` accepts; on a tie the later one.
template <class Vale>
const fps::ProcesoFps* el_de_mas(const fps::ProcesosFps& procesos, reloj::Monotono ahora, Vale vale) {
  const fps::ProcesoFps* r = nullptr;
  for (const auto& [pid, p] : procesos)
    if (vivo(p, ahora) && vale(pid, p) && (!r || p.ventana.size() >= r->ventana.size()))
      r = &p;
  return r;
}

}  // namespace

// Three choices in order: the live process with the most frame times whose path lies under
// `carpetas`, then the foreground process, then any live one. `primer_plano` is called only when
// the first choice finds nothing.
std::optional<Fotogramas> elegir_fotogramas(const fps::ProcesosFps& procesos, const std::vector<std::string>& carpetas,
                                           reloj::Monotono ahora,
                                           const std::function<std::optional<std::uint32_t>()>& primer_plano) {
  const auto* elegido = el_de_mas(procesos, ahora, [&carpetas](std::uint32_t, const fps::ProcesoFps& p) {
    if (p.ruta.empty())
      return false;
    const auto ruta = fps::normalizar_ruta(p.ruta);
    // Only the process path is normalized here; the prefixes are compared as given, so they must
    // already have that form.
    return std::any_of(carpetas.begin(), carpetas.end(), [&ruta](const std::string& c) { return ruta.starts_with(c); });
  });
  if (!elegido && primer_plano)
    if (const auto pid = primer_plano())
      if (const auto it = procesos.find(*pid); it != procesos.end() && vivo(it->second, ahora))
        elegido = &it->second;
  if (!elegido)
    elegido = el_de_mas(procesos, ahora, [](std::uint32_t, const fps::ProcesoFps&) { return true; });
  if (!elegido)
    return std::nullopt;
  // 120 frame times adding up to 2000 ms give 120 / 2 = 60 frames per second and a mean of 16.7
  // ms, both rounded to one decimal.
  const double n = static_cast<double>(elegido->ventana.size());
  const double s = elegido->suma_ventana;
  return Fotogramas{static_cast<float>(std::round(n / (s / 1000) * 10) / 10),
                    static_cast<float>(std::round(s / n * 10) / 10)};
}

}  // namespace zidivur::sensores
