// RAGE's settings.xml, scanned as text for elements whose first attribute is value.
#include "graficos/lectores.h"
#include "graficos_comun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::graficos;
  const auto texto = texto_de_entrada(datos, tam);
  const auto r = leer_graficos_rage(texto, "settings.xml");
  revisar(r, "RAGE (Rockstar)");
  if (r && r->calidad_media && *r->calidad_media > 3)
    __builtin_trap();  // every level is capped at 3
  return 0;
}
