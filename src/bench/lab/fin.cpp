/*
 * Closes a run by turning its data points into the last notices, the scores and the verdict on
 * validity. fin_prueba drives the rest in a fixed order: the new notices join those of the earlier
 * phases before valida reads the whole list. In the scoring a missing or non-positive input
 * travels on as an empty optional, so it removes the scores that depend on it and leaves the
 * others alone.
 */
#include "bench/lab/fin.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "bench/lab/datos.h"
#include "bench/lab/ejecucion.h"
#include "bench/lab/latencia.h"

namespace zidivur::bench {
namespace {

// These must match the names the processor phases record under; a kind renamed on one side only
// leaves the processor score, and with it the total, absent.
constexpr std::array<std::string_view, 5> cargas = {"comprimir", "resumenes", "fisica", "logica", "juego"};

// The geometric mean of the values, when every key has a positive value.
std::optional<double> media_de(const std::vector<Dato>& datos, const std::vector<std::string>& claves) {
  std::vector<double> v;
  for (const auto& c : claves) {
    const auto x = dato_positivo(datos, c);
    if (!x)
      return std::nullopt;
    v.push_back(*x);
  }
  return media_geometrica(v);
}

// NaN fails the comparison too, so the powers and means below get only values above 0.
std::optional<double> positivo(std::optional<double> x) {
  return x && *x > 0 ? x : std::nullopt;
}

std::optional<std::uint32_t> entero(std::optional<double> x) {
  if (!x)
    return std::nullopt;
  return static_cast<std::uint32_t>(std::clamp(std::round(*x), 0.0, 4'294'967'295.0));
}

}  // namespace

bool clave_puntuada(std::string_view id) {
  if (id.starts_with("cpu.") && (id.ends_with(".1") || id.ends_with(".n")))
    return true;
  for (const auto c : {"ram.lectura", "ram.latencia", "ram.latencia_carga", "gpu.tflops", "gpu.vram.lectura"})
    if (id == c)
      return true;
  return id.ends_with(".fps");
}

std::vector<Aviso> avisos_fin(const std::vector<Dato>& datos, const CierrePrueba& c) {
  std::vector<Aviso> r;
  if (c.errores_cpu > 0)
    r.push_back(aviso("errores", static_cast<float>(c.errores_cpu)));
  if (c.parada_por_calor)
    r.push_back(aviso("parada_calor", 95.0f, std::nullopt, c.fase_calor));
  const Dato* mayor = nullptr;
  // A noise of exactly 5 is not reported, and among equal ones the later point wins.
  for (const auto& d : datos)
    if (d.ruido > 5.0f && clave_puntuada(d.id) && (!mayor || d.ruido >= mayor->ruido))
      mayor = &d;
  if (mayor)
    r.push_back(aviso("variacion", mayor->ruido));
  return r;
}

Puntos puntuar(const std::vector<Dato>& datos) {
  std::vector<std::string> uno, todos;
  for (const auto c : cargas) {
    uno.push_back("cpu." + std::string(c) + ".1");
    todos.push_back("cpu." + std::string(c) + ".n");
  }
  const auto un_hilo = positivo(media_de(datos, uno));
  auto multi = positivo(media_de(datos, todos));
  // Brings the all-thread mean to the scale of the single-thread one: 9850 points become 1000.
  if (multi)
    multi = positivo(*multi / 9.85);
  const auto v1 = dato_positivo(datos, "cpu.vectorial.1");
  const auto vn = dato_positivo(datos, "cpu.vectorial.n");
  const auto vec1 = v1 ? positivo(*v1 / 331.8 * 1000) : std::nullopt;
  const auto vecn = vn ? positivo(*vn / 2638.2 * 1000) : std::nullopt;
  std::optional<double> cpu;
  if (un_hilo && multi && vec1 && vecn)
    cpu = positivo(media_geometrica(std::array{*un_hilo, *multi, *vec1, *vecn}));

  std::optional<double> ram;
  const auto lectura = dato_positivo(datos, "ram.lectura");
  const auto latencia = dato_positivo(datos, "ram.latencia");
  const auto carga = dato_positivo(datos, "ram.latencia_carga");
  // The exponents add up to 1, so a machine equal to the references scores 1000. The latencies are
  // divided the other way round because lower is better: halving ram.latencia multiplies the score
  // by about 1.41, doubling ram.lectura by about 1.19.
  if (lectura && latencia && carga)
    ram = positivo(1000 * std::pow(*lectura / 63.9, 0.25) * std::pow(91.7 / *latencia, 0.5) *
                   std::pow(180.2 / *carga, 0.25));

  std::optional<double> gpu;
  const auto f1 = dato_positivo(datos, "gpu.1080p.fps");
  const auto f2 = dato_positivo(datos, "gpu.1440p.fps");
  const auto f4 = dato_positivo(datos, "gpu.4k.fps");
  const auto tflops = dato_positivo(datos, "gpu.tflops");
  const auto vram = dato_positivo(datos, "gpu.vram.lectura");
  if (f1 && f2 && f4 && tflops && vram) {
    // Each resolution is first scaled to its own reference, so the high frame rates of 1080p do
    // not outweigh those of 4K.
    const auto fps = positivo(media_geometrica(std::array{*f1 / 295.5 * 1000, *f2 / 223.0 * 1000, *f4 / 137.3 * 1000}));
    if (fps)
      gpu = positivo(1000 * std::pow(*fps / 1000, 0.7) * std::pow(*tflops / 15.2, 0.15) * std::pow(*vram / 565.0, 0.15));
  }

  std::optional<double> total;
  // Works on the unrounded parts; rounding comes only on return. With the others at 1000, a
  // graphics score of 2000 gives a total of 1414.
  if (cpu && ram && gpu)
    total = positivo(1000 * std::pow(*cpu / 1000, 0.35) * std::pow(*ram / 1000, 0.15) * std::pow(*gpu / 1000, 0.5));
  return {entero(total), entero(cpu), entero(ram), entero(gpu)};
}

bool valida(const std::vector<Aviso>& avisos, bool parada_calor_gpu) {
  if (parada_calor_gpu)
    return false;
  // Matched by notice id. "variacion" is not among them, so a noisy run stays valid.
  static constexpr std::array<std::string_view, 9> invalidan = {
      "carga", "sin_enchufe", "ahorro", "pruebas", "errores", "parada_calor", "errores_gpu", "parada_calor_gpu", "afinidad"};
  return std::none_of(avisos.begin(), avisos.end(), [](const Aviso& a) {
    return std::find(invalidan.begin(), invalidan.end(), a.id) != invalidan.end();
  });
}

void fin_prueba(Ejecucion& e) {
  e.progreso("fin", 1.0);
  const CierrePrueba c{e.errores_cpu, e.comp->parada_por_calor.load(), e.fase_calor, e.parada_calor_gpu};
  for (auto& a : avisos_fin(e.lab.datos, c))
    e.lab.avisos.push_back(std::move(a));
  e.lab.puntos = puntuar(e.lab.datos);
  e.lab.valida = valida(e.lab.avisos, e.parada_calor_gpu);
}

}  // namespace zidivur::bench
