// Dunia's GamerProfile.xml, scanned as text through attribute lookups and the quality tag.
#include "graficos/lectores.h"
#include "graficos/texto_ajustes.h"
#include "graficos_comun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::graficos;
  const auto texto = texto_de_entrada(datos, tam);
  revisar(leer_graficos_dunia(texto, "GamerProfile.xml"), "Dunia (Far Cry)");
  // An attribute's value is a part of the text, between its quotes.
  if (const auto v = atributo_xml(texto, "RenderProfile", "Quality"))
    if (v->data() < texto.data() || v->data() + v->size() > texto.data() + texto.size() ||
        v->find('"') != std::string_view::npos)
      __builtin_trap();
  return 0;
}
