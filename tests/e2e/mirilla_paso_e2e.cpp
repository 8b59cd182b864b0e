// One arrow-key step of the crosshair editor, both previews redrawn, in the real program's WebKitGTK, against
// the overlay's own image builder (mirilla::construir_imagen) on the same styles in the same run. The styles
// are the largest of a table (a grid of 401 px a side) and each step moves by 0.1 px, so every image blends
// over its neighbours. The step itself is checked on every run (the offset the page shows, the native image's
// side); the times are printed only with ZIDIVUR_MEDIR (perf/mirilla_paso), whose goals are at most 4 times the
// native time, and under 8 ms (half a 60 Hz frame) for the largest.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "../../perf/mediana.h"
#include "../comun/arbol.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "entorno.h"
#include "mirilla/ajustes/ajustes.h"
#include "mirilla/imagen.h"
#include "pagina.h"

namespace zidivur {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int pasos = 40;

const char* const estilos[] = {
    R"({"forma":"cruz","grosor":20,"largo":100,"separacion":100,"contorno":5})",
    R"({"forma":"circulo","radio":100,"grosor":20,"contorno":5,"punto":true,"punto_tam":20})",
    R"({"forma":"t","grosor":19,"largo":100,"separacion":100,"contorno":5})",
};

// The native builder's time for the styles the page steps through: offsets 0.1, 0.2, … px. An offset with
// tenths blends the grid over one more pixel; a whole one (1, 2, 3, 4 px) only moves it.
double nativo_ms(const mirilla::Mirilla& base) {
  const auto rejilla = mirilla::construir_rejilla(base).lado;
  std::vector<double> t;
  for (int i = 1; i <= pasos; ++i) {
    auto m = base;
    m.dx = static_cast<float>(i) / 10.0f;
    const auto a = std::chrono::steady_clock::now();
    const auto img = mirilla::construir_imagen(m);
    const auto b = std::chrono::steady_clock::now();
    EXPECT_EQ(img.lado, rejilla + (i % 10 == 0 ? 0 : 1)) << "dx " << m.dx;
    t.push_back(std::chrono::duration<double, std::milli>(b - a).count());
  }
  return perf::mediana(t);
}

TEST(PasoMirilla, UnaFlechaRedibujaLasDosVistasCercaDelOverlay) {
  const bool medir = std::getenv("ZIDIVUR_MEDIR") != nullptr;
  prueba::CarpetaTemporal casa;
  const auto variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
  const auto datos = casa / "datos" / "com.corvalen.zidivur";
  fs::create_directories(datos);
  prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", std::string(ZIDIVUR_PROGRAMA)}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal p(c);
  ASSERT_FALSE(p.version().empty());
  for (const char* texto : estilos) {
    const auto estilo = json::parsear(texto).value();
    const auto m = json::registro_de_valor<mirilla::Mirilla>(estilo);
    ASSERT_TRUE(m);
    // The style is stored, then the section opens on it (the crosshair tab, steps of 0.1 px).
    ASSERT_TRUE(c.invocar("mirilla_guardar", {{"mirilla", estilo}, {"activa", false}})["ok"].get<bool>());
    p.ir_a("Biblioteca");
    p.ir_a("HUD y mirilla");
    ASSERT_TRUE(p.muestra_vista("hud"));
    c.ejecutar("[...document.querySelectorAll('[role=tab]')].find((b) => b.textContent === 'Mirilla').click(); return '';");
    ASSERT_FALSE(c.esperar_texto("return document.querySelector('[data-prueba=vista-mirilla]')?.offsetParent ? 'sí' : '';").empty());
    c.ejecutar("[...document.querySelectorAll('button')].find((b) => b.offsetParent && b.textContent.trim() === '0,1 px').click(); return '';");
    // A keydown is a discrete event: React renders and runs the effects that draw both canvases before
    // dispatchEvent returns.
    const auto r = c.ejecutar(
        "const v = document.querySelector('[data-prueba=vista-mirilla]'); const t = [];"
        "for (let i = 0; i < " + std::to_string(pasos) + "; i++) { const a = performance.now();"
        "  v.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowRight', bubbles: true}));"
        "  t.push(performance.now() - a); }"
        "t.sort((x, y) => x - y); return JSON.stringify({mediana: t[t.length >> 1],"
        " dx: document.querySelector('[aria-label=Horizontal]').value});");
    ASSERT_TRUE(r.is_string()) << json::compacto(r);
    const auto figuras = json::parsear(r.get<std::string>()).value();
    EXPECT_EQ(figuras["dx"], "4") << texto;  // 40 steps of 0.1 px from the centre, each rounded to tenths
    const double pagina = figuras["mediana"].get<double>();
    const double nativo = nativo_ms(*m);
    if (medir && !testing::Test::HasFailure())
      std::cout << "[perf] paso de mirilla " << texto << ": página " << pagina << " ms, overlay " << nativo
                << " ms, " << pagina / nativo << " veces (meta ≤ 4, y < 8 ms)\n";
    // Back to the centre, which is the stored style: nothing is left unsaved, so leaving the section asks
    // nothing and the next style opens from the centre as stored.
    c.ejecutar("document.querySelector('[aria-label=\"Al centro\"]').click(); return '';");
    ASSERT_EQ(c.esperar_texto("return document.querySelector('[aria-label=Horizontal]').value === '0' ? 'sí' : '';"),
              "sí");
  }
}

}  // namespace
}  // namespace zidivur
