// The daily box in the real program, in Spanish and in English, on a Steam home whose games carry achievement
// statistics (one without any, one with a schema and no unlock): the side bar's rolls, the achievements' groups,
// a roll through the strip to its result, the day record kept in the page and natively, and the count after a
// restart. With ZIDIVUR_MEDIR_SUELO (perf/giro), the frames of a spin against the same built page in
// WebKitGTK's MiniBrowser.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "../../perf/mediana.h"
#include "../comun/arbol.h"
#include "../comun/hogar.h"
#include "../tiendas/escritor_kv.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"
#include "suelo.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string cadena_js(const std::string& s) { return json::compacto(json::Valor(s)); }

// The box as a user meets it: the side bar's entry, the dialog and its strip. Its markup is known here only.
class PaginaCaja {
 public:
  explicit PaginaCaja(prueba::Conductor& c) : c_(c) {}

  // Waits until the side bar's entry of the box shows `esperada` rolls; answers what it shows at the end.
  std::string tiradas(const std::string& entrada, const std::string& esperada) {
    const auto leer = "const b = [...document.querySelectorAll('button.opcion-lateral')]"
                      ".find((b) => b.querySelector('span')?.textContent === " + cadena_js(entrada) + ");"
                      "const n = b?.querySelector(':scope > span:nth-of-type(2)')?.textContent ?? '(nada)';"
                      // A page that was asked to reload counts only once it is the new one.
                      "const nueva = window.__antesDeRecargar === undefined;";
    if (!c_.esperar_texto(leer + std::string("return nueva && n === ") + cadena_js(esperada) + " ? n : '';").empty())
      return esperada;
    const auto v = c_.ejecutar(leer + std::string("return n;"));
    return v.is_string() ? v.get<std::string>() : json::compacto(v);
  }

  // The tester's unlimited mode, in which every spin is a roll and nothing is counted; the page starts again with
  // it, and `tiradas` waits for the new one.
  void sin_limite_y_recargar() {
    c_.ejecutar("window.__antesDeRecargar = true; localStorage.setItem('zidivur_ajustes', JSON.stringify({cajaSinLimite: true}));"
                "location.reload(); return '';");
  }

  // The page starts again, as after the program's own reload; `tiradas` then waits for the new one.
  void recargar_sin_registro_local() {
    c_.ejecutar("window.__antesDeRecargar = true; localStorage.removeItem('zidivur_caja'); location.reload(); return '';");
  }

  // Opens the box from the side bar and waits for its choices.
  bool abrir(prueba::PaginaPrincipal& pagina, const std::string& entrada) {
    pagina.ir_a(entrada);
    return !c_.esperar_texto("return document.querySelector('[data-dialogo=caja] [data-prueba=eleccion-suerte]') ? 'sí' : '';")
                .empty();
  }

  // Presses a choice of the box and waits until it shows chosen.
  bool elegir(const std::string& opcion) {
    return !c_.esperar_texto(boton(opcion) + "if (!b) return ''; if (b.getAttribute('aria-pressed') !== 'true') b.click();"
                             "return b.getAttribute('aria-pressed') === 'true' ? 'sí' : '';")
                .empty();
  }

  // Once the four groups of the mode are drawn (the achievements have been read): how many games each holds,
  // common to legendary, joined by "|".
  std::string grupos() {
    return c_.esperar_texto("const gs = [...document.querySelectorAll('[data-dialogo=caja] [data-grupo]')];"
                            "return gs.length === 4 ? gs.map((g) => parseInt(g.lastElementChild.textContent, 10)).join('|') : '';");
  }

  // Presses the button of the dialog with this label once it can be pressed.
  bool pulsar(const std::string& etiqueta) {
    return !c_.esperar_texto(boton(etiqueta) + "if (!b || b.disabled) return ''; b.click(); return 'sí';").empty();
  }

  // Presses "Saltar" while the strip turns: "saltada"; or "parada" when the strip has already stopped by itself
  // (the result is shown), which on a busy machine can come before the test gets there; "" when neither came.
  std::string saltar(const std::string& etiqueta) {
    return c_.esperar_texto(boton(etiqueta) + "if (b && !b.disabled) { b.click(); return 'saltada'; }"
                            "return document.querySelector('[data-dialogo=caja] [data-prueba=premio-suerte]') ? 'parada' : '';");
  }

  // The tile under the strip's centre line as the engine draws it (whatever the page thinks): its index, or
  // "" when the line is over a gap or there is no strip.
  static constexpr const char* ficha_bajo_la_linea =
      "const bajoLinea = () => { const l = document.querySelector('[data-dialogo=caja] [data-prueba=centro-suerte]');"
      "  if (!l) return ''; const r = l.getBoundingClientRect();"
      "  return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest('[data-ficha]')?.dataset.ficha ?? ''; };";

  // Waits until the strip has run past its first `fichas` tiles; the tile under the line then.
  int girando_tras(int fichas) {
    const auto f = c_.esperar_texto(std::string(ficha_bajo_la_linea) + "const f = bajoLinea();"
                                    "return f !== '' && Number(f) >= " + std::to_string(fichas) + " ? f : '';");
    return f.empty() ? -1 : std::stoi(f);
  }

  // The game's name on a tile of the strip.
  std::string nombre_ficha(int ficha) {
    const auto v = c_.ejecutar("const e = document.querySelector('[data-dialogo=caja] [data-ficha=\"" + std::to_string(ficha) +
                               "\"] :is([role=img], img[alt])'); return e ? (e.getAttribute('aria-label') ?? e.alt) : '';");
    return v.is_string() ? v.get<std::string>() : json::compacto(v);
  }

  // Waits for the result view; the game it names.
  std::string premio(std::chrono::seconds limite = 30s) {
    return c_.esperar_texto("return document.querySelector('[data-dialogo=caja] [data-prueba=premio-suerte] h3')?.textContent ?? '';",
                            limite);
  }

  // Presses the roll button and follows the animation frames of the spin for its 7 s, from right after the
  // press: the longest time between two frames, how many frames came, how many gaps of 25 ms or more (a period
  // and a half of a 60 Hz display, a picture shown a whole period too long) and the three longest with when they
  // began; then, once the strip has stopped, the tile under its centre line and that tile's game.
  json::Valor medir_giro(const std::string& etiqueta) {
    c_.limite_scripts(60s);
    const auto r = c_.ejecutar_async(boton(etiqueta) + ficha_bajo_la_linea + R"~(
      const listo = arguments[arguments.length - 1];
      if (!b || b.disabled) { listo('sin botón'); return; }
      const marcas = [];
      b.click();
      const inicio = performance.now();
      const cuadro = (t) => {
        marcas.push(t);
        if (t - inicio < 7000) { requestAnimationFrame(cuadro); return; }
        const huecos = marcas.slice(1).map((x, i) => x - marcas[i]);
        // Once the engine has stopped the strip (its transition is over), before the result replaces it.
        const quieta = () => {
          const s = document.querySelector('[data-dialogo=caja] [data-prueba=cinta-suerte]');
          if (s && s.getAnimations().length > 0) { requestAnimationFrame(quieta); return; }
          const f = s ? bajoLinea() : '';
          const e = f === '' ? null : s.querySelector(`[data-ficha="${f}"] :is([role=img], img[alt])`);
          const peores = huecos.map((h, i) => [Math.round(marcas[i] - inicio), Math.round(h)]).sort((a, b) => b[1] - a[1]);
          listo(JSON.stringify({hueco: Math.max(0, ...huecos), perdidos: huecos.filter((h) => h >= 25).length,
                                cuadros: marcas.length, peores: peores.slice(0, 3), ficha: f,
                                nombre: e ? (e.getAttribute('aria-label') ?? e.alt) : '', tam: innerWidth + '×' + innerHeight}));
        };
        quieta();
      };
      requestAnimationFrame(cuadro);)~");
    if (r.is_string())
      if (auto v = json::parsear(r.get<std::string>()); v && v->is_object())
        return *v;
    return json::Valor{{"error", json::compacto(r)}};
  }

 private:
  static std::string boton(const std::string& etiqueta) {
    return "const b = [...document.querySelectorAll('[data-dialogo=caja] button')].find((b) => b.textContent.trim() === " +
           cadena_js(etiqueta) + ");";
  }

  prueba::Conductor& c_;
};

struct Juego {
  std::uint32_t app;
  std::string nombre;
  int minutos;  // Steam's own play time
  int logros;   // in the schema; 0: no statistics at all
  int desbloqueados;  // -1: no user file
};

// Their groups by achievements: none (0 %), started (20 %), halfway (50 %), nearly complete (90 % and all);
// Paper Moth has no statistics and takes no part.
const std::vector<Juego> JUEGOS{{4201, "Moon Garden", 60, 10, -1}, {4202, "Star Tiles", 120, 10, 2},
                                {4203, "Empty Cove", 180, 10, 5},  {4204, "Night Ferry", 240, 10, 9},
                                {4205, "Iron Lake", 300, 4, 4},    {4206, "Paper Moth", 360, 0, -1}};
constexpr const char* GRUPOS_LOGROS = "1|1|1|2";
constexpr std::uint32_t CUENTA = 77;

// The Steam home of the box: the games installed with their statistics and the account's play time, the welcome
// done, and the stores' image servers on a closed local port (nothing leaves the machine; covers are drawn from
// names on both sides of the frame benchmark).
struct CasaConLogros {
  prueba::Hogar hogar;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  fs::path datos = hogar.casa() / "datos" / "com.corvalen.zidivur";

  // `cuadro_a_cuadro`: for the frame measure. Under Xvfb the page's animation frames come one after another
  // only through WebKit's shared-memory renderer (in which a picture of a still page waits for a frame that never
  // comes, so the pictured test does without it).
  CasaConLogros(const std::string& lang, bool cuadro_a_cuadro) {
    variables = prueba::entorno_del_programa(hogar.casa(), lang, false);
    const auto cerrado = "http://127.0.0.1:" + std::to_string(prueba::puerto_libre());
    for (auto [n, v] : {std::pair{"ZIDIVUR_DIR_APLICACIONES_STEAM", cerrado}, std::pair{"ZIDIVUR_DIR_ACTIVOS_STEAM", cerrado}})
      variables.push_back(std::make_unique<prueba::Variable>(n, v));
    if (cuadro_a_cuadro)
      variables.push_back(std::make_unique<prueba::Variable>("WEBKIT_DISABLE_DMABUF_RENDERER", "1"));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    const auto stats = hogar.raiz_steam() / "appcache/stats";
    fs::create_directories(stats);
    std::string apps;
    for (const auto& j : JUEGOS) {
      (void)hogar.juego_steam(j.app, j.nombre, j.nombre);
      const auto app = std::to_string(j.app);
      apps += " \"" + app + "\" { \"Playtime\" \"" + std::to_string(j.minutos) + "\" }";
      if (j.logros == 0)
        continue;
      std::vector<prueba::LogroEsquema> esquema;
      std::vector<std::pair<std::string, std::uint32_t>> tiempos;
      for (int i = 0; i < j.logros; ++i) {
        esquema.push_back({std::to_string(i), "Ach " + std::to_string(i), "Logro " + std::to_string(i)});
        if (i < j.desbloqueados)
          tiempos.emplace_back(std::to_string(i), 1'700'000'000u + static_cast<std::uint32_t>(i));
      }
      prueba::escribir(stats / ("UserGameStatsSchema_" + app + ".bin"), prueba::esquema_logros(app, {{"1", esquema}}));
      if (j.desbloqueados >= 0)
        prueba::escribir(stats / ("UserGameStats_" + std::to_string(CUENTA) + "_" + app + ".bin"),
                         prueba::usuario_logros({{"1", tiempos}}));
    }
    prueba::escribir(hogar.cuenta_steam(CUENTA) / "config/localconfig.vdf",
                     R"("UserLocalConfigStore" { "Software" { "Valve" { "Steam" { "apps" {)" + apps + " } } } } }");
  }
};

struct Idioma {
  std::string nombre;  // of the case and its pictures
  std::string lang;
  std::string entrada;  // the side bar's entry
  std::string logros, tirar, saltar, ahora_no;
};

const Idioma ESPANOL{"es", "es_ES.UTF-8", "Caja de la suerte", "Logros (Steam)", "¿Voy a tener suerte?", "Saltar", "Ahora no"};
const Idioma INGLES{"en", "en_US.UTF-8", "Lucky box", "Achievements (Steam)", "Will I get lucky?", "Skip", "Not now"};

std::string hoy_local() {
  const auto t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char dia[16];
  std::strftime(dia, sizeof dia, "%Y-%m-%d", &tm);
  return dia;
}

// Every test starts the program on its own: none of an earlier test is left holding the single instance.
template <typename Base>
class ConPrograma : public Base {
 protected:
  void SetUp() override {
    terminar_restos();
    ASSERT_TRUE(prueba::esperar_instancia(false));
  }
  void TearDown() override { terminar_restos(); }
  void terminar_restos() { prueba::terminar_programas(programa); }

  const std::string programa = ZIDIVUR_PROGRAMA;
};

class CajaVista : public ConPrograma<testing::TestWithParam<Idioma>> {
 protected:
  CasaConLogros casa{GetParam().lang, false};
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_P(CajaVista, UnaTiradaPorLogrosQuedaContadaComoRetoYSobreviveAUnReinicio) {
  const auto& idioma = GetParam();
  const auto foto = [&](const std::string& que) { return salida / ("caja-" + que + "-" + idioma.nombre + ".png"); };
  {
    prueba::Conductor c;
    ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
    prueba::PaginaPrincipal pagina(c);
    PaginaCaja caja(c);
    ASSERT_FALSE(pagina.version().empty());
    ASSERT_FALSE(prueba::PaginaBiblioteca(c).tarjetas(static_cast<int>(JUEGOS.size())).empty());
    EXPECT_EQ(caja.tiradas(idioma.entrada, "5"), "5");

    ASSERT_TRUE(caja.abrir(pagina, idioma.entrada));
    ASSERT_TRUE(caja.elegir(idioma.logros));
    EXPECT_EQ(caja.grupos(), GRUPOS_LOGROS);
    EXPECT_TRUE(pagina.captura(foto("eleccion")));

    ASSERT_TRUE(caja.pulsar(idioma.tirar));
    // Pictured while it moves: the engine's transition, not a still page. The prize's tile is read first: on a
    // busy machine the picture can take until the strip has stopped and the result has replaced it.
    EXPECT_GE(caja.girando_tras(8), 8);
    const auto en_la_52 = caja.nombre_ficha(52);
    EXPECT_TRUE(c.captura(foto("giro")));
    const auto salto = caja.saltar(idioma.saltar);
    ASSERT_NE(salto, "") << "neither the skip button nor the result";
    if (salto == "parada")
      std::cout << "[e2e] la cinta se paró sola antes de pulsar «" << idioma.saltar << "» (máquina ocupada)\n";
    const auto elegido = caja.premio();
    EXPECT_EQ(elegido, en_la_52);
    EXPECT_TRUE(pagina.captura(foto("premio")));

    // The roll is counted natively as the page counts it, and the pick becomes a challenge from its play time
    // now. The page does not wait for the native write.
    const auto juego = std::ranges::find(JUEGOS, elegido, &Juego::nombre);
    ASSERT_NE(juego, JUEGOS.end()) << elegido;
    ASSERT_GT(juego->logros, 0) << "a game without achievement data was picked: " << elegido;
    const json::Valor esperado{{"ok", true},
                               {"v", {{"dia", hoy_local()}, {"usadas", 1},
                                      {"retos", json::Valor::array({json::Valor{{"id", "steam:" + std::to_string(juego->app)},
                                                                                {"base", juego->minutos * 60}}})}}}};
    json::Valor dia;
    EXPECT_TRUE(prueba::hasta([&] { return (dia = c.invocar("caja_dia", json::Valor::object())) == esperado; }, 10s))
        << json::compacto(dia);

    ASSERT_TRUE(caja.pulsar(idioma.ahora_no));
    EXPECT_EQ(caja.tiradas(idioma.entrada, "4"), "4");
    c.terminar();
  }
  // A new start reads both copies; then the native record alone keeps the count.
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  PaginaCaja caja(c);
  ASSERT_FALSE(pagina.version().empty());
  EXPECT_EQ(caja.tiradas(idioma.entrada, "4"), "4");
  caja.recargar_sin_registro_local();
  EXPECT_EQ(caja.tiradas(idioma.entrada, "4"), "4");
}

INSTANTIATE_TEST_SUITE_P(Idiomas, CajaVista, testing::Values(ESPANOL, INGLES),
                         [](const testing::TestParamInfo<Idioma>& i) { return i.param.nombre; });

// What the page asks the program at its start and for the box; as the program answered them, the floor's table.
const std::vector<std::string> PREGUNTAS_DEL_SUELO{
    "version_app", "general_estado", "vista_al_volver", "listar_juegos_guardados", "listar_juegos", "portadas_propias",
    "horas_jugadas", "steam_dudosos", "suerte_logros", "caja_dia", "actualizacion_pendiente", "configuracion_pendiente",
    "estados_actualizacion", "descubiertos_pendientes", "fechas_salida", "imagenes_precargar", "lootqor_nuevos",
    "personajes_juegos", "personajes_preguntas", "requisitos_niveles", "rozovaz_estado", "rozovaz_grandes",
    "xbox_game_pass", "chat_activo", "chat_estado", "chat_integrado"};
// What the page tells the program at its start, and the window's state: answered as the program does here.
constexpr const char* AVISOS_DEL_SUELO =
    R"({"configuracion_interfaz": null, "idioma_cambiar": null, "ts_iniciar": null, "plataforma:ventana_esta_maximizada": false})";

// A spin of the box in unlimited mode from the page's start, the choices as a user leaves them for achievements:
// medir_giro's figures and the result the view then shows by itself.
json::Valor girar(prueba::Conductor& c) {
  prueba::PaginaPrincipal pagina(c);
  PaginaCaja caja(c);
  if (pagina.version().empty())
    return {{"error", "la página no arrancó"}};
  caja.sin_limite_y_recargar();
  if (caja.tiradas(ESPANOL.entrada, "∞") != "∞" || !caja.abrir(pagina, ESPANOL.entrada) || !caja.elegir(ESPANOL.logros) ||
      caja.grupos() != GRUPOS_LOGROS)
    return {{"error", "la caja no llegó a sus grupos"}};
  // As a user rolls: once the dialog has come in and the chosen mode shows, not while the page still animates
  // (its frames would already be under way at the press, on one side and not the other).
  pagina.quieta();
  auto m = caja.medir_giro(ESPANOL.tirar);
  m["premio"] = caja.premio();
  return m;
}

class GiroCaja : public ConPrograma<testing::Test> {
 protected:
  // One spin in the program; with `preguntas`, the program's answers to them are kept there.
  json::Valor en_el_programa(json::Valor* preguntas = nullptr) {
    prueba::Conductor c;
    if (!c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}))
      return {{"error", "sin sesión"}};
    auto m = girar(c);
    for (const auto& p : preguntas ? PREGUNTAS_DEL_SUELO : std::vector<std::string>{})
      if (const auto r = c.invocar(p, json::Valor::object()); r.is_object() && r.value("ok", false))
        (*preguntas)[p] = r["v"];
    c.terminar();
    return m;
  }

  // One spin of the same page in MiniBrowser, served from 127.0.0.1, its window given the program's inner size.
  json::Valor en_el_suelo(int puerto, const std::string& tam_programa) {
    prueba::Conductor c;
    if (!c.abrir_sesion({{"binary", prueba::minibrowser}, {"args", json::Valor::array({"--automation"})}}))
      return {{"error", "sin sesión"}};
    const auto x = tam_programa.find("×");
    if (x != std::string::npos) {
      const int ancho = std::stoi(tam_programa), alto = std::stoi(tam_programa.substr(x + std::string("×").size()));
      c.tamano_ventana(ancho, alto);
      // The window's own bars take their part of it: grown by what the page lacks.
      const auto dentro = c.ejecutar("return [innerWidth, innerHeight];");
      if (dentro.is_array() && dentro.size() == 2)
        c.tamano_ventana(2 * ancho - dentro[0].get<int>(), 2 * alto - dentro[1].get<int>());
    }
    c.abrir_direccion("http://127.0.0.1:" + std::to_string(puerto) + "/index.html");
    auto m = girar(c);
    // Asked of the program too and failed there as well, or never asked: only the latter are the table's gaps.
    const auto sin = c.ejecutar("return [...window.__sinRespuesta].filter((c) => !" + json::compacto(json::Valor(PREGUNTAS_DEL_SUELO)) +
                                ".includes(c)).sort().join(',');");
    if (sin.is_string() && !sin.get<std::string>().empty())
      m["sin_preguntar"] = sin;
    return m;
  }

  CasaConLogros casa{ESPANOL.lang, true};
};

std::string figuras(const json::Valor& m) {
  if (!m.contains("hueco"))
    return json::compacto(m);
  std::ostringstream s;
  s << "hueco más largo " << m["hueco"].get<double>() << " ms, " << m["perdidos"].get<int>() << " periodos perdidos en "
    << m["cuadros"].get<int>() << " cuadros, página " << m["tam"].get<std::string>() << ", los más largos (desde, ms) "
    << json::compacto(m["peores"]);
  return s.str();
}

// The strip stops by itself (no "Saltar") with the engine drawing the result's tile under the centre line, and
// the result view names that tile's game. With ZIDIVUR_MEDIR_SUELO (perf/giro), the frames of the spin in the
// program against the same built page in MiniBrowser, rounds alternating the two (ZIDIVUR_RONDAS_GIRO, 7 by
// default). Goals: the longest gap at most 1.1× the floor's, and no more lost periods than the floor.
TEST_F(GiroCaja, LaCintaSeParaSolaConElPremioBajoSuLineaCentral) {
  const bool medir = std::getenv("ZIDIVUR_MEDIR_SUELO") != nullptr;
  auto preguntas = *json::parsear(AVISOS_DEL_SUELO);
  const auto primera = en_el_programa(medir ? &preguntas : nullptr);
  ASSERT_TRUE(primera.contains("ficha")) << json::compacto(primera);
  EXPECT_EQ(primera["ficha"], "52") << json::compacto(primera);
  EXPECT_NE(primera["nombre"], "") << json::compacto(primera);
  EXPECT_EQ(primera["nombre"], primera["premio"]) << json::compacto(primera);
  std::cout << "[e2e] giro del programa: " << figuras(primera) << "\n";
  if (!medir)
    return;

  prueba::CarpetaTemporal carpeta;
  prueba::pagina_sin_programa(ZIDIVUR_UI_DIST, carpeta / "pagina", "", json::compacto(preguntas), "");
  httplib::Server servidor;
  servidor.set_mount_point("/", (carpeta / "pagina").string());
  const int puerto = servidor.bind_to_any_port("127.0.0.1");
  std::thread hilo([&] { servidor.listen_after_bind(); });
  const auto tam = primera.value("tam", std::string());
  std::cout << "[e2e] giro del suelo (en frío): " << figuras(en_el_suelo(puerto, tam)) << "\n";

  const char* texto = std::getenv("ZIDIVUR_RONDAS_GIRO");
  const int rondas = texto ? std::max(1, std::atoi(texto)) : 7;
  std::map<std::string, std::vector<double>> huecos, perdidos;
  for (int i = 0; i < rondas; ++i)
    for (const bool del_programa : {i % 2 == 0, i % 2 != 0}) {
      const auto m = del_programa ? en_el_programa() : en_el_suelo(puerto, tam);
      const std::string lado = del_programa ? "programa" : "suelo";
      std::cout << "[perf] giro, ronda " << i + 1 << ", " << lado << ": " << figuras(m)
                << (m.contains("sin_preguntar") ? " (sin preguntar al programa: " + m["sin_preguntar"].get<std::string>() + ")" : "")
                << "\n";
      if (m.contains("hueco")) {
        huecos[lado].push_back(m["hueco"].get<double>());
        perdidos[lado].push_back(m["perdidos"].get<double>());
      }
    }
  servidor.stop();
  hilo.join();
  ASSERT_FALSE(huecos["programa"].empty() || huecos["suelo"].empty()) << "un lado no giró";
  const double hp = perf::mediana(huecos["programa"]), hs = perf::mediana(huecos["suelo"]);
  const double pp = perf::mediana(perdidos["programa"]), ps = perf::mediana(perdidos["suelo"]);
  std::cout << "[perf] giro, medianas de " << rondas << " rondas: hueco más largo programa " << hp << " ms, suelo " << hs
            << " ms, proporción " << hp / std::max(hs, 1.0) << " (meta ≤ 1.1); periodos perdidos programa " << pp
            << ", suelo " << ps << " (meta ≤ suelo)\n";
}

}  // namespace
}  // namespace zidivur
