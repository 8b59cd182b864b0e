// A game of the user's games folder has no cover of its own: the real program finds it on Steam (the store's
// search and the Web API, played by a TLS stand-in under their real names), the grid draws that cover through
// the "imagenes" scheme, and after a restart with the stand-in gone the cover still comes from the cache.
#include <gtest/gtest.h>
#include <signal.h>

#include "../comun/arbol.h"
#include "../imagenes/imagenes_prueba.h"
#include "../imagenes/tienda_tls.h"
#include "conductor.h"
#include "entorno.h"
#include "imagenes/remotas.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string ruta_portada = "/store_item_assets/steam/apps/4242/moon_capsule.jpg";

class PortadaCompletada : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    terminar_restos();
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    // One game in the user's games folder, no Steam on the machine: no cover but the one found on Steam.
    const auto exe = casa / "Juegos/Moon Garden/MoonGarden.exe";
    fs::create_directories(exe.parent_path());
    prueba::escribir(exe, "MZ");
    prueba::escribir(datos / "sin_launcher.json",
                     R"({"juegos": [], "carpetas": [)" + json::compacto(json::Valor((casa / "Juegos").string())) +
                         R"(], "quitadas": []})");

    auto nombres = imagenes::anfitriones_permitidos();
    std::vector<std::string> hosts(nombres.begin(), nombres.end());
    hosts.insert(hosts.end(), {"store.steampowered.com", "api.steampowered.com"});
    tienda = std::make_unique<prueba::TiendaTls>(hosts);
    tienda->servidor->Get("/api/storesearch/", [](const httplib::Request& req, httplib::Response& res) {
      const bool es = req.get_param_value("term") == "Moon Garden";
      res.set_content(es ? R"({"total":1,"items":[{"name":"Moon Garden","id":4242}]})" : R"({"total":0,"items":[]})",
                      "application/json");
    });
    tienda->servidor->Get("/IStoreBrowseService/GetItems/v1/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"response":{"store_items":[{"assets":{"library_capsule":"moon_capsule.jpg",)"
                      R"("library_hero":"moon_hero.jpg"}}]}})",
                      "application/json");
    });
    tienda->servidor->Get(ruta_portada, [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(portada, "image/jpeg");
    });
    tienda->arrancar();
  }
  void TearDown() override { terminar_restos(); }

  void terminar_restos() { prueba::terminar_programas(programa); }

  // Waits until the game's card has drawn a picture (complete, with a width) and answers its address; "" when it
  // never does. Then until the engine has decoded it and painted twice, so a picture taken next shows it.
  static std::string portada_dibujada(prueba::Conductor& c, const std::string& nombre) {
    const std::string buscar = prueba::buscar_js;
    const auto img = "buscar('article[data-juego]').find((x) => x.getAttribute('aria-label') === " +
                     json::compacto(json::Valor(nombre)) + ")?.querySelector('img[alt]')";
    const auto src =
        c.esperar_texto(buscar + "const i = " + img + "; return i && i.complete && i.naturalWidth > 0 ? i.src : '';", 90s);
    if (!src.empty())
      c.ejecutar_async(buscar + "const listo = arguments[arguments.length - 1]; const i = " + img +
                       "; i.decode().catch(() => {}).then(() => requestAnimationFrame(() => requestAnimationFrame(() => listo(''))));");
    return src;
  }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  std::unique_ptr<prueba::TiendaTls> tienda;
  const std::string portada = prueba::jpeg(600, 900);
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_F(PortadaCompletada, LaRejillaMuestraLaPortadaHalladaYLaSigueMostrandoSinRed) {
  const auto url = "https://shared.akamai.steamstatic.com" + ruta_portada;
  std::string primera;
  {
    prueba::Conductor c;
    ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
    prueba::PaginaPrincipal pagina(c);
    ASSERT_FALSE(pagina.version().empty());
    primera = portada_dibujada(c, "Moon Garden");
    // The store's cover, through the scheme (a tile: its small copy on a screen of ratio 1).
    EXPECT_EQ(primera, "imagenes://localhost/_mini/shared.akamai.steamstatic.com" + ruta_portada);
    EXPECT_TRUE(pagina.captura(salida / "portada-completada.png"));
    // The covers search the title once. The requirements' prefetch, started by the same listing, looks the
    // title up through the covers' cache as it was on disk when it began, and may search it once more.
    EXPECT_GE(tienda->cuenta("store.steampowered.com/api/storesearch/"), 1);
    EXPECT_LE(tienda->cuenta("store.steampowered.com/api/storesearch/"), 2);
    EXPECT_EQ(tienda->cuenta("api.steampowered.com/IStoreBrowseService/GetItems/v1/"), 1);
    EXPECT_GE(tienda->cuenta("shared.akamai.steamstatic.com" + ruta_portada), 1);
    // The page names the small copy as soon as it asks for it; the copy reaches the disk while the scheme
    // answers, which on a loaded machine can be after the name is read here (each file is flushed to the
    // disk before it is named, and a build running beside the tests can hold a flush for seconds).
    EXPECT_TRUE(prueba::hasta([&] { return fs::exists(datos / "imagenes" / imagenes::nombre_cache(url)); }, 30s));
    EXPECT_TRUE(prueba::hasta([&] { return fs::exists(datos / "imagenes" / imagenes::nombre_cache_mini(url)); }, 30s));
    c.terminar();
  }

  // Restarted with the stand-in stopped: nothing answers on its port, yet the same cover is drawn.
  tienda->parar();
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  EXPECT_EQ(portada_dibujada(c, "Moon Garden"), primera);
  EXPECT_TRUE(pagina.captura(salida / "portada-sin-red.png"));
}

}  // namespace
}  // namespace zidivur
