// The HUD's page commands: the settings, the look under test, the outputs, the page's own frame rate, the
// two lists of looks and share codes. The live sample's command is the sensors' own.
#pragma once

namespace zidivur::hud {

void registrar_comandos();

}  // namespace zidivur::hud
