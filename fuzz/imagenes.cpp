// The reducer over any bytes: format sniffing, header sizes, decoding, resizing and encoding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imagenes/imagenes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  std::string bytes(reinterpret_cast<const char*>(datos), n);
  (void)zidivur::imagenes::tipo_imagen(bytes);
  (void)zidivur::imagenes::dimensiones_imagen(bytes);
  // A download cut short: the same image without its second half.
  (void)zidivur::imagenes::reducir_imagen(bytes.substr(0, bytes.size() / 2), 32, 16);
  (void)zidivur::imagenes::reducir_imagen(std::move(bytes), 32, 16);
  return 0;
}
