// Starting games from the page: the commands of launching, of a game's folder, of the stores' downloads
// pages and of adding games without a launcher.
#pragma once

namespace zidivur::lanzar {

// Gives lanzar_juego, abrir_carpeta, abrir_descargas and the sueltos_anadir_ commands their bodies.
void registrar_comandos();

}  // namespace zidivur::lanzar
