#include "app/esquemas.h"

#include <filesystem>

#include "imagenes/remotas.h"
#include "nucleo/ajenos.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "nucleo/tareas.h"
#include "plataforma/esquemas.h"
#include "replay/comandos.h"
#include "tiendas/steam.h"

namespace zidivur::app {

RespuestaImagen protocolo_steamcache(std::string_view ruta) {
  RespuestaImagen no;
  while (!ruta.empty() && ruta.front() == '/')
    ruta.remove_prefix(1);
  const auto barra = ruta.find('/');
  if (barra == std::string_view::npos || barra == 0)
    return no;
  const auto app = ruta.substr(0, barra);
  const auto archivo = ruta.substr(barra + 1);
  for (const char c : app)
    if (c < '0' || c > '9')
      return no;
  if (archivo != "library_600x900.jpg" && archivo != "library_hero.jpg")
    return no;
  const auto raiz = tiendas::ruta_steam();
  if (!raiz)
    return no;
  const auto imagen = tiendas::carpeta_librarycache(*raiz, app, archivo);
  if (!imagen)
    return no;
  // Only Steam's own files are served: a link in its cache may lead anywhere.
  std::error_code ec, ec_raiz;
  const auto real = std::filesystem::canonical(*imagen, ec);
  const auto base = std::filesystem::canonical(*raiz, ec_raiz);
  if (ec || ec_raiz)
    return no;
  const auto dentro = real.lexically_relative(base);
  if (dentro.empty() || *dentro.begin() == "..")
    return no;
  // Steam's cover images are a few hundred KiB; a file far larger is not one, and is not held in memory.
  auto bytes = ajenos::leer_bytes(*imagen, std::size_t{32} << 20);
  if (!bytes)
    return no;
  RespuestaImagen r;
  r.estado = 200;
  r.cuerpo = std::move(*bytes);
  const bool png = r.cuerpo.size() >= 4 && r.cuerpo.compare(0, 4, "\x89PNG") == 0;
  r.cabeceras = {{"Content-Type", png ? "image/png" : "image/jpeg"}, {"Cache-Control", "max-age=86400"}};
  return r;
}

namespace {

// The image schemes read files here, a few at a time, never on the GUI thread: a grid of covers asks for
// hundreds at once and the window must keep drawing meanwhile.
hilos::Cola& lectores_de_imagenes() {
  static hilos::Cola& c = *new hilos::Cola("esquemas", 4);
  return c;
}

}  // namespace

void protocolo_imagenes(const plataforma::SolicitudEsquema& s, plataforma::Respondedor r) {
  // Downloads and decoding take seconds: the blocking pool, never a worker or the GUI thread.
  tareas::bloqueante([ruta = s.ruta, consulta = s.consulta, r] {
    auto img = imagenes::servir_imagenes(ruta, consulta, archivos::carpeta_datos());
    r.responder({.estado = img.estado, .tipo = {}, .cabeceras = std::move(img.cabeceras), .cuerpo = std::move(img.cuerpo), .estatico = {}});
  });
}

void protocolo_clips(const plataforma::SolicitudEsquema& s, plataforma::Respondedor r) {
  replay::servir_clips(s, r);
}

void registrar_esquemas() {
  plataforma::registrar_esquema("steamcache", [](const plataforma::SolicitudEsquema& s, plataforma::Respondedor r) {
    lectores_de_imagenes().poner([ruta = s.ruta, r] {
      auto img = protocolo_steamcache(ruta);
      r.responder({.estado = img.estado, .tipo = {}, .cabeceras = std::move(img.cabeceras), .cuerpo = std::move(img.cuerpo), .estatico = {}});
    });
  });
  plataforma::registrar_esquema("imagenes", protocolo_imagenes);
  plataforma::registrar_esquema("clips", protocolo_clips);
}

}  // namespace zidivur::app
