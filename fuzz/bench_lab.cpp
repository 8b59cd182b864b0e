// What the lab run reads from outside: the local sensor web service's reply (any process on the machine
// can serve that port), the kernel's processor lists and cache sizes, busctl's answer and the page's run
// options. Any bytes are read or refused, never a crash or a walk without end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bench/entorno/cpus.h"
#include "bench/entorno/entorno.h"
#include "bench/entorno/topologia.h"
#include "bench/lab/opciones.h"
#include "nucleo/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  using namespace zidivur::bench;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  (void)respuesta_con_sensor(texto);
  (void)numero_sensor(texto);
  const auto cpus = leer_lista_cpus(texto);
  // A range is cut at 4,096 past its start: a short text never lists more than that per piece.
  if (cpus.size() > (tam + 1) * 4097)
    __builtin_trap();
  for (std::size_t i = 1; i < cpus.size(); ++i)
    if (cpus[i - 1] >= cpus[i])
      __builtin_trap();
  (void)tamano_cache(texto);
  (void)valor_de_busctl(texto);
  (void)perfil_de_firmware(texto);
  if (!json::anida_mas_de(texto, 64))
    if (const auto v = json::parsear(texto))
      (void)opciones_de_json(*v);
  return 0;
}
