// A game's saves tab in the real program: a Steam game whose save folder was added by hand, three copies made
// over two slots, the panel pictured with its groups, slots, timeline and copies, and a restore confirmed in the
// panel that puts the first save back on disk.
#include <gtest/gtest.h>
#include <signal.h>

#include "../comun/arbol.h"
#include "../comun/hogar.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "dialogos.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class PanelPartidas : public testing::Test {
 protected:
  void SetUp() override {
    for (auto [n, v] : {std::pair{"XDG_CACHE_HOME", std::optional<std::string>()},
                        std::pair{"ZIDIVUR_AUTOMATIZACION", std::optional<std::string>("1")},
                        std::pair{"LANG", std::optional<std::string>("es_ES.UTF-8")},
                        std::pair{"LANGUAGE", std::optional<std::string>("")},
                        std::pair{"LC_ALL", std::optional<std::string>("")}})
      variables.emplace_back(std::make_unique<prueba::Variable>(n, v));
    terminar_restos();
    ASSERT_TRUE(prueba::esperar_instancia(false));
    hogar.juego_steam(4242, "Moon Garden", "Moon Garden");
    fs::create_directories(guardado);
    prueba::escribir(guardado / "slot1.sav", "primera");
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    const json::Valor ajustes = {{"carpeta", (hogar.casa() / "Copias").string()},
                                 {"manuales", {{id, json::Valor::array({guardado.string()})}}}};
    prueba::escribir(datos / "rozovaz.json", json::compacto(ajustes));
  }
  void TearDown() override { terminar_restos(); }

  void terminar_restos() { prueba::terminar_programas(programa); }

  // One call through the page's bridge; fails the test with the native side's text when it fails.
  json::Valor llamar(prueba::Conductor& c, const std::string& comando, const json::Valor& args) {
    auto r = c.invocar(comando, args);
    EXPECT_TRUE(r.is_object() && r.contains("ok") && r["ok"] == true) << comando << ": " << json::compacto(r);
    return r.is_object() && r.contains("v") ? r["v"] : json::Valor();
  }

  // A manual copy of the save as it is now; copies are named by the second, so each waits for a new one.
  void copiar(prueba::Conductor& c, const std::string& contenido) {
    prueba::escribir(guardado / "slot1.sav", contenido);
    std::this_thread::sleep_for(1100ms);
    llamar(c, "rozovaz_respaldar", {{"id", id}});
  }

  prueba::Hogar hogar;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const std::string id = "steam:4242";
  const fs::path datos = hogar.casa() / ".local/share/com.corvalen.zidivur";
  const fs::path guardado = hogar.casa() / ".local/share/Moon Garden Works/Saves";
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_F(PanelPartidas, ElPanelMuestraGruposHuecosLineaYCopiasYUnaRestauracionDevuelveLaPartida) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_EQ(biblioteca.tarjetas(1), "Moon Garden:sustituto");

  // The first save in slot 1, a second slot started as its copy with a save of its own, then back to slot 1,
  // whose save the switch puts back, and a third save there.
  copiar(c, "primera");
  llamar(c, "huecos_cambiar", {{"id", id}, {"n", 2}, {"modo", "copia"}});
  copiar(c, "segunda");
  llamar(c, "huecos_cambiar", {{"id", id}, {"n", 1}, {"modo", "cargar"}});
  EXPECT_EQ(prueba::leer(guardado / "slot1.sav"), "primera");
  copiar(c, "tercera");
  const auto respuesta = llamar(c, "rozovaz_partidas", {{"id", id}});
  ASSERT_TRUE(respuesta.contains("copias") && respuesta["copias"].size() == 3) << json::compacto(respuesta);
  std::vector<std::string> copias;
  for (const auto& x : respuesta["copias"])
    copias.push_back(x["archivo"].get<std::string>());
  const std::string primera = copias.back();

  ASSERT_TRUE(biblioteca.abrir_juego("Moon Garden"));
  biblioteca.pestana("Partidas guardadas");
  prueba::PaginaPartidas panel(c);
  // The hand-added folder, slots 1 (in place) and 2, one day of copies, newest first.
  EXPECT_EQ(panel.resumen(3), "manual|1*,2|1|" + copias[0] + "," + copias[1] + "," + copias[2]);
  EXPECT_TRUE(pagina.captura(salida / "partidas-panel.png"));
  panel.mostrar("linea");
  EXPECT_TRUE(pagina.captura(salida / "partidas-panel-linea.png"));

  // The save goes bad; the first copy, confirmed in the panel, brings it back.
  prueba::escribir(guardado / "slot1.sav", "estropeada");
  ASSERT_TRUE(panel.restaurar(primera));
  EXPECT_EQ(pagina.aviso(), "Partida restaurada (lo anterior se guardó como \"Antes de restaurar\")");
  EXPECT_EQ(prueba::leer(guardado / "slot1.sav"), "primera");
  // The bad save was kept first, and the panel shows that copy too.
  EXPECT_FALSE(panel.resumen(4).empty());
}

// Another game's install folder picked by mistake as this game's saves (the loose game's, under "Recent" in the
// dialog): refused with its reason, and nothing is added. A slot switch would have emptied it, and putting the
// slot back refuses programs.
TEST_F(PanelPartidas, LaCarpetaDeOtroJuegoSeRechazaConSuMotivo) {
  const auto otro = hogar.juego_steam(4343, "Star Tiles", "Star Tiles");
  prueba::escribir(fs::path(*otro.carpeta) / "StarTiles.exe", "MZ");
  const auto antes = prueba::leer(datos / "rozovaz.json");
  prueba::PortalDeCarpetas portal;
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_EQ(biblioteca.tarjetas(2), "Moon Garden:sustituto|Star Tiles:sustituto");
  ASSERT_TRUE(biblioteca.abrir_juego("Moon Garden"));
  biblioteca.pestana("Partidas guardadas");
  ASSERT_TRUE(pagina.pulsar("Añadir una carpeta de partidas que ZidiVur no ha encontrado"));
  ASSERT_TRUE(portal.responder("Carpeta de partidas de Moon Garden", *otro.carpeta));
  EXPECT_EQ(pagina.aviso(), "Esa carpeta es donde está instalado Star Tiles: elige la carpeta de partidas del juego");
  EXPECT_TRUE(pagina.captura(salida / "partidas-carpeta-rechazada.png"));
  EXPECT_EQ(prueba::leer(datos / "rozovaz.json"), antes);
}

}  // namespace
}  // namespace zidivur
