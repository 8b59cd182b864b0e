/*
 * Renders through a child process once per resolution and turns its frame times and the card's
 * sensor readings into lab points. The callbacks given to the child runner share the latest
 * progress, the sample list and a heat flag, all on the calling thread. Once the child ends, the
 * samples are condensed and written to the lab together with the frame rates. Totals for the
 * closing rows build up across resolutions and are handed on after the compute phase, which a heat
 * stop skips. A failure or cancel returns early, leaving in the lab what earlier resolutions
 * wrote.
 */
#include "bench/lab/grafica_escena.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "bench/lab/datos.h"
#include "medidas/lib.h"
#include "hw/graficas.h"
#include "igpu/igpu.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "sensores/linux/sensores_linux.h"

namespace zidivur::bench {
namespace {

struct Resolucion {
  const char* nombre;
  std::uint32_t ancho, alto;
};
constexpr Resolucion resoluciones[] = {{"1080p", 1920, 1080}, {"1440p", 2560, 1440}, {"4k", 3840, 2160}};
constexpr std::pair<std::uint8_t, const char*> razones[] = {{1, "consumo"}, {2, "calor"}, {4, "hardware"}};

// A zero counts as no reading, so it can neither pull an average down nor pass for a measured
// value.
std::optional<std::uint32_t> no_cero(const std::optional<std::uint32_t>& x) {
  return x && *x != 0 ? x : std::nullopt;
}

// Absent and NaN readings are left out, so the result can be shorter than the samples, or empty;
// media and mayor answer an empty series with nullopt.
template <class T, class Campo>
std::vector<double> serie(std::span<const MuestraGpu> m, Campo campo) {
  std::vector<double> r;
  for (const auto& x : m)
    if (const auto& v = x.*campo; v && !std::isnan(static_cast<double>(*v)))
      r.push_back(static_cast<double>(*v));
  return r;
}
std::optional<double> media(const std::vector<double>& v) {
  if (v.empty())
    return std::nullopt;
  double s = 0;
  for (const double x : v)
    s += x;
  return s / static_cast<double>(v.size());
}
std::optional<double> mayor(const std::vector<double>& v) {
  if (v.empty())
    return std::nullopt;
  return *std::max_element(v.begin(), v.end());
}
// The clamp comes before the cast because converting a double outside the target's range is
// undefined behaviour.
std::uint32_t a_u32(double x) {
  return static_cast<std::uint32_t>(std::clamp(std::round(x), 0.0, 4294967295.0));
}

std::string minusculas(std::string t) {
  // tolower is undefined for negative values other than EOF, hence the passage through unsigned
  // char for bytes above 0x7F.
  for (auto& ch : t)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return t;
}

std::string mensaje_fallo(const std::string& t) {
  if (t == "sin_vulkan")
    return std::string(tr("Tu gráfica no tiene Vulkan (o su driver es muy antiguo): actualiza el driver de la "
                          "gráfica para pasar esta prueba."));
  return texto::rellenar_plantilla(
      tr("La prueba de la gráfica falló ({e}). Actualiza el driver de la gráfica y vuelve a probar."), {{"e", t}});
}

}  // namespace

void identidad_gpu(Lab& lab, const hw::Hw& hw, const InfoGpu& info, const std::optional<EnlacePcie>& enlace) {
  const std::string nombre = igpu::grafica_integrada_de_cpu(info.adaptador, hw.cpu_modelo);
  const std::string a = minusculas(solo_alfanumericos(nombre));
  const std::string b = minusculas(solo_alfanumericos(hw.gpu_modelo));
  // Two names count as the same card when either contains the other: "abc12" matches "xabc12". An
  // empty name on either side skips the comparison, since an empty string is found in everything.
  if (!a.empty() && !b.empty() && a.find(b) == std::string::npos && b.find(a) == std::string::npos) {
    const bool en_vez = info.tipo == "integrada" && !igpu::marca_grafica(hw.gpu_modelo);
    lab.avisos.push_back(aviso(en_vez ? "integrada_en_vez" : "otra_grafica", std::nullopt, std::nullopt, info.adaptador));
    if (lab.piezas) {
      lab.piezas->gpu_marca = hw::marca_gpu(info.adaptador);
      lab.piezas->gpu_modelo = nombre;
    }
  }
  // Taken after the possible replacement above, so the lab's model follows the card that really
  // rendered.
  if (lab.piezas)
    lab.gpu_modelo = lab.piezas->gpu_modelo;
  if (!info.driver.empty())
    lab.ajustes.push_back({"Driver", info.driver});
  if (enlace)
    lab.ajustes.push_back(
        {"PCIe", texto_entero(enlace->generacion) + ".0 x" + texto_entero(enlace->carriles)});
}

MuestraGpu muestra_gpu(const sensores::Muestra& v, const std::optional<LecturaAmd>& amd) {
  MuestraGpu m;
  m.mhz = no_cero(v.gpu_mhz);
  m.ventilador = no_cero(v.gpu_ventilador);
  m.mhz_memoria = no_cero(v.gpu_mem_mhz);
  // The AMD edge temperature wins when present; the general reading is the fallback. This value is
  // the one the heat stop compares.
  m.temp = amd && amd->temp_borde ? amd->temp_borde : v.gpu_temp;
  m.vatios = v.gpu_consumo_w;
  m.consumo_pct = v.gpu_consumo;
  m.uso = v.gpu_uso;
  m.hotspot = v.gpu_hotspot;
  m.vram_temp = v.gpu_vram_temp;
  if (amd) {
    m.voltaje = amd->vddgfx;
    m.enlace = amd->enlace;
    // Any reason other than "consumo" or "calor" falls into bit 4.
    for (const auto& r : amd->razones)
      m.frenos |= r == "consumo" ? 1 : r == "calor" ? 2 : 4;
  }
  // Power limiting is also inferred from the consumption percentage, so it can be flagged without
  // an AMD reading: 97 sets the bit, 96.9 does not.
  if (m.consumo_pct && *m.consumo_pct >= 97.0f)
    m.frenos |= 1;
  return m;
}

// Clocks and power are averaged, while temperatures, voltage and fan keep their peak. A field that
// no sample carried stays empty.
ResumenMuestras resumir(std::span<const MuestraGpu> m) {
  ResumenMuestras r;
  if (auto x = media(serie<std::uint32_t>(m, &MuestraGpu::mhz)))
    r.mhz = a_u32(*x);
  if (auto x = media(serie<std::uint32_t>(m, &MuestraGpu::mhz_memoria)))
    r.mhz_memoria = a_u32(*x);
  if (auto x = media(serie<float>(m, &MuestraGpu::vatios)))
    r.vatios = static_cast<float>(redondear(*x, 0));
  if (auto x = mayor(serie<float>(m, &MuestraGpu::temp)))
    r.temp = static_cast<float>(redondear(*x, 1));
  if (auto x = mayor(serie<float>(m, &MuestraGpu::hotspot)))
    r.hotspot = static_cast<float>(redondear(*x, 1));
  if (auto x = mayor(serie<float>(m, &MuestraGpu::vram_temp)))
    r.vram_temp = static_cast<float>(redondear(*x, 1));
  if (auto x = mayor(serie<float>(m, &MuestraGpu::voltaje)))
    r.voltaje = static_cast<float>(redondear(*x, 3));
  if (auto x = mayor(serie<std::uint32_t>(m, &MuestraGpu::ventilador)))
    r.ventilador = static_cast<std::uint32_t>(*x);
  // Keeps the best link seen, since a link may drop to a lower speed when idle. The pair compares
  // generation first, so 4 x8 beats 3 x16; on a tie the later sample is kept.
  for (const auto& x : m)
    if (x.enlace && (!r.enlace || std::pair(x.enlace->generacion, x.enlace->carriles) >=
                                      std::pair(r.enlace->generacion, r.enlace->carriles)))
      r.enlace = x.enlace;
  for (const auto& [bit, nombre] : razones) {
    std::size_t n = 0;
    for (const auto& x : m)
      n += (x.frenos & bit) ? 1 : 0;
    // Integer form of "at least a quarter": of 10 samples, 3 are enough (12 >= 10) and 2 are not
    // (8 < 10). With no samples 0 >= 0 would hold, which is why n > 0 is asked too.
    if (n > 0 && n * 4 >= m.size())
      r.frenos.emplace_back(nombre);
  }
  return r;
}

SensoresEscena sensores_escena_reales() {
  SensoresEscena s;
  s.abrir = [] {
    // The reader shares ownership of the detected sources, so they live as long as the returned
    // function or any copy of it.
    auto fuentes = std::make_shared<sensores::SensoresLinux>(sensores::detectar_sensores());
    return std::function<sensores::Muestra()>([fuentes] { return sensores::leer_sensores_linux(*fuentes); });
  };
  s.amd = leer_sensores_amd;
  return s;
}

Resultado<SalidaEscena> fase_escena_gpu(ContextoGpu& c, const SensoresEscena& s, const LimitesHijoGpu& limites) {
  SalidaEscena salida;
  for (std::size_t i = 0; i < std::size(resoluciones); ++i) {
    const auto& res = resoluciones[i];
    // Each resolution owns a stretch of the bar c.escena wide: with base 0.2 and width 0.1, the
    // third starts at 0.4.
    const double inicio = c.base + static_cast<double>(i) * c.escena;
    c.progreso("lab_gpu", inicio);
    auto leer_viva = s.abrir ? s.abrir() : std::function<sensores::Muestra()>();
    std::vector<MuestraGpu> muestras;
    float ultimo_avance = 0;
    bool calor = false;
    auto ultima_muestra = std::chrono::steady_clock::now();
    // Runs between the child's messages; returning true has the child killed. Nothing is sampled
    // before its "info" line, nor sooner than one period after the previous sample.
    const auto entre = [&](bool con_info) {
      const auto ahora = std::chrono::steady_clock::now();
      if (!con_info || ahora - ultima_muestra < s.periodo)
        return false;
      ultima_muestra = ahora;
      const auto m = muestra_gpu(leer_viva ? leer_viva() : sensores::Muestra{}, s.amd ? s.amd() : std::nullopt);
      // Tested before the progress filter below, so heat stops the run during the early stretch as
      // well.
      if (m.temp && *m.temp >= temperatura_parada_gpu) {
        calor = true;
        return true;
      }
      // Samples taken before progress reaches 0.1 are dropped, which keeps the start of the run
      // out of the averages.
      if (ultimo_avance >= 0.1f)
        muestras.push_back(m);
      return false;
    };
    const auto hijo = correr_hijo_escena(
        orden_escena(res.ancho, res.alto, c.r), *c.cancelar,
        [&](float x) {
          ultimo_avance = x;
          c.progreso("lab_gpu", inicio + x * c.escena);
        },
        limites, entre);
    if (hijo.cancelada)
      return fallo(std::string(tr("Prueba cancelada")));
    // Has to precede the failure test: a child stopped for heat has neither result nor error text
    // and would be reported as "cerrada". Its partial samples are discarded, but the totals of
    // earlier resolutions go back with salida.
    if (calor) {
      c.lab->avisos.push_back(aviso("parada_calor_gpu", 90.0f));
      salida.parada_calor = true;
      return salida;
    }
    if (hijo.fallo || !hijo.resultado)
      return fallo(mensaje_fallo(hijo.fallo.value_or("cerrada")));

    const FinGpu& fin = *hijo.resultado;
    const ResumenMuestras r = resumir(muestras);
    GpuRes g;
    g.id = res.nombre;
    g.fps = static_cast<float>(redondear(medidas::mediana(fin.fps), 1));
    // Milliseconds per frame become frames per second: a 99th percentile of 12.5 ms gives 80 FPS.
    // Without a positive time this figure is 0, whereas fps_01 stays unset.
    g.fps_1 = fin.p99_ms > 0 ? static_cast<float>(redondear(1000.0 / fin.p99_ms, 1)) : 0.0f;
    if (fin.p999_ms > 0)
      g.fps_01 = static_cast<float>(redondear(1000.0 / fin.p999_ms, 1));
    g.mhz = r.mhz;
    g.vatios = r.vatios;
    c.lab->gpu.push_back(g);
    c.lab->version_gpu = hijo.info ? hijo.info->version : 0;

    const std::string x = std::string("gpu.") + res.nombre + ".";
    const auto punto = [&](const std::string& id, std::vector<double> m, const char* unidad, bool menos) {
      c.lab->datos.push_back(c.anotar(x + id, m, unidad, menos));
    };
    // At 1 W or less the reading is not used, which also keeps the division below away from zero.
    const bool con_vatios = r.vatios && *r.vatios > 1;
    // The only point given the child's whole series; the rest carry a single value.
    punto("fps", fin.fps, "FPS", false);
    punto("fps_1", {g.fps_1}, "FPS", false);
    if (g.fps_01)
      punto("fps_01", {*g.fps_01}, "FPS", false);
    if (con_vatios)
      punto("fps_vatio", {g.fps / *r.vatios}, "FPS/W", false);
    if (r.mhz)
      punto("mhz", {static_cast<double>(*r.mhz)}, "MHz", false);
    // Done for the first resolution only, otherwise the notice and the "Driver" and "PCIe" rows
    // would repeat.
    if (i == 0)
      identidad_gpu(*c.lab, *c.hw, hijo.info.value_or(InfoGpu{}), r.enlace);
    if (r.temp)
      punto("temp", {*r.temp}, "°C", true);
    if (con_vatios)
      punto("vatios", {*r.vatios}, "W", true);
    if (r.hotspot)
      punto("hotspot", {*r.hotspot}, "°C", true);
    if (r.vram_temp)
      punto("vram_temp", {*r.vram_temp}, "°C", true);
    if (r.voltaje)
      punto("voltaje", {*r.voltaje}, "V", true);

    salida.cierre.errores += fin.errores;
    if (r.ventilador)
      salida.cierre.ventilador = std::max(salida.cierre.ventilador.value_or(0), *r.ventilador);
    for (const auto& f : r.frenos)
      if (std::find(salida.cierre.frenos.begin(), salida.cierre.frenos.end(), f) == salida.cierre.frenos.end())
        salida.cierre.frenos.push_back(f);
    if (i == 0)
      salida.cierre.mhz_memoria = r.mhz_memoria;
  }
  return salida;
}

// A heat stop is not a failure: compute is skipped but the closing rows are still written. An
// error from either phase returns before them.
Resultado<SalidaGpu> fases_gpu(ContextoGpu& c, const SensoresEscena& s, const LimitesHijoGpu& limites) {
  auto escena = fase_escena_gpu(c, s, limites);
  if (!escena)
    return std::unexpected(escena.error());
  if (!escena->parada_calor)
    if (auto r = fase_calculo_gpu(c, limites); !r)
      return std::unexpected(r.error());
  cerrar_seccion_gpu(*c.lab, escena->cierre);
  return SalidaGpu{.parada_calor_escena = escena->parada_calor};
}

}  // namespace zidivur::bench
