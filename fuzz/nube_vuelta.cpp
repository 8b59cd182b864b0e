// The first line of a request that reaches the sign-in's loopback listener: anything a local program or web
// page can send. The judge gives one verdict, a code only with the state, and never reads past the line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nube/vuelta.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::nube;
  const std::string_view linea(reinterpret_cast<const char*>(datos), tam);
  const auto v = juzgar_vuelta(linea, "estado-de-prueba");
  if (v.veredicto != Veredicto::codigo && !v.codigo.empty())
    __builtin_trap();
  if (v.codigo.size() > tamano_maximo_linea || v.detalle.size() > tamano_maximo_linea)
    __builtin_trap();
  if (v.veredicto == Veredicto::codigo || v.veredicto == Veredicto::negada) {
    const auto campos = leer_consulta(linea.substr(0, tamano_maximo_linea));
    (void)campos;
  }
  return 0;
}
