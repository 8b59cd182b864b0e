// Unity's native prefs file, through the PCRE2 expression and its match limit.
#include "graficos/lectores.h"
#include "graficos_comun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::graficos;
  const auto texto = texto_de_entrada(datos, tam);
  const auto prefs = preferencias_prefs(texto);
  for (const auto& p : prefs)
    if (p.nombre.empty() || p.nombre.find('"') != std::string::npos)
      __builtin_trap();
  revisar(leer_graficos_unity("prefs", prefs), "Unity");
  return 0;
}
