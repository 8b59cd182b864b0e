// What a running process wrote (its command line and environment) and the paths it runs from: the Wine
// readers must never crash, and the indexed root lookup must answer as the plain one does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "horas/wine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::horas;
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  if (auto w = ruta_windows_de_cmdline(bytes); w && (w->unidad < 'a' || w->unidad > 'z'))
    __builtin_trap();
  (void)wineprefix_de_environ(bytes);
  // The first line gives the roots (split at "|"), the rest is the path.
  const auto salto = bytes.find('\n');
  const auto primera = bytes.substr(0, salto == std::string_view::npos ? 0 : salto);
  const auto ruta = salto == std::string_view::npos ? bytes : bytes.substr(salto + 1);
  std::vector<Raiz> raices;
  for (std::size_t i = 0, n = 0; i <= primera.size(); ++n) {
    auto fin = primera.find('|', i);
    if (fin == std::string_view::npos)
      fin = primera.size();
    auto prefijo = normalizar_ruta(primera.substr(i, fin - i));
    if (prefijo.empty() || prefijo.back() != '/')
      prefijo += '/';
    raices.push_back({prefijo, std::to_string(n)});
    i = fin + 1;
  }
  const auto plana = raiz_de_ruta(ruta, raices);
  const auto indexada = IndiceRaices(raices).buscar_normalizada(normalizar_ruta(ruta));
  if (plana.has_value() != indexada.has_value() ||
      (plana && (plana->etiqueta != indexada->etiqueta || plana->resto != indexada->resto)))
    __builtin_trap();
  return 0;
}
