// Every entry of the sidebar in the real program, once in Spanish and once in English, on the shared fixture home
// at 1366×768: the program answers that every command of the table has its body, and each entry opens something
// that is not empty (its view, its dialog or Play Qor), pictured. What each view shows is its own tests' matter:
// here only that it shows something, so a view rebuilt behind the same entry keeps this test as it is.
#include <gtest/gtest.h>

#include <ctime>
#include <set>

#include "../comun/arbol.h"
#include "../comun/hogar.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"
#include "ventanas.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Idioma {
  const char* locale;
  const char* codigo;
};

void PrintTo(const Idioma& i, std::ostream* os) { *os << i.codigo; }

// What entry `i` of the sidebar opened, once it shows text: "dialogo", "playqor" or "vista" (what the main area
// holds under its title, the library's frame included, with that entry marked as the current one); "" until then.
std::string abierto_js(std::size_t i) {
  return "const b = [...document.querySelectorAll('button.opcion-lateral')][" + std::to_string(i) + "];"
         "const texto = (e) => (e?.innerText ?? '').trim();"
         "const d = document.querySelector('[role=dialog]');"
         "if (d) return texto(d) ? 'dialogo' : '';"
         "const pq = document.querySelector('[data-vista=playqor]');"
         "if (pq) return texto(pq) ? 'playqor' : '';"
         "if (!b || b.getAttribute('aria-current') !== 'page') return '';"
         "const m = document.querySelector('main');"
         "const h = m?.querySelector(':scope > header');"
         "if (!h) return '';"
         "const zonas = [...m.children].slice([...m.children].indexOf(h) + 1);"
         "const t = zonas.flatMap((z) => [z, ...z.querySelectorAll('iframe')])"
         "  .map((e) => (e.tagName === 'IFRAME' ? texto(e.contentDocument?.body) : texto(e))).join('');"
         "return t ? 'vista' : '';";
}

// A key as the window hears it: Escape closes the dialog on top and leaves Play Qor.
std::string tecla_js(const std::string& tecla) {
  return "window.dispatchEvent(new KeyboardEvent('keydown', {key: " + json::compacto(json::Valor(tecla)) +
         ", bubbles: true, cancelable: true})); return '';";
}

class VistasDeLaBarra : public testing::TestWithParam<Idioma> {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa, GetParam().locale, false);
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    // Frame-rate measuring on: the permission prompt would ask here if this system asked for a permission.
    prueba::escribir(datos / "fps_ajustes.json", R"({"activado": true, "permiso_pedido": false})");
    const auto ahora = static_cast<std::int64_t>(std::time(nullptr));
    (void)hogar.juego_steam(4242, "Moon Garden", "Moon Garden", false, ahora - 3600);
    (void)hogar.juego_steam(4343, "Star Tiles", "Star Tiles", false, ahora - 7200);
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  prueba::Hogar hogar;
  const fs::path casa = hogar.casa();
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_P(VistasDeLaBarra, CadaEntradaAbreAlgoQueNoEstaVacio) {
  const std::string codigo = GetParam().codigo;
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  EXPECT_EQ(json::compacto(c.invocar("comandos_sin_cuerpo", json::Valor::object())), R"({"ok":true,"v":[]})");
  // Measuring is on and, on Linux, always allowed: the page has nothing to ask (the loop below finds no dialog
  // open before its first entry).
  const auto fps = c.invocar("fps_estado", json::Valor::object());
  EXPECT_EQ(fps.value("v", json::Valor()).value("activado", false), true) << json::compacto(fps);
  EXPECT_EQ(fps.value("v", json::Valor()).value("permiso", false), true) << json::compacto(fps);
  EXPECT_EQ(fps.value("v", json::Valor()).value("falta_reiniciar_sesion", true), false) << json::compacto(fps);
  pagina.quieta();
  ASSERT_FALSE(c.esperar_texto("return document.documentElement.lang === " + json::compacto(json::Valor(codigo)) +
                               " ? 'sí' : '';")
                   .empty());

  // Asked again until it holds: the first start's own placement may still come after the first ask.
  ASSERT_TRUE(prueba::hasta(
      [&] {
        if (c.ejecutar("return innerWidth + 'x' + innerHeight;") == "1366x768")
          return true;
        (void)prueba::tamano_de_ventana(1366, 768);
        return false;
      },
      20s))
      << json::compacto(c.ejecutar("return innerWidth + 'x' + innerHeight;"));

  const auto n = c.ejecutar("return document.querySelectorAll('button.opcion-lateral').length;");
  ASSERT_TRUE(n.is_number_integer()) << json::compacto(n);
  const auto entradas = n.get<std::size_t>();
  // The library, its two lists, the seven Qors, Play Qor, the tools and the entries at the bottom.
  ASSERT_GE(entradas, 15u);
  std::set<std::string> clases;
  for (std::size_t i = 0; i < entradas; ++i) {
    const auto etiqueta = c.ejecutar("return [...document.querySelectorAll('button.opcion-lateral')][" +
                                     std::to_string(i) + "].textContent.trim();");
    SCOPED_TRACE(json::compacto(etiqueta));
    // Nothing left open by the entry before.
    ASSERT_FALSE(c.esperar_texto("return document.querySelector('[role=dialog], [data-vista=playqor]') ? '' : 'sí';")
                     .empty());
    c.ejecutar("[...document.querySelectorAll('button.opcion-lateral')][" + std::to_string(i) + "].click(); return '';");
    const auto clase = c.esperar_texto(abierto_js(i));
    EXPECT_FALSE(clase.empty());
    clases.insert(clase);
    char nombre[64];
    std::snprintf(nombre, sizeof nombre, "barra-%s-%02zu-%s.png", codigo.c_str(), i, clase.empty() ? "vacia" : clase.c_str());
    EXPECT_TRUE(pagina.captura(salida / nombre));
    if (clase == "dialogo" || clase == "playqor")
      c.ejecutar(tecla_js("Escape"));
  }
  // Views, dialogs (the options, the lucky box, the lightweight window's question, the donations) and Play Qor.
  EXPECT_EQ(clases, (std::set<std::string>{"dialogo", "playqor", "vista"}));
}

const Idioma idiomas[] = {{"es_ES.UTF-8", "es"}, {"en_US.UTF-8", "en"}};
INSTANTIATE_TEST_SUITE_P(Barra, VistasDeLaBarra, testing::ValuesIn(idiomas),
                         [](const auto& i) { return std::string(i.param.codigo); });

}  // namespace
}  // namespace zidivur
