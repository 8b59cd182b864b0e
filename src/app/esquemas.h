// The handlers of the image and clip schemes that the page loads from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zidivur::app {

struct RespuestaImagen {
  int estado = 404;
  std::vector<std::pair<std::string, std::string>> cabeceras;
  std::string cuerpo;
};

// "steamcache://localhost/<app>/<file>": one of Steam's two cached library images, or an empty 404.
RespuestaImagen protocolo_steamcache(std::string_view ruta);

// GUI thread, before any webview: registers "steamcache", "imagenes" and "clips".
void registrar_esquemas();

}  // namespace zidivur::app
