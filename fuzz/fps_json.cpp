// "fps.json" as the recorder and the frame-rate commands read it: refused or read, never a crash; a list
// that is read writes back and reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fps/sesiones/sesion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  auto lista = graficos::leer_texto_sesiones(texto);
  if (!lista)
    return 0;
  std::string escrito = "[";
  for (const auto& s : *lista) {
    if (escrito.size() > 1)
      escrito += ',';
    if (!graficos::serializar_sesion_fps(s, escrito))
      return 0;  // a text that is not UTF-8 cannot be written: the writer refuses the whole list
  }
  escrito += ']';
  auto vuelta = graficos::leer_texto_sesiones(escrito);
  if (!vuelta || !(*vuelta == *lista))
    __builtin_trap();
  return 0;
}
