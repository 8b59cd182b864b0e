// The INI-style settings files of Unreal Engine 4/5 (with Engine.ini), Unreal Engine 3 and REDengine 3.
#include "graficos/lectores.h"
#include "graficos_comun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur::graficos;
  const auto texto = texto_de_entrada(datos, tam);
  auto unreal = leer_graficos_unreal(texto, "GameUserSettings.ini");
  revisar(unreal, "Unreal Engine");
  if (unreal) {
    const auto antes = unreal->escalado;
    nombre_escalado(*unreal, texto);
    if (antes && unreal->escalado != antes)
      __builtin_trap();  // Engine.ini never replaces what the settings file said
    revisar(unreal, "Unreal Engine");
  }
  revisar(leer_graficos_ue3(texto, "SystemSettings.ini"), "Unreal Engine 3");
  const auto red3 = leer_graficos_redengine3(texto, "user.settings");
  if (red3 && !red3->resolucion && !red3->pantalla)
    __builtin_trap();
  revisar(red3, "REDengine 3");
  return 0;
}
