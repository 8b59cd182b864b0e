// The desktop's user-dirs file is written by other programs and by hand: no text may crash its reader,
// and every folder it gives is absolute.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nucleo/carpetas_usuario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  for (const auto& [nombre, carpeta] : zidivur::carpetas_usuario::leer_user_dirs(texto, "/home/u"))
    if (!carpeta.is_absolute() || nombre.empty())
      __builtin_trap();
  return 0;
}
