// "Mi resumen" in the real program, in Spanish and in English: the shared fixture home with three Steam games
// (Steam's own minutes in the account's localconfig.vdf) and one game without launcher, ZidiVur's own hours in
// "horas.json" spread over several months (one record from before the monthly counts). The chart shows each
// month's hours, the store panel each store's, both pictured.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <regex>

#include "../comun/arbol.h"
#include "../comun/hogar.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The view as a user meets it; its markup is known here only.
class PaginaResumen {
 public:
  explicit PaginaResumen(prueba::Conductor& c) : c_(c) {}

  // Once the chart is drawn with time in `meses` months: each month with time, as "key=seconds=tooltip", in
  // chart order, joined by "|".
  std::string grafica(int meses) {
    return c_.esperar_texto(
        "const bs = [...document.querySelectorAll('[data-vista=mias] [data-grafica] [data-mes]')];"
        "const con = bs.filter((b) => !b.disabled);"
        "if (bs.length !== 12 || con.length !== " + std::to_string(meses) + ") return '';"
        "return con.map((b) => b.dataset.mes + '=' + b.dataset.segundos + '=' + b.title).join('|');",
        60s);
  }

  // Rows of a bar panel ("tienda" or "genero") once it has `filas`: "name: time", joined by "|", every
  // space (the locale's non-breaking one before "%" too) as a plain space.
  std::string filas(const std::string& tipo, int filas) {
    return c_.esperar_texto(
        "const fs = [...document.querySelectorAll('[data-vista=mias] [data-fila=" + tipo + "]')];"
        "if (fs.length !== " + std::to_string(filas) + ") return '';"
        "return fs.map((f) => (f.querySelector('span').textContent + ': ' +"
        "  f.querySelector('[data-prueba=tiempo]').textContent).replace(/\\s/g, ' ')).join('|');",
        60s);
  }

  // The text of a tile: "total", "mes", "sesiones" or "top".
  std::string tesela(const std::string& clave) {
    return c_.esperar_texto("return document.querySelector('[data-vista=mias] [data-tesela=" + clave +
                            "]')?.textContent ?? '';");
  }

  // Clicks the chart's column of this month; then, once its games are listed, each as "id: time · share".
  std::string juegos_del_mes(const std::string& mes) {
    c_.ejecutar("document.querySelector('[data-vista=mias] [data-mes=\"" + mes + "\"]')?.click(); return '';");
    return c_.esperar_texto(
        "const fs = [...document.querySelectorAll('[data-vista=mias] [data-lista=mes] [data-juego]')];"
        "return fs.map((f) => f.dataset.juego + ': ' + f.lastElementChild.textContent.replace(/\\s/g, ' ')).join('|');");
  }

  // A picture once what the page last changed has been painted (two frames later).
  bool captura(prueba::PaginaPrincipal& pagina, const fs::path& destino) {
    c_.ejecutar_async("const listo = arguments[arguments.length - 1];"
                      "requestAnimationFrame(() => requestAnimationFrame(() => listo('')));");
    return pagina.captura(destino);
  }

 private:
  prueba::Conductor& c_;
};

// Year-month of the month `atras` months before the one holding `t`, local time, and a moment in its middle.
struct Mes {
  std::string clave;
  std::int64_t mitad;
  int anno, mes;  // mes 0 to 11
};
Mes mes_antes(std::time_t t, int atras) {
  std::tm tm{};
  localtime_r(&t, &tm);
  tm.tm_mon -= atras;
  tm.tm_mday = 15;
  tm.tm_hour = 12;
  tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  const auto mitad = std::mktime(&tm);
  char clave[16];
  std::strftime(clave, sizeof clave, "%Y-%m", &tm);
  return {clave, static_cast<std::int64_t>(mitad), tm.tm_year + 1900, tm.tm_mon};
}

struct Idioma {
  std::string nombre;  // of the case
  std::string lang;
  std::string entrada;  // the sidebar entry
  std::vector<std::string> meses;
  std::string de;  // between month and year in the long month name
  std::string tiendas;
  std::string generos;
  std::string cuatro_de_siete, tres_de_siete;  // shares of last month
};

const Idioma ESPANOL{"es", "es_ES.UTF-8", "Mi resumen",
                     {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Septiembre",
                      "Octubre", "Noviembre", "Diciembre"},
                     " de ",
                     "Steam: 17 h · 81 %|Sin launcher: 4 h · 19 %",
                     "Estrategia: 10 h|Acción: 5 h|Aventura: 5 h",
                     "57 %",
                     "43 %"};
const Idioma INGLES{"en", "en_US.UTF-8", "My summary",
                    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                     "November", "December"},
                    " ",
                    "Steam: 17 h · 81%|No launcher: 4 h · 19%",
                    "Strategy: 10 h|Action: 5 h|Adventure: 5 h",
                    "57%",
                    "43%"};

class ResumenVista : public testing::TestWithParam<Idioma> {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa, GetParam().lang, false);
    terminar_restos();
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    const auto ahora = std::time(nullptr);
    for (const auto& [app, nombre] : {std::pair{4242u, "Moon Garden"}, {4343u, "Star Tiles"}, {4444u, "Empty Cove"}})
      (void)hogar.juego_steam(app, nombre, nombre, false, ahora - 86400);
    // Steam's own minutes: 1 h, 10 h and 2 h.
    prueba::escribir(hogar.cuenta_steam(1234) / "config/localconfig.vdf",
                     R"("UserLocalConfigStore" { "Software" { "Valve" { "Steam" { "apps" {
                        "4242" { "Playtime" "60" } "4343" { "Playtime" "600" } "4444" { "Playtime" "120" }
                      } } } } })");
    // A game without launcher, played only before the monthly counts.
    const auto exe = casa / "Juegos/Night Ferry/NightFerry.exe";
    fs::create_directories(exe.parent_path());
    prueba::escribir(exe, "MZ");
    prueba::escribir(datos / "sin_launcher.json",
                     json::compacto(json::Valor{{"juegos", json::Valor::array({json::Valor{
                                                               {"id", "sinlauncher:0123456789ab"},
                                                               {"nombre", "Night Ferry"},
                                                               {"exe", exe.string()}}})}}));
    // ZidiVur's own hours: Moon Garden 2 h this month and 3 h last month (more than Steam's hour); Star Tiles
    // 1 h 30 min three months ago (Steam's 10 h win in the totals, the chart shows only what ZidiVur measured);
    // Night Ferry 4 h without months, last played last month; Empty Cove has Steam's time only. Time from
    // a year and a half ago is not charted.
    const auto hoy = mes_antes(ahora, 0), antes = mes_antes(ahora, 1), tres = mes_antes(ahora, 3),
               viejo = mes_antes(ahora, 18);
    json::Valor horas{
        {"steam:4242", {{"segundos", 5 * 3600}, {"ultima_vez", ahora - 3600}, {"sesiones", 4}, {"exes", json::Valor::array()},
                        {"meses", {{hoy.clave, 2 * 3600}, {antes.clave, 3 * 3600}}}}},
        {"steam:4343", {{"segundos", 5400 + 1800}, {"ultima_vez", tres.mitad}, {"sesiones", 3}, {"exes", json::Valor::array()},
                        {"meses", {{tres.clave, 5400}, {viejo.clave, 1800}}}}},
        {"sinlauncher:0123456789ab",
         {{"segundos", 4 * 3600}, {"ultima_vez", antes.mitad}, {"sesiones", 3}, {"exes", json::Valor::array()}}}};
    prueba::escribir(datos / "horas.json", json::bonito(horas));
    // Store cards already cached, in both languages: genres for two games, none for Empty Cove (so nothing
    // is fetched from the store).
    auto ficha = [](std::vector<std::string> generos) {
      return json::Valor{{"descripcion", ""}, {"desarrolladores", json::Valor::array()}, {"editores", json::Valor::array()},
                         {"generos", json::Valor(generos)}, {"fecha", ""}, {"metacritic", nullptr}};
    };
    prueba::escribir(datos / "fichas.json",
                     json::bonito(json::Valor{{"4242", ficha({"Acción", "Aventura"})},
                                              {"en:4242", ficha({"Action", "Adventure"})},
                                              {"4343", ficha({"Estrategia"})},
                                              {"en:4343", ficha({"Strategy"})},
                                              {"4444", ficha({})},
                                              {"en:4444", ficha({})}}));
    meses_esperados = {{hoy, 2 * 3600}, {antes, 7 * 3600}, {tres, 5400}};
  }
  void TearDown() override { terminar_restos(); }
  void terminar_restos() { prueba::terminar_programas(programa); }

  std::string titulo(const Mes& m) const {
    return GetParam().meses[static_cast<std::size_t>(m.mes)] + GetParam().de + std::to_string(m.anno);
  }

  prueba::Hogar hogar;
  const fs::path casa = hogar.casa();
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  std::vector<std::pair<Mes, int>> meses_esperados;
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_P(ResumenVista, MuestraLasHorasDeCadaMesYDeCadaTienda) {
  const auto& idioma = GetParam();
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_FALSE(biblioteca.tarjetas(4).empty());

  pagina.ir_a(idioma.entrada);
  ASSERT_TRUE(pagina.muestra_vista("mias"));
  PaginaResumen vista(c);

  // Oldest first: three months ago, last month (Moon Garden's 3 h and Night Ferry's 4 h), this month.
  std::string esperado;
  for (const auto& [m, segundos] : {meses_esperados[2], meses_esperados[1], meses_esperados[0]}) {
    const auto duracion = segundos == 5400 ? "1 h 30 min" : std::to_string(segundos / 3600) + " h";
    esperado += (esperado.empty() ? "" : "|") + m.clave + "=" + std::to_string(segundos) + "=" + titulo(m) + ": " + duracion;
  }
  EXPECT_EQ(vista.grafica(3), esperado);
  EXPECT_EQ(vista.filas("tienda", 2), idioma.tiendas);
  EXPECT_EQ(vista.filas("genero", 3), idioma.generos);
  // 17 h of Steam (the larger count of each game) and 4 h without launcher; every session counts.
  EXPECT_NE(vista.tesela("total").find("21 h"), std::string::npos) << vista.tesela("total");
  EXPECT_NE(vista.tesela("sesiones").find("10"), std::string::npos) << vista.tesela("sesiones");
  EXPECT_NE(vista.tesela("top").find("Star Tiles"), std::string::npos) << vista.tesela("top");
  EXPECT_NE(vista.tesela("mes").find(titulo(meses_esperados[0].first)), std::string::npos) << vista.tesela("mes");

  EXPECT_TRUE(vista.captura(pagina, salida / ("resumen-" + idioma.nombre + ".png")));

  // Last month's games, joined to the library: the game without launcher by its last session.
  EXPECT_EQ(vista.juegos_del_mes(meses_esperados[1].first.clave),
            "sinlauncher:0123456789ab: 4 h · " + idioma.cuatro_de_siete + "|steam:4242: 3 h · " + idioma.tres_de_siete);
  EXPECT_TRUE(vista.captura(pagina, salida / ("resumen-" + idioma.nombre + "-mes.png")));
}

INSTANTIATE_TEST_SUITE_P(Idiomas, ResumenVista, testing::Values(ESPANOL, INGLES),
                         [](const testing::TestParamInfo<Idioma>& i) { return i.param.nombre; });

}  // namespace
}  // namespace zidivur
