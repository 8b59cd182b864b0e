// The three bench files' readers ("benchlab.json", "bench.json", "bench_ajustes.json"): the settings bundle
// brings them from another machine. Any bytes are refused or read, never a crash; what is read writes out
// a text that reads back and writes out the same again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bench/ajustes.h"
#include "bench/comunidad/resultados.h"
#include "bench/historial.h"

namespace {

template <class Leer, class Escribir>
void ida_y_vuelta(std::string_view texto, Leer&& leer, Escribir&& escribir) {
  const auto r = leer(texto);
  if (!r)
    return;
  const auto escrito = escribir(*r);
  const auto otra = leer(escrito);
  if (!otra || escribir(*otra) != escrito)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::bench;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  ida_y_vuelta(texto, historial_lab_de_texto, texto_historial_lab);
  ida_y_vuelta(texto, comunidad::resultados_bench_de_texto, comunidad::texto_resultados_bench);
  ida_y_vuelta(texto, ajustes_bench_de_texto, texto_ajustes_bench);
  return 0;
}
