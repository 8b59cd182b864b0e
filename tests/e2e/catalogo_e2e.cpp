// The catalogue on the real program, on a home with Steam (an installed game, its statistics files and
// account), the public game database and a TLS stand-in of Steam's store under its real name: the game
// detail's store card and achievements, and a game started outside any launcher that joins the library by
// itself once it has run long enough.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "../bd_publica/bd_prueba.h"
#include "../comun/arbol.h"
#include "../comun/png_azul.h"
#include "../tiendas/escritor_kv.h"
#include "../imagenes/tienda_tls.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The store's answer for Portal 2: markup and entities in the description, skipped genre entries.
constexpr const char* ficha_620 = R"({"620": {"success": true, "data": {
  "short_description": "Un &quot;juego&quot; de <b>portales</b> &amp; risas",
  "developers": ["Valve"], "publishers": ["Valve"],
  "genres": [{"id": "1", "description": "Acción"}, {"id": "2"}, {"id": "25", "description": "Aventura"}],
  "release_date": {"coming_soon": false, "date": "18 ABR 2011"},
  "metacritic": {"score": 95, "url": "https://www.metacritic.com/"}}}})";

// The public database knows Foo Quest by its main executable and its install folder.
constexpr const char* bd_foo = R"(
INSERT INTO meta VALUES ('version', '1');
INSERT INTO games VALUES ('g-foo', 'Foo Quest', 'game');
INSERT INTO game_hints VALUES ('g-foo', 'main_exe', 'FooQuest.exe', 'fooquest.exe', 12),
                              ('g-foo', 'install_dir', 'Foo Quest', 'foo quest', 12);
)";

class CasaCatalogo : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    terminar_restos();
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    prueba::crear_bd(datos / "CorvalenZidiVur.db", std::string(prueba::esquema_reglas) + bd_foo);

    // Portal 2 installed, with its cover; account 77 used Steam last and has 3 of its 10 achievements.
    const auto steam = casa / ".local/share/Steam";
    fs::create_directories(steam / "steamapps/common/Portal 2");
    prueba::escribir(steam / "steamapps/appmanifest_620.acf",
                     R"("AppState" { "appid" "620" "name" "Portal 2" "StateFlags" "4" "installdir" "Portal 2" })");
    fs::create_directories(steam / "appcache/librarycache/620");
    prueba::escribir(steam / "appcache/librarycache/620/library_600x900.jpg",
                     prueba::png_azul());
    fs::create_directories(steam / "userdata/77/config");
    prueba::escribir(steam / "userdata/77/config/localconfig.vdf", R"("UserLocalConfigStore" { })");
    std::vector<prueba::LogroEsquema> diez;
    for (int i = 0; i < 10; ++i)
      diez.push_back({std::to_string(i), "Ach " + std::to_string(i), "Logro " + std::to_string(i)});
    fs::create_directories(steam / "appcache/stats");
    prueba::escribir(steam / "appcache/stats/UserGameStatsSchema_620.bin", prueba::esquema_logros("620", {{"1", diez}}));
    prueba::escribir(steam / "appcache/stats/UserGameStats_77_620.bin",
                     prueba::usuario_logros({{"1", {{"0", 1'700'000'000}, {"4", 1'700'000'500}, {"2", 1'700'000'100}}}}));

    tienda = std::make_unique<prueba::TiendaTls>(std::vector<std::string>{"store.steampowered.com"});
    tienda->servidor->Get("/api/appdetails", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard l(m);
        consultas.push_back(req.get_param_value("appids") + "|" + req.get_param_value("l") + "|" +
                            req.get_param_value("cc"));
      }
      if (req.get_param_value("appids") == "620")
        res.set_content(ficha_620, "application/json");
      else
        res.set_content(R"({")" + req.get_param_value("appids") + R"(": {"success": false}})", "application/json");
    });
    tienda->arrancar();
  }
  void TearDown() override { terminar_restos(); }

  void terminar_restos() { prueba::terminar_programas(programa); }

  std::vector<std::string> peticiones() {
    std::lock_guard l(m);
    return consultas;
  }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  std::unique_ptr<prueba::TiendaTls> tienda;
  std::mutex m;
  std::vector<std::string> consultas;
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

// Waits until the open detail's text holds every one of `textos`; answers those it still lacks at the end.
std::vector<std::string> faltan_en_detalle(prueba::Conductor& c, const std::vector<std::string>& textos,
                                           std::chrono::seconds limite = 30s) {
  json::Valor lista = textos;
  const auto script = "const t = document.querySelector('aside[data-detalle]')?.textContent ?? '';"
                      "const f = " + json::compacto(lista) + ".filter((x) => !t.includes(x));"
                      "return f.length === 0 ? 'ok' : '';";
  if (c.esperar_texto(script, limite) == "ok")
    return {};
  const auto f = c.ejecutar("const t = document.querySelector('aside[data-detalle]')?.textContent ?? '';"
                            "return " + json::compacto(lista) + ".filter((x) => !t.includes(x));");
  std::vector<std::string> r;
  if (f.is_array())
    for (const auto& x : f)
      r.push_back(x.is_string() ? x.get<std::string>() : json::compacto(x));
  r.push_back("detalle: " + json::compacto(c.ejecutar(
                                "return document.querySelector('aside[data-detalle]')?.textContent ?? '';")));
  return r;
}

TEST_F(CasaCatalogo, LaPestanaInformacionMuestraLaFichaDeLaTiendaYLosLogros) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_FALSE(pagina.version().empty());
  ASSERT_EQ(biblioteca.tarjetas(1), "Portal 2:portada");
  ASSERT_TRUE(biblioteca.abrir_juego("Portal 2"));
  biblioteca.pestana("Información");
  // Achievements: 3 of 10, the latest by unlock time named in Spanish; the card: description as plain text
  // (markup gone, entities decoded), genres without the nameless entry, score, developer and date.
  EXPECT_EQ(faltan_en_detalle(c, {"Logros", "3 / 10 · 30%", "Último: Logro 4", "Un \"juego\" de portales & risas",
                                  "Acción", "Aventura", "Desarrollador", "Valve", "Salida", "18 ABR 2011"}),
            std::vector<std::string>{});
  // The description is text in the page, never markup; the score stands on its own badge.
  EXPECT_EQ(c.ejecutar("const a = document.querySelector('aside[data-detalle]');"
                       "const p = [...a.querySelectorAll('p')].find((x) => x.textContent.includes('portales'));"
                       "const nota = [...a.querySelectorAll('span')].find((s) => s.title === 'Nota de Metacritic');"
                       "return [p ? p.children.length : -1, nota ? nota.textContent : '',"
                       "  [...a.querySelectorAll('section')].flatMap((s) => [...s.querySelectorAll('span')])"
                       "    .filter((s) => ['Acción', 'Aventura'].includes(s.textContent)).length].join('|');"),
            "0|95|2");
  EXPECT_TRUE(pagina.captura(salida / "catalogo-informacion.png"));
  // The daily box's share of the same achievements, asked by the page: 3 of 10.
  EXPECT_EQ(json::compacto(c.invocar("suerte_logros", json::Valor::object())), R"({"ok":true,"v":{"steam:620":0.3}})");

  // One request for the card, in Spanish for Spain, and the card kept under the appid alone. The requirements'
  // own fetch of the same app (in English, the language their texts are read in) is not the card's.
  auto de_la_ficha = peticiones();
  std::erase(de_la_ficha, std::string("620|english|US"));
  EXPECT_EQ(de_la_ficha, std::vector<std::string>{"620|spanish|ES"});
  const auto fichas = json::parsear(prueba::leer(datos / "fichas.json"));
  ASSERT_TRUE(fichas);
  ASSERT_TRUE(fichas->contains("620")) << json::compacto(*fichas);
  EXPECT_EQ(json::compacto((*fichas)["620"]),
            R"({"descripcion":"Un \"juego\" de portales & risas","desarrolladores":["Valve"],"editores":["Valve"],)"
            R"("generos":["Acción","Aventura"],"fecha":"18 ABR 2011","metacritic":95})");
}

class JuegoDescubierto : public CasaCatalogo {};

// A copy of `sleep` under the name of Foo Quest's executable, started outside the program: followed while it
// runs, and once it has run more than a minute it is in the library and the page says so.
TEST_F(JuegoDescubierto, UnJuegoConocidoQueCorreMasDeUnMinutoEntraEnLaBibliotecaConSuAviso) {
  const auto exe = casa / "Juegos/Foo Quest/FooQuest.exe";
  fs::create_directories(exe.parent_path());
  const fs::path dormir = fs::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep";
  fs::copy_file(dormir, exe);
  fs::permissions(exe, fs::perms::owner_all);

  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_FALSE(pagina.version().empty());
  ASSERT_EQ(biblioteca.tarjetas(1), "Portal 2:portada");
  pagina.escuchar_evento("juego_descubierto");

  const auto sin_launcher = datos / "sin_launcher.json";
  const auto anadido = [&] { return fs::exists(sin_launcher) && prueba::leer(sin_launcher).find("FooQuest.exe") != std::string::npos; };
  prueba::Hijo juego({exe.string(), "70"});
  // Several passes of the thread while it runs: followed, not yet added.
  std::this_thread::sleep_for(20s);
  EXPECT_FALSE(anadido()) << prueba::leer(sin_launcher);
  ASSERT_EQ(juego.esperar(90s), 0);

  const auto evento = pagina.esperar_evento("juego_descubierto", "d.exe === " + json::compacto(json::Valor(exe.string())));
  ASSERT_FALSE(evento.empty()) << "no game was discovered";
  const auto d = json::parsear(evento);
  ASSERT_TRUE(d) << evento;
  EXPECT_EQ((*d)["nombre"], "Foo Quest") << evento;
  EXPECT_EQ((*d)["seguro"], true) << evento;
  EXPECT_EQ((*d)["fuente"], "comunidad") << evento;
  EXPECT_EQ((*d)["carpeta"], exe.parent_path().string()) << evento;
  // The toast, pictured while it shows (its own timer is an animation: no waiting for a still page).
  EXPECT_EQ(c.esperar_texto("const t = document.querySelector('[role=status]')?.textContent ?? '';"
                            "return t.includes('Foo Quest') ? t : '';"),
            "Has jugado a Foo Quest y lo hemos añadido a tu biblioteca");
  EXPECT_TRUE(c.captura(salida / "descubierto-aviso.png"));
  EXPECT_TRUE(anadido()) << prueba::leer(sin_launcher);

  // The library looked again: the game is on the grid, under the database's name.
  EXPECT_EQ(biblioteca.tarjetas(2), "Foo Quest:sustituto|Portal 2:portada");
  EXPECT_TRUE(pagina.captura(salida / "descubierto-biblioteca.png"));
}

}  // namespace
}  // namespace zidivur
