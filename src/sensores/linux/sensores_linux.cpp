/*
 * Turns the files of Linux's procfs and sysfs into samples. Detection runs first and fills a
 * SensoresLinux with the files to read and the starting values of the load and energy counters;
 * leer_sensores_linux then makes one Muestra per call and moves those counters forward, so that
 * the next call can form its rates. Each reader fills its own fields and leaves one empty when the
 * source gives nothing usable. The kernel's values are labelled before the service's are merged,
 * so the order of those last steps matters.
 */
#include "sensores/linux/sensores_linux.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <system_error>

#include "nucleo/raices.h"
#include "plataforma/primer_plano.h"
#include "sensores/servicio.h"

namespace zidivur::sensores {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double gib = 1024.0 * 1024.0 * 1024.0;

bool existe(const fs::path& ruta) {
  std::error_code ec;
  return fs::exists(ruta, ec);
}

// A whole number of the sample: rounded or cut by the caller, then held inside 0..2^32−1 (nothing that is
// not a number gets through as one).
std::uint32_t acotado(double v) {
  // Written as a negation because a NaN fails every comparison: it lands here together with zero
  // and the negatives.
  if (!(v > 0))
    return 0;
  // Converting a double outside the target's range is undefined, so the ceiling is applied before
  // the cast.
  if (v >= 4294967295.0)
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// Zero counts as no reading: a stopped fan or a clock of 0 leaves its field empty, and
// fusionar_servicio may then fill it.
std::optional<std::uint32_t> no_cero(std::uint32_t v) {
  return v == 0 ? std::nullopt : std::optional<std::uint32_t>(v);
}

float una_decima(double v) {
  return static_cast<float>(std::round(v * 10) / 10);
}

std::optional<float> dividido(std::optional<double> v, double entre) {
  return v ? std::optional<float>(static_cast<float>(*v / entre)) : std::nullopt;
}

// Half-open: with limits 1 and 125, a reading of 1 passes and 125 is refused. A NaN fails both
// comparisons and comes out absent.
std::optional<float> en_intervalo(std::optional<float> v, float desde, float hasta) {
  return v && *v >= desde && *v < hasta ? v : std::nullopt;
}

// A hwmon metric: the labelled channels first, in the labels' order, then channel 1 when asked.
Sonda sonda_hwmon(const fs::path& carpeta, std::string_view tipo, std::initializer_list<std::string_view> etiquetas,
                  bool canal_1) {
  Sonda s;
  for (const auto e : etiquetas)
    if (auto ruta = ruta_sensor_hwmon(carpeta, tipo, e))
      s.anadir(std::move(*ruta));
  // Sonda::anadir drops this path when a label already led to channel 1, so the same file is not
  // tried twice.
  if (canal_1)
    s.anadir(carpeta / (std::string(tipo) + "1_input"));
  return s;
}

// Takes the first package zone, in path order, whose counter can be read. Its first reading and
// the time of it are stored here so that the first leer_energia has something to subtract from.
std::optional<Energia> detectar_energia() {
  std::vector<fs::path> zonas;
  for (auto& e : entradas_de(raices::sys() / "class" / "powercap")) {
    const auto nombre = leer_archivo_texto(e / "name");
    if (nombre && nombre->size() > 6 && nombre->starts_with("package"))
      zonas.push_back(std::move(e));
  }
  std::sort(zonas.begin(), zonas.end());
  for (auto& zona : zonas) {
    // Kernels since 5.10 let only root read the counter: then there is no package power, and no error.
    if (!leer_archivo_numero(zona / "energy_uj"))
      continue;
    Energia en;
    en.contador = ArchivoSensor(zona / "energy_uj");
    en.ultima = en.contador.numero().value_or(0);
    en.rango = leer_archivo_numero(zona / "max_energy_range_uj").value_or(0);
    en.momento = reloj::monotono();
    // Moved last, because the paths of the counter and of its range are built from it above.
    en.zona = std::move(zona);
    return en;
  }
  return std::nullopt;
}

// Adds the files without testing that they exist: a missing one simply gives no number when
// Sonda::valor tries it. Without a hwmon folder the probes from the temperature on stay empty.
void detectar_gpu(SensoresLinux& s) {
  const auto tarjeta = detectar_gpu_sysfs();
  s.gpu = tarjeta.dispositivo;
  s.gpu_hwmon = tarjeta.hwmon;
  if (!s.gpu)
    return;
  auto& g = s.sondas_gpu;
  g.uso.anadir(*s.gpu / "gpu_busy_percent");
  g.vram_usada.anadir(*s.gpu / "mem_info_vram_used");
  g.vram_total.anadir(*s.gpu / "mem_info_vram_total");
  if (!s.gpu_hwmon)
    return;
  const auto& h = *s.gpu_hwmon;
  // The edge temperature may fall back to channel 1. For the labels below, a missing one leaves
  // the probe empty, so that another channel's reading is not shown in its place.
  g.temp = sonda_hwmon(h, "temp", {"edge"}, true);
  g.hotspot = sonda_hwmon(h, "temp", {"junction"}, false);
  g.vram_temp = sonda_hwmon(h, "temp", {"mem"}, false);
  g.mhz = sonda_hwmon(h, "freq", {"sclk"}, false);
  g.mem_mhz = sonda_hwmon(h, "freq", {"mclk"}, false);
  g.ventilador.anadir(h / "fan1_input");
  // The averaged power is preferred; the second file is read when the first gives no number.
  g.potencia.anadir(h / "power1_average");
  g.potencia.anadir(h / "power1_input");
  g.tope.anadir(h / "power1_cap");
}

// Leaves placa empty unless both vendor and chip match, which callers take as no board to read.
// The channels are fixed numbers rather than labels, so they hold just for the wiring that these
// two checks select.
void detectar_placa(SensoresLinux& s) {
  // Only MSI's boards are known to wire the nct6686/6687 channels this way.
  const auto fabricante = leer_archivo_texto(raices::sys() / "class" / "dmi" / "id" / "board_vendor");
  if (!fabricante || fabricante->find("Micro-Star") == std::string::npos)
    return;
  const auto chips = buscar_hwmon_por_nombre({"nct6686", "nct6687"});
  if (chips.empty())
    return;
  s.placa = chips.front();
  auto& p = s.sondas_placa;
  p.ventilador_cpu.anadir(*s.placa / "fan1_input");
  p.bomba.anadir(*s.placa / "fan2_input");
  p.vcore.anadir(*s.placa / "in2_input");
  p.sistema.anadir(*s.placa / "temp2_input");
  p.vrm.anadir(*s.placa / "temp3_input");
  p.chipset.anadir(*s.placa / "temp4_input");
}

// Load is the busy share of the time that passed between two readings: total 1000 to 1200 and busy
// 400 to 450 give 50 / 200, or 25 %. An unreadable file leaves the previous reading in place, so
// the next sample covers the longer interval.
void leer_carga(SensoresLinux& s, Muestra& m) {
  std::array<char, 4096> bufer;
  const auto texto = s.proc_stat.leer(bufer);
  const auto nuevo = texto ? tiempos_de_stat(*texto) : std::nullopt;
  if (!nuevo)
    return;
  // A total that did not grow gives no load; this also keeps the divisor below above zero.
  if (s.stat && nuevo->total > s.stat->total) {
    const auto ocupado = nuevo->ocupado > s.stat->ocupado ? nuevo->ocupado - s.stat->ocupado : 0;
    const auto uso = static_cast<double>(ocupado) / static_cast<double>(nuevo->total - s.stat->total) * 100;
    m.cpu_uso = static_cast<float>(std::min(uso, 100.0));
  }
  s.stat = nuevo;
}

// Shows the fastest processor's clock, not an average. Files are in kHz: 4549600 becomes 4550 MHz.
// Files that fail are passed over, and if none gives a clock the field stays empty.
void leer_frecuencia(SensoresLinux& s, Muestra& m) {
  std::uint32_t mayor = 0;
  for (auto& f : s.frecuencias)
    if (const auto khz = f.numero())
      mayor = std::max(mayor, acotado(std::round(*khz / 1000)));
  m.cpu_mhz = no_cero(mayor);
}

// Power is energy over time: 30000000 µJ in 0.5 s is 60 W. The stored reading moves forward even
// when no power is written, so each difference belongs to the interval since the last successful
// read.
void leer_energia(Energia& e, reloj::Monotono t0, Muestra& m) {
  const auto energia = e.contador.numero();
  if (!energia)
    return;
  // With a range of 1000, going from 900 to 100 gives −800, then 200 once the range is added. If
  // the range is unknown (0) the difference stays negative and the check below writes no power.
  auto diferencia = *energia - e.ultima;
  if (diferencia < 0)  // the counter started again from 0
    diferencia += e.rango;
  const double dt = t0 > e.momento ? std::chrono::duration<double>(t0 - e.momento).count() : 0;
  // Intervals of 50 ms or less are skipped, since dividing by so short a time would magnify small
  // errors.
  if (diferencia >= 0 && dt > 0.05)
    m.cpu_consumo_w = static_cast<float>(diferencia / dt / 1e6);
  e.ultima = *energia;
  e.momento = t0;
}

void leer_placa(SondasPlaca& p, Muestra& m) {
  const auto rpm = [](Sonda& s) { return no_cero(acotado(std::trunc(s.valor().value_or(0)))); };
  m.cpu_ventilador = rpm(p.ventilador_cpu);
  m.placa_bomba = rpm(p.bomba);
  // The chip reports thousandths: 1250 becomes 1.25 V, and 45000 becomes 45 °C in the lines below.
  // Values outside the range are treated as no reading.
  m.cpu_vcore = en_intervalo(dividido(p.vcore.valor(), 1000), 0.4f, 1.8f);
  m.placa_sistema = en_intervalo(dividido(p.sistema.valor(), 1000), 1, 125);
  m.placa_vrm = en_intervalo(dividido(p.vrm.valor(), 1000), 1, 125);
  m.placa_chipset = en_intervalo(dividido(p.chipset.valor(), 1000), 1, 125);
}

void leer_gpu(SensoresLinux& s, Muestra& m) {
  auto& g = s.sondas_gpu;
  m.gpu_uso = dividido(g.uso.valor(), 1);
  if (const auto b = g.vram_usada.valor())
    m.vram_gb = una_decima(*b / gib);
  if (const auto b = g.vram_total.valor())
    m.vram_total_gb = una_decima(*b / gib);
  if (!s.gpu_hwmon)
    return;
  m.gpu_temp = dividido(g.temp.valor(), 1000);
  m.gpu_hotspot = dividido(g.hotspot.valor(), 1000);
  m.gpu_vram_temp = dividido(g.vram_temp.valor(), 1000);
  if (const auto hz = g.mhz.valor())
    m.gpu_mhz = no_cero(acotado(std::round(*hz / 1e6)));
  if (const auto hz = g.mem_mhz.valor()) {
    // The driver reports the memory clock at half the rate the memory is sold at.
    const auto mhz = acotado(std::round(*hz / 1e6));
    // The limit is tested before doubling because unsigned multiplication would wrap: 1250 gives
    // 2500, while anything above half the maximum is held at the maximum.
    if (mhz != 0)
      m.gpu_mem_mhz = mhz > std::numeric_limits<std::uint32_t>::max() / 2 ? std::numeric_limits<std::uint32_t>::max()
                                                                          : mhz * 2;
  }
  m.gpu_ventilador = no_cero(acotado(std::trunc(g.ventilador.valor().value_or(0))));
  if (const auto uw = g.potencia.valor()) {
    const double vatios = *uw / 1e6;
    m.gpu_consumo_w = static_cast<float>(vatios);
    // The percentage needs a cap above 0 to divide by: 150 W under a 200 W cap is 75. It is not
    // held at 100, so a draw above the cap shows as such.
    if (const auto tope = g.tope.valor(); tope && *tope / 1e6 > 0)
      m.gpu_consumo = static_cast<float>(vatios / (*tope / 1e6) * 100);
  }
}

void leer_memoria(SensoresLinux& s, Muestra& m) {
  std::array<char, 8192> bufer;
  const auto texto = s.meminfo.leer(bufer);
  if (!texto)
    return;
  std::optional<std::uint64_t> total, disponible;
  recorrer_meminfo(*texto, [&](std::string_view clave, std::uint64_t v) {
    if (clave == "MemTotal")
      total = v;
    else if (clave == "MemAvailable")
      disponible = v;
  });
  // Both figures or neither: a total without the available amount would say nothing about use.
  if (!total || !disponible)
    return;
  const auto usada = *total > *disponible ? *total - *disponible : 0;
  // The file counts in KiB, hence the 1024: 33554432 becomes 32.0 GiB.
  m.ram_total_gb = una_decima(static_cast<double>(*total) * 1024 / gib);
  m.ram_gb = una_decima(static_cast<double>(usada) * 1024 / gib);
}

void leer_fotogramas(reloj::Monotono ahora, Muestra& m) {
  const auto procesos = fps::procesos_medidos();
  if (!procesos)
    return;
  // Stays locked until the choice is made, because elegir_fotogramas works on the shared record
  // itself.
  auto estado = procesos->tomar();
  if (estado->empty())
    return;
  // The folder list is copied, so its lock is released at the end of this statement and is not
  // held during the choice.
  const auto carpetas = *fps::carpetas_en_juego().tomar();
  const auto elegido = elegir_fotogramas(*estado, carpetas, ahora, []() -> std::optional<std::uint32_t> {
    if (const auto v = plataforma::ventana_en_primer_plano())
      return v->first;
    return std::nullopt;
  });
  if (elegido) {
    m.fps = elegido->fps;
    m.frametime_ms = elegido->frametime_ms;
  }
}

// What the kernel's interfaces gave, except loads, sizes and the clocks that have no sensor of their own.
void anotar_fuentes(Muestra& m) {
  const auto de_linux = [&m](const char* clave, const auto& campo) {
    if (campo)
      m.fuentes.emplace(clave, "Linux");
  };
  // cpu_mhz is absent from this list, and fusionar_servicio relies on that: without a label, the
  // kernel's clock gives way to the service's.
  de_linux("cpu_temp", m.cpu_temp);
  de_linux("cpu_consumo_w", m.cpu_consumo_w);
  de_linux("ram_temp", m.ram_temp);
  de_linux("gpu_temp", m.gpu_temp);
  de_linux("gpu_hotspot", m.gpu_hotspot);
  de_linux("gpu_vram_temp", m.gpu_vram_temp);
  de_linux("gpu_consumo_w", m.gpu_consumo_w);
  de_linux("gpu_mhz", m.gpu_mhz);
  de_linux("gpu_ventilador", m.gpu_ventilador);
  de_linux("cpu_ventilador", m.cpu_ventilador);
  de_linux("placa_bomba", m.placa_bomba);
  de_linux("cpu_vcore", m.cpu_vcore);
  de_linux("placa_sistema", m.placa_sistema);
  de_linux("placa_vrm", m.placa_vrm);
  de_linux("placa_chipset", m.placa_chipset);
}

}  // namespace

// A repeated path is ignored and keeps its first place, so the order of calls is the order of
// preference.
void Sonda::anadir(fs::path ruta) {
  for (const auto& a : archivos_)
    if (a.ruta() == ruta)
      return;
  archivos_.emplace_back(std::move(ruta));
}

// Starts from the first file on every call, so a preferred file that failed once is used again as
// soon as it reads.
std::optional<double> Sonda::valor() {
  for (auto& a : archivos_)
    if (const auto v = a.numero())
      return v;
  return std::nullopt;
}

std::vector<fs::path> Sonda::rutas() const {
  std::vector<fs::path> r;
  for (const auto& a : archivos_)
    r.push_back(a.ruta());
  return r;
}

// Cards are compared by the pair (memory, not AMD), memory first. A card without a readable
// mem_info_vram_total counts as 0 and loses to one that reports memory.
TarjetaGpu detectar_gpu_sysfs() {
  TarjetaGpu r;
  std::optional<std::pair<std::uint64_t, bool>> mejor;
  for (auto& d : listar_tarjetas_drm()) {
    const double leida = leer_archivo_numero(d / "mem_info_vram_total").value_or(0);
    // The upper limit, as a double, is 2^64 itself; values from there up are held at the maximum
    // because the cast could not represent them.
    const std::uint64_t vram = !(leida > 0) ? 0
                               : leida >= 18446744073709551615.0 ? std::numeric_limits<std::uint64_t>::max()
                                                                 : static_cast<std::uint64_t>(leida);
    // 0x1002 is AMD's PCI vendor number. True sorts above false, so at equal memory (0, true)
    // beats (0, false).
    const bool no_amd = leer_hex(d / "vendor") != 0x1002u;
    // At a full tie the later card wins.
    if (const std::pair clave{vram, no_amd}; !mejor || clave >= *mejor) {
      mejor = clave;
      r.dispositivo = std::move(d);
    }
  }
  if (!r.dispositivo)
    return r;
  // Paths compare as text, so hwmon10 comes before hwmon2. An empty list leaves hwmon absent and
  // the card is read without it.
  auto hwmon = entradas_de(*r.dispositivo / "hwmon");
  if (const auto primera = std::min_element(hwmon.begin(), hwmon.end()); primera != hwmon.end())
    r.hwmon = *primera;
  return r;
}

// Besides finding the files, it takes the first load and energy readings, so the first sample
// measures from detection onwards.
SensoresLinux detectar_sensores() {
  SensoresLinux s;
  s.energia = detectar_energia();
  s.proc_stat = ArchivoSensor(raices::proc() / "stat");
  std::array<char, 4096> bufer;
  if (const auto t = s.proc_stat.leer(bufer))
    s.stat = tiempos_de_stat(*t);
  detectar_gpu(s);
  if (const auto cpu = buscar_hwmon_por_nombre({"k10temp", "zenpower", "coretemp"}); !cpu.empty()) {
    s.cpu_hwmon = cpu.front();
    // Labels are tried in this order at each reading, with channel 1 as the last resort.
    s.cpu_temp = sonda_hwmon(*s.cpu_hwmon, "temp", {"Tdie", "Tctl", "Package id 0"}, true);
  }
  s.carpetas_ram = buscar_hwmon_por_nombre({"spd5118", "jc42"});
  for (const auto& c : s.carpetas_ram) {
    Sonda t;
    t.anadir(c / "temp1_input");
    s.ram.push_back(std::move(t));
  }
  detectar_placa(s);
  // Every processor's clock file, found once: the processors present do not change while a loop samples.
  for (const auto& e : entradas_de(raices::sys() / "devices" / "system" / "cpu"))
    if (auto f = e / "cpufreq" / "scaling_cur_freq"; existe(f))
      s.frecuencias.emplace_back(std::move(f));
  std::sort(s.frecuencias.begin(), s.frecuencias.end(),
            [](const ArchivoSensor& a, const ArchivoSensor& b) { return a.ruta() < b.ruta(); });
  s.meminfo = ArchivoSensor(raices::proc() / "meminfo");
  return s;
}

bool hay_fuentes(const SensoresLinux& s) {
  return s.cpu_hwmon || !s.carpetas_ram.empty() || s.placa || s.energia || s.gpu;
}

// Detects the board afresh and uses a throwaway Muestra, so the conversions and ranges are the
// same as in a live sample.
std::optional<LecturaPlaca> leer_placa_hwmon() {
  SensoresLinux s;
  detectar_placa(s);
  if (!s.placa)
    return std::nullopt;
  Muestra m;
  leer_placa(s.sondas_placa, m);
  // Positional: the order must follow LecturaPlaca's members, since swapping two of the same type
  // would still compile.
  return LecturaPlaca{m.cpu_ventilador, m.placa_bomba, m.cpu_vcore, m.placa_sistema, m.placa_vrm, m.placa_chipset};
}

Muestra leer_sensores_linux(SensoresLinux& s) {
  Muestra m;
  // One instant serves the whole sample: it ends the energy interval and is the time against which
  // frame times are judged.
  const auto t0 = reloj::monotono();
  leer_carga(s, m);
  leer_frecuencia(s, m);
  m.cpu_temp = dividido(s.cpu_temp.valor(), 1000);
  if (s.energia)
    leer_energia(*s.energia, t0, m);
  // Keeps the hottest module. A NaN is refused because, once stored, no later temperature would
  // compare greater than it.
  for (auto& r : s.ram)
    if (const auto t = dividido(r.valor(), 1000); t && !std::isnan(*t) && (!m.ram_temp || *t > *m.ram_temp))
      m.ram_temp = t;
  if (s.placa)
    leer_placa(s.sondas_placa, m);
  if (s.gpu)
    leer_gpu(s, m);
  leer_memoria(s, m);
  leer_fotogramas(t0, m);
  // Must come before the merge: run afterwards, it would label the service's cpu_temp and
  // cpu_vcore, among others, by mere presence instead of by origin.
  anotar_fuentes(m);
  if (const auto v = valores_del_servicio())
    fusionar_servicio(m, *v);
  return m;
}

}  // namespace zidivur::sensores
