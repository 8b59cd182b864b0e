// The DiskQor view in the real program, on the shared fixture home: three Steam games with files, a leftover
// folder of an uninstalled game and one of Steam's own pieces. On first use the view measures by itself; it
// then shows every game by size, the leftovers ("De Steam" on Steam's) and the disk's bar (pictured), and the
// breakdown of a game's folder lists what is inside it, largest first (pictured). The measurements are in
// "diskqor.json".
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "../comun/arbol.h"
#include "../comun/hogar.h"
#include "../nucleo/temporal.h"
#include "con_programa.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class DiskQorVista : public prueba::ConPrograma {
 protected:
  void SetUp() override {
    ConPrograma::SetUp();
    if (HasFatalFailure())
      return;
    const struct {
      std::uint32_t app;
      const char* nombre;
      std::size_t mib;
    } juegos[] = {{4242, "Moon Garden", 3}, {4343, "Star Tiles", 1}, {4444, "Empty Cove", 2}};
    for (const auto& j : juegos) {
      (void)hogar.juego_steam(j.app, j.nombre, j.nombre);
      const auto carpeta = hogar.steamapps() / "common" / j.nombre;
      prueba::escribir_creando(carpeta / "datos" / "paquete.pak", std::string(j.mib << 20, 'p'));
      prueba::escribir(carpeta / "juego.exe", std::string(300 << 10, 'e'));
    }
    prueba::escribir_creando(hogar.steamapps() / "common" / "Old Game" / "restos.bin", std::string(1 << 20, 'r'));
    prueba::escribir_creando(hogar.steamapps() / "common" / "Proton 9.0" / "proton", std::string(512 << 10, 'x'));
  }
  // A picture once what the page last changed has been painted (two frames later).
  void captura(prueba::Conductor& c, prueba::PaginaPrincipal& pagina, const char* nombre) {
    c.ejecutar_async("const listo = arguments[arguments.length - 1];"
                     "requestAnimationFrame(() => requestAnimationFrame(() => listo('')));");
    EXPECT_TRUE(pagina.captura(salida / nombre));
  }
};

TEST_F(DiskQorVista, MideSolaLaPrimeraVezYMuestraJuegosRestosYElDesglose) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_FALSE(biblioteca.tarjetas(3).empty());

  pagina.ir_a("DiskQor");
  ASSERT_TRUE(pagina.muestra_vista("disk"));
  // Once measured: the games by size, each with its measured size. The rows show first in the stores' order
  // and sizes, before the measurement has even begun on a busy machine: the wait is for the measured order.
  const std::string filas_js =
      "(() => { const as = [...document.querySelectorAll('[data-vista=disk] article[data-juego]')];"
      "return as.map((a) => a.getAttribute('aria-label') + (a.textContent.includes('≈') ? '≈' : '')).join('|') +"
      " (document.body.textContent.includes('Midiendo…') ? ' (midiendo)' : ''); })()";
  const auto filas = c.esperar_texto(
      "return " + filas_js + " === " + json::compacto(json::Valor("Moon Garden|Empty Cove|Star Tiles")) + " ? 'sí' : '';",
      60s);
  EXPECT_FALSE(filas.empty()) << c.ejecutar("return " + filas_js + ";");
  const auto restos = c.esperar_texto(
      "return [...document.querySelectorAll('[data-vista=disk] [data-resto]')].map((r) => r.getAttribute('aria-label') +"
      " (r.textContent.includes('De Steam') ? ':steam' : '')).join('|');");
  EXPECT_EQ(restos, "Old Game|Proton 9.0:steam");
  EXPECT_FALSE(c.esperar_texto("return document.querySelector('[data-vista=disk] [data-disco]')?.textContent ?? '';").empty());
  EXPECT_TRUE(fs::exists(datos / "diskqor.json"));
  const auto cache = json::parsear(prueba::leer(datos / "diskqor.json"));
  ASSERT_TRUE(cache && cache->is_object());
  EXPECT_EQ(cache->size(), 5u);
  captura(c, pagina, "diskqor-es.png");

  // The breakdown of Moon Garden: its data folder first, then the program.
  ASSERT_FALSE(c.esperar_texto("const a = document.querySelector('[data-vista=disk] article[aria-label=\"Moon Garden\"]');"
                               "const b = a?.querySelector('button[aria-label=\"Qué ocupa esta carpeta\"]');"
                               "if (!b) return ''; b.click(); return 'sí';")
                   .empty());
  const auto dentro = c.esperar_texto(
      "const d = document.querySelector('[data-dialogo=desglose]');"
      "const ls = d ? [...d.querySelectorAll('li[aria-label]')] : [];"
      "return ls.length === 2 ? ls.map((l) => l.getAttribute('aria-label')).join('|') : '';",
      30s);
  EXPECT_EQ(dentro, "datos|juego.exe");
  captura(c, pagina, "diskqor-es-desglose.png");
}

}  // namespace
}  // namespace zidivur
