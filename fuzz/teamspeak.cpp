// The ClientQuery replies as the TeamSpeak client sends them: any line splits into records without a crash,
// and every value escaped for sending reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "teamspeak/teamspeak.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::teamspeak;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  for (const auto& r : separar_registros_clientquery(texto))
    for (const auto& [clave, valor] : r)
      if (clave.find(' ') != std::string::npos || clave.find('|') != std::string::npos)
        __builtin_trap();
  const auto vuelta = leer_registro_clientquery("k=" + escapar_clientquery(texto));
  if (vuelta.size() != 1 || vuelta.begin()->second != texto)
    __builtin_trap();
  return 0;
}
