/*
 * Samples the machine while a lab run works, on a thread that shares one `Compartido` with the
 * run. Each round waits, reads the clocks, the live sensors and the service, merges them into one
 * sample and stores it under the current load's tag. Stop requests and the tag travel through
 * atomics, the samples through a guarded list. `detectar` must succeed before the real `leer` and
 * `mhz` have anything to read, because it fills the sources they share.
 */
#include "bench/lab/sensores_lab.h"

#include <algorithm>

#include "bench/entorno/cpus.h"
#include "medidas/lib.h"
#include "nucleo/raices.h"
#include "sensores/linux/sensores_linux.h"
#include "sensores/servicio.h"

namespace zidivur::bench {

// Built on first use, which the language makes thread-safe for a local static.
Protegido<CuentasServicio>& cuentas_servicio_lab() {
  static Protegido<CuentasServicio> c;
  return c;
}

// Returns a copy, so the caller can go through it while the thread keeps adding; a failed access
// gives an empty list.
std::vector<MuestraLab> Compartido::copia_muestras() {
  return muestras_lab.con([](const std::vector<MuestraLab>& v) { return v; }).value_or(std::vector<MuestraLab>{});
}

void Compartido::detener() {
  {
    // The flag changes under the mutex the wait uses. Otherwise the notice could fall between the
    // waiter's test and its sleep, and a whole period would pass before the stop was seen.
    std::lock_guard l(m_espera);
    detener_muestreo = true;
  }
  despertar.notify_all();
}

void Compartido::esperar(reloj::Duracion periodo) {
  // A fake clock only moves when slept on: the wait is then the clock's.
  if (reloj::es_falso()) {
    reloj::dormir(periodo);
    return;
  }
  std::unique_lock l(m_espera);
  // The predicate returns at once if the stop came earlier, and ignores spurious wake-ups.
  despertar.wait_for(l, periodo, [this] { return detener_muestreo.load(); });
}

std::pair<MuestraLab, int> muestra_de(const std::vector<float>& mhz, const LecturaViva& viva,
                                      const std::optional<sensores::Datos>& servicio) {
  MuestraLab m;
  // With no clocks both figures stay empty, which also avoids dividing by zero.
  if (!mhz.empty()) {
    float suma = 0;
    for (const auto f : mhz)
      suma += f;
    m.mhz_max = *std::max_element(mhz.begin(), mhz.end());
    m.mhz_media = suma / static_cast<float>(mhz.size());
  }
  m.temp = viva.temp;
  m.vatios = viva.vatios;
  m.vcore = viva.vcore;
  m.vrm = viva.vrm;
  m.ram_temp = viva.ram_temp;
  int cuenta = 0;
  // The first match decides. Either `temp` or a non-empty `temps` is enough for 0.
  if (!servicio)
    cuenta = 1;
  else if (servicio->bloqueado)
    cuenta = 2;
  else if (!servicio->cpu || (!servicio->cpu->temp && servicio->cpu->temps.empty()))
    cuenta = 3;
  if (servicio && !servicio->bloqueado && servicio->cpu) {
    const auto& c = *servicio->cpu;
    const auto f = [](std::optional<double> v) { return v ? std::optional<float>(static_cast<float>(*v)) : std::nullopt; };
    // Live readings win; the service fills only the gaps, here with its VID when it has no core
    // voltage.
    if (!m.vcore)
      m.vcore = c.vcore ? f(c.vcore) : f(c.vid);
    if (!m.vrm)
      m.vrm = f(c.vrm_temp);
    if (!m.ram_temp && !servicio->ram_temps.empty())
      m.ram_temp = static_cast<float>(*std::max_element(servicio->ram_temps.begin(), servicio->ram_temps.end()));
    m.fclk = f(c.fclk);
    m.uclk = f(c.uclk);
    const auto uso = [](const std::optional<sensores::Limite>& l) -> std::optional<float> {
      // Written as a negation so that a NaN limit is refused along with zero and negatives. 71 W
      // of 142 W gives 50.
      if (!l || !(l->limite > 0))
        return std::nullopt;
      return static_cast<float>(l->valor / l->limite * 100);
    };
    m.ppt = uso(c.ppt);
    m.tdc = uso(c.tdc);
    m.edc = uso(c.edc);
  }
  return {m, cuenta};
}

void hilo_sensores_lab(std::shared_ptr<Compartido> c, FuentesSensores f) {
  if (!f.detectar())
    return;
  // Catches a stop that arrived during detection, before a wait begins.
  if (c->detener_muestreo.load())
    return;
  do {
    // An injected wait is not woken by `detener`; the stop is noticed once it returns.
    if (f.dormir)
      f.dormir(f.periodo);
    else
      c->esperar(f.periodo);
    // Stopped during the wait: the run has moved on, and a sample now would be tagged with no load.
    if (c->detener_muestreo.load())
      break;
    const auto mhz = f.mhz();
    const auto viva = f.leer();
    const auto servicio = f.servicio();
    auto [m, cuenta] = muestra_de(mhz, viva, servicio);
    (void)cuentas_servicio_lab().con([cuenta](CuentasServicio& k) {
      (cuenta == 0 ? k.ok : cuenta == 1 ? k.sin_respuesta : cuenta == 2 ? k.bloqueado : k.sin_temperatura)++;
    });
    // The heat flag goes up before the cancel flag: `Ejecucion::cancelada` reads them the other
    // way round, and would otherwise take a heat stop for the user's cancel. The hot sample is
    // still stored.
    if (m.temp && *m.temp >= temperatura_parada) {
      c->parada_por_calor = true;
      medidas::cancelar_prueba = true;
    }
    // Read after the sensors, so a sample that spans a change of phase takes the newer tag.
    m.etiqueta = c->etiqueta_fase.load();
    (void)c->muestras_lab.con([&](std::vector<MuestraLab>& v) { v.push_back(m); });
  } while (!c->detener_muestreo.load());
}

std::vector<std::filesystem::path> rutas_frecuencia() {
  std::vector<std::filesystem::path> r;
  for (const auto cpu : cpus_en_linea()) {
    // CPUs without this file are left out, so a position in the list is not a CPU number.
    auto p = raices::sys() / "devices" / "system" / "cpu" / ("cpu" + std::to_string(cpu)) / "cpufreq" / "scaling_cur_freq";
    std::error_code ec;
    if (std::filesystem::exists(p, ec))
      r.push_back(std::move(p));
  }
  return r;
}

std::vector<float> leer_mhz_actuales(const std::vector<std::filesystem::path>& rutas) {
  std::vector<float> r;
  // The kernel gives kHz: 4850000 becomes 4850 MHz. Files that give no number are skipped.
  for (const auto& p : rutas)
    if (const auto khz = sensores::leer_archivo_numero(p); khz && *khz / 1000 > 0)
      r.push_back(static_cast<float>(*khz / 1000));
  return r;
}

FuentesSensores fuentes_sensores_reales() {
  FuentesSensores f;
  // Shared pointers let the closures, and copies of them, see what `detectar` finds, and keep it
  // alive after this function returns.
  auto fuentes = std::make_shared<std::optional<sensores::SensoresLinux>>();
  auto rutas = std::make_shared<std::vector<std::filesystem::path>>();
  f.detectar = [fuentes, rutas] {
    *rutas = rutas_frecuencia();
    auto s = sensores::detectar_sensores();
    if (!sensores::hay_fuentes(s))
      return false;
    *fuentes = std::move(s);
    return true;
  };
  f.leer = [fuentes] {
    LecturaViva v;
    // Without a successful detection the reading is empty.
    if (!*fuentes)
      return v;
    const auto m = sensores::leer_sensores_linux(**fuentes);
    v.temp = m.cpu_temp;
    v.vatios = m.cpu_consumo_w;
    v.vcore = m.cpu_vcore;
    v.vrm = m.placa_vrm;
    v.ram_temp = m.ram_temp;
    return v;
  };
  f.servicio = sensores::leer_servicio_cacheado;
  f.mhz = [rutas] { return leer_mhz_actuales(*rutas); };
  return f;
}

}  // namespace zidivur::bench
