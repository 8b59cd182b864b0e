// "chat.json" as the chat settings read it: refused or read, never a crash; a record that is read writes
// back and reads back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chat/ajustes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  auto r = chat::parsear_ajustes_chat(std::string_view(reinterpret_cast<const char*>(datos), tam));
  if (!r)
    return 0;
  auto vuelta = chat::parsear_ajustes_chat(json::bonito(json::Valor(*r)));
  if (!vuelta || json::Valor(*vuelta) != json::Valor(*r))
    __builtin_trap();
  return 0;
}
