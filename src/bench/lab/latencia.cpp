// The last processor phase of a lab run, "lab_latencia", and the summary of the processor phases' sensor
// samples.
#include "bench/lab/latencia.h"

#include <numeric>

#include "bench/lab/ejecucion.h"

namespace zidivur::bench {
namespace {

// Needs a non-empty list: with no values the division is 0 / 0 and gives NaN. Both uses in
// fase_latencia check for that first.
double media(const std::vector<double>& v) {
  return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// The first domain in the block of the core that shares a CPU with it.
std::optional<std::size_t> dominio_de(const NucleoFisico& n, const std::vector<DominioL3>& dominios) {
  for (std::size_t i = 0; i < dominios.size(); ++i)
    if (dominios[i].bloque == n.bloque && (dominios[i].mascara & n.mascara) != 0)
      return i;
  return std::nullopt;
}

}  // namespace

std::vector<std::pair<std::uint32_t, std::uint32_t>> pares_de(std::uint32_t n) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> r;
  // The full set grows with the square of the core count: 24 cores give 24 * 23 / 2 = 276 pairs,
  // while 25 cores take the other branch and give 24.
  if (n < 25) {
    for (std::uint32_t i = 0; i < n; ++i)
      for (std::uint32_t j = i + 1; j < n; ++j)
        r.emplace_back(i, j);
  } else {
    for (std::uint32_t j = 1; j < n; ++j)
      r.emplace_back(0, j);
  }
  return r;
}

std::vector<double> latencias_positivas(const std::vector<std::vector<float>>& m) {
  // fase_latencia writes each figure at both (i, j) and (j, i); reading only the upper half counts
  // a pair once.
  std::vector<double> r;
  for (std::size_t i = 0; i < m.size(); ++i)
    for (std::size_t j = i + 1; j < m[i].size(); ++j)
      if (m[i][j] > 0)
        r.push_back(m[i][j]);
  return r;
}

std::vector<double> latencias_mismo_l3(const std::vector<std::vector<float>>& m, const std::vector<NucleoFisico>& nucleos,
                                       const std::vector<DominioL3>& dominios) {
  // The domain of each core, looked up once before the pairs are walked. A core without a domain
  // holds nullopt, and as two nullopt compare equal, the test below also asks that de[i] has a
  // value.
  std::vector<std::optional<std::size_t>> de(nucleos.size());
  for (std::size_t i = 0; i < nucleos.size(); ++i)
    de[i] = dominio_de(nucleos[i], dominios);
  std::vector<double> r;
  for (std::size_t i = 0; i < m.size() && i < nucleos.size(); ++i)
    for (std::size_t j = i + 1; j < m[i].size() && j < nucleos.size(); ++j)
      if (m[i][j] > 0 && de[i] && de[i] == de[j])
        r.push_back(m[i][j]);
  return r;
}

std::optional<double> dato_positivo(const std::vector<Dato>& datos, std::string_view id) {
  for (const auto& d : datos)
    if (d.id == id && d.valor > 0)
      return d.valor;
  return std::nullopt;
}

ResumenCpu resumen_cpu(const std::vector<MuestraLab>& muestras, std::optional<double> cpu_todos) {
  // Clock, power and the limits come only from samples labelled as all-thread load, where they
  // describe full use; voltage and temperatures take their peak from every sample. A reading that
  // no sample has gets no row.
  ResumenCpu r;
  const auto fila = [&](std::string nombre, std::string valor) { r.filas.push_back({std::move(nombre), std::move(valor)}); };
  const auto todos = static_cast<std::uint8_t>(Carga::todos);
  // The highest reading of a field, over every sample or those under the all-thread load.
  const auto mayor = [&](std::optional<float> MuestraLab::*campo, bool solo_todos) {
    std::optional<float> m;
    for (const auto& s : muestras)
      if ((!solo_todos || s.etiqueta == todos) && s.*campo && (!m || *(s.*campo) > *m))
        m = s.*campo;
    return m;
  };
  double suma = 0;
  std::size_t n = 0;
  for (const auto& s : muestras)
    if (s.etiqueta == todos && s.mhz_media) {
      suma += *s.mhz_media;
      ++n;
    }
  // Without a clock reading under the all-thread load there is no row, which also keeps the
  // division away from n = 0.
  if (n > 0)
    fila("MHz todos", texto_decimales(suma / static_cast<double>(n), 0) + " MHz");
  if (const auto v = mayor(&MuestraLab::vcore, false))
    fila("Vcore máx.", texto_decimales(*v, 3) + " V");
  if (const auto v = mayor(&MuestraLab::temp, false))
    fila("Temp. máx.", texto_decimales(*v, 0) + " °C");
  if (const auto v = mayor(&MuestraLab::vrm, false))
    fila("Temp. VRM máx.", texto_decimales(*v, 0) + " °C");
  const auto vatios = mayor(&MuestraLab::vatios, true);
  if (vatios)
    fila("Consumo máx.", texto_decimales(*vatios, 0) + " W");
  const std::pair<const char*, std::optional<float> MuestraLab::*> limites[] = {
      {"PPT usado", &MuestraLab::ppt}, {"TDC usado", &MuestraLab::tdc}, {"EDC usado", &MuestraLab::edc}};
  for (const auto& [nombre, campo] : limites)
    if (const auto v = mayor(campo, true))
      fila(nombre, texto_decimales(*v, 0) + " %");
  // Points per watt need both the score and a peak above 1 W, so a near-zero reading cannot blow
  // up the quotient. A score of 12000 at 150 W gives 80.
  if (cpu_todos && vatios && *vatios > 1)
    r.pts_vatio = *cpu_todos / *vatios;
  return r;
}

Resultado<void> fase_latencia(Ejecucion& e) {
  const auto& nucleos = e.topo.nucleos;
  const auto n = static_cast<std::uint32_t>(nucleos.size());
  std::vector<std::vector<float>> matriz(n, std::vector<float>(n, 0.0f));
  const auto pares = pares_de(n);
  for (std::size_t k = 0; k < pares.size() && !e.parada(); ++k) {
    // Progress goes out before pairs 0, 4, 8 and so on, not for every pair.
    if (k % 4 == 0)
      e.progreso("lab_latencia", e.av.latencia(static_cast<std::uint32_t>(k)));
    const auto [i, j] = pares[k];
    // A thread of its own for each pair: pinning it leaves the run's thread where it was.
    const auto ns = en_hilo_propio([&, i = i, j = j] { return e.m.corredores.latencia_par(nucleos[i], nucleos[j]); });
    // Two levels of failure: an error of the thread ends the phase, while an empty result inside a
    // good one only leaves that pair unmeasured.
    if (!ns)
      return std::unexpected(ns.error());
    // Asked again after the measurement, so a figure taken while a stop came in is dropped.
    if (e.parada())
      break;
    // A pair that could not be measured keeps its 0, the matrix's "none", and stays out of the means.
    if (*ns)
      matriz[i][j] = matriz[j][i] = static_cast<float>(redondear(**ns, 1));
  }
  // With fewer than two cores there is no pair, and the lab keeps its matrix field as it was.
  if (n >= 2) {
    const auto v = latencias_positivas(matriz);
    if (!v.empty()) {
      const double m = media(v);
      const double max = *std::max_element(v.begin(), v.end());
      const auto mismo = latencias_mismo_l3(matriz, nucleos, e.topo.dominios);
      // When no measured pair shares a cache domain, the overall mean stands in, so the key is
      // still written. From 25 cores on, only pairs with core 0 are measured, so this mean covers
      // core 0's domain alone.
      const double ccd = mismo.empty() ? m : media(mismo);
      e.anotar("cpu.entre_nucleos", std::span(&m, 1), "ns", true);
      e.anotar("cpu.entre_nucleos_max", std::span(&max, 1), "ns", true);
      e.anotar("cpu.entre_nucleos_ccd", std::span(&ccd, 1), "ns", true);
    }
    // The move empties the local matrix, so it has to come after the means.
    e.lab.entre_nucleos = std::move(matriz);
  }
  e.notar_calor("lab_latencia");
  // Only a cancellation makes the phase fail; another reason for parada() just ends the loop
  // early.
  if (e.cancelada())
    return fallo(texto_cancelada());
  return {};
}

void resumen_sensores_cpu(Ejecucion& e) {
  auto r = resumen_cpu(e.comp->copia_muestras(), dato_positivo(e.lab.datos, "cpu.todos"));
  for (auto& f : r.filas)
    e.lab.ajustes.push_back(std::move(f));
  if (r.pts_vatio)
    e.anotar("cpu.pts_vatio", std::span(&*r.pts_vatio, 1), "pts/W");
}

}  // namespace zidivur::bench
