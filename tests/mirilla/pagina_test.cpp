// The page draws its crosshair previews with its own rasteriser (ui/src/hud/mirilla_juegos.ts). Both sides are
// held to one file, ui/src/hud/datos/mirillas_nativas.json: the native image of each style of its table, as
// relative pixels and packed premultiplied ARGB. This test checks that the file is what the overlay draws now;
// the page's test checks that the page draws the same. ZIDIVUR_REESCRIBIR=1 writes the file anew after a
// change of the overlay's drawing, which the page's test must then follow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../comun/arbol.h"
#include "mirilla/ajustes/ajustes.h"
#include "mirilla/imagen.h"
#include "nucleo/json.h"

namespace zidivur::mirilla {
namespace {

json::Valor estilos() {
  // Shapes, parities, outlines and offsets in tenths, small enough to keep the file short; colour texts that
  // are not plain "#rrggbb" (the same rule reads them on both sides).
  return json::parsear(R"([
    {"forma": "cruz"},
    {"forma": "cruz", "grosor": 1, "contorno": 0, "dx": 0.5},
    {"forma": "t", "grosor": 3, "largo": 4, "separacion": 1, "color": "#123456", "opacidad": 70},
    {"forma": "circulo", "radio": 5, "grosor": 2, "contorno": 1, "punto": true, "punto_tam": 1},
    {"forma": "punto", "punto_tam": 3, "contorno": 2, "color_contorno": "#ff00ff"},
    {"forma": "cruz", "grosor": 2, "largo": 3, "separacion": 0, "dx": -1.3, "dy": 0.7, "opacidad": 55},
    {"forma": "punto", "punto_tam": 1, "contorno": 1, "color": "#ff0000ff", "color_contorno": "##0000ff"},
    {"forma": "punto", "punto_tam": 1, "contorno": 1, "color": " #00ff00", "color_contorno": "#0000f"}
  ])").value();
}

json::Valor imagenes() {
  json::Valor r = json::Valor::array();
  for (const auto& e : estilos()) {
    const auto m = json::registro_de_valor<Mirilla>(e);
    EXPECT_TRUE(m) << json::compacto(e);
    const auto img = construir_imagen(*m);
    json::Valor pixeles = json::Valor::array();
    for (std::int32_t y = 0; y < img.lado; ++y)
      for (std::int32_t x = 0; x < img.lado; ++x)
        if (const auto p = img.pixeles[static_cast<std::size_t>(y) * static_cast<std::size_t>(img.lado) + static_cast<std::size_t>(x)])
          pixeles.push_back(json::Valor::array({img.ox + x, img.oy + y, p}));
    r.push_back({{"estilo", e}, {"pixeles", pixeles}});
  }
  return r;
}

TEST(MirillaDeLaPagina, ElArchivoComunEsLoQueDibujaElOverlay) {
  const std::string ruta = ZIDIVUR_MIRILLAS_NATIVAS;
  const auto ahora = json::compacto(imagenes()) + "\n";
  if (std::getenv("ZIDIVUR_REESCRIBIR")) {
    std::ofstream(ruta, std::ios::binary) << ahora;
    GTEST_SKIP() << "reescrito " << ruta;
  }
  std::ifstream f(ruta, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), ahora) << "el dibujo del overlay cambió: ZIDIVUR_REESCRIBIR=1 y que la página lo siga";
}

}  // namespace
}  // namespace zidivur::mirilla
