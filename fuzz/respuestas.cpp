// The library answers' own data files read back after a crash or a hand edit: "requisitos.json",
// "clasificados.json" and "steam_propios.json" must be refused or read, never crash, on any bytes; what is read
// of the marks is written and reads back equal. The same bytes as the owned-games endpoint's answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "comunidad/marcas.h"
#include "requisitos/requisitos.h"
#include "tiendas/dudosos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  (void)requisitos::leer_cache_requisitos(texto);
  (void)json::leer_registro<tiendas::PropiosSteam>(texto);
  if (const auto r = tiendas::leer_respuesta_propios(texto); !r.exito && r.error.empty())
    __builtin_trap();
  auto marcas = comunidad::leer_marcas(texto);
  if (!marcas)
    return 0;
  auto vuelta = comunidad::leer_marcas(comunidad::escribir_marcas(*marcas));
  if (!vuelta || !(*vuelta == *marcas))
    __builtin_trap();
  return 0;
}
