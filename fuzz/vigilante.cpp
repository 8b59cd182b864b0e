// "en_curso.json" (ours, but it may be damaged) and the core-dump journal's answer (the system's): both
// readers must refuse, never crash; what is read of "en_curso.json" is written back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sesiones/vigilante_datos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::sesiones;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  (void)volcados_de_salida(texto);
  auto e = en_curso_de_texto(texto);
  if (!e)
    return 0;
  auto vuelta = en_curso_de_texto(en_curso_a_texto(*e));
  if (!vuelta || vuelta->latido != e->latido || vuelta->juegos != e->juegos)
    __builtin_trap();
  return 0;
}
