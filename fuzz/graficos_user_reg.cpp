// Wine's user.reg as the Unity reader scans it for one key.
#include "graficos/lectores.h"
#include "graficos_comun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::graficos;
  const auto texto = texto_de_entrada(datos, tam);
  const auto prefs = preferencias_user_reg(texto, "Acme", "Game");
  if (prefs)
    revisar(leer_graficos_unity("HKCU\\Software\\Acme\\Game", *prefs), "Unity");
  (void)preferencias_user_reg(texto, "", "");
  return 0;
}
