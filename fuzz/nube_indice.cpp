// The shared sync index as another computer (or a broken one) may have left it, and a "Date" header as any
// server may send it: the reader answers an index or a message, and what it reads is written back and reads
// again as the same index, written the same way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nube/proveedores/indice.h"
#include "nucleo/fechas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);

  if (const auto indice = nube::interpretar_indice(bytes)) {
    const auto escrito = nube::serializar_indice_nube(*indice);
    const auto releido = nube::interpretar_indice(escrito);
    if (!releido || *releido != *indice || nube::serializar_indice_nube(*releido) != escrito)
      __builtin_trap();
  }

  // Every HTTP date lies between year 0 and year 9999.
  if (const auto t = fechas::leer_fecha_http(bytes); t && (*t < -62'167'219'200 || *t > 253'402'300'799))
    __builtin_trap();
  (void)nube::desfase_de_cabeceras({{"date", std::string(bytes)}}, 1'700'000'000);
  return 0;
}
