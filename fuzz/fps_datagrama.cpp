// An "AFP1" datagram from any local process, as the receiver checks it and files its intervals, and the same
// bytes as a game's convar or INI text for its menu caps: refused or read, never a crash or a read past the
// bytes; the statistics keep their bounds whatever the intervals.
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <string_view>
#include <vector>

#include "fps/intervalos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  const std::span<const unsigned char> bytes(datos, tam);
  std::vector<float> muestras;
  if (fps::leer_intervalos(bytes, muestras)) {
    if (muestras.size() > (tam - 8) / 4)
      __builtin_trap();
    fps::ProcesoFps p;
    // Past its first minute, and a game with a menu cap when the first interval's bits say so.
    p.tiempo_total = 60'000;
    if (!muestras.empty() && (tam & 1))
      p.topes = {1000.0 / 120};
    const reloj::Monotono ahora{};
    fps::anotar_intervalos(p, muestras, ahora);
    fps::anotar_intervalos(p, muestras, ahora);
    if (p.ventana.size() > 1 && p.suma_ventana > 1000 + 1e-6)
      __builtin_trap();
    const auto contados = std::accumulate(p.histograma.begin(), p.histograma.end(), std::uint64_t{0});
    if (contados != p.frames || p.tirones > p.frames || (!p.histograma.empty() && p.histograma.size() != fps::cubos_histograma))
      __builtin_trap();
  }
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  (void)fps::topes_cs2_de(texto);
  (void)fps::topes_marvel_de(texto);
  return 0;
}
