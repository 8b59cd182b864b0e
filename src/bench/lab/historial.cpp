/*
 * Keeps the list of lab runs on disk as JSON text and decides which runs carry the best mark.
 * Reading from disk parses the text and then recomputes the marks, so the stored marks do not
 * count. A change goes through a read, a callback on the list and a save; a new run is added that
 * way, at the front.
 */
#include "bench/lab/historial.h"

#include <map>
#include <utility>

#include "nucleo/archivos.h"

namespace zidivur::bench {

std::optional<std::filesystem::path> ruta_historial_lab() {
  return archivos::ruta_datos("benchlab.json");
}

Resultado<Lab> lab_de_json(const json::Valor& j) {
  return registro_de_json<Lab>(j);
}

Resultado<std::vector<Lab>> historial_lab_de_texto(std::string_view texto) {
  return lista_de_texto<Lab>(texto, "prueba");
}

std::string texto_historial_lab(const std::vector<Lab>& runs) {
  return json::bonito(registro::valor(runs));
}

Lectura<std::vector<Lab>> leer_historial_lab_con(SiIlegible si_ilegible) {
  auto l = leer_archivo<std::vector<Lab>>(ruta_historial_lab(), si_ilegible, historial_lab_de_texto);
  marcar_mejores_lab(l.valor);
  return l;
}

std::vector<Lab> leer_historial_lab() {
  return leer_historial_lab_con(SiIlegible::apartar).valor;
}

bool guardar_historial_lab(const std::vector<Lab>& runs) {
  const auto ruta = ruta_historial_lab();
  return ruta && archivos::escribir_atomico(*ruta, texto_historial_lab(runs));
}

void marcar_mejores_lab(std::vector<Lab>& runs) {
  // Index of the highest total per pair (version, version_gpu): totals of different versions are
  // not compared. A tie keeps the lower index, so 900, 950, 950 under one pair mark index 1 alone.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> mejores;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    auto& l = runs[i];
    l.mejor = false;
    if (!l.valida || !l.puntos.total)
      continue;
    const auto [it, nuevo] = mejores.try_emplace({l.version, l.version_gpu}, i);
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
  return modificar_archivo<std::vector<Lab>>(si_ilegible, leer_historial_lab_con, guardar_historial_lab, cambiar);
}

Resultado<void> guardar_lab_nuevo(Lab run) {
  return modificar_historial_lab(SiIlegible::apartar, [&](std::vector<Lab>& runs) {
    runs.insert(runs.begin(), std::move(run));
    // The newest run sits first, so the cut drops the far end. Marking comes after it because a
    // dropped run may have held a mark.
    if (runs.size() > maximo_historial_lab)
      runs.resize(maximo_historial_lab);
    marcar_mejores_lab(runs);
  });
}

}  // namespace zidivur::bench
