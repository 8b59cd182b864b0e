// The refresh against a TLS server playing the backend, the Steam store and the image hosts: the stored list,
// the sheets and their images, the folders' budget and the record of announced offers.
#include <gtest/gtest.h>

#include "../imagenes/imagenes_prueba.h"
#include "../imagenes/tienda_tls.h"
#include "../nucleo/temporal.h"
#include "lootqor/ofertas.h"
#include "lootqor/refresco.h"
#include "nucleo/archivos.h"
#include "nucleo/json.h"
#include "nucleo/reloj.h"

namespace zidivur::lootqor {
namespace {
namespace fs = std::filesystem;
using prueba::escribir;
using prueba::leer;

json::Valor oferta_json(std::string id, std::string nombre, std::string tienda, std::optional<std::string> portada = {},
                        std::optional<std::string> fin = {}) {
  Oferta o;
  o.id = std::move(id);
  o.nombre = std::move(nombre);
  o.tienda = std::move(tienda);
  o.portada = std::move(portada);
  o.fin = std::move(fin);
  return json::Valor(o);
}

std::string gif() {
  std::string b = "GIF89a";
  b.resize(200, '\x01');
  return b;
}

class Refresco : public ::testing::Test {
 protected:
  void SetUp() override {
    archivos::olvidar_apartados();
    auto& s = *tls.servidor;
    s.Get("/rest/v1/publico", [this](const httplib::Request& req, httplib::Response& res) {
      EXPECT_EQ(req.get_param_value("clave"), "eq.gratis");
      EXPECT_EQ(req.get_param_value("select"), "datos");
      std::lock_guard l(m);
      res.status = estado_backend;
      res.set_content(json::compacto(filas), "application/json");
    });
    s.Get("/api/storesearch/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"total":0,"items":[]})", "application/json");
    });
    s.Get("/api/appdetails", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    s.Get(R"(/store_item_assets/steam/apps/10/library_600x900\.jpg)",
          [](const httplib::Request&, httplib::Response& res) { res.set_content(prueba::jpeg(300, 450), "image/jpeg"); });
    s.Get(R"(/store_item_assets/steam/apps/10/library_hero\.jpg)",
          [](const httplib::Request&, httplib::Response& res) { res.set_content(prueba::png(2560, 800), "image/png"); });
    s.Get("/a.gif", [](const httplib::Request&, httplib::Response& res) { res.set_content(gif(), "image/jpeg"); });
    s.Get("/b.png", [](const httplib::Request&, httplib::Response& res) { res.set_content(prueba::png(10, 10), "image/png"); });
    s.Get("/grande.jpg", [](const httplib::Request&, httplib::Response& res) {
      auto b = prueba::jpeg(64, 64);
      b.resize(maximo_bytes_imagen + 1, '\0');
      res.set_content(b, "image/jpeg");
    });
    tls.arrancar();
  }

  void lista(json::Valor ofertas) {
    std::lock_guard l(m);
    filas = json::Valor::array({json::Valor{{"datos", json::Valor{{"ofertas", std::move(ofertas)}, {"v", 2}}}}});
  }

  std::vector<std::string> carpetas() {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(gratis))
      if (e.is_directory())
        r.push_back(e.path().filename().string());
    std::ranges::sort(r);
    return r;
  }

  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  prueba::Variable backend{"ZIDIVUR_DIR_BACKEND", "https://backend.prueba/rest/v1"};
  prueba::Variable activos{"ZIDIVUR_DIR_ACTIVOS_STEAM", "https://activos.prueba"};
  prueba::Variable tienda{"ZIDIVUR_DIR_TIENDA_STEAM", "https://tienda.prueba"};
  prueba::Variable epic{"ZIDIVUR_DIR_CONTENIDO_EPIC", "https://epic.prueba"};
  prueba::TiendaTls tls{{"backend.prueba", "activos.prueba", "tienda.prueba", "img.prueba", "epic.prueba"}};
  fs::path gratis = *carpeta_ofertas();
  std::mutex m;
  int estado_backend = 200;
  json::Valor filas = json::Valor::array();
};

TEST_F(Refresco, FichasEImagenes) {
  lista(json::Valor::array({oferta_json("steam:10", "Diez", "Steam"),
                            oferta_json("gog:a", "Alfa", "GOG", "https://img.prueba/a.gif"),
                            oferta_json("gog:b", "Beta", "GOG", "http://img.prueba/b.png"),
                            oferta_json("gog:c", "Gamma", "GOG", "https://img.prueba/grande.jpg"),
                            oferta_json("gog:d", "Delta", "GOG", "https://img.prueba/falta.png"),
                            oferta_json("gog:e", "Acabada", "GOG", {}, "2001-01-01T00:00:00Z")}));
  actualizar_ofertas();
  EXPECT_FALSE(ofertas_actualizando().load());
  EXPECT_EQ(json::parsear(leer(gratis / "lista.json"))->at("v"), 2);
  EXPECT_EQ(carpetas(), (std::vector<std::string>{"gog-a", "gog-b", "gog-c", "gog-d", "steam-10"}));

  // Steam: its assets, the wide one reduced to 1280 wide; the failed requirements leave the sheet to build again.
  const auto diez = leer_ficha_oferta(gratis / "steam-10");
  ASSERT_TRUE(diez);
  EXPECT_EQ(diez->appid, 10u);
  EXPECT_FALSE(diez->completa);
  EXPECT_EQ(prueba::tamano(leer(gratis / "steam-10" / "portada.jpg")), std::pair(300, 450));
  EXPECT_EQ(prueba::tamano(leer(gratis / "steam-10" / "fondo.jpg")), std::pair(1280, 400));
  // A GIF sent as JPEG is stored as what it is, as cover and as background.
  EXPECT_EQ(leer(gratis / "gog-a" / "portada.gif"), gif());
  EXPECT_EQ(leer(gratis / "gog-a" / "fondo.gif"), gif());
  EXPECT_TRUE(leer_ficha_oferta(gratis / "gog-a")->completa);
  // Plain http is never asked; a body over the cap and a 404 leave no image, yet the sheet is complete.
  EXPECT_EQ(tls.cuenta("img.prueba/b.png"), 0);
  EXPECT_FALSE(buscar_portada_guardada(gratis / "gog-b", "portada"));
  EXPECT_FALSE(buscar_portada_guardada(gratis / "gog-c", "portada"));
  EXPECT_FALSE(buscar_portada_guardada(gratis / "gog-d", "fondo"));
  EXPECT_TRUE(leer_ficha_oferta(gratis / "gog-c")->completa);
  // The first refresh records every current offer as announced.
  EXPECT_EQ(leer_lista_json(gratis / "vistos.json"),
            (std::vector<std::string>{"steam:10", "gog:a", "gog:b", "gog:c", "gog:d"}));

  // Again: complete sheets are not rebuilt, stored images are not fetched again, the Steam sheet is retried.
  tls.reiniciar_cuentas();
  {
    std::lock_guard l(m);
    estado_backend = 500;
  }
  actualizar_ofertas();
  EXPECT_EQ(tls.cuenta("img.prueba/a.gif"), 0);
  EXPECT_EQ(tls.cuenta("activos.prueba/store_item_assets/steam/apps/10/library_600x900.jpg"), 0);
  EXPECT_EQ(tls.cuenta("tienda.prueba/api/appdetails"), 2);
  EXPECT_EQ(carpetas().size(), 5u);
  EXPECT_EQ(leer_ofertas(gratis).size(), 6u);
}

TEST_F(Refresco, FormasDeLaFila) {
  lista(json::Valor::array({oferta_json("gog:a", "Alfa", "GOG")}));
  actualizar_ofertas();
  const auto guardada = leer(gratis / "lista.json");
  const std::vector<json::Valor> otras = {
      json::Valor::array(),
      json::Valor::array({json::Valor{{"datos", json::Valor{{"ofertas", json::Valor::object()}}}}}),
      json::Valor::array({json::Valor{{"datos", json::Valor{{"otra", json::Valor::array()}}}}}),
      json::Valor::array({json::Valor{{"datos", "texto"}}}),
      json::Valor::array({json::Valor::array()}),
  };
  for (const auto& f : otras) {
    {
      std::lock_guard l(m);
      filas = f;
    }
    actualizar_ofertas();
    EXPECT_EQ(leer(gratis / "lista.json"), guardada) << json::compacto(f);
    EXPECT_EQ(carpetas(), std::vector<std::string>{"gog-a"});
  }
  // An empty list replaces the stored one, and the folders of offers that left go with it.
  lista(json::Valor::array());
  actualizar_ofertas();
  EXPECT_TRUE(leer_ofertas(gratis).empty());
  EXPECT_TRUE(carpetas().empty());
}

TEST_F(Refresco, Presupuesto) {
  // 102 offers, each ending a year after the one before; with one folder over the byte budget, 100 are kept
  // and the one that ends soonest loses its folder.
  json::Valor v = json::Valor::array();
  for (int i = 0; i < 102; ++i)
    v.push_back(oferta_json("otra:" + std::to_string(100 + i), "J" + std::to_string(i), "Humble", {},
                            std::to_string(2090 + i) + "-01-01T00:00:00Z"));
  // Three bulky folders among them: the latest-ending fits, the next does not, the third still fits.
  fs::create_directories(gratis);
  for (const auto& [i, mib] : std::vector<std::pair<int, int>>{{101, 100}, {100, 60}, {99, 10}}) {
    const fs::path d = gratis / ("otra-" + std::to_string(100 + i));
    fs::create_directories(d);
    std::ofstream(d / "relleno").close();
    fs::resize_file(d / "relleno", std::uintmax_t(mib) << 20);
  }
  fs::create_directories(gratis / "otra-nada");
  escribir(gratis / "suelto.txt", "x");
  lista(v);
  actualizar_ofertas();
  const auto quedan = carpetas();
  EXPECT_EQ(quedan.size(), 100u);
  EXPECT_TRUE(std::ranges::binary_search(quedan, "otra-201"));
  EXPECT_FALSE(std::ranges::binary_search(quedan, "otra-200"));
  EXPECT_TRUE(std::ranges::binary_search(quedan, "otra-199"));
  EXPECT_FALSE(std::ranges::binary_search(quedan, "otra-100"));
  EXPECT_TRUE(std::ranges::binary_search(quedan, "otra-101"));
  EXPECT_FALSE(std::ranges::binary_search(quedan, "otra-nada"));
  EXPECT_TRUE(fs::exists(gratis / "suelto.txt"));
}

TEST_F(Refresco, TiendasOcultasNoSeAnuncian) {
  fs::create_directories(gratis);
  escribir(gratis / "ajustes.json", R"({"avisos":true,"abrir_en":"","ocultas":["epic"]})");
  escribir(gratis / "vistos.json", R"(["gog:viejo"])");
  lista(json::Valor::array({oferta_json("gog:viejo", "Viejo", "GOG"), oferta_json("epic:x", "Oculta", "Epic Games"),
                            oferta_json("gog:nuevo", "Nuevo", "GOG")}));
  actualizar_ofertas();
  EXPECT_TRUE(leer_ficha_oferta(gratis / "epic-x"));
  // The Epic offer without a Steam appid asked the Epic store for its requirements (none there).
  EXPECT_GT(tls.cuenta("epic.prueba/api/en-US/content/products/oculta"), 0);
  EXPECT_EQ(leer_lista_json(gratis / "vistos.json"), (std::vector<std::string>{"gog:viejo", "gog:nuevo"}));
}

TEST_F(Refresco, TerminadasConGracia) {
  const auto hace = [](std::int64_t s) {
    const std::time_t t = std::time(nullptr) - s;
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    return std::string(b);
  };
  lista(json::Valor::array({oferta_json("gog:uno", "Uno", "GOG", {}, hace(86'400)),
                            oferta_json("gog:tres", "Tres", "GOG", {}, hace(3 * 86'400))}));
  fs::create_directories(gratis / "gog-uno");
  fs::create_directories(gratis / "gog-tres");
  actualizar_ofertas();
  EXPECT_EQ(carpetas(), std::vector<std::string>{"gog-uno"});
  // Neither is current, so neither is announced.
  EXPECT_FALSE(fs::exists(gratis / "vistos.json"));
}

TEST(RefrescoUnico, CuandoLoPideLaLista) {
  prueba::CarpetaTemporal casa;
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  reloj::RelojFalso reloj;
  {
    auto& u = ultima_actualizacion_ofertas();
    std::lock_guard l(u.m);
    u.inicio.reset();
  }
  EXPECT_TRUE(refresco_debido());
  actualizar_ofertas();
  reloj.avanzar(std::chrono::seconds(10));
  EXPECT_FALSE(refresco_debido());
  reloj.avanzar(std::chrono::seconds(889));
  EXPECT_FALSE(refresco_debido());
  reloj.avanzar(std::chrono::seconds(1));
  EXPECT_TRUE(refresco_debido());
  ofertas_actualizando().store(true);
  EXPECT_FALSE(refresco_debido());
  ofertas_actualizando().store(false);
  // A refresh while the native window stands for the program does not count as one.
  fijar_ventana_nativa([] { return true; });
  actualizar_ofertas();
  fijar_ventana_nativa({});
  EXPECT_TRUE(refresco_debido());
}

TEST(RefrescoUnico, UnaALaVez) {
  prueba::CarpetaTemporal casa;
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  ofertas_actualizando().store(true);
  actualizar_ofertas();
  EXPECT_TRUE(ofertas_actualizando().load());
  EXPECT_FALSE(fs::exists(*carpeta_ofertas()));
  ofertas_actualizando().store(false);
}

}  // namespace
}  // namespace zidivur::lootqor
