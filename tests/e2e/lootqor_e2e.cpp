// LootQor in the real program, in Spanish and in English, against a TLS stand-in of the backend, the Steam
// store and its asset host, and an image host: two offers, one of them (Moon Garden) a game of the fixture
// library, which shows as obtained and last; both with their covers (pictured). Moon Garden's sheet tells
// where it is and shows the requirements with the estimate for the stored PC (pictured); claiming the other
// offer opens its https address in the desktop's browser and starts watching for the claim.
#include <gtest/gtest.h>

#include <ctime>

#include "../comun/arbol.h"
#include "../comun/hogar.h"
#include "../imagenes/imagenes_prueba.h"
#include "../imagenes/tienda_tls.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Idioma {
  std::string nombre;
  std::string lang;
  std::string en_biblioteca;  // beside the marks of a detected offer
  std::string vigilando;      // the watching line after a claim
};
void PrintTo(const Idioma& i, std::ostream* os) { *os << i.nombre; }

const Idioma ESPANOL{"es", "es_ES.UTF-8", "Está en tu biblioteca de Steam",
                     "Mirando si lo reclamas en Epic Games… (se marca solo)"};
const Idioma INGLES{"en", "en_US.UTF-8", "It is in your Steam library",
                    "Watching whether you claim it on Epic Games… (it is marked by itself)"};

std::string rfc3339(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return b;
}

class LootQorVista : public testing::TestWithParam<Idioma> {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa, GetParam().lang, false);
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    (void)hogar.juego_steam(4242, "Moon Garden", "Moon Garden");
    // This PC as a refresh left it: above the offer's minimum (the only level it gives), so it gets "minimo" and
    // an estimate.
    prueba::escribir(datos / "hw.json", R"({"cpu_modelo": "Intel(R) Core(TM) i5-8400 CPU @ 2.80GHz",
      "gpu_modelo": "NVIDIA GeForce GTX 1060 6GB", "gpu_vram_gb": 6.0, "ram_gb": 16, "pantalla": "1920x1080"})");
    const auto ahora = std::time(nullptr);
    const json::Valor ofertas = json::Valor::array(
        {json::Valor{{"id", "steam:4242"}, {"nombre", "Moon Garden"}, {"tienda", "Steam"},
                     {"enlace", "https://store.steampowered.com/app/4242/Moon_Garden/"}, {"fin", rfc3339(ahora + 5 * 86400)},
                     {"portada", nullptr}, {"fuente", "Steam"}},
         json::Valor{{"id", "epic:lantern-road"}, {"nombre", "Lantern Road"}, {"tienda", "Epic Games"},
                     {"enlace", "https://store.epicgames.com/p/lantern-road"}, {"fin", rfc3339(ahora + 20 * 3600)},
                     {"portada", "https://img.prueba/lantern.png"}, {"fuente", "GamerPower"}}});
    const auto fila = json::compacto(json::Valor::array({json::Valor{{"datos", {{"ofertas", ofertas}}}}}));
    auto& s = *tls.servidor;
    s.Get("/rest/v1/publico", [fila](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_param_value("clave") == "eq.gratis" ? fila : "[]", "application/json");
    });
    s.Get("/api/appdetails", [](const httplib::Request& req, httplib::Response& res) {
      const bool espanol = req.get_param_value("l") == "spanish";
      json::Valor ficha{
          {"short_description", espanol ? "Un jardín en la luna." : "A garden on the moon."},
          {"developers", json::Valor::array({"Selene Works"})},
          {"genres", json::Valor::array({json::Valor{{"description", espanol ? "Aventura" : "Adventure"}}})},
          {"release_date", {{"date", "1 Nov, 2020"}}},
          {"pc_requirements",
           {{"minimum", "<strong>Minimum:</strong><br><ul><li>Processor: Intel Core i5-2400</li>"
                        "<li>Memory: 8 GB RAM</li><li>Graphics: NVIDIA GeForce GTX 960</li></ul>"}}}};
      res.set_content(json::compacto(json::Valor{{req.get_param_value("appids"), {{"success", true}, {"data", ficha}}}}),
                      "application/json");
    });
    s.Get(R"(/store_item_assets/steam/apps/4242/library_600x900\.jpg)",
          [](const httplib::Request&, httplib::Response& res) { res.set_content(prueba::jpeg(300, 450), "image/jpeg"); });
    s.Get(R"(/store_item_assets/steam/apps/4242/library_hero\.jpg)",
          [](const httplib::Request&, httplib::Response& res) { res.set_content(prueba::jpeg(960, 310), "image/jpeg"); });
    s.Get("/lantern.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(prueba::png(300, 450), "image/png");
    });
    tls.arrancar();
    prueba::instalar_navegador(casa, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + abiertas.string() + "'\n");
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  // A picture once what the page last changed has been painted.
  void captura(prueba::PaginaPrincipal& pagina, const char* nombre) {
    EXPECT_TRUE(pagina.captura(salida / (std::string("lootqor-") + GetParam().nombre + nombre + ".png")));
  }

  prueba::Hogar hogar;
  const fs::path casa = hogar.casa();
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  prueba::Variable backend{"ZIDIVUR_DIR_BACKEND", "https://backend.prueba/rest/v1"};
  prueba::Variable activos{"ZIDIVUR_DIR_ACTIVOS_STEAM", "https://activos.prueba"};
  prueba::Variable tienda{"ZIDIVUR_DIR_TIENDA_STEAM", "https://tienda.prueba"};
  prueba::Variable epic{"ZIDIVUR_DIR_CONTENIDO_EPIC", "https://epic.prueba"};
  prueba::TiendaTls tls{{"backend.prueba", "activos.prueba", "tienda.prueba", "img.prueba", "epic.prueba"}};
  const fs::path abiertas = casa / "abiertas.txt";
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_P(LootQorVista, LasOfertasDelServidorConLaDeLaBibliotecaObtenida) {
  const auto& idioma = GetParam();
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_FALSE(biblioteca.tarjetas(1).empty());

  pagina.ir_a("LootQor");
  ASSERT_TRUE(pagina.muestra_vista("loot"));
  // Once the refresh has stored both sheets and covers: the one not yet obtained first.
  const auto tarjetas = c.esperar_texto(
      "const bs = [...document.querySelectorAll('[data-vista=loot] button[data-oferta]')];"
      "if (bs.length !== 2) return '';"
      "if (bs.some((b) => { const i = b.querySelector('img'); return !i || !i.complete || i.naturalWidth === 0; })) return '';"
      "return bs.map((b) => b.dataset.oferta + ':' + b.dataset.obtenido + ':' + (b.querySelector('[data-nivel]')?.dataset.nivel ?? '-')).join('|');",
      90s);
  EXPECT_EQ(tarjetas, "epic-lantern-road:false:-|steam-4242:true:minimo");
  captura(pagina, "");

  // Moon Garden's sheet: where it is, its store card and its requirements with the estimate for this PC.
  const auto detalle = c.invocar("lootqor_detalle", {{"carpeta", "steam-4242"}});
  ASSERT_TRUE(detalle.value("ok", false)) << json::compacto(detalle);
  EXPECT_EQ(detalle["v"]["estimacion"]["fuente"], "requisitos") << json::compacto(detalle);
  c.ejecutar("document.querySelector('[data-vista=loot] button[data-oferta=\"steam-4242\"]').click(); return '';");
  const auto hoja = c.esperar_texto(
      "const d = document.querySelector('[data-dialogo=oferta]');"
      "const p = d?.querySelector('[data-lugar=requisitos]');"
      "if (!p || !p.textContent.includes('GTX 960')) return '';"
      "return d.querySelector('[data-prueba=marca]').textContent;",
      30s);
  EXPECT_EQ(hoja, idioma.en_biblioteca);
  captura(pagina, "-ficha");
  c.ejecutar("document.querySelector('[data-dialogo=oferta] button[aria-label]').click(); return '';");

  // Claiming the other one opens its store page on the web and watches for the claim.
  c.ejecutar("document.querySelector('[data-vista=loot] button[data-oferta=\"epic-lantern-road\"]').click(); return '';");
  ASSERT_FALSE(c.esperar_texto("const b = document.querySelector('[data-dialogo=oferta] button.boton-neon');"
                               "if (!b) return ''; b.click(); return 'sí';")
                   .empty());
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-dialogo=oferta] [data-prueba=vigilando]')?.textContent ?? '';"),
            idioma.vigilando);
  EXPECT_TRUE(prueba::hasta([&] { return fs::exists(abiertas); }, 30s));
  EXPECT_EQ(prueba::leer(abiertas), "https://store.epicgames.com/p/lantern-road\n");
  c.terminar();
}

INSTANTIATE_TEST_SUITE_P(Idiomas, LootQorVista, testing::Values(ESPANOL, INGLES),
                         [](const testing::TestParamInfo<Idioma>& i) { return i.param.nombre; });

}  // namespace
}  // namespace zidivur
