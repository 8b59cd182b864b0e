// A measured play with the settings it ran on, on the real program: an Unreal game under Proton whose
// settings live in its prefix, and in its folder a small program that sends the layer's "AFP1" datagrams (the
// stand-in for a Vulkan game, its frames counted at once). While it runs, saving the game's settings is
// refused; once it ends, "fps.json" holds its session with the settings snapshot and "Tus FPS" shows it. Runs
// in a network namespace of its own (tests/con_red_propia), so no other copy can hold the receiver's name.
#include <gtest/gtest.h>

#include "../comun/arbol.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

void poner(const fs::path& ruta, const std::string& texto) {
  fs::create_directories(ruta.parent_path());
  prueba::escribir(ruta, texto);
}

class ContadorFpsAjustes : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("ZIDIVUR_RED_PROPIA"))
      GTEST_SKIP() << "se corre bajo tests/con_red_propia";
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    poner(datos / "general.json", R"j({"bandeja": false, "bienvenida": true, "cerrar_ventana_al_jugar": false})j");
    poner(steam / "steamapps/appmanifest_2000.acf",
          R"("AppState" { "appid" "2000" "name" "Proyecto Uno" "StateFlags" "4" "installdir" "Proyecto Uno" })");
    poner(carpeta / "Proyecto/Binaries/Win64/Proyecto-Win64-Shipping.exe", "");
    fs::create_directories(carpeta / "Proyecto/Content");
    poner(ajustes, original);
    fs::copy_file(ZIDIVUR_EMISOR_AFP1, carpeta / "Proyecto/Binaries/Win64/juego");
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  json::Valor sesiones(prueba::Conductor& c) { return c.invocar("fps_juego", json::Valor{{"id", "steam:2000"}})["v"]; }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const fs::path steam = casa / ".local/share/Steam";
  const fs::path carpeta = steam / "steamapps/common/Proyecto Uno";
  const fs::path ajustes = steam / "steamapps/compatdata/2000/pfx/drive_c/users/steamuser/AppData/Local/Proyecto/Saved"
                                   "/Config/Windows/GameUserSettings.ini";
  const std::string original = "[/Script/Engine.GameUserSettings]\r\nsg.ShadowQuality=3\r\nsg.TextureQuality=3\r\n"
                               "ResolutionSizeX=2560\r\nResolutionSizeY=1440\r\nFullscreenMode=1\r\n"
                               "LastConfirmedFullscreenMode=1\r\nbUseVSync=False\r\n";
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_F(ContadorFpsAjustes, LaPartidaMedidaGuardaSusAjustesYSeVeEnTusFps) {
  fs::create_directories(salida);
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_FALSE(biblioteca.tarjetas(1).empty());
  const auto activado = c.invocar("fps_activar", json::Valor{{"activado", true}});
  ASSERT_EQ(activado.value("ok", false), true) << json::compacto(activado);
  const auto cambio = json::Valor{{"id", "steam:2000"}, {"cambios", {{"FullscreenMode", "0"}}}};

  {
    prueba::Hijo juego(std::vector<std::string>{(carpeta / "Proyecto/Binaries/Win64/juego").string()});
    ASSERT_TRUE(prueba::hasta(
        [&] { return c.invocar("fps_estado", json::Valor::object())["v"].value("midiendo", false); }, 60s));
    const auto rechazo = c.invocar("graficos_guardar", cambio);
    EXPECT_EQ(rechazo.value("ok", true), false) << json::compacto(rechazo);
    EXPECT_EQ(rechazo["e"], "Cierra el juego para cambiar sus ajustes (si no, los sobrescribiría al salir)");
    EXPECT_EQ(prueba::leer(ajustes), original);
    // Two datagrams of 4096 frames: the minute of warm-up and some twenty seconds that count.
    std::this_thread::sleep_for(2s);
  }

  json::Valor guardadas;
  ASSERT_TRUE(prueba::hasta([&] { return (guardadas = sesiones(c)).is_array() && guardadas.size() == 1; }, 60s))
      << json::compacto(guardadas);
  const auto& s = guardadas[0];
  EXPECT_NEAR(s["fps_media"].get<double>(), 100, 1);
  EXPECT_GE(s["frames"].get<std::uint64_t>(), 300u);
  ASSERT_TRUE(s["graficos"].is_object()) << json::compacto(s);
  EXPECT_EQ(s["graficos"]["origen"], ajustes.string());
  EXPECT_EQ(s["graficos"]["resolucion"], "2560x1440");
  EXPECT_EQ(s["graficos"]["pantalla"], "sin bordes");
  EXPECT_EQ(s["graficos"]["vsync"], false);
  // The same in the file itself.
  const auto archivo = json::parsear(prueba::leer(datos / "fps.json"));
  ASSERT_TRUE(archivo && archivo->is_array() && archivo->size() == 1);
  EXPECT_EQ((*archivo)[0]["graficos"], s["graficos"]);

  // With the game gone, the same save goes through.
  EXPECT_EQ(c.invocar("graficos_guardar", cambio).value("ok", false), true);

  ASSERT_TRUE(biblioteca.abrir_juego("Proyecto Uno"));
  const auto panel = c.esperar_texto(
      "const s = document.querySelector('section[data-lugar=fps]'); return s ? s.textContent : '';");
  EXPECT_NE(panel.find("Tus FPS"), std::string::npos) << panel;
  EXPECT_NE(panel.find("2560x1440"), std::string::npos) << panel;
  EXPECT_NE(panel.find("FPS medios"), std::string::npos) << panel;
  EXPECT_NE(panel.find("Informe de cada partida"), std::string::npos) << panel;
  EXPECT_TRUE(pagina.captura(salida / "fps-tus-fps.png"));
}

}  // namespace
}  // namespace zidivur
