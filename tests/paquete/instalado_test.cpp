// The installed program in a clean Debian root (ZIDIVUR_RAIZ_LIMPIA, prepared by tests/paquete/en_raiz_limpia),
// started the way a desktop starts it: the Exec line of its installed desktop entry, run inside that root. On a
// fixture home of three Steam games it paints its library (pictured into ZIDIVUR_CAPTURA when that is set), a
// second start from the entry hands over to the first, and the start-at-login entry it writes names the
// installed program. This process stays outside the root: it drives the page through WebKit's WebDriver, which
// reaches the program's inspector over the loopback both share.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../e2e/conductor.h"
#include "../e2e/entorno.h"
#include "../e2e/pagina.h"
#include "../nucleo/temporal.h"

namespace zidivur::prueba {
namespace {
namespace fs = std::filesystem;

fs::path raiz_limpia() {
  const char* r = std::getenv("ZIDIVUR_RAIZ_LIMPIA");
  return r && *r ? fs::path(r) : fs::path();
}

// One key's value in the entry's main group.
std::string valor_de_la_entrada(const fs::path& entrada, const std::string& clave) {
  std::ifstream f(entrada);
  std::string linea;
  bool en_grupo = false;
  while (std::getline(f, linea)) {
    if (linea.starts_with("["))
      en_grupo = linea == "[Desktop Entry]";
    else if (en_grupo && linea.starts_with(clave + "="))
      return linea.substr(clave.size() + 1);
  }
  return {};
}

// The desktop entry's command as a launcher reads it: the Exec value split at blanks, field codes dropped.
std::vector<std::string> orden_de_la_entrada(const fs::path& entrada) {
  std::vector<std::string> r;
  std::istringstream palabras(valor_de_la_entrada(entrada, "Exec"));
  for (std::string p; palabras >> p;)
    if (!(p.size() == 2 && p[0] == '%'))
      r.push_back(p);
  return r;
}

// Three installed Steam games, the welcome already done, no tray (closing the window ends the program).
void preparar_casa(const fs::path& casa) {
  const auto apps = casa / ".local/share/Steam/steamapps";
  fs::create_directories(apps);
  for (int i = 0; i < 3; ++i) {
    const auto app = std::to_string(300000 + i);
    escribir(apps / ("appmanifest_" + app + ".acf"),
             "\"AppState\" { \"appid\" \"" + app + "\" \"name\" \"Juego instalado " + std::to_string(i + 1) +
                 "\" \"StateFlags\" \"4\" \"installdir\" \"Juego " + app + "\" }");
  }
  fs::create_directories(casa / "datos/com.corvalen.zidivur");
  escribir(casa / "datos/com.corvalen.zidivur/general.json", R"({"bandeja": false, "bienvenida": true})");
}

TEST(Instalado, DesdeSuEntradaPintaLaBibliotecaYSeNombraASiMismo) {
  const auto raiz = raiz_limpia();
  if (raiz.empty())
    GTEST_SKIP() << "sin ZIDIVUR_RAIZ_LIMPIA (lo prepara tests/paquete/en_raiz_limpia)";
  const auto entrada = raiz / "usr/share/applications/com.corvalen.zidivur.desktop";
  ASSERT_TRUE(fs::is_regular_file(entrada)) << entrada;
  auto orden = orden_de_la_entrada(entrada);
  ASSERT_FALSE(orden.empty());
  orden.insert(orden.begin(), {"chroot", raiz.string()});

  CarpetaTemporal casa;
  preparar_casa(casa.ruta());
  auto entorno = entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
  const auto cerrado = "http://127.0.0.1:" + std::to_string(puerto_libre());
  Variable steam_apps("ZIDIVUR_DIR_APLICACIONES_STEAM", cerrado), steam_activos("ZIDIVUR_DIR_ACTIVOS_STEAM", cerrado);
  Variable sin_dmabuf("WEBKIT_DISABLE_DMABUF_RENDERER", "1");

  ProgramaPropio p(orden);
  ASSERT_TRUE(p.escucha()) << "el programa instalado no abrió su inspector";
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion(p.destino()));
  const auto pintada = c.esperar_texto(
      std::string(buscar_js) + "const m = performance.getEntriesByName('biblioteca-pintada')[0];"
      "const s = buscar('section[data-juegos]')[0];"
      "return m && s && Number(s.dataset.juegos) === 3 ? buscar('article[data-juego]').length + ' tarjetas' : '';",
      120s);
  EXPECT_EQ(pintada, "3 tarjetas");
  if (const char* captura = std::getenv("ZIDIVUR_CAPTURA"); captura && *captura) {
    // The display as a user would see it, taken by the X server rather than by the engine.
    const auto r = proceso::ejecutar({.argumentos = {"import", "-window", "root", captura}, .limite = 30s});
    EXPECT_TRUE(r && r->codigo == 0 && fs::file_size(captura) > 0);
  }

  // The window carries the class the entry's StartupWMClass names, which is how an X11 desktop ties the two.
  const auto clase = valor_de_la_entrada(entrada, "StartupWMClass");
  ASSERT_FALSE(clase.empty());
  const auto ventanas = proceso::ejecutar(
      {.argumentos = {"xdotool", "search", "--classname", "^" + clase + "$"}, .limite = 30s});
  EXPECT_TRUE(ventanas && ventanas->codigo == 0 && !ventanas->salida.empty()) << "ninguna ventana de clase " << clase;

  // A second start from the entry finds the first on the bus, hands it over and ends; the first goes on.
  {
    Hijo segundo(orden);
    EXPECT_EQ(segundo.esperar(60s), std::optional<int>(0));
    EXPECT_TRUE(p.hijo.sigue());
    EXPECT_TRUE(responde_en_el_bus());
  }

  // Start at login: the entry names the program where the package put it, not a build folder.
  const auto r = c.invocar("general_cambiar", {{"bandeja", false}, {"conWindows", true}});
  EXPECT_EQ(r.value("ok", false), true) << json::compacto(r);
  const auto autoarranque = leer(casa / "config/autostart/Corvalen ZidiVur.desktop");
  EXPECT_NE(autoarranque.find("\nExec=/usr/bin/corvalen-zidivur --minimizado\n"), std::string::npos) << autoarranque;

  c.cerrar_ventana();
  EXPECT_EQ(p.hijo.esperar(30s), std::optional<int>(0));
}

}  // namespace
}  // namespace zidivur::prueba
