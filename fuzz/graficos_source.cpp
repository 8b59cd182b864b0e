// Source's quoted key-value lines: video.txt, and the machine file (the input's second half) beside it.
#include "graficos/lectores.h"
#include "graficos_comun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::graficos;
  const auto texto = texto_de_entrada(datos, tam / 2);
  const auto convars = texto_de_entrada(datos + tam / 2, tam - tam / 2);
  revisar(leer_graficos_source(texto, "cfg/video.txt", convars), "Source");
  revisar(leer_graficos_source(texto, "video.txt", std::nullopt), "Source");
  return 0;
}
