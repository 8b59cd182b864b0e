/*
 * Fills the header of a run's record before its phases start, turning the hardware inventory, the
 * environment check and the sensor service's replies into texts, notices and settings rows. The
 * conversions depend only on their arguments and mostly leave out what is zero, empty or absent.
 * `preparar` calls them, then starts the sensor thread and lays out the progress steps. Its order
 * counts: the instruction name must be stored before the rows use it, and the service counters
 * cleared before the thread adds to them.
 */
#include "bench/lab/preparacion.h"

#include <cmath>
#include <iostream>

#include "bench/comandos.h"
#include "bench/lab/datos.h"
#include "bench/lab/ejecucion.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"

namespace zidivur::bench {
namespace {

std::string w(double x) {
  return texto_decimales(x, 0);
}
// For voltages, where whole numbers would hide the differences that matter.
std::string d3(double x) {
  return texto_decimales(x, 3);
}

bool es_digito(char c) {
  return c >= '0' && c <= '9';
}

// The processor record of a reply the service did not refuse.
const sensores::Cpu* cpu_de(const std::optional<sensores::Datos>& d) {
  // The pointer looks into the caller's reply and is good only while that lives. No reply, a
  // blocked one and one without a processor record all give null.
  return d && !d->bloqueado && d->cpu ? &*d->cpu : nullptr;
}

}  // namespace

std::string ram_texto(const hw::Hw& hw) {
  std::vector<std::string> piezas;
  if (hw.ram_gb != 0)
    piezas.push_back(texto_entero(hw.ram_gb) + " GB");
  // The speed joins the type when there is one ("DDR5-6000"); alone it needs its unit ("6000
  // MT/s").
  if (!hw.ram_tipo.empty())
    piezas.push_back(hw.ram_mts != 0 ? hw.ram_tipo + "-" + texto_entero(hw.ram_mts) : hw.ram_tipo);
  else if (hw.ram_mts != 0)
    piezas.push_back(texto_entero(hw.ram_mts) + " MT/s");
  if (hw.ram_cl)
    piezas.push_back("CL" + texto_entero(*hw.ram_cl));
  std::string r;
  for (const auto& p : piezas)
    r += (r.empty() ? "" : " ") + p;
  return r;
}

std::optional<std::uint32_t> mts_de_fabrica(std::string_view modelo) {
  // Works on an upper-case copy, so "kf560c36" matches like "KF560C36". Only ASCII letters change.
  std::string m(modelo);
  for (auto& c : m)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  // The two digits before the C are hundreds of MT/s: KF560C36 gives 60 × 100 = 6000. The test for
  // six characters keeps `m[5]` inside the text.
  if (m.size() > 2 && m.starts_with("KF") && m.size() >= 6 && (m[2] == '3' || m[2] == '4' || m[2] == '5') &&
      es_digito(m[3]) && es_digito(m[4]) && m[5] == 'C')
    return static_cast<std::uint32_t>((m[3] - '0') * 10 + (m[4] - '0')) * 100;
  for (std::size_t i = 0; i < m.size();) {
    if (!es_digito(m[i])) {
      ++i;
      continue;
    }
    // Each run of digits is measured whole, so the 6000 inside "16000" does not count as a speed.
    std::size_t j = i;
    while (j < m.size() && es_digito(m[j]))
      ++j;
    if (j - i == 4) {
      // Exactly four digits, so `stoul` can neither throw nor overflow.
      const auto v = static_cast<std::uint32_t>(std::stoul(m.substr(i, 4)));
      // A run outside the range does not end the search: in "1234-5600" the 1234 is passed over
      // and 5600 returned.
      if (v >= 2133 && v <= 9600)
        return v;
    }
    i = j;
  }
  return std::nullopt;
}

Piezas piezas_de(const hw::Hw& hw) {
  Piezas p;
  p.cpu_marca = hw.cpu_marca;
  p.cpu_modelo = hw.cpu_modelo;
  p.cpu_nucleos = hw.cpu_nucleos;
  p.cpu_hilos = hw.cpu_hilos;
  p.gpu_marca = hw.gpu_marca;
  p.gpu_modelo = hw.gpu_modelo;
  p.gpu_vram_gb = hw.gpu_vram_gb;
  p.gpu_w = hw.gpu_w;
  p.ram_gb = hw.ram_gb;
  p.ram_tipo = hw.ram_tipo;
  p.ram_mts = hw.ram_mts;
  p.ram_mts_fabrica = mts_de_fabrica(hw.ram_modelo);
  p.ram_cl = hw.ram_cl;
  p.ram_modulos = hw.ram_modulos;
  // A Steam Deck counts as portable even when the general flag is unset.
  p.portatil = hw.portatil || hw.steam_deck;
  return p;
}

std::vector<Aviso> avisos_entorno(const EntornoBench& e) {
  std::vector<Aviso> r;
  // Strictly above 15, so a load of exactly 15 gives no notice. The process names go along joined
  // by commas, or as an empty text when there are none.
  if (e.carga_pct > 15) {
    std::string nombres;
    for (const auto& [nombre, pct] : e.procesos)
      nombres += (nombres.empty() ? "" : ", ") + nombre;
    r.push_back(aviso("carga", e.carga_pct, std::nullopt, nombres));
  }
  if (e.sin_enchufe)
    r.push_back(aviso("sin_enchufe"));
  if (e.ahorro)
    r.push_back(aviso("ahorro"));
  // The second figure is the total before the cut: 4 threads removed with 12 in `hilos` gives 4
  // and 16.
  if (e.hilos_quitados > 0)
    r.push_back(aviso("afinidad", static_cast<float>(e.hilos_quitados),
                      static_cast<float>(e.hilos_quitados) + static_cast<float>(e.hilos)));
  return r;
}

// Rows appear in the order of the calls below, and a reading that is absent gets no row instead of
// a blank one.
std::vector<ParTextos> filas_preparacion(const hw::Hw& hw, std::string_view instrucciones,
                                         const std::optional<sensores::Datos>& servicio_cpu,
                                         const std::optional<sensores::Datos>& servicio_ram,
                                         const std::optional<std::string>& perfil) {
  std::vector<ParTextos> f;
  const auto fila = [&](std::string nombre, std::string valor) { f.push_back({std::move(nombre), std::move(valor)}); };
  if (hw.cpu_nucleos != 0 && hw.cpu_hilos != 0)
    fila("Núcleos / hilos", texto_entero(hw.cpu_nucleos) + " / " + texto_entero(hw.cpu_hilos));
  fila("Instrucciones", std::string(instrucciones));

  if (const auto* c = cpu_de(servicio_cpu)) {
    // A limit of zero or less counts as not reported. `valor` below tests only presence, so a
    // reading of 0 still gets its row.
    const auto limite = [&](const char* nombre, const std::optional<sensores::Limite>& l, const char* unidad) {
      if (l && l->limite > 0)
        fila(nombre, w(l->limite) + unidad);
    };
    limite("PPT", c->ppt, " W");
    limite("TDC", c->tdc, " A");
    limite("EDC", c->edc, " A");
    const auto valor = [&](const char* nombre, const std::optional<double>& v, const char* unidad, bool tres) {
      if (v)
        fila(nombre, (tres ? d3(*v) : w(*v)) + unidad);
    };
    valor("PL1", c->pl1, " W", false);
    valor("PL2", c->pl2, " W", false);
    valor("TjMax", c->tjmax, " °C", false);
    valor("FCLK", c->fclk, " MHz", false);
    valor("UCLK", c->uclk, " MHz", false);
    valor("MCLK", c->mclk, " MHz", false);
    valor("VSOC", c->soc_v, " V", true);
    valor("VDDG IOD", c->vddg_iod, " V", true);
    valor("VDDG CCD", c->vddg_ccd, " V", true);
    valor("VDDP", c->vddp, " V", true);
    valor("VDD MISC", c->misc_v, " V", true);
    // Clocks closer than 5% of MCLK count as equal, which absorbs small reading differences: 2990
    // and 3000 give "1:1", 1500 and 3000 give "1:2". Both must be above 0 because UCLK divides.
    if (c->uclk && c->mclk && *c->uclk > 0 && *c->mclk > 0)
      fila("UCLK:MCLK", std::fabs(*c->uclk - *c->mclk) < 0.05 * *c->mclk ? "1:1" : "1:" + w(*c->mclk / *c->uclk));
  }

  if (hw.ram_gb != 0) {
    std::string v = texto_entero(hw.ram_gb) + " GB";
    if (!hw.ram_tipo.empty())
      v += " " + hw.ram_tipo;
    // Assumes modules of equal size: 32 GB in 2 modules reads "(2×16 GB)". The test for 0 also
    // guards the division.
    if (hw.ram_modulos != 0)
      v += " (" + texto_entero(hw.ram_modulos) + "×" + texto_entero(hw.ram_gb / hw.ram_modulos) + " GB)";
    fila("Capacidad", v);
  }
  // Trimming removes the blank left by a missing brand or model; with both missing the text is
  // empty and the row is dropped.
  if (const auto modulos = std::string(texto::recortar(hw.ram_marca + " " + hw.ram_modelo)); !modulos.empty())
    fila("Módulos", modulos);
  if (const auto fabrica = mts_de_fabrica(hw.ram_modelo))
    fila("RAM de fábrica", texto_entero(*fabrica) + " MT/s");

  const auto* cr = servicio_ram && servicio_ram->cpu ? &*servicio_ram->cpu : nullptr;
  if (cr && cr->ram) {
    const auto& m = *cr->ram;
    if (m.mts != 0)
      fila("RAM", texto_entero(m.mts) + " MT/s");
    // The four timings form one text, so a single zero among them drops the whole row.
    if (m.cl != 0 && m.trcd != 0 && m.trp != 0 && m.tras != 0)
      fila("tCL-tRCD-tRP-tRAS",
           texto_entero(m.cl) + "-" + texto_entero(m.trcd) + "-" + texto_entero(m.trp) + "-" + texto_entero(m.tras));
    const std::pair<const char*, std::uint32_t> tiempos[] = {
        {"tRC", m.trc},     {"tRFC", m.trfc},   {"tRRDS", m.trrds}, {"tRRDL", m.trrdl}, {"tFAW", m.tfaw},
        {"tWTRS", m.twtrs}, {"tWTRL", m.twtrl}, {"tWR", m.twr},     {"tRTP", m.trtp},   {"tCWL", m.cwl},
    };
    for (const auto& [nombre, t] : tiempos)
      if (t != 0)
        fila(nombre, texto_entero(t));
    // The two flags cannot say "not read" by themselves, so nonzero tCL and tRC stand as the sign
    // that the timings were read.
    if (m.cl != 0 && m.trc != 0) {
      fila("GDM", m.gdm ? "on" : "off");
      fila("Command Rate", m.cmd2t ? "2T" : "1T");
    }
    // Memory makes two transfers a clock, so one clock lasts 2000 / MT/s nanoseconds: 480 clocks
    // at 6000 MT/s are 160 ns.
    if (m.trfc != 0 && m.mts != 0)
      fila("tRFC (ns)", w(m.trfc * 2000.0 / m.mts) + " ns");
  }

  if (hw.gpu_vram_gb > 0)
    fila("VRAM", w(hw.gpu_vram_gb) + " GB");
  if (hw.gpu_w)
    fila("Límite de consumo de la gráfica", texto_entero(*hw.gpu_w) + " W");
  if (const auto so = std::string(texto::recortar(hw.so + " " + hw.so_build)); !so.empty())
    fila("Windows", so);
  // A profile with another name gets no row.
  if (perfil) {
    if (*perfil == "balanced")
      fila("Plan de energía", "Equilibrado");
    else if (*perfil == "performance")
      fila("Plan de energía", "Alto rendimiento");
    else if (*perfil == "power-saver")
      fila("Plan de energía", "Economizador");
  }
  return f;
}

void preparar(Ejecucion& e) {
  e.r = repeticiones_de(e.o);
  e.entorno = e.m.entorno();
  // At least 1, even when the check reports no threads.
  e.hilos = std::max<std::uint32_t>(e.entorno.hilos, 1);
  const auto segundos = std::chrono::duration_cast<std::chrono::seconds>(reloj::ahora().time_since_epoch()).count();
  auto& l = e.lab;
  // A clock set before 1970 gives 0; converted directly, a negative count would wrap to a huge
  // date.
  l.fecha = segundos > 0 ? static_cast<std::uint64_t>(segundos) : 0;
  l.version = 3;
  l.version_gpu = 0;
  l.etiqueta = limpiar_etiqueta(e.o.etiqueta);
  l.repeticiones = e.r;
  l.hilos = e.hilos;
  l.cpu_modelo = e.hw.cpu_modelo;
  l.gpu_modelo = e.hw.gpu_modelo;
  l.ram_texto = ram_texto(e.hw);
  l.instrucciones = e.m.instrucciones();
  l.piezas = piezas_de(e.hw);
  l.avisos = avisos_entorno(e.entorno);
  // Asked once for each group of rows, so processor and memory readings may come from different
  // moments.
  const auto servicio_cpu = e.m.servicio();
  const auto servicio_ram = e.m.servicio();
  l.ajustes = filas_preparacion(e.hw, l.instrucciones, servicio_cpu, servicio_ram, e.m.perfil());

  // Set before the thread starts, so samples taken before the first phase carry no load.
  e.comp->etiquetar(Carga::ninguna);
  const auto servicio = e.m.servicio();
  // Needs a processor record in the reply, not just a reply.
  e.servicio_disponible = servicio && servicio->cpu;
  (void)cuentas_servicio_lab().con([](CuentasServicio& c) { c = {}; });
  // Without its sensor thread the run only loses its heat guard and sensor rows, never its measurements.
  if (!e.muestreo.iniciar("sensores_lab", [c = e.comp, f = e.m.sensores] { hilo_sensores_lab(c, f); }))
    std::cerr << "[bench] no se pudo iniciar el hilo de sensores\n";

  // The progress steps depend on the number of core groups and cores, so the topology is read
  // first.
  e.topo = e.m.topologia();
  e.av = avances_de(e.o, e.r, static_cast<std::uint32_t>(e.topo.grupos.size()),
                    static_cast<std::uint32_t>(e.topo.nucleos.size()));
}

}  // namespace zidivur::bench
