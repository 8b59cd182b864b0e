/*
 * Measures the graphics card's compute and memory rates and writes the closing rows of the
 * graphics section. fase_calculo_gpu starts one child run per repetition, sumar gathers each
 * result, and registrar stores the data points, the latency curve and the notices once at the end.
 * cerrar_seccion_gpu adds summary rows drawn from what the run has already stored, so it has to
 * come after the phases that record graphics data.
 */
#include "bench/lab/grafica_calculo.h"

#include <cmath>

#include "bench/lab/datos.h"
#include "nucleo/tr.h"

namespace zidivur::bench {
namespace {

// The samples of the successful repetitions.
struct Acumulado {
  std::vector<double> lectura, escritura, copia, tflops, subida, bajada, latencia;
  std::uint64_t errores = 0;
  // Tells a check that found 0 errors from a run that reported no check at all.
  bool con_errores = false;
  std::string tipo;
  std::optional<std::uint64_t> visible_mb, vram_mb;
  std::vector<std::pair<std::uint32_t, float>> curva;
  bool alguna = false;
};

// Rates gain one sample per repetition, but the transfer and latency lists only when the result
// has them, so they may be shorter. Errors add up over the repetitions.
void sumar(Acumulado& a, const CalculoGpu& r, const std::string& tipo) {
  a.alguna = true;
  a.lectura.push_back(r.lectura);
  a.escritura.push_back(r.escritura);
  a.copia.push_back(r.copia);
  a.tflops.push_back(r.tflops);
  if (r.subida)
    a.subida.push_back(*r.subida);
  if (r.bajada)
    a.bajada.push_back(*r.bajada);
  // The last point of the curve stands for the latency of this repetition.
  if (!r.curva.empty())
    a.latencia.push_back(static_cast<double>(r.curva.back().second));
  if (r.errores_vram) {
    a.errores += *r.errores_vram;
    a.con_errores = true;
  }
  // The card's type, its sizes and the curve are overwritten, so the last successful repetition
  // decides them.
  a.tipo = tipo;
  a.visible_mb = r.visible_mb;
  a.vram_mb = r.vram_mb;
  a.curva = r.curva;
}

void registrar(ContextoGpu& c, const Acumulado& a) {
  Lab& lab = *c.lab;
  const auto punto = [&](std::string id, const std::vector<double>& m, std::string unidad, bool menos) {
    lab.datos.push_back(c.anotar(std::move(id), m, std::move(unidad), menos));
  };
  punto("gpu.vram.lectura", a.lectura, "GB/s", false);
  punto("gpu.vram.escritura", a.escritura, "GB/s", false);
  punto("gpu.vram.copia", a.copia, "GB/s", false);
  if (!a.latencia.empty())
    punto("gpu.vram.latencia", a.latencia, "ns", true);
  punto("gpu.tflops", a.tflops, "TFLOPS", false);
  // A count of 0 is still stored as a data point; only a count above 0 raises the notice.
  if (a.con_errores) {
    punto("gpu.vram.errores", {static_cast<double>(a.errores)}, "", true);
    if (a.errores > 0)
      lab.avisos.push_back(aviso("vram_errores", static_cast<float>(a.errores)));
  }
  if (!a.subida.empty())
    punto("gpu.pcie.subida", a.subida, "GB/s", false);
  if (!a.bajada.empty())
    punto("gpu.pcie.bajada", a.bajada, "GB/s", false);
  // Replaces the stored curve, so points from before do not mix with this one.
  lab.curva_gpu.clear();
  for (const auto& [kib, ns] : a.curva)
    lab.curva_gpu.push_back({kib, ns});
  if (a.visible_mb && a.vram_mb && a.tipo != "integrada") {
    // 16384 MB visible reads "on (16 GB)" and 256 reads "off (256 MB)"; exactly 512 is still off.
    if (*a.visible_mb > 512) {
      const auto g = static_cast<std::uint64_t>(std::llround(static_cast<double>(*a.visible_mb) / 1024.0));
      lab.ajustes.push_back({"Resizable BAR", "on (" + texto_entero(g) + " GB)"});
    } else {
      lab.ajustes.push_back({"Resizable BAR", "off (" + texto_entero(*a.visible_mb) + " MB)"});
      // A card with 1024 MB or less gets the row but no notice.
      if (*a.vram_mb > 1024)
        lab.avisos.push_back(aviso("rebar"));
    }
  }
}

}  // namespace

// The compute phase starts after three scene widths and fills the bar from there to 1.
double base_calculo(const ContextoGpu& c) {
  return c.base + 3 * c.escena;
}

Resultado<void> fase_calculo_gpu(ContextoGpu& c, const LimitesHijoGpu& limites) {
  // A flag already set skips the phase without a failure; only a cancel during a child run returns
  // one.
  if (c.cancelar->load())
    return {};
  const float b = static_cast<float>(base_calculo(c));
  const float r = static_cast<float>(c.r);
  Acumulado a;
  for (std::uint32_t k = 0; k < c.r; ++k) {
    const float kf = static_cast<float>(k);
    c.progreso("lab_gpu_calculo", b + kf * (1.0f - b) / r);
    const auto s = correr_hijo_calculo(orden_calculo(), *c.cancelar, [&](float x) {
      // With b = 0.7 and three repetitions, the second one halfway through stands at 0.7 + 1.5 ×
      // 0.3 / 3 = 0.85.
      c.progreso("lab_gpu_calculo", b + (x + kf) * (1.0f - b) / r);
    }, limites);
    // Returns before registrar, so the samples of earlier repetitions are dropped as well.
    if (s.cancelada)
      return fallo(std::string(tr("Prueba cancelada")));
    // A repetition without a result ends the series but keeps what the earlier ones measured.
    if (!s.resultado)
      break;
    sumar(a, *s.resultado, s.info ? s.info->tipo : std::string());
  }
  if (a.alguna)
    registrar(c, a);
  return {};
}

void cerrar_seccion_gpu(Lab& lab, const CierreEscena& escena) {
  if (escena.errores > 0)
    lab.avisos.push_back(aviso("errores_gpu", static_cast<float>(escena.errores)));
  if (!escena.frenos.empty()) {
    std::string t;
    for (const auto& f : escena.frenos)
      t += (t.empty() ? "" : ", ") + f;
    lab.ajustes.push_back({"Gráfica frenada por", t});
  }
  // Only the first card that has a clock gets a row.
  for (const auto& g : lab.gpu)
    if (g.mhz) {
      lab.ajustes.push_back({"Gráfica MHz", texto_entero(*g.mhz) + " MHz"});
      break;
    }
  if (escena.mhz_memoria)
    lab.ajustes.push_back({"VRAM MHz", texto_entero(*escena.mhz_memoria) + " MHz"});
  struct Maximo {
    const char* etiqueta;
    std::string_view sufijo;
    int decimales;
    const char* unidad;
  };
  constexpr Maximo maximos[] = {
      {"Gráfica temp. máx.", ".temp", 0, " °C"},
      {"Gráfica punto caliente máx.", ".hotspot", 0, " °C"},
      {"Gráfica temp. memoria máx.", ".vram_temp", 0, " °C"},
      {"Gráfica voltaje máx.", ".voltaje", 3, " V"},
      {"Gráfica consumo máx.", ".vatios", 0, " W"},
  };
  for (const auto& m : maximos) {
    // Starts empty and not at 0, so a sensor that was not recorded yields no row.
    std::optional<double> mayor;
    for (const auto& d : lab.datos) {
      const std::string_view id = d.id;
      // The dot in the suffix matters: a key ending in ".vram_temp" does not end in ".temp", so
      // the memory's temperature stays out of the card's own maximum.
      if (!id.starts_with("gpu.") || !id.ends_with(m.sufijo) || std::isnan(d.valor))
        continue;
      if (!mayor || d.valor > *mayor)
        mayor = d.valor;
    }
    if (mayor)
      lab.ajustes.push_back({m.etiqueta, texto_decimales(*mayor, m.decimales) + m.unidad});
  }
  if (escena.ventilador)
    lab.ajustes.push_back({"Gráfica ventilador máx.", texto_entero(*escena.ventilador) + " RPM"});
}

}  // namespace zidivur::bench
