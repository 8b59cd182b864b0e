// The contribution side's readers of bytes it did not write itself: "contribuir.json", "metricas.json" and
// "catalogo.json" after a crash or a hand edit, the server descriptor a server answers, and the consent set
// the page sends. None may crash; what is read is written and reads back equal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogo/contribucion.h"
#include "contribuir/ajustes.h"
#include "contribuir/transporte.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  if (auto a = contribuir::leer_ajustes(texto)) {
    auto vuelta = contribuir::leer_ajustes(contribuir::escribir_ajustes(*a));
    if (!vuelta || !(*vuelta == *a))
      __builtin_trap();
  }
  if (auto m = contribuir::leer_metricas(texto)) {
    auto vuelta = contribuir::leer_metricas(contribuir::escribir_metricas(*m));
    if (!vuelta || !(*vuelta == *m))
      __builtin_trap();
  }
  if (auto e = catalogo::leer_estado_catalogo(texto)) {
    auto vuelta = catalogo::leer_estado_catalogo(catalogo::escribir_estado_catalogo(*e));
    if (!vuelta || vuelta->enviados != e->enviados || vuelta->ultimo != e->ultimo || vuelta->formato != e->formato)
      __builtin_trap();
  }
  if (!json::anida_mas_de(texto, 64))
    if (auto v = json::parsear(texto)) {
      if (auto d = contribuir::comprobar_descriptor(*v); d && !d->direccion.starts_with("https://"))
        __builtin_trap();
      // A complete set is also a valid file, and reads back the same.
      if (auto m = contribuir::metricas_completas(*v)) {
        auto vuelta = contribuir::leer_metricas(contribuir::escribir_metricas(*m));
        if (!vuelta || !(*vuelta == *m))
          __builtin_trap();
      }
    }
  return 0;
}
