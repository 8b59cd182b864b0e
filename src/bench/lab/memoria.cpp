// The memory phase of a lab run, "lab_ram": bandwidth on all threads and on one cache group, the read
// bandwidth against the thread count, the latency of a 1 GiB random chain with and without a read load
// beside it, and the latency curve from 16 KiB to 1 GiB; then, also when it did not run, the end of the
// sensor thread and what the sensor service's answers say.
#include "bench/lab/memoria.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>

#include "bench/lab/ejecucion.h"
#include "bench/lab/latencia.h"

namespace zidivur::bench {
namespace {

using medidas::TipoRam;

// CPU 0 is bit 0 of block 0; the same bit in another block is a different CPU.
bool tiene_cpu0(const NucleoFisico& n) {
  return n.bloque == 0 && (n.mascara & 1);
}

// The smallest of the placements' latencies; NaN results do not count.
Resultado<double> latencia_en_grupos(Ejecucion& e, const std::vector<Afinidad>& lugares, const medidas::Cadena& cadena,
                                     double segundos) {
  // Infinity stands for "nothing measured yet". Latencies of 80, NaN and 75 give 75; with no
  // placements, or only NaN, it is still infinite at the end and the result is 0.
  double menor = std::numeric_limits<double>::infinity();
  for (const auto& lugar : lugares) {
    // The pin is set inside a thread made for this one measurement, so it does not stay on the
    // caller's thread.
    auto ns = en_hilo_propio([&] {
      anclar(lugar);
      return e.m.corredores.latencia(cadena, segundos);
    });
    if (!ns)
      return std::unexpected(ns.error());
    if (!std::isnan(*ns))
      menor = std::min(menor, *ns);
  }
  return std::isinf(menor) ? 0.0 : menor;
}

// The best of three all-thread rounds of one kind (0 when none is above 0).
Resultado<double> mejor_de_tres(Ejecucion& e, std::span<std::uint64_t> bloque, TipoRam tipo) {
  // Starting from 0 with a strict comparison also leaves out NaN, which is never greater than
  // anything.
  double mejor = 0;
  for (int i = 0; i < 3; ++i) {
    auto x = e.m.corredores.ram(bloque, tipo, e.hilos, std::nullopt, 0.3);
    if (!x)
      return std::unexpected(x.error());
    if (*x > mejor)
      mejor = *x;
  }
  return mejor;
}

// One value per repetition for each measurement. The names ending in _1 are for the first cache
// group alone. The lists stay local to fase_memoria until the whole phase has succeeded.
struct Listas {
  std::vector<double> lectura, escritura, copia, lectura_1, escritura_1, copia_1, latencia, latencia_carga;
};

// A refused allocation: the phase gives up as on a machine with too little free memory.
struct SinMemoria {
  std::string motivo;
};

// Steps 3 to 7: the bandwidth block and everything measured on it.
Resultado<std::optional<SinMemoria>> anchos(Ejecucion& e, Listas& l) {
  const auto& c = e.m.corredores;
  // A refused block comes back as a value, not as an error: fase_memoria then drops the phase with
  // a notice instead of failing. An empty optional means that all went well.
  auto bloque = c.bloque(1024);
  if (!bloque)
    return std::optional<SinMemoria>{SinMemoria{bloque.error()}};
  // The three kinds take turns within each repetition, so a slow drift of the machine touches them
  // alike. k starts at 1 because it is reported as the number of repetitions done.
  for (std::uint32_t k = 1; k <= e.r; ++k) {
    for (auto [tipo, lista] : {std::pair{TipoRam::lectura, &l.lectura}, std::pair{TipoRam::escritura, &l.escritura},
                               std::pair{TipoRam::copia, &l.copia}}) {
      auto x = mejor_de_tres(e, *bloque, tipo);
      if (!x)
        return std::unexpected(x.error());
      lista->push_back(*x);
    }
    e.progreso("lab_ram", e.av.ram_repeticion(k));
  }
  const auto& grupos = e.topo.grupos;
  // A separate run on one group needs at least two groups and a first one with an affinity.
  // Otherwise the group figures are copies of the all-thread ones, so their keys still get values.
  if (grupos.size() >= 2 && grupos.front()) {
    // One thread per CPU in the group's mask: 0xFF gives 8.
    const auto hilos = std::max(1, std::popcount(grupos.front()->mascara));
    for (std::uint32_t k = 0; k < e.r; ++k)
      for (auto [tipo, lista] : {std::pair{TipoRam::lectura, &l.lectura_1}, std::pair{TipoRam::escritura, &l.escritura_1},
                                 std::pair{TipoRam::copia, &l.copia_1}}) {
        auto x = c.ram(*bloque, tipo, static_cast<unsigned>(hilos), grupos.front(), 0.5);
        if (!x)
          return std::unexpected(x.error());
        lista->push_back(*x);
      }
  } else {
    l.lectura_1 = l.lectura;
    l.escritura_1 = l.escritura;
    l.copia_1 = l.copia;
  }
  std::vector<std::uint32_t> cuentas;
  if (e.hilos < 2) {
    cuentas = {e.hilos};
  } else {
    // Powers of two below the thread count, then the count itself: 12 threads give 1, 2, 4, 8, 12.
    // The strict comparison keeps 16 from being listed twice.
    for (std::uint32_t t = 1; t < e.hilos; t *= 2)
      cuentas.push_back(t);
    cuentas.push_back(e.hilos);
  }
  for (const auto t : cuentas) {
    auto x = c.ram(*bloque, TipoRam::lectura, t, std::nullopt, 0.4);
    if (!x)
      return std::unexpected(x.error());
    e.lab.ancho_hilos.push_back({t, static_cast<float>(redondear(*x, 1))});
  }
  // clear() alone keeps the capacity; shrink_to_fit() asks for the storage to be given back before
  // the progress report and the return.
  bloque->clear();
  bloque->shrink_to_fit();
  e.progreso("lab_ram", e.av.ram_barrido());
  return std::optional<SinMemoria>{};
}

// One repetition of the loaded latency: the load threads over their pieces, the latency thread beside them.
Resultado<double> latencia_con_carga(Ejecucion& e, Bloque& carga, const Afinidad& donde_carga,
                                     const Afinidad& donde_latencia, const medidas::Cadena& cadena) {
  const auto& c = e.m.corredores;
  // The load threads hold references to this flag, the mutex and the exception slot, so they must
  // be joined before any of these goes out of scope.
  std::atomic<bool> hecho{false};
  const auto piezas = piezas_carga(carga.size(), hilos_carga(e.hilos));
  std::vector<std::thread> cargas;
  std::mutex m_fallo;
  std::exception_ptr fallo_carga;
  // Every way out after a thread has started must pass through here: destroying a std::thread that
  // is still joinable ends the program.
  const auto parar = [&] {
    hecho = true;
    for (auto& t : cargas)
      t.join();
  };
  for (const auto& [desde, largo] : piezas) {
    const std::span<const std::uint64_t> pieza(carga.data() + desde, largo);
    try {
      // The piece is captured by value because the loop variable is gone by the time the thread
      // may read it. There is one thread per piece, which can be one more than hilos_carga asked
      // for.
      cargas.emplace_back([&, pieza] {
        // An exception that left the thread's function would end the program, so it is kept and
        // turned into an error after the join. If several threads fail, the last one stored is
        // reported.
        try {
          c.carga_lectura(donde_carga, hecho, pieza);
        } catch (...) {
          std::lock_guard l(m_fallo);
          fallo_carga = std::current_exception();
        }
      });
    } catch (...) {
      // A thread could not be created: the ones already running are stopped and joined before the
      // error is returned.
      parar();
      return fallo(medidas::motivo_de_fallo(std::current_exception()));
    }
  }
  auto ns = en_hilo_propio([&] { return c.latencia_pausa(donde_latencia, cadena, 1.2); });
  // The join comes before fallo_carga is read, which is why that read needs no lock.
  parar();
  // An error of the latency thread wins over one of the load. A load failure still discards a good
  // latency, as it was not measured under the intended load.
  if (!ns)
    return ns;
  if (fallo_carga)
    return fallo(medidas::motivo_de_fallo(fallo_carga));
  return ns;
}

// Steps 8 to 12: the latencies and the curve.
Resultado<std::optional<SinMemoria>> latencias(Ejecucion& e, Listas& l) {
  const auto& c = e.m.corredores;
  const auto lugares = colocaciones(e.topo.grupos, e.topo.nucleos);
  {
    // The inner scope frees the big chain and the load block before the curve allocates chains of
    // its own.
    auto cadena = c.cadena(std::size_t{1} << 30);
    if (!cadena)
      return std::optional<SinMemoria>{SinMemoria{cadena.error()}};
    for (std::uint32_t k = 0; k < e.r; ++k) {
      auto ns = latencia_en_grupos(e, lugares, **cadena, 0.4);
      if (!ns)
        return std::unexpected(ns.error());
      l.latencia.push_back(*ns);
    }
    auto carga = c.bloque(512);
    if (!carga)
      return std::optional<SinMemoria>{SinMemoria{carga.error()}};
    const auto& primero = e.topo.grupos.front();
    // The latency thread gets one core and the load the rest of the group, so that they compete
    // for memory and not for the same core.
    const auto nucleo = nucleo_de_grupo(primero, e.topo.nucleos);
    const auto donde_carga = conjunto_carga(primero, nucleo, e.topo.nucleos);
    const Afinidad donde_latencia = nucleo ? Afinidad(*nucleo) : primero;
    for (std::uint32_t k = 0; k < e.r; ++k) {
      auto ns = latencia_con_carga(e, *carga, donde_carga, donde_latencia, **cadena);
      if (!ns)
        return std::unexpected(ns.error());
      l.latencia_carga.push_back(*ns);
    }
  }
  e.progreso("lab_ram", e.av.ram_carga());
  // A stop between two sizes leaves a shorter curve and no error; fase_memoria decides afterwards
  // what becomes of it.
  for (std::uint32_t i = 0; i < 19 && !e.parada(); ++i) {
    const auto kib = tamanos_curva[i];
    auto cadena = c.cadena(std::size_t{kib} * 1024);
    if (!cadena)
      return std::optional<SinMemoria>{SinMemoria{cadena.error()}};
    auto ns = latencia_en_grupos(e, lugares, **cadena, 0.12);
    if (!ns)
      return std::unexpected(ns.error());
    e.lab.curva.push_back({kib, static_cast<float>(redondear(*ns, 2))});
    e.progreso("lab_ram", e.av.ram_curva(i + 1));
  }
  return std::optional<SinMemoria>{};
}

}  // namespace

std::optional<ConjuntoCpu> nucleo_de_grupo(const GrupoCpu& grupo, const std::vector<NucleoFisico>& nucleos) {
  if (nucleos.empty())
    return std::nullopt;
  const auto mejor = mejor_clase(nucleos);
  std::vector<const NucleoFisico*> candidatos;
  for (const auto& n : nucleos)
    if (n.clase == mejor && (!grupo || (n.bloque == grupo->bloque && (n.mascara & grupo->mascara) != 0)))
      candidatos.push_back(&n);
  if (candidatos.empty())
    return std::nullopt;
  // The first candidate is the fallback for when each of them holds CPU 0. With masks 0x3 and 0xC
  // in block 0, the second is taken.
  const auto* elegido = candidatos.front();
  for (const auto* n : candidatos)
    if (!tiene_cpu0(*n)) {
      elegido = n;
      break;
    }
  return ConjuntoCpu{elegido->bloque, elegido->mascara};
}

std::vector<Afinidad> colocaciones(const std::vector<GrupoCpu>& grupos, const std::vector<NucleoFisico>& nucleos) {
  std::vector<Afinidad> r;
  for (const auto& g : grupos) {
    const auto n = nucleo_de_grupo(g, nucleos);
    r.push_back(n ? Afinidad(*n) : g);
  }
  return r;
}

std::uint32_t hilos_carga(std::uint32_t hilos) {
  // The inner test keeps 0 - 1 from wrapping around in unsigned arithmetic. 0, 1 and 2 threads
  // give 1, 4 give 3, and 16 give 4.
  return std::min<std::uint32_t>(std::max<std::uint32_t>(hilos > 0 ? hilos - 1 : 0, 1), 4);
}

std::vector<std::pair<std::size_t, std::size_t>> piezas_carga(std::size_t palabras, std::uint32_t hilos) {
  std::vector<std::pair<std::size_t, std::size_t>> r;
  if (palabras == 0)
    return r;
  // 100 words for 3 threads: 100 / 3 = 33, rounded down to 32, which gives (0, 32), (32, 32), (64,
  // 32) and (96, 4). The minimum of 8 also keeps the step above 0, without which the loop would
  // not end.
  const std::size_t pieza = std::max<std::size_t>(palabras / std::max<std::uint32_t>(hilos, 1) / 8 * 8, 8);
  for (std::size_t desde = 0; desde < palabras; desde += pieza)
    r.emplace_back(desde, std::min(pieza, palabras - desde));
  return r;
}

Afinidad conjunto_carga(const GrupoCpu& primero, const std::optional<ConjuntoCpu>& latencia,
                        const std::vector<NucleoFisico>& nucleos) {
  if (primero) {
    // Masks are only comparable within one block, so a latency core from another block takes
    // nothing away. A group of 0xFF with the latency core on 0x03 leaves 0xFC; if nothing is left,
    // the load shares the whole group.
    const auto resto = latencia && latencia->bloque == primero->bloque ? primero->mascara & ~latencia->mascara
                                                                        : primero->mascara;
    if (!latencia || resto == 0)
      return primero;
    return ConjuntoCpu{primero->bloque, resto};
  }
  if (!latencia)
    return std::nullopt;
  // Cores with masks 0x03, 0x0C and 0x30 and the latency on 0x0C leave 0x33 for the load. A block
  // with a single core has no rest, so load and latency share it.
  std::uint64_t union_ = 0;
  for (const auto& n : nucleos)
    if (n.bloque == latencia->bloque)
      union_ |= n.mascara;
  const auto resto = union_ & ~latencia->mascara;
  return ConjuntoCpu{latencia->bloque, resto != 0 ? resto : union_};
}

std::optional<float> temp_ram_maxima(const std::vector<MuestraLab>& muestras) {
  std::optional<float> m;
  // Samples of other phases, and those without a memory temperature, do not count.
  for (const auto& s : muestras)
    if (s.etiqueta == static_cast<std::uint8_t>(Carga::memoria) && s.ram_temp && (!m || *s.ram_temp > *m))
      m = s.ram_temp;
  return m;
}

std::pair<std::optional<ParTextos>, std::optional<Aviso>> filas_servicio(const CuentasServicio& c, bool disponible) {
  const std::uint64_t total = std::uint64_t{c.ok} + c.sin_respuesta + c.bloqueado + c.sin_temperatura;
  if (!disponible || total == 0)
    return {};
  std::pair<std::optional<ParTextos>, std::optional<Aviso>> r;
  r.first = ParTextos{"Sensores avanzados", texto_entero(c.ok) + " / " + texto_entero(total)};
  // Whole-number form of ok / total < 0.8: 8 of 10 compares 80 < 80 and gives no notice, 7 of 10
  // compares 70 < 80 and does.
  if (std::uint64_t{c.ok} * 10 < total * 8) {
    Aviso a;
    a.n = static_cast<float>(c.ok);
    a.m = static_cast<float>(total);
    // The most frequent cause names the notice. Ties go first to bloqueado, then to sin_respuesta:
    // counts of 2 blocked, 2 unanswered and 1 without temperature give "pawnio_antitrampas".
    if (c.bloqueado >= std::max(c.sin_respuesta, c.sin_temperatura))
      a.id = "pawnio_antitrampas";
    else if (c.sin_respuesta < c.sin_temperatura)
      a.id = "pawnio_sin_temp";
    else
      a.id = "pawnio_sin_respuesta";
    r.second = a;
  }
  return r;
}

Aviso aviso_poca_ram(float ram_libre_gb) {
  return aviso("poca_ram_lab", static_cast<float>(redondear(ram_libre_gb * 10.0, 0) / 10.0));
}

Resultado<void> fase_memoria(Ejecucion& e) {
  e.progreso("lab_ram", e.av.C);
  Listas l;
  auto a = anchos(e, l);
  if (!a)
    return std::unexpected(a.error());
  std::optional<SinMemoria> sin = *a;
  // The latencies run only if the bandwidth part got its memory.
  if (!sin) {
    auto b = latencias(e, l);
    if (!b)
      return std::unexpected(b.error());
    sin = *b;
  }
  // Cancellation is asked first, so a cancelled run fails here and adds no notice about memory.
  if (e.cancelada())
    return fallo(texto_cancelada());
  e.notar_calor("lab_ram");
  if (sin || e.comp->parada_por_calor.load()) {
    // Nothing of an interrupted memory phase is recorded: its figures would compare as a whole phase's.
    e.lab.curva.clear();
    e.lab.ancho_hilos.clear();
    if (sin) {
      std::cerr << "[bench] memoria: " << sin->motivo << '\n';
      e.lab.avisos.push_back(aviso_poca_ram(e.entorno.ram_libre_gb));
    }
    return {};
  }
  e.anotar("ram.lectura", l.lectura, "GB/s");
  e.anotar("ram.lectura_1ccd", l.lectura_1, "GB/s");
  e.anotar("ram.escritura_1ccd", l.escritura_1, "GB/s");
  e.anotar("ram.copia_1ccd", l.copia_1, "GB/s");
  e.anotar("ram.escritura", l.escritura, "GB/s");
  e.anotar("ram.copia", l.copia, "GB/s");
  e.anotar("ram.latencia", l.latencia, "ns", true);
  e.anotar("ram.latencia_carga", l.latencia_carga, "ns", true);
  for (const auto& [clave, kib] : {std::pair{"ram.l1", 32u}, std::pair{"ram.l2", 512u}, std::pair{"ram.l3", 16384u}}) {
    // The sizes looked for must be entries of tamanos_curva, as the match is exact. A size that
    // the curve does not hold leaves its key out.
    const auto it = std::find_if(e.lab.curva.begin(), e.lab.curva.end(), [kib = kib](const PuntoCurva& p) { return p.x == kib; });
    if (it != e.lab.curva.end()) {
      const double v = it->y;
      e.anotar(clave, std::span(&v, 1), "ns", true);
    }
  }
  if (const auto t = temp_ram_maxima(e.comp->copia_muestras()))
    e.fila("Temp. RAM máx.", texto_decimales(*t, 1) + " °C");
  return {};
}

void tras_memoria(Ejecucion& e) {
  // Sampling ends before the counters are copied, and the row and the notice are both made from
  // that one copy.
  e.parar_muestreo();
  CuentasServicio c;
  (void)cuentas_servicio_lab().con([&](const CuentasServicio& x) { c = x; });
  auto [fila, aviso] = filas_servicio(c, e.servicio_disponible);
  if (fila)
    e.lab.ajustes.push_back(std::move(*fila));
  if (aviso)
    e.lab.avisos.push_back(std::move(*aviso));
}

}  // namespace zidivur::bench
