// A game's settings file (any bytes): decoded to valid UTF-8, and every game's rule finds a number or none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "aimqor/sensibilidad.h"
#include "nucleo/texto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  const auto t = aimqor::decodificar_texto(bytes);
  if (!texto::utf8_valido(t))
    __builtin_trap();
  (void)aimqor::leer_sens_cs2(t);
  (void)aimqor::valor_tras_prefijo(t, "input.sensitivity");
  (void)aimqor::valor_ini(t, "EAresFloatSettingName::MouseSensitivity");
  (void)aimqor::leer_sens_fortnite(t);
  (void)aimqor::valor_json_marvel(t, "MouseHorizontalSensitivity");
  (void)aimqor::leer_sens_thefinals(t);
  (void)aimqor::leer_sens_cod(t);
  return 0;
}
