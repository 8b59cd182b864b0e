// The real program's "imagenes" scheme seen from its page: Steam's image host is played by a TLS stand-in
// on 127.0.0.1 under its real name (cpp-httplib with OpenSSL, as in the other stand-in of this program).
#include <gtest/gtest.h>

#include "../comun/arbol.h"
#include "../imagenes/imagenes_prueba.h"
#include "../imagenes/tienda_tls.h"
#include "conductor.h"
#include "imagenes/remotas.h"
#include "pagina.h"

namespace zidivur {
namespace {
namespace fs = std::filesystem;

class ImagenesE2e : public testing::Test {
 protected:
  void SetUp() override {
    auto hosts = imagenes::anfitriones_permitidos();
    tienda = std::make_unique<prueba::TiendaTls>(std::vector<std::string>(hosts.begin(), hosts.end()));
    tienda->servidor->Get("/steam/apps/1/portada.png", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(png, "application/octet-stream");  // the type sent is the sniffed one, not this
    });
    tienda->arrancar();
    for (auto [n, v] : {std::pair{"HOME", casa.ruta().string()},
                        std::pair{"XDG_DATA_HOME", (casa / "datos").string()},
                        std::pair{"XDG_CONFIG_HOME", (casa / "config").string()},
                        std::pair{"XDG_CACHE_HOME", (casa / "cache").string()},
                        std::pair{"ZIDIVUR_AUTOMATIZACION", std::string("1")},
                        std::pair{"LANG", std::string("en_US.UTF-8")}})
      variables.emplace_back(std::make_unique<prueba::Variable>(n, v));
  }
  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  std::unique_ptr<prueba::TiendaTls> tienda;
  const std::string png = prueba::png(40, 60);
};

TEST_F(ImagenesE2e, LaPaginaDibujaUnaImagenDelEsquemaYNoUn404) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", std::string(ZIDIVUR_PROGRAMA)}, {"args", json::Valor::array()}}));
  const auto r = c.ejecutar_async(R"~(
    const listo = arguments[arguments.length - 1];
    const dibujar = (u) => new Promise((ok) => {
      const img = new Image();
      img.onload = () => ok([img.naturalWidth, img.naturalHeight]);
      img.onerror = () => ok(null);
      img.src = u;
    });
    (async () => {
      const base = 'imagenes://localhost/cdn.akamai.steamstatic.com/steam/apps/1/';
      listo(JSON.stringify({
        dibujo: await dibujar(base + 'portada.png'), otra_vez: await dibujar(base + 'portada.png?'),
        roto: await dibujar(base + 'falta.png'),
      }));
    })().catch((e) => listo(String(e)));)~");
  ASSERT_TRUE(r.is_string()) << json::compacto(r);
  const auto v = json::parsear(r.get<std::string>());
  ASSERT_TRUE(v && v->is_object()) << r.get<std::string>();
  // The page's fetch cannot read a custom scheme's headers (no CORS there): the type and cache headers are
  // the image tests' matter; here the engine draws what the scheme sent and refuses the 404.
  EXPECT_EQ((*v)["dibujo"], json::Valor::array({40, 60}));
  EXPECT_EQ((*v)["otra_vez"], json::Valor::array({40, 60}));
  EXPECT_TRUE((*v)["roto"].is_null());
  // Fetched once and kept in the data folder: an empty query is the same address.
  EXPECT_EQ(tienda->cuenta("cdn.akamai.steamstatic.com/steam/apps/1/portada.png"), 1);
  EXPECT_TRUE(fs::exists(casa / "datos" / "com.corvalen.zidivur" / "imagenes" /
                         imagenes::nombre_cache("https://cdn.akamai.steamstatic.com/steam/apps/1/portada.png")));
}

}  // namespace
}  // namespace zidivur
