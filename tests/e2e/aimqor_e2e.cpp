// AimQor in the real program: the 3D room opens on WebGL 2 (Mesa's software renderer under Xvfb), a 30 s grid
// drill is started by a WebDriver click (the user's gesture that takes the pointer lock, raw movement refused
// so plain lock), counts down, plays its 30 s and ends; its result is stored in "aimqor.json" and shown in the
// result panel, under the room and in the progress panel. Pictures: the room, the drill, the result and the
// hall of fame (no backend here: nothing sent yet).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"
#include "con_programa.h"
#include "../../perf/mediana.h"
#include "conductor.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;

class AimQorVista : public prueba::ConPrograma {
 protected:
  void captura(prueba::Conductor& c, prueba::PaginaPrincipal& pagina, const char* nombre) {
    c.ejecutar_async("const listo = arguments[arguments.length - 1];"
                     "requestAnimationFrame(() => requestAnimationFrame(() => listo('')));");
    EXPECT_TRUE(pagina.captura(salida / nombre));
  }
  // The mean frame interval over `ms` of animation frames, and the drawing buffer's size of `lienzo` (a CSS
  // selector) when it names one.
  static std::pair<double, std::string> cuadros(prueba::Conductor& c, int ms, const std::string& lienzo) {
    c.limite_scripts(std::chrono::milliseconds(ms + 20'000));
    const auto v = c.ejecutar_async(
        "const listo = arguments[arguments.length - 1]; const l = document.querySelector(" + json::compacto(json::Valor(lienzo)) +
        "); const t = []; let antes = 0; const fin = performance.now() + " + std::to_string(ms) +
        "; const paso = (ahora) => { if (antes) t.push(ahora - antes); antes = ahora;"
        " if (ahora < fin) requestAnimationFrame(paso); else listo(JSON.stringify({media: t.reduce((a, b) => a + b, 0) / t.length,"
        " tam: l ? l.width + 'x' + l.height : ''})); }; requestAnimationFrame(paso);");
    if (!v.is_string())
      return {0, json::compacto(v)};
    const auto m = json::parsear(v.get<std::string>());
    if (!m || !m->contains("media") || !(*m)["media"].is_number())
      return {0, v.get<std::string>()};
    return {m->at("media").get<double>(), m->at("tam").get<std::string>()};
  }
  // One press and release of the left button where the pointer is, or at (x, y) of the viewport first.
  static json::Valor clic(std::optional<std::pair<int, int>> en = {}) {
    json::Valor pasos = json::Valor::array();
    if (en)
      pasos.push_back({{"type", "pointerMove"}, {"origin", "viewport"}, {"x", en->first}, {"y", en->second}, {"duration", 0}});
    pasos.push_back({{"type", "pointerDown"}, {"button", 0}});
    pasos.push_back({{"type", "pointerUp"}, {"button", 0}});
    return json::Valor::array({{{"type", "pointer"}, {"id", "raton"}, {"parameters", {{"pointerType", "mouse"}}}, {"actions", pasos}}});
  }
};

TEST_F(AimQorVista, UnaRejillaDe30SegundosQuedaGuardadaYSeVe) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  // The sidebar once the page has drawn it.
  ASSERT_FALSE(c.esperar_texto("const b = [...document.querySelectorAll('button.opcion-lateral')].find((b) => b.textContent.trim() === 'AimQor');"
                               "if (!b) return ''; b.click(); return 'sí';", 60s)
                   .empty());
  ASSERT_TRUE(pagina.muestra_vista("aim"));
  ASSERT_FALSE(c.esperar_texto("return document.querySelector('canvas[aria-label=\"Sala de entrenamiento\"]') ? 'sí' : '';").empty());
  EXPECT_EQ(c.esperar_texto("return document.body.textContent.includes('WebGL2') ? 'sin' : 'con';"), "con");
  EXPECT_EQ(c.esperar_texto("const l = document.createElement('canvas'); return l.getContext('webgl2') ? 'sí' : 'no';"), "sí");
  ASSERT_FALSE(c.esperar_texto("const b = [...document.querySelectorAll('button')].find((b) => b.textContent === '30 s');"
                               "if (!b) return ''; b.click(); return 'sí';")
                   .empty());
  captura(c, pagina, "aimqor-sala.png");

  const auto donde = c.esperar_texto(
      "const b = [...document.querySelectorAll('[data-prueba=sala] button')].find((b) => b.textContent === 'Empezar');"
      "if (!b) return ''; const r = b.getBoundingClientRect();"
      "return Math.round(r.x + r.width / 2) + ',' + Math.round(r.y + r.height / 2);");
  ASSERT_FALSE(donde.empty());
  const auto coma = donde.find(',');
  c.acciones(clic(std::pair{std::stoi(donde.substr(0, coma)), std::stoi(donde.substr(coma + 1))}));
  ASSERT_EQ(c.esperar_texto("return document.pointerLockElement ? 'sí' : document.body.textContent.includes('Espera un segundo') ? 'no' : '';", 15s),
            "sí");
  // Past the countdown: the seconds left are on screen.
  ASSERT_FALSE(c.esperar_texto("const s = document.querySelector('[data-prueba=\"vivo-s\"]'); return s && Number(s.textContent) <= 30 && "
                               "Number(s.textContent) > 0 ? 'sí' : '';", 15s)
                   .empty())
      << json::compacto(c.ejecutar("return [document.pointerLockElement ? 'bloqueado' : 'libre', "
                                   "document.querySelector('[data-prueba=sala]')?.textContent].join(' | ');"));
  captura(c, pagina, "aimqor-jugando.png");
  // With ZIDIVUR_MEDIR_SALA (perf/sala_aim): the drill's frame time, three rounds of 5 s while it plays.
  const bool medir = std::getenv("ZIDIVUR_MEDIR_SALA") != nullptr;
  std::vector<double> sala;
  std::string tam;
  for (int i = 0; medir && i < 3; ++i) {
    const auto [media, t] = cuadros(c, 5000, "canvas[aria-label=\"Sala de entrenamiento\"]");
    std::cout << "[perf] sala de AimQor, ronda " << i + 1 << ": " << media << " ms por cuadro, lienzo " << t << "\n";
    if (media > 0)
      sala.push_back(media);
    tam = t;
  }
  // WebKit's driver delivers no clicks to a page that holds the pointer lock (one in all, and not to the
  // locked canvas): the drill runs its 30 s unshot and ends by itself.
  ASSERT_FALSE(c.esperar_texto("return document.querySelector('section[aria-label=Resultado]') ? 'sí' : '';", 60s).empty());
  const auto puntos = c.esperar_texto("const r = document.querySelector('section[aria-label=Resultado]');"
                                      "return r ? r.textContent : '';");
  EXPECT_NE(puntos.find("Rejilla · 30 s"), std::string::npos) << puntos;
  EXPECT_NE(puntos.find("Tu ratón va sin el movimiento crudo"), std::string::npos) << puntos;
  // The stored record: a complete grid run of 30 s whose shots were counted.
  ASSERT_FALSE(c.esperar_texto("return document.body.textContent.includes('Partidas jugadas') ? 'sí' : '';", 30s).empty());
  const auto guardado = json::parsear(prueba::leer(datos / "aimqor.json"));
  ASSERT_TRUE(guardado && guardado->is_array() && guardado->size() == 1u) << prueba::leer(datos / "aimqor.json");
  const auto& r = (*guardado)[0];
  EXPECT_EQ(r["modo"], "rejilla");
  EXPECT_EQ(r["duracion"], 30);
  EXPECT_EQ(r["completa"], true);
  EXPECT_EQ(r["crudo"], false);
  const auto& parte = r["partes"][0];
  EXPECT_EQ(parte["modo"], "rejilla");
  EXPECT_EQ(parte["completa"], true);
  EXPECT_EQ(parte["segundos"], 30);
  EXPECT_EQ(parte["disparos"], 0);
  EXPECT_EQ(parte["precision"], 0);
  EXPECT_TRUE(parte["ms_diana"].is_null());
  // The measured refresh rate: a number once 30 frames were drawn. On a busy machine the software-rendered room
  // may draw fewer in its 30 s, and the record then says the rate is unknown (the rule has its own table).
  EXPECT_TRUE(r["hz"].is_number() || r["hz"].is_null()) << json::compacto(r);
  if (r["hz"].is_number())
    EXPECT_GT(r["hz"].get<double>(), 0) << json::compacto(r);
  EXPECT_TRUE(r["config"].contains("mirilla"));
  captura(c, pagina, "aimqor-resultado.png");

  ASSERT_TRUE(pagina.pulsar("Salir") ||
              !c.esperar_texto("const b = [...document.querySelectorAll('button')].find((b) => b.textContent === 'Salir');"
                               "if (!b) return ''; b.click(); return 'sí';")
                   .empty());
  EXPECT_FALSE(c.esperar_texto("return document.querySelector('section[aria-label=\"Último resultado\"]') ? 'sí' : '';").empty());
  EXPECT_EQ(c.esperar_texto("const d = [...document.querySelectorAll('dt')].find((d) => d.textContent === 'Partidas jugadas');"
                            "return d?.nextSibling?.textContent ?? '';"),
            "1");

  ASSERT_FALSE(c.esperar_texto("const b = [...document.querySelectorAll('[role=tab]')].find((b) => b.textContent === 'Hall of Fame');"
                               "if (!b) return ''; b.click(); return 'sí';")
                   .empty());
  EXPECT_FALSE(c.esperar_texto("return document.body.textContent.includes('Aún no has enviado ninguna partida de este modo.') ? 'sí' : '';")
                   .empty());
  captura(c, pagina, "aimqor-hall.png");
  if (!medir)
    return;

  // The floor: an empty WebGL 2 canvas of the same drawing size over the page, cleared every frame.
  const auto x = tam.find('x');
  ASSERT_NE(x, std::string::npos) << tam;
  c.ejecutar("const l = document.createElement('canvas'); l.id = 'suelo-sala'; l.width = " + tam.substr(0, x) +
             "; l.height = " + tam.substr(x + 1) +
             "; l.style.cssText = 'position:fixed;inset:0;width:100vw;height:100vh;z-index:99999';"
             "document.body.append(l); const gl = l.getContext('webgl2');"
             "const paso = () => { gl.clearColor(0.02, 0.024, 0.05, 1); gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);"
             " requestAnimationFrame(paso); }; requestAnimationFrame(paso); return '';");
  std::vector<double> suelo;
  for (int i = 0; i < 3; ++i) {
    const auto [media, t] = cuadros(c, 5000, "#suelo-sala");
    std::cout << "[perf] WebGL 2 vacío, ronda " << i + 1 << ": " << media << " ms por cuadro, lienzo " << t << "\n";
    if (media > 0)
      suelo.push_back(media);
  }
  ASSERT_FALSE(sala.empty() || suelo.empty());
  const double a = perf::mediana(sala), b = perf::mediana(suelo);
  std::cout << "[perf] sala de AimQor " << a << " ms por cuadro, WebGL 2 vacío " << b << " ms, proporción " << a / b
            << " (meta ≤ 1.5)\n";
}

}  // namespace
}  // namespace zidivur
