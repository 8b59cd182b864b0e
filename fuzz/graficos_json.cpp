// REDengine 4's UserSettings.json, through the JSON toolkit and its depth limit.
#include "graficos/lectores.h"
#include "graficos_comun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::graficos;
  const auto texto = texto_de_entrada(datos, tam);
  const auto r = leer_graficos_redengine4(texto, "UserSettings.json");
  revisar(r, "REDengine");
  if (r && r->generaciones.size() > 3)
    __builtin_trap();  // each technique at most once
  return 0;
}
