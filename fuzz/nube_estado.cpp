// "nube.json": the cloud state's file, which holds the tokens. Whatever it holds, the reader answers a
// record or a message; a record read back from its own written form is the same record, and a message
// is one short line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nube/local.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::nube;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  const auto local = leer_local(bytes);
  if (!local) {
    if (local.error().empty() || local.error().size() > 120 || local.error().find('\n') != std::string::npos)
      __builtin_trap();
    return 0;
  }
  const auto vuelta = leer_local(escribir_local(*local));
  if (!vuelta || !(*vuelta == *local))
    __builtin_trap();
  return 0;
}
