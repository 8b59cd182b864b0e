// "diskqor.json" and the lines of the mount table: the readers refuse, never crash, on any text, and what
// the cache's reader takes is written back to the same map.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "disco/medida/medir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  if (auto m = discos::leer_texto_medidas(texto)) {
    std::vector<std::pair<std::string, discos::Medida>> lista(m->begin(), m->end());
    auto vuelta = discos::leer_texto_medidas(discos::texto_medidas(lista));
    if (!vuelta || *vuelta != *m)
      __builtin_trap();
    (void)discos::netear_medidas(*m);
  }
  std::size_t i = 0;
  while (i <= texto.size()) {
    auto j = texto.find('\n', i);
    if (j == std::string_view::npos)
      j = texto.size();
    if (auto montaje = discos::parsear_linea_montaje(texto.substr(i, j - i)); montaje && montaje->punto.size() > j - i)
      __builtin_trap();
    i = j + 1;
  }
  (void)discos::clave_carpeta(texto);
  return 0;
}
