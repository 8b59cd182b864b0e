// Another computer's settings in the drive, met by the real program on a fixture home that finished its welcome
// and is connected to a Dropbox stand-in, with no settings state of its own yet: the page asks what to do
// with them (pictured in two languages); "Traer lo de la nube" brings them into the data folder, the program
// starts again, and the started program asks nothing more.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "doble_nube.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace doble = prueba::nube;

// The page's dialog about the cloud's settings, found by its title in either language: its text, or "" while
// none is drawn.
std::string dialogo_js(const std::string& titulo) {
  return "const t = " + json::compacto(json::Valor(titulo)) + ";"
         "const d = [...document.querySelectorAll('[role=dialog], [role=alertdialog], dialog')]"
         ".find((e) => e.textContent.includes(t));";
}

class NubeConfiguracion : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    // Welcome finished, closing the window ends the program; this computer's own crosshair and HUD.
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true, "discord": false})");
    prueba::escribir(datos / "mirilla.json", R"({"juegos": ["verde"], "activa": true})");
    prueba::escribir(datos / "hud.json", R"({"pantalla": "arriba"})");
    const json::Valor nube = {
        {"token", {{"proveedor", "dropbox"}, {"acceso", "token-prueba"}, {"renovar", "renovar-prueba"},
                   {"caduca", 4102444800LL}}},
        {"cuenta", {{"nombre", "ana@example.com"}, {"usado", 123456}, {"total", 2147483648LL}}},
        {"sincronizar", true},
        {"equipo_id", "f0e1d2c3b4a59687"},
        {"pendientes", json::Valor::array()}};
    prueba::escribir(datos / "nube.json", json::compacto(nube));
    ::chmod((datos / "nube.json").c_str(), 0600);
    dropbox.fijar_cuenta({{"email", "ana@example.com"}, {"name", {{"display_name", "Ana D"}}}},
                         {{"used", 123456}, {"allocation", {{".tag", "individual"}, {"allocated", 2147483648LL}}}});

    // The other computer's two halves, written three days ago.
    const auto fecha = std::time(nullptr) - 3 * 86400;
    const json::Valor comun = {{"version", 1},         {"zidivur", "26.11.0"},
                               {"equipo", "PC de Ana"}, {"sistema", "linux"},
                               {"fecha", fecha},        {"archivos", {{"mirilla.json", {{"juegos", {"rojo"}}}}}}};
    const json::Valor sistema = {{"version", 1},         {"zidivur", "26.11.0"},
                                 {"equipo", "PC de Ana"}, {"sistema", "linux"},
                                 {"fecha", fecha},        {"archivos", {{"hud.json", {{"pantalla", "abajo"}}}}}};
    dropbox.poner("configuracion.json", json::bonito(comun));
    dropbox.poner("configuracion-linux.json", json::bonito(sistema));
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  std::optional<json::Valor> local(const std::string& nombre) const {
    auto v = json::parsear(prueba::leer(datos / nombre));
    return v ? std::optional(std::move(*v)) : std::nullopt;
  }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  doble::Autoridad ca;
  doble::DobleNube dropbox{doble::Proveedor::dropbox, ca};
  doble::Ganchos ganchos{ca, {&dropbox}};
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_F(NubeConfiguracion, TraerLoDeLaNubeCambiaLosArchivosReiniciaYNoVuelveAPreguntar) {
  // Started by the test with WebKit's inspector on a port: the program started again by the restart inherits
  // it, so the driver can attach to that one too.
  const int puerto = prueba::puerto_libre();
  prueba::Variable inspector{"WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(puerto)};
  const json::Valor destino = {{"targetAddress", "127.0.0.1:" + std::to_string(puerto)}};
  prueba::Hijo primero({programa});
  ASSERT_TRUE(prueba::esperar_puerto(puerto));
  {
    prueba::Conductor c;
    ASSERT_TRUE(c.abrir_sesion(destino));
    prueba::PaginaPrincipal pagina(c);
    ASSERT_FALSE(pagina.version().empty());

    const auto texto = c.esperar_texto(dialogo_js("Ya tienes cosas en tu nube") + "return d?.textContent ?? '';", 60s);
    ASSERT_FALSE(texto.empty()) << "no dialog about the cloud's settings";
    EXPECT_NE(texto.find("PC de Ana (Linux)"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Traer lo de la nube"), std::string::npos) << texto;
    EXPECT_TRUE(pagina.captura(salida / "nube_configuracion_es.png"));

    // The page in English asks the same (the page starts again: "Ahora no" was never pressed). The old page
    // carries a mark, so only the new one's dialog counts.
    const auto recargar_en = [&](const std::string& idioma, const std::string& titulo) {
      c.ejecutar("window.__paginaVieja = true; return '';");
      pagina.elegir_idioma_y_recargar(idioma);
      // Drawn, not only in the document: its entrance (panel and backdrop) has played to the end.
      return !c.esperar_texto(dialogo_js(titulo) +
                                  "return !window.__paginaVieja && d && getComputedStyle(d).opacity === '1' &&"
                                  " getComputedStyle(d.parentElement).opacity === '1' && document.fonts.status === 'loaded'"
                                  " ? 'sí' : '';",
                              60s)
                  .empty();
    };
    ASSERT_TRUE(recargar_en("en", "You already have things in your cloud"));
    // Right after a reload the driver's first picture can still be a frame of the page before it: the
    // second one shows what is drawn now.
    EXPECT_TRUE(pagina.captura(salida / "nube_configuracion_en.png"));
    EXPECT_TRUE(pagina.captura(salida / "nube_configuracion_en.png"));
    ASSERT_TRUE(recargar_en("es", "Ya tienes cosas en tu nube"));

    ASSERT_FALSE(c.esperar_texto(dialogo_js("Ya tienes cosas en tu nube") +
                                     "const b = d && [...d.querySelectorAll('button')]"
                                     ".find((b) => b.textContent.includes('Traer lo de la nube'));"
                                     "if (!b || b.disabled) return ''; b.click(); return 'sí';",
                                 60s)
                     .empty());
    // The settings are here, and the program starts again by itself.
    EXPECT_EQ(primero.esperar(60s), 0);
  }
  EXPECT_EQ((*local("mirilla.json"))["juegos"][0], "rojo");
  EXPECT_EQ((*local("mirilla.json"))["activa"], true) << "what only this computer had stays";
  EXPECT_EQ((*local("hud.json"))["pantalla"], "abajo");
  const auto estado = local("configuracion_nube.json");
  ASSERT_TRUE(estado);
  EXPECT_EQ((*estado)["pendiente"], false);

  ASSERT_TRUE(prueba::esperar_instancia(true));
  ASSERT_TRUE(prueba::esperar_puerto(puerto));
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion(destino));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  // Nothing waits for a choice any more; the page asked the same at its start.
  EXPECT_EQ(json::compacto(c.invocar("configuracion_pendiente", json::Valor::object())), R"({"ok":true,"v":null})");
  EXPECT_EQ(c.ejecutar(dialogo_js("Ya tienes cosas en tu nube") + "return d ? 'sí' : '';"), "");
}

}  // namespace
}  // namespace zidivur
