// "sin_launcher.json" and the mount table, the two texts that the search for loose games reads: both
// must be refused or read, never crash, on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tiendas/sin_launcher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  // No such folder: the mount points the table names are parsed but nothing real is listed.
  tiendas::carpetas_de_montajes(texto, {"/zidivur-fuzz-no-existe/"});
  auto registro = json::leer_registro<tiendas::SinLauncher>(texto);
  if (!registro)
    return 0;
  // What is read is written back the same way and reads back equal.
  auto vuelta = json::leer_registro<tiendas::SinLauncher>(json::bonito(json::Valor(*registro)));
  if (!vuelta || !(*vuelta == *registro))
    __builtin_trap();
  return 0;
}
