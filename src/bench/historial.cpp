/*
 * Reads, ranks and rewrites the stored lab runs through one constant archive object, which is
 * given the parser, the writer and the marking function. A new run takes the change path: it goes
 * in at the front, the list is cut, and the marks are recomputed before the list is written.
 */
#include "bench/historial.h"

#include <map>
#include <utility>


namespace zidivur::bench {
namespace {

const ArchivoBench<std::vector<Lab>> archivo{"benchlab.json", historial_lab_de_texto, texto_historial_lab,
                                              marcar_mejores_lab};

}  // namespace

std::optional<std::filesystem::path> ruta_historial_lab() {
  return archivo.ruta();
}

Resultado<Lab> lab_de_json(const json::Valor& j) {
  return json::registro_de_valor<Lab>(j);
}

Resultado<std::vector<Lab>> historial_lab_de_texto(std::string_view texto) {
  return lista_de_texto<Lab>(texto, "prueba");
}

std::string texto_historial_lab(const std::vector<Lab>& runs) {
  return json::bonito(registro::valor(runs));
}

Lectura<std::vector<Lab>> leer_historial_lab_con(SiIlegible si_ilegible) {
  return archivo.leer(si_ilegible);
}

std::vector<Lab> leer_historial_lab() {
  return archivo.leer(SiIlegible::apartar).valor;
}

bool guardar_historial_lab(const std::vector<Lab>& runs) {
  return archivo.guardar(runs);
}
void marcar_mejores_lab(std::vector<Lab>& runs) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> mejores;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    auto& l = runs[i];
    l.mejor = false;
    if (!l.valida || !l.puntos.total)
      continue;
    const auto [it, nuevo] = mejores.try_emplace({l.version, l.version_gpu}, i);
    // Only a strictly higher total replaces the holder, so the earlier position wins a tie: totals
    // 900, 950 and 950 mark the second run.
    if (!nuevo && *l.puntos.total > *runs[it->second].puntos.total)
      it->second = i;
  }
  for (const auto& [clave, i] : mejores)
    runs[i].mejor = true;
}

bool mismo_equipo(const Piezas& a, const Piezas& b) {
  return a.cpu_modelo == b.cpu_modelo && a.gpu_modelo == b.gpu_modelo && a.ram_tipo == b.ram_tipo &&
         a.ram_gb == b.ram_gb && a.portatil == b.portatil;
}

Resultado<void> modificar_historial_lab(SiIlegible si_ilegible, const std::function<void(std::vector<Lab>&)>& cambiar) {
  return archivo.modificar(si_ilegible, cambiar);
}

Resultado<void> guardar_lab_nuevo(Lab run) {
  return modificar_historial_lab(SiIlegible::apartar, [&](std::vector<Lab>& runs) {
    // The run is moved out here, so this function can serve a single call only.
    runs.insert(runs.begin(), std::move(run));
    if (runs.size() > maximo_historial_lab)
      runs.resize(maximo_historial_lab);
    // Marked after the cut, since the run dropped from the end may have been the best of its
    // versions.
    marcar_mejores_lab(runs);
  });
}

}  // namespace zidivur::bench
