#include "bench/ajustes.h"

#include <system_error>

#include "bench/piezas.h"

namespace zidivur::bench {
namespace {

const ArchivoBench<AjustesBench> archivo{"bench_ajustes.json", ajustes_bench_de_texto, texto_ajustes_bench};

}  // namespace

std::optional<std::filesystem::path> ruta_ajustes_bench() {
  return archivo.ruta();
}

bool hay_ajustes_bench() {
  const auto ruta = ruta_ajustes_bench();
  std::error_code ec;
  return ruta && std::filesystem::exists(std::filesystem::status(*ruta, ec)) && !ec;
}

Resultado<AjustesBench> ajustes_bench_de_texto(std::string_view texto) {
  auto d = documento_bench(texto);
  if (!d)
    return std::unexpected(d.error());
  return json::registro_de_valor<AjustesBench>(*d);
}

std::string texto_ajustes_bench(const AjustesBench& a) {
  return json::bonito(registro::valor(a));
}

Lectura<AjustesBench> leer_ajustes_bench_con(SiIlegible si_ilegible) {
  return archivo.leer(si_ilegible);
}

AjustesBench leer_ajustes_bench() {
  return archivo.leer(SiIlegible::apartar).valor;
}

bool guardar_ajustes_bench(const AjustesBench& a) {
  return archivo.guardar(a);
}

Resultado<void> modificar_ajustes_bench(const std::function<void(AjustesBench&)>& cambiar) {
  return archivo.modificar(SiIlegible::apartar, cambiar);
}

}  // namespace zidivur::bench
