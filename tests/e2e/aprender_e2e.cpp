// Learning where a game keeps its saves, in the real program: a library game runs with the user's default
// settings (the main window leaves the screen while it plays), writes a save and a log into its folder, and
// once it has ended "aprendido.json" knows the save folder and nothing of the log's.
#include <gtest/gtest.h>
#include <signal.h>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "entorno.h"
#include "nucleo/texto.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Aprender : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    terminar_restos();
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    const auto steam = casa / ".local/share/Steam";
    fs::create_directories(carpeta);
    prueba::escribir(steam / "steamapps" / "appmanifest_4242.acf",
                     R"("AppState" { "appid" "4242" "name" "Moon Garden" "StateFlags" "4" "installdir" "Moon Garden" })");
    // The game's program: a shell, so that what it does is written here.
    fs::copy_file("/bin/sh", carpeta / "moongarden");
  }
  void TearDown() override { terminar_restos(); }

  void terminar_restos() { prueba::terminar_programas(programa); }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const fs::path carpeta = casa / ".local/share/Steam/steamapps/common/Moon Garden";
  const std::string programa = ZIDIVUR_PROGRAMA;
};

// The game waits until the program has seen it (its session is in "en_curso.json"), writes into folders it
// makes then, and plays for 61 s: a session shorter than a minute is not counted, and neither learned from.
constexpr const char* partida = R"(
d="$1"; c="$2"
while [ ! -e "$d/en_curso.json" ]; do sleep 0.1; done
mkdir -p "$c/SaveData" "$c/logs"
echo partida > "$c/SaveData/slot1.sav"
echo arranque > "$c/logs/run.log"
sleep 61
)";

TEST_F(Aprender, LaCarpetaDondeElJuegoGuardaQuedaAprendidaYLaDeSusRegistrosNo) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaBiblioteca biblioteca(c);
  // The library is known once the grid shows the game.
  ASSERT_EQ(biblioteca.tarjetas(1), "Moon Garden:sustituto");
  {
    prueba::Hijo juego({(carpeta / "moongarden").string(), "-c", partida, "moongarden", datos.string(), carpeta.string()});
    const auto fin = std::chrono::steady_clock::now() + 120s;
    while (juego.sigue() && std::chrono::steady_clock::now() < fin)
      std::this_thread::sleep_for(200ms);
    ASSERT_FALSE(juego.sigue()) << "the game never ended";
    EXPECT_TRUE(fs::exists(carpeta / "SaveData/slot1.sav"));
    EXPECT_TRUE(fs::exists(carpeta / "logs/run.log"));
  }
  const auto fin = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(datos / "aprendido.json") && std::chrono::steady_clock::now() < fin)
    std::this_thread::sleep_for(100ms);
  const auto texto = prueba::leer(datos / "aprendido.json");
  const auto aprendido = json::parsear(texto);
  ASSERT_TRUE(aprendido && aprendido->is_object()) << texto;
  const auto guardado = (carpeta / "SaveData").string();
  const std::string id = "steam:4242";
  const json::Valor esperado = {
      {"juegos",
       {{id,
         {{"sesiones", 1},
          {"carpetas", {{guardado, 1}}},
          {"con_partida", json::Valor::array({guardado})},
          {"no_son", json::Valor::array()},
          {"por_proceso", json::Valor::array()},
          {"solo_config", json::Valor::array()},
          {"archivos_config", json::Valor::array()},
          {"claves", json::Valor::array()}}}}},
      {"duenos", {{texto::minusculas(guardado), json::Valor::array({id})}}},
      {"ruido", json::Valor::object()}};
  EXPECT_EQ(*aprendido, esperado) << texto;
}

}  // namespace
}  // namespace zidivur
