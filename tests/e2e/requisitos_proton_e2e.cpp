// In the real program: a Steam game whose cached requirements this PC's stored inventory meets only at the
// minimum shows "Funciona" in its detail with both requirement columns; and ProtonQor installs GE-Proton from a
// TLS stand-in of the code host (the API, the download host's 302 to the object host, an archive and its
// checksum built here), then lists it. Both pictured.
#include <gtest/gtest.h>

#include <thread>

#include "../bd_publica/bd_prueba.h"
#include "../comun/arbol.h"
#include "../comun/sha512.h"
#include "../nucleo/temporal.h"
#include "../imagenes/tienda_tls.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using prueba::sha512;

// Runs the real program on a temporary home holding one installed Steam game, and checks what it
// shows for that game and what it installs as a compatibility tool. SetUp writes the game's
// manifest, the stored hardware and the cached requirements before a program exists; a test may
// then overwrite or add files, and in the last one start a TLS server, before abrir launches the
// program. From there the checks go through the page's text or the bridge's replies, and the last
// test also reads the installed files from disk. Waiting scripts return an empty string until
// their content is there.
class RequisitosProton : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    const auto steam = casa / ".local/share/Steam";
    fs::create_directories(steam / "steamapps/common/Dota 2");
    // The installdir value has to match the folder created above, and appid 570 is what ties the
    // game to the "steam:570" entry of the requirements. StateFlags 4 is Steam's mark for a fully
    // installed game.
    prueba::escribir(steam / "steamapps/appmanifest_570.acf",
                     R"("AppState" { "appid" "570" "name" "Dota 2" "StateFlags" "4" "installdir" "Dota 2" })");
    // This PC as a refresh left it: 8 GB and graphics no scale knows (a software renderer), so the
    // requirements give a level but no frame-rate estimate.
    prueba::escribir(datos / "hw.json", R"({"cpu_modelo": "Intel(R) Core(TM) i5-8400 CPU @ 2.80GHz",
      "gpu_modelo": "llvmpipe", "gpu_vram_gb": 6.0, "ram_gb": 8})");
    // The game's requirements, fetched already (with their release date): the prefetch leaves them be.
    prueba::escribir(datos / "requisitos.json",
                     R"({"steam:570":{"appid":570,"minimo":{"ram_gb":8.0,"gpu":9700,"cpu":4560,"vram_gb":null,)"
                     R"("gpu_texto":"NVIDIA GeForce GTX 970","cpu_texto":"Intel Core i5-4460"},)"
                     R"("recomendado":{"ram_gb":16.0,"gpu":17000,"cpu":null,"vram_gb":null,"gpu_texto":"RTX 3060",)"
                     R"("cpu_texto":"Ryzen 5 3600"},"fecha":1800000000,"salida":1373371200,"con_salida":true}})");
  }
  // Also runs when an assertion ends a test early, before its own c.terminar(), so the next test
  // does not meet a program still running.
  void TearDown() override { prueba::terminar_programas(programa); }

  // Launches the program and waits for the page to report a version. Files the program should find
  // must be written before this call. It returns void because the ASSERT macros need that.
  void abrir(prueba::Conductor& c) {
    ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
    ASSERT_FALSE(prueba::PaginaPrincipal(c).version().empty());
  }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  // Built from casa, which therefore has to be declared before it.
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_F(RequisitosProton, ElDetalleDiceFuncionaConSusColumnas) {
  prueba::Conductor c;
  abrir(c);
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_EQ(biblioteca.tarjetas(1), "Dota 2:sustituto");
  ASSERT_TRUE(biblioteca.abrir_juego("Dota 2"));
  // Start of the scripts below, which append their own return to it. p is null while the detail is
  // not drawn, so the first script uses "?." and gives an empty string until the level appears.
  const auto panel = "const p = document.querySelector('aside[data-detalle] [data-lugar=requisitos]');";
  // The stored 8 GB equal the minimum's 8.0 but fall short of the recommended 16.0, which gives
  // the middle level.
  EXPECT_EQ(c.esperar_texto(std::string(panel) + "return p?.querySelector('[data-nivel]')?.textContent ?? '';", 60s),
            "En tu PC: Funciona · Tu PC cumple los requisitos mínimos, pero no los recomendados");
  // textContent joins the elements with no separator, hence "MínimosProcesador". The processor and
  // graphics lines are the cached texts, not the scores beside them, and the null vram_gb adds no
  // line.
  EXPECT_EQ(c.esperar_texto(std::string(panel) + "return [...p.querySelectorAll('[data-columna]')].map((x) => x.textContent).join('|');"),
            "MínimosProcesador: Intel Core i5-4460Gráfica: NVIDIA GeForce GTX 970Memoria: 8 GB RAM|"
            "RecomendadosProcesador: Ryzen 5 3600Gráfica: RTX 3060Memoria: 16 GB RAM");
  // The first callback runs before its frame is painted; the second comes a frame later, when the
  // page's last change is on screen and can be pictured.
  c.ejecutar_async("const listo = arguments[arguments.length - 1];"
                   "requestAnimationFrame(() => requestAnimationFrame(() => listo('')));");
  EXPECT_TRUE(pagina.captura(salida / "requisitos-funciona.png"));
  c.terminar();
}

// A known card, DLSS in the game's folder and the community's rows in the public database: the estimate and
// its options through the bridge and in the detail; the hardware statistics through the bridge.
TEST_F(RequisitosProton, LaFichaDaLosFpsDeLaComunidad) {
  // Replaces the whole file SetUp wrote. The card's name and the resolution are spelled as in the
  // fps_groups row below, which is how that row can apply to this PC.
  prueba::escribir(datos / "hw.json", R"({"cpu_modelo": "AMD Ryzen 5 5600X 6-Core Processor",
    "gpu_modelo": "NVIDIA GeForce RTX 4070", "gpu_vram_gb": 12.0, "ram_gb": 32, "pantalla": "1920x1080"})");
  const auto juego = casa / ".local/share/Steam/steamapps/common/Dota 2/game/bin/win64";
  // Empty files are enough, as the test relies on their names: the options expected below have
  // DLSS both as upscaler and as frame generation.
  prueba::escribir_creando(juego / "nvngx_dlss.dll", "");
  prueba::escribir_creando(juego / "nvngx_dlssg.dll", "");
  // game_store_ids leads from Steam's 570 to 'g-dota', the key of the frame-rate row. cpu_caps and
  // game_memory are created without rows, so the estimate has to come from fps_groups alone.
  prueba::crear_bd(datos / "CorvalenZidiVur.db", std::string(prueba::esquema_reglas) + R"(
INSERT INTO meta VALUES ('version', '1'), ('hw_installations', '+42'), ('hw_days', '30'),
  ('generated_at', '2026-12-01T08:00:00Z'), ('hw_columns', '["cpu","gpu"]');
INSERT INTO games VALUES ('g-dota', 'Dota 2', 'game');
INSERT INTO game_store_ids VALUES ('g-dota', 'steam', '570');
CREATE TABLE fps_groups(game_id TEXT, gpu TEXT, resolution TEXT, quality TEXT, frame_generation INTEGER,
  upscaler TEXT, installations INTEGER, fps_avg REAL, fps_1low REAL);
INSERT INTO fps_groups VALUES ('g-dota', 'NVIDIA GeForce RTX 4070', '1920x1080', 'alto', 0, NULL, 5, 140, 98);
CREATE TABLE cpu_caps(game_id TEXT, cpu TEXT, installations INTEGER, fps_avg REAL);
CREATE TABLE game_memory(game_id TEXT, ram_used_gb REAL, vram_used_gb REAL);
CREATE TABLE hardware_stats(category TEXT, value TEXT, installations INTEGER, percent REAL, position INTEGER);
INSERT INTO hardware_stats VALUES ('gpu', 'NVIDIA GeForce RTX 4070', 30, 71.4, 0), ('gpu', 'AMD Radeon RX 7800 XT', 12, 28.6, 1);
CREATE TABLE hardware_rows(data TEXT, position INTEGER);
INSERT INTO hardware_rows VALUES ('{"cpu":"AMD Ryzen 5 5600X","gpu":"NVIDIA GeForce RTX 4070"}', 0);)");
  prueba::Conductor c;
  abrir(c);
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_EQ(biblioteca.tarjetas(1), "Dota 2:sustituto");
  // The database is loaded on a thread of its own after start: ask until its rows are in.
  json::Valor e;
  // Up to 100 tries with 100 ms between them, so about 10 seconds plus the calls. The last reply
  // stays in e, and the assertion after the loop prints it if the community's figure did not come.
  for (int i = 0; i < 100; ++i) {
    e = c.invocar("fps_estimados", {{"id", "steam:570"}});
    if (e.value("ok", false) && e["v"].is_object() && e["v"]["fuente"] == "comunidad")
      break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(e["v"]["fuente"], "comunidad") << json::compacto(e);
  EXPECT_EQ(e["v"]["fps"], 140);
  EXPECT_EQ(e["v"]["equipos"], 5);
  EXPECT_EQ(json::compacto(e["v"]["opciones"]),
            R"({"escalado":"DLSS","generacion":[{"nombre":"DLSS","veces":2,"factor":1.8}],"tiene_rayos":false,"rayos":null})");
  const auto s = c.invocar("estadisticas_hw", json::Valor::object());
  ASSERT_EQ(s.value("ok", false), true) << json::compacto(s);
  // The stored '+42' comes out as the number 42 and the timestamp is cut to its day. The
  // percentages agree with that total: 30 of 42 is 71.4 and 12 of 42 is 28.6.
  EXPECT_EQ(json::compacto(s["v"]),
            R"({"estado":"ok","datos":{"equipos":42,"dias":30,"actualizado":"2026-12-01","categorias":{"gpu":[)"
            R"({"valor":"NVIDIA GeForce RTX 4070","equipos":30,"porcentaje":71.4},{"valor":"AMD Radeon RX 7800 XT","equipos":12,"porcentaje":28.6}]},)"
            R"("columnas":["cpu","gpu"],"filas":[{"cpu":"AMD Ryzen 5 5600X","gpu":"NVIDIA GeForce RTX 4070"}]}})");
  ASSERT_TRUE(biblioteca.abrir_juego("Dota 2"));
  const auto panel = "const p = document.querySelector('aside[data-detalle] [data-lugar=requisitos]');";
  const auto linea = c.esperar_texto(std::string(panel) + "return p?.querySelector('p')?.textContent ?? '';", 60s);
  // The range is 10 % to either side of the average: 140 - 14 = 126 and 140 + 14 = 154.
  EXPECT_NE(linea.find("≈ 140 FPS (126-154)"), std::string::npos) << linea;
  EXPECT_NE(linea.find("según 5 equipos con tu gráfica"), std::string::npos) << linea;
  EXPECT_EQ(c.esperar_texto(std::string(panel) + "return [...p.querySelectorAll('button')].some((b) => b.textContent.startsWith('Generación de fotogramas (DLSS)')) ? 'sí' : '';"), "sí");
  c.ejecutar_async("const listo = arguments[arguments.length - 1];"
                   "requestAnimationFrame(() => requestAnimationFrame(() => listo('')));");
  EXPECT_TRUE(pagina.captura(salida / "requisitos-fps-comunidad.png"));
  c.terminar();
}

TEST_F(RequisitosProton, ProtonQorInstalaGeProtonYLoLista) {
  // A real build's archive: made by tar from a tree here, its checksum file beside it.
  const auto arbol = casa / "arbol/GE-Proton10-34";
  fs::create_directories(arbol / "files/lib");
  prueba::escribir(arbol / "proton", "#!/usr/bin/env python3\n");
  prueba::escribir(arbol / "version", "1756700000 GE-Proton10-34\n");
  prueba::escribir(arbol / "files/lib/libx.so.1", std::string(200'000, 'x'));
  // The target is relative, so the link still resolves after the tree is unpacked somewhere else.
  fs::create_symlink("libx.so.1", arbol / "files/lib/libx.so");
  const auto archivo = casa / "GE-Proton10-34.tar.gz";
  // With -C the paths inside the archive begin at GE-Proton10-34/, the one folder expected later
  // in compatibilitytools.d.
  ASSERT_EQ(std::system(("tar -C '" + (casa / "arbol").string() + "' -czf '" + archivo.string() + "' GE-Proton10-34").c_str()), 0);
  const auto bytes = prueba::leer(archivo);
  // The layout sha512sum writes: the digest, two spaces, the file name. It is computed from the
  // very bytes the server will send.
  const auto suma = sha512(bytes) + "  GE-Proton10-34.tar.gz\n";
  const std::string release = json::compacto(json::Valor{
      {"tag_name", "GE-Proton10-34"}, {"published_at", "2025-09-01T10:00:00Z"}, {"prerelease", false},
      {"assets", json::Valor::array({
                     {{"name", "GE-Proton10-34.tar.gz"}, {"size", bytes.size()},
                      {"browser_download_url", "https://github.com/GloriousEggroll/proton-ge-custom/releases/download/GE-Proton10-34/GE-Proton10-34.tar.gz"}},
                     {{"name", "GE-Proton10-34.sha512sum"}, {"size", suma.size()},
                      {"browser_download_url", "https://github.com/GloriousEggroll/proton-ge-custom/releases/download/GE-Proton10-34/GE-Proton10-34.sha512sum"}},
                 })}});
  // Declared after release, bytes and suma, which its handlers hold by reference, so those strings
  // outlive the server.
  prueba::TiendaTls tls({"api.github.com", "github.com", "objects.githubusercontent.com"});
  tls.servidor->Get("/repos/GloriousEggroll/proton-ge-custom/releases", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("[" + release + "]", "application/json");
  });
  tls.servidor->Get("/repos/GloriousEggroll/proton-ge-custom/releases/latest", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(release, "application/json");
  });
  // One route serves both downloads: the group captures the file name and the redirect carries it
  // over, so GE-Proton10-34.sha512sum leads to /objetos/GE-Proton10-34.sha512sum.
  tls.servidor->Get(R"(/GloriousEggroll/proton-ge-custom/releases/download/GE-Proton10-34/(.*))",
                    [](const httplib::Request& req, httplib::Response& res) {
                      res.status = 302;
                      res.set_header("Location", "https://objects.githubusercontent.com/objetos/" + std::string(req.matches[1]));
                    });
  tls.servidor->Get("/objetos/GE-Proton10-34.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(bytes, "application/octet-stream");
  });
  tls.servidor->Get("/objetos/GE-Proton10-34.sha512sum", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(suma, "text/plain");
  });
  // Started once the routes are set and before abrir, so the program finds the server answering
  // from its first request.
  tls.arrancar();

  prueba::Conductor c;
  abrir(c);
  prueba::PaginaPrincipal pagina(c);
  pagina.ir_a("ProtonQor");
  ASSERT_TRUE(pagina.muestra_vista("proton"));
  // Waits for the button before the next script clicks it, since that script would throw on a
  // missing one. The text must match exactly, so "Ya instalado" does not count.
  EXPECT_EQ(c.esperar_texto("return [...document.querySelectorAll('[data-vista=proton] button')].find((b) => b.textContent === 'Descargar') ? 'sí' : '';", 60s), "sí");
  c.ejecutar("[...document.querySelectorAll('[data-vista=proton] button')].find((b) => b.textContent === 'Descargar').click(); return '';");
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-version=\"GE-Proton10-34\"]') ? 'sí' : '';", 90s), "sí");
  EXPECT_EQ(pagina.aviso(), "GE-Proton10-34 instalado. Steam lo verá al reiniciarlo");
  const auto destino = casa / ".local/share/Steam/compatibilitytools.d";
  // Reading through the link checks two things at once: the library's content and that the
  // symbolic link was unpacked as one that resolves.
  EXPECT_EQ(prueba::leer(destino / "GE-Proton10-34/files/lib/libx.so"), std::string(200'000, 'x'));
  // An exact list, so an archive, checksum or temporary folder left beside the build would fail
  // it.
  EXPECT_EQ(prueba::nombres_en(destino), std::vector<std::string>{"GE-Proton10-34"});
  EXPECT_EQ(c.esperar_texto("return [...document.querySelectorAll('[data-vista=proton] button')].find((b) => b.textContent === 'Ya instalado') ? 'sí' : '';"), "sí");
  c.ejecutar_async("const listo = arguments[arguments.length - 1];"
                   "requestAnimationFrame(() => requestAnimationFrame(() => listo('')));");
  EXPECT_TRUE(pagina.captura(salida / "protonqor-tras-descarga.png"));
  c.terminar();
}

}  // namespace
}  // namespace zidivur
