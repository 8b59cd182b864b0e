// A store's requirement text (any bytes): the analysis finds a level or none, and every text it keeps is at most
// 160 characters of valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nucleo/texto.h"
#include "requisitos/analisis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  const auto req = requisitos::limpiar_html_requisitos(texto);
  if (req) {
    if (!req->ram_gb && !req->gpu && !req->cpu && !req->vram_gb)
      __builtin_trap();
    for (const auto& t : {req->gpu_texto, req->cpu_texto})
      if (t && (!texto::utf8_valido(*t) || texto::longitud(*t) > 160))
        __builtin_trap();
  }
  (void)requisitos::clases_cpu_texto(texto.substr(0, 4096));
  (void)requisitos::modelos_hw_texto(texto.substr(0, 4096));
  return 0;
}
