// The failure reports' readers of bytes they did not write: the queue file after a crash or a hand edit, and
// the page's failure texts that go through the anonymiser. None may crash; a queue read is written and reads
// back equal; the anonymiser leaves no NUL and keeps valid UTF-8 valid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comunidad/envios/fallos.h"
#include "nucleo/texto.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("HOME", "/home/lucia", 1);
  ::setenv("USER", "lucia", 1);
  ::setenv("USERPROFILE", "C:\\Users\\Lucia\\", 1);
  ::setenv("USERNAME", "Lucia", 1);
  ::setenv("COMPUTERNAME", "TORRE", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  if (const auto cola = comunidad::fallos_de_texto(texto); !cola.empty())
    if (comunidad::fallos_de_texto(comunidad::texto_de_fallos(cola)) != cola)
      __builtin_trap();
  if (tam <= 16384) {
    const auto r = comunidad::anonimizar_informe(texto);
    if (r.find('\0') != std::string::npos)
      __builtin_trap();
    if (texto::utf8_valido(texto) && !texto::utf8_valido(r))
      __builtin_trap();
  }
  return 0;
}
