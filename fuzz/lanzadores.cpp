// The launchers' files read as text: a Lutris game's YAML "game:" section, an Ankama "release.json", an
// itch verdict's candidate choice and its last-use dates, and Galaxy's last-play dates and names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nucleo/fechas.h"
#include "nucleo/json.h"
#include "tiendas/ankama.h"
#include "tiendas/galaxia.h"
#include "tiendas/itch.h"
#include "tiendas/lutris.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  for (const auto* clave : {"exe:", "prefix:", ""})
    if (const auto v = tiendas::leer_seccion_game_yml(bytes, clave); v && v->empty())
      __builtin_trap();
  if (const auto r = tiendas::release_de_json(bytes, "juego"); r && (r->uid_juego.empty() && r->titulo.empty()))
    __builtin_trap();
  if (const auto v = json::parsear(bytes))
    (void)tiendas::ruta_elegida_itch(*v);
  (void)tiendas::leer_ultimo_uso_itch(bytes);
  (void)fechas::leer_rfc3339(bytes);
  (void)tiendas::leer_fecha_galaxy(bytes);
  if (tiendas::sin_sufijos_prime(std::string(bytes)).size() > bytes.size())
    __builtin_trap();
  return 0;
}
