// "personajes.json", "personajes_sesiones.json" and "servidores_enviados.json": anyone can edit them, so
// their strict readers must refuse, never crash, on any text. The first byte chooses the reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "personajes/personajes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  if (tam == 0)
    return 0;
  const std::string_view texto(reinterpret_cast<const char*>(datos) + 1, tam - 1);
  switch (datos[0] % 3) {
    case 0: {
      auto listas = personajes::personajes_de_texto(texto);
      if (!listas)
        return 0;
      // What is read is written back the same way and reads back equal.
      auto vuelta = personajes::personajes_de_texto(json::bonito(personajes::a_json(*listas)));
      if (!vuelta || *vuelta != *listas)
        __builtin_trap();
      break;
    }
    case 1: {
      auto sesiones = personajes::sesiones_de_texto(texto);
      if (!sesiones)
        return 0;
      auto vuelta = personajes::sesiones_de_texto(json::bonito(personajes::a_json(*sesiones)));
      if (!vuelta || *vuelta != *sesiones)
        __builtin_trap();
      break;
    }
    default:
      (void)personajes::servidores_enviados_de_texto(texto);
      break;
  }
  return 0;
}
