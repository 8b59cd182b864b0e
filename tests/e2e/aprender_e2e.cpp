// Learning where a game keeps its saves, in the real program: a library game runs with the user's default
// settings (with no tray on the test's display the main window is minimised while it plays), writes a save and a
// log into its folder, and once it has ended "aprendido.json" knows the save folder and nothing of the log's, the
// saves tab lists that folder and the copy after the game holds it.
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

  // Runs the game's program until it ends by itself (two minutes at most).
  static void jugar(const std::vector<std::string>& orden) {
    prueba::Hijo juego(orden);
    const auto fin = std::chrono::steady_clock::now() + 120s;
    while (juego.sigue() && std::chrono::steady_clock::now() < fin)
      std::this_thread::sleep_for(200ms);
    ASSERT_FALSE(juego.sigue()) << "the game never ended";
  }
  // The game's saves panel once it lists a copy, or as it is after a minute.
  static json::Valor partidas_con_copia(prueba::Conductor& c, const std::string& id) {
    json::Valor partidas;
    const auto hasta = std::chrono::steady_clock::now() + 60s;
    do {
      partidas = c.invocar("rozovaz_partidas", {{"id", id}});
      if (partidas.contains("v") && !partidas["v"]["copias"].empty())
        break;
      std::this_thread::sleep_for(500ms);
    } while (std::chrono::steady_clock::now() < hasta);
    return partidas;
  }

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
  ASSERT_NO_FATAL_FAILURE(
      jugar({(carpeta / "moongarden").string(), "-c", partida, "moongarden", datos.string(), carpeta.string()}));
  EXPECT_TRUE(fs::exists(carpeta / "SaveData/slot1.sav"));
  EXPECT_TRUE(fs::exists(carpeta / "logs/run.log"));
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
  // The folder learned in that play is among the game's save locations, and the copy after the game holds it.
  const auto partidas = partidas_con_copia(c, id);
  ASSERT_TRUE(partidas.contains("v")) << json::compacto(partidas);
  ASSERT_EQ(partidas["v"]["ubicaciones"].size(), 1u) << json::compacto(partidas);
  EXPECT_EQ(partidas["v"]["ubicaciones"][0]["ruta"], guardado);
  EXPECT_EQ(partidas["v"]["ubicaciones"][0]["tipo"], "aprendida");
  ASSERT_EQ(partidas["v"]["copias"].size(), 1u) << json::compacto(partidas);
  EXPECT_EQ(partidas["v"]["copias"][0]["motivo"], "al_cerrar");
}

// A loose game (found in a games folder, no store) saves inside the Wine prefix the program makes for it, under
// its maker's and title's names in LocalLow, as Unity games do: the same play leaves the same trace, learned,
// among its locations and in the copy after it.
TEST_F(Aprender, UnJuegoSueltoQueGuardaEnSuPrefijoTambienQuedaConCopia) {
  const auto suelto = casa / "Games/Loose/Tunic";
  fs::create_directories(suelto);
  fs::copy_file("/bin/sh", suelto / "Tunic.exe");
  prueba::escribir(datos / "sin_launcher.json", R"({"carpetas": [")" + (casa / "Games/Loose").string() + R"("]})");
  const auto en_prefijo =
      casa / "Games/umu/Tunic/drive_c/users/steamuser/AppData/LocalLow/Andrew Shouldice/Secret Legend";
  fs::create_directories(en_prefijo);
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  std::string id;
  const auto hasta_lista = std::chrono::steady_clock::now() + 60s;
  while (id.empty() && std::chrono::steady_clock::now() < hasta_lista) {
    const auto lista = c.invocar("listar_juegos", json::Valor::object());
    if (lista.contains("v"))
      for (const auto& j : lista["v"])
        if (j["nombre"] == "Tunic")
          id = j["id"];
    if (id.empty())
      std::this_thread::sleep_for(200ms);
  }
  ASSERT_FALSE(id.empty()) << "the loose game never reached the library";
  ASSERT_NO_FATAL_FAILURE(
      jugar({(suelto / "Tunic.exe").string(), "-c", partida, "Tunic.exe", datos.string(), en_prefijo.string()}));
  const auto guardado = en_prefijo.string();
  const auto partidas = partidas_con_copia(c, id);
  EXPECT_TRUE(fs::exists(datos / "aprendido.json"));
  ASSERT_TRUE(partidas.contains("v")) << json::compacto(partidas) << "\n" << prueba::leer(datos / "aprendido.json");
  ASSERT_EQ(partidas["v"]["ubicaciones"].size(), 1u)
      << json::compacto(partidas) << "\n" << prueba::leer(datos / "aprendido.json");
  EXPECT_EQ(partidas["v"]["ubicaciones"][0]["ruta"], guardado);
  ASSERT_EQ(partidas["v"]["copias"].size(), 1u) << json::compacto(partidas);
  EXPECT_EQ(partidas["v"]["copias"][0]["motivo"], "al_cerrar");
}

}  // namespace
}  // namespace zidivur
