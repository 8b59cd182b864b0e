// What the kernel's "capacity" file and UPower's device properties hold comes from drivers and devices: the
// battery rules must give a record in range, or nothing, for any of it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "nucleo/texto.h"
#include "sensores/baterias_internas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view entrada(reinterpret_cast<const char*>(datos), tam);
  if (const auto c = sensores::leer_capacidad(entrada); c && entrada.find_first_not_of("+0123456789") != entrada.npos)
    __builtin_trap();

  // The first bytes choose the numbers; the rest, split at the first NUL, are the model and the serial (D-Bus
  // carries only valid UTF-8).
  if (tam < 16)
    return 0;
  sensores::PropiedadesUpower p;
  std::uint32_t tipo = 0;
  std::memcpy(&tipo, datos, 4);
  p.tipo = tipo % 32;
  p.alimenta = datos[4] & 1;
  p.presente = datos[4] & 2;
  std::memcpy(&p.porcentaje, datos + 5, 8);
  p.estado = datos[13] % 8;
  const auto resto = entrada.substr(16);
  const auto corte = resto.find('\0');
  p.modelo = texto::reparar_utf8(resto.substr(0, corte));
  p.serie = corte == resto.npos ? "" : texto::reparar_utf8(resto.substr(corte + 1));
  const auto b = sensores::bateria_upower(p);
  if (!b)
    return 0;
  if ((b->nivel && *b->nivel > 100) || !b->id.starts_with("upower:") || b->nombre.empty() ||
      !texto::utf8_valido(b->id) ||
      (b->tipo != "raton" && b->tipo != "teclado" && b->tipo != "mando" && b->tipo != "cascos" && b->tipo != "otro"))
    __builtin_trap();
  if (!texto::utf8_valido(sensores::nombre_dispositivo_bateria({{b->id, b->nombre, true}}, *b)))
    __builtin_trap();
  return 0;
}
