#include "bench/ajustes.h"

#include <system_error>

#include "bench/piezas.h"
#include "nucleo/archivos.h"

namespace zidivur::bench {

std::optional<std::filesystem::path> ruta_ajustes_bench() {
  return archivos::ruta_datos("bench_ajustes.json");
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
  return registro_de_json<AjustesBench>(*d);
}

std::string texto_ajustes_bench(const AjustesBench& a) {
  return json::bonito(registro::valor(a));
}

Lectura<AjustesBench> leer_ajustes_bench_con(SiIlegible si_ilegible) {
  return leer_archivo<AjustesBench>(ruta_ajustes_bench(), si_ilegible, ajustes_bench_de_texto);
}

AjustesBench leer_ajustes_bench() {
  return leer_ajustes_bench_con(SiIlegible::apartar).valor;
}

bool guardar_ajustes_bench(const AjustesBench& a) {
  const auto ruta = ruta_ajustes_bench();
  return ruta && archivos::escribir_atomico(*ruta, texto_ajustes_bench(a));
}

Resultado<void> modificar_ajustes_bench(const std::function<void(AjustesBench&)>& cambiar) {
  return modificar_archivo<AjustesBench>(SiIlegible::apartar, leer_ajustes_bench_con, guardar_ajustes_bench, cambiar);
}

}  // namespace zidivur::bench
