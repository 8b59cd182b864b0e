// Play Qor with 2,000 saved games, in one run of the program: the time from F11 to its first drawn grid against
// the time from a click on the side bar's library entry (from another view) to the library's drawn grid (goal:
// at most 1.2×), the two alternating over rounds so that a slow moment of the shared machine does not land on
// one side only; then the frames lost while a direction is held for 5 s (the keyboard's auto-repeat, 30 a
// second) against an idle Play Qor's over 5 s (goal: no more). A lost frame is a gap between animation frames
// of one and a half 60 Hz periods or more, as perf/arranque counts them. Run under a virtual display:
// perf/playqor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "../tests/comun/arbol.h"
#include "../tests/e2e/conductor.h"
#include "../tests/e2e/pagina.h"
#include "../tests/nucleo/temporal.h"
#include "casa_steam.h"
#include "con_biblioteca.h"
#include "mediana.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using perf::mediana;
constexpr int juegos = 2000;

// A home with 2,000 installed Steam games, each with its cover in Steam's cache, the welcome done.
struct Casa : perf::CasaSteam {
  Casa() : CasaSteam(juegos) {}
};

// In the page: from an action to the second animation frame after `listo()` holds (what it drew is then painted).
// Milliseconds, as a number.
std::string cronometro(const std::string& accion, const std::string& listo) {
  return std::string(prueba::buscar_js) + "const fin = arguments[arguments.length - 1];"
         "const listo = () => " + listo + ";"
         "const t0 = performance.now();" + accion + ";"
         "const mirar = () => listo() ? requestAnimationFrame(() => requestAnimationFrame(() => fin(performance.now() - t0)))"
         "  : requestAnimationFrame(mirar);"
         "requestAnimationFrame(mirar);";
}

const std::string en_biblioteca = "buscar('article[data-juego]').length > 0";
const std::string en_playqor = "document.querySelector('[data-vista=playqor] [data-tarjeta]') !== null";
const std::string F11 = "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'F11', bubbles: true, cancelable: true}))";
const std::string ESCAPE = "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true, cancelable: true}))";
const std::string A_BIBLIOTECA = "[...document.querySelectorAll('button.opcion-lateral')].find((b) => b.textContent.trim()"
                                 ".startsWith('Biblioteca'))?.click()";

double numero(const json::Valor& v) { return v.is_number() ? v.get<double>() : -1; }

// Frames over 5 s, while `cada` (a statement, or nothing) runs every 33 ms and, with `mando`, the scripted pad holds its right (its button
// pressed from start to end): how many gaps of 25 ms or more, and the median gap.
std::string script_cuadros(const std::string& cada, bool mando = false) {
  return std::string("const fin = arguments[arguments.length - 1]; const huecos = []; let antes = 0;") +
         (mando ? "window.__padDerecha = true; window.dispatchEvent(new Event('gamepadconnected'));" : "") +
         "const t0 = performance.now();"
         "const repetir = " + (cada.empty() ? std::string("null") : "setInterval(() => { " + cada + "; }, 33)") + ";"
         "const paso = (t) => { if (antes) huecos.push(t - antes); antes = t;"
         "  if (t - t0 < 5000) return requestAnimationFrame(paso);"
         "  window.__padDerecha = false;"
         "  if (repetir) clearInterval(repetir); huecos.sort((a, b) => a - b);"
         "  fin(JSON.stringify({cuadros: huecos.length, perdidos: huecos.filter((h) => h >= 25).length,"
         "    mediana: huecos[huecos.length >> 1], peor: huecos.at(-1)})); };"
         "requestAnimationFrame(paso);";
}

}  // namespace
}  // namespace zidivur

int main() {
  using namespace zidivur;
  Casa casa;
  prueba::Conductor c;
  if (!perf::abrir_con_biblioteca(c, ZIDIVUR_PROGRAMA, juegos))
    return 1;
  // CSS_PRUEBA: a style sheet added first, to find out what a frame costs (as perf/arranque takes it).
  if (const char* css = std::getenv("CSS_PRUEBA"))
    c.ejecutar("const s = document.createElement('style'); s.textContent = " + json::compacto(json::Valor(css)) +
               "; document.head.append(s); return '';");
  prueba::PaginaPrincipal pagina(c);
  const auto a_otra_vista = [&] {
    pagina.ir_a("Mi resumen");
    return !c.esperar_texto(std::string(prueba::buscar_js) + "return " + en_biblioteca + " ? '' : 'fuera';").empty();
  };
  const auto biblioteca = [&] {
    if (!a_otra_vista())
      return -1.0;
    return numero(c.ejecutar_async(cronometro(A_BIBLIOTECA, en_biblioteca)));
  };
  const auto playqor = [&] {
    const double ms = numero(c.ejecutar_async(cronometro(F11, en_playqor)));
    c.ejecutar(ESCAPE + "; return '';");
    c.esperar_texto("return document.querySelector('[data-vista=playqor]') ? '' : 'fuera';");
    return ms;
  };
  // Warm: each side's module and the covers' first round.
  playqor();
  biblioteca();

  const char* rondas_texto = std::getenv("ZIDIVUR_RONDAS_PLAYQOR");
  const int rondas = rondas_texto ? std::max(1, std::atoi(rondas_texto)) : 5;
  std::vector<double> de_playqor, de_biblioteca;
  for (int i = 0; i < rondas; ++i) {
    const auto uno = [&](bool pq) {
      const double ms = pq ? playqor() : biblioteca();
      std::cout << "[perf] " << (pq ? "Play Qor desde F11" : "biblioteca desde la barra") << ": " << ms << " ms\n";
      if (ms > 0)
        (pq ? de_playqor : de_biblioteca).push_back(ms);
    };
    uno(i % 2 == 0);
    uno(i % 2 != 0);
  }
  if (!de_playqor.empty() && !de_biblioteca.empty())
    std::cout << "[perf] hasta la rejilla pintada (mediana): Play Qor " << mediana(de_playqor) << " ms, biblioteca "
              << mediana(de_biblioteca) << " ms, proporción " << mediana(de_playqor) / mediana(de_biblioteca)
              << " (meta ≤ 1.2)\n";

  // Held: a pad's right on its cross (the page's poll loop reads it and repeats it every 130 ms), then the
  // keyboard's repeat of the right arrow, as a held key sends it (30 a second). The pad is scripted in the page, and
  // the window counts as focused: without a window manager it never is.
  c.ejecutar("document.hasFocus = () => true; window.__padDerecha = false;"
             "navigator.getGamepads = () => [{index: 0, id: 'Xbox Wireless Controller', connected: true, axes: [0, 0, 0, 0],"
             "  buttons: Array.from({length: 17}, (_, i) => ({pressed: i === 15 && window.__padDerecha, value: 0}))}];"
             "return '';");
  c.ejecutar_async(cronometro(F11, en_playqor));
  const auto texto = [](const json::Valor& v) { return v.is_string() ? v.get<std::string>() : json::compacto(v); };
  for (int i = 0; i < 2; ++i) {
    const auto quieto = c.ejecutar_async(script_cuadros(""));
    const auto pulsado = c.ejecutar_async(script_cuadros("", true));
    const auto q = json::parsear(texto(quieto)), p = json::parsear(texto(pulsado));
    std::cout << "[perf] 5 s en reposo: " << texto(quieto) << "\n[perf] 5 s con la derecha del mando pulsada: " << texto(pulsado)
              << "\n";
    if (q && p)
      std::cout << "[perf] cuadros perdidos en 5 s: con la derecha del mando pulsada " << (*p)["perdidos"].get<int>()
                << ", en reposo " << (*q)["perdidos"].get<int>() << " (meta: no más que en reposo)\n";
  }
  const std::string derecha =
      "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowRight', repeat: true, bubbles: true, cancelable: true}))";
  for (int i = 0; i < 2; ++i) {
    const auto quieto = c.ejecutar_async(script_cuadros(""));
    const auto pulsado = c.ejecutar_async(script_cuadros(derecha));
    const auto texto = [](const json::Valor& v) { return v.is_string() ? v.get<std::string>() : json::compacto(v); };
    const auto q = json::parsear(texto(quieto)), p = json::parsear(texto(pulsado));
    std::cout << "[perf] 5 s en reposo: " << texto(quieto) << "\n[perf] 5 s con la derecha pulsada: " << texto(pulsado) << "\n";
    if (q && p)
      std::cout << "[perf] cuadros perdidos en 5 s: con la derecha pulsada " << (*p)["perdidos"].get<int>() << ", en reposo "
                << (*q)["perdidos"].get<int>() << " (meta: no más que en reposo)\n";
  }
  c.terminar();
  return 0;
}
