// A pasted crosshair share code: refused or read, never a crash, on any bytes; what is read is within the
// code's limits, and its own code reads back as the same style without its offset.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mirilla/ajustes/codigo.h"
#include "nucleo/codigos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  const auto m = mirilla::mirilla_de_codigo(texto);
  if (!m)
    return 0;
  if (m->grosor > 20 || m->largo > 100 || m->separacion > 100 || m->radio > 100 || m->punto_tam > 20 || m->contorno > 5)
    __builtin_trap();
  auto sin_posicion = *m;
  sin_posicion.dx = sin_posicion.dy = 0;
  const auto codigo = mirilla::codigo_mirilla(*m);
  if (codigo.size() > codigos::largo_maximo)
    return 0;
  const auto vuelta = mirilla::mirilla_de_codigo(codigo);
  if (!vuelta || !(*vuelta == sin_posicion))
    __builtin_trap();
  return 0;
}
