/*
 * Supplies the parsing, writing, scoring and marking of the results, and hands the file work to
 * one ArchivoBench object built from those functions. The public path, read, save and modify
 * functions just forward to that object. Marking rests on calcular_puntos, whose components carry
 * a version key so that values are compared only within the same test version.
 */
#include "bench/comunidad/resultados.h"

#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace zidivur::bench::comunidad {
namespace {

// A record of three fields from its object or from the array of its values in key order.
template <class A, class B, class C>
void tres_campos(const json::Valor& j, const char* (&claves)[3], A& a, B& b, C& c) {
  if (j.is_array()) {
    // The array form has no names to check, so a wrong length is refused outright instead of being
    // read in part.
    if (j.size() != 3)
      throw json::ErrorRegistro("se esperaba una lista de tres elementos");
    json::convertir(j[0], a);
    json::convertir(j[1], b);
    json::convertir(j[2], c);
    return;
  }
  json::exigir_objeto(j);
  json::leer_campo(j, claves[0], a);
  json::leer_campo(j, claves[1], b);
  json::leer_campo(j, claves[2], c);
}

// The names pair by position with the fields that to_json and from_json pass. Reordering them here
// alone would store one field under the name of another.
const char* claves_prueba[3] = {"id", "un_nucleo", "todos"};
const char* claves_cache[3] = {"mb", "un_nucleo", "todos"};

// Writing uses the object form only, so a record read from an array is saved as an object the next
// time.
template <class A, class B, class C>
json::Valor tres_a_json(const char* (&claves)[3], const A& a, const B& b, const C& c) {
  json::Valor j = json::Valor::object();
  j[claves[0]] = a;
  j[claves[1]] = b;
  j[claves[2]] = c;
  return j;
}

}  // namespace

void to_json(json::Valor& j, const CpuPrueba& p) {
  j = tres_a_json(claves_prueba, p.id, p.un_nucleo, p.todos);
}

void from_json(const json::Valor& j, CpuPrueba& p) {
  tres_campos(j, claves_prueba, p.id, p.un_nucleo, p.todos);
}

void to_json(json::Valor& j, const JuegoCache& c) {
  j = tres_a_json(claves_cache, c.mb, c.un_nucleo, c.todos);
}

void from_json(const json::Valor& j, JuegoCache& c) {
  tres_campos(j, claves_cache, c.mb, c.un_nucleo, c.todos);
}

Puntuacion calcular_puntos(const Resultado& r) {
  Puntuacion p;
  // The factors become doubles before the product, which could overflow 32 bits. With 1000 and
  // 9850 the root is that of 1000000, so the component is 1000.
  if (r.cpu && r.cpu->un_nucleo > 0 && r.cpu->todos > 0)
    p.cpu = Componente{std::sqrt(static_cast<double>(r.cpu->un_nucleo) * static_cast<double>(r.cpu->todos) / 9.85),
                       r.version};
  if (r.ram && r.ram->puntos > 0)
    p.ram = Componente{static_cast<double>(r.ram->puntos), r.version};
  if (r.gpu && r.gpu->puntos > 0)
    p.gpu = Componente{static_cast<double>(r.gpu->puntos), r.gpu->version};
  // The exponents add up to 1, so three components of 1000 give a total of 1000, and doubling
  // graphics alone multiplies it by about 1.41. Versions 2 and 3 give key 2003, computed in 64
  // bits so the product cannot wrap.
  if (p.cpu && p.ram && p.gpu)
    p.total = Componente{1000.0 * std::pow(p.cpu->valor / 1000.0, 0.35) * std::pow(p.ram->valor / 1000.0, 0.15) *
                             std::pow(p.gpu->valor / 1000.0, 0.5),
                         std::uint64_t{r.version} * 1000 + r.gpu->version};
  return p;
}

void marcar_mejores_bench(std::vector<Resultado>& lista) {
  // (component, key) -> (best value, its result)
  std::map<std::pair<int, std::uint64_t>, std::pair<double, std::size_t>> mejores;
  for (std::size_t i = 0; i < lista.size(); ++i) {
    // Cleared before the validity test, so an invalid result also loses a mark it brought along.
    lista[i].mejor = false;
    if (!lista[i].valida)
      continue;
    const auto p = calcular_puntos(lista[i]);
    int componente = 0;
    for (const auto* c : {&p.cpu, &p.ram, &p.gpu, &p.total}) {
      // Counted before the skip, so a missing component does not shift the numbers of those after
      // it: total is 4 in every result.
      ++componente;
      if (!*c)
        continue;
      // The first value of a key is inserted with its index; a later one replaces it only when
      // strictly greater.
      const auto [it, nuevo] = mejores.try_emplace({componente, (*c)->clave}, (*c)->valor, i);
      if (!nuevo && (*c)->valor > it->second.first)
        it->second = {(*c)->valor, i};
    }
  }
  for (const auto& [clave, mejor] : mejores)
    lista[mejor.second].mejor = true;
}

namespace {

const ArchivoBench<std::vector<Resultado>> archivo{"bench.json", resultados_bench_de_texto, texto_resultados_bench,
                                                    marcar_mejores_bench};

}  // namespace

std::optional<std::filesystem::path> ruta_resultados_bench() {
  return archivo.ruta();
}

zidivur::Resultado<Resultado> resultado_bench_de_json(const json::Valor& j) {
  return json::registro_de_valor<Resultado>(j);
}

zidivur::Resultado<std::vector<Resultado>> resultados_bench_de_texto(std::string_view texto) {
  return lista_de_texto<Resultado>(texto, "resultado");
}

std::string texto_resultados_bench(const std::vector<Resultado>& lista) {
  return json::bonito(registro::valor(lista));
}

Lectura<std::vector<Resultado>> leer_resultados_bench_con(SiIlegible si_ilegible) {
  return archivo.leer(si_ilegible);
}

std::vector<Resultado> leer_resultados_bench() {
  return archivo.leer(SiIlegible::apartar).valor;
}

bool guardar_resultados_bench(const std::vector<Resultado>& lista) {
  return archivo.guardar(lista);
}

zidivur::Resultado<void> modificar_resultados_bench(SiIlegible si_ilegible,
                                                    const std::function<void(std::vector<Resultado>&)>& cambiar) {
  return archivo.modificar(si_ilegible, cambiar);
}

}  // namespace zidivur::bench::comunidad
