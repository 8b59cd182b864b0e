// The handlers of the image and clip schemes that the page loads from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plataforma/esquemas.h"

namespace zidivur::app {

struct RespuestaImagen {
  int estado = 404;
  std::vector<std::pair<std::string, std::string>> cabeceras;
  std::string cuerpo;
};

// "steamcache://localhost/<app>/<file>": one of Steam's two cached library images, or an empty 404.
RespuestaImagen protocolo_steamcache(std::string_view ruta);

// "imagenes://…" and "clips://…": hand the request to their server task and return at once.
void protocolo_imagenes(const plataforma::SolicitudEsquema& s, plataforma::Respondedor r);
void protocolo_clips(const plataforma::SolicitudEsquema& s, plataforma::Respondedor r);

// GUI thread, before any webview: registers "steamcache", "imagenes" and "clips".
void registrar_esquemas();

}  // namespace zidivur::app
