// The graphics tab of a game's detail on the real program: an Unreal game under Proton whose settings live in
// its prefix, a drop-down changed and saved with "Guardar" reaching the file, "Volver a como estaba" bringing
// the first state back, and a game without settings.
#include <gtest/gtest.h>

#include "../comun/arbol.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Creates the missing parent folders first, so a caller can name a deep path inside the empty
// temporary home.
void poner(const fs::path& ruta, const std::string& texto) {
  fs::create_directories(ruta.parent_path());
  prueba::escribir(ruta, texto);
}

// Serialises the text as a JSON string, quotes and escapes included, so it can be spliced into a
// script as a JavaScript literal: Guardar becomes "Guardar" with its quotes.
std::string cadena(const std::string& s) { return json::compacto(json::Valor(s)); }

// Builds a home with two games before the program starts: 2000 has an Unreal folder layout and a
// settings file in its prefix, 6000 has a prefix without one. The helpers then drive the page
// through scripts, and panel() is the point where a test waits for the page to catch up.
class PestanaGraficos : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    poner(datos / "general.json", R"j({"bandeja": false, "bienvenida": true})j");
    // The folder name Proyecto is the same here, under Content and in the path of `ajustes`, which
    // ties the installed game to its settings in the prefix.
    fs::create_directories(juego(2000, "Proyecto Uno") / "Proyecto/Binaries/Win64");
    fs::create_directories(steam / "steamapps/common/Proyecto Uno/Proyecto/Content");
    poner(ajustes, original);
    juego(6000, "Sin Ajustes");
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  // Lays out the install folder, the manifest and the prefix of one game. `nombre` is both the
  // title and installdir, so it must match the folder on disk, and it goes into the manifest
  // unescaped, so it must hold no quotes.
  fs::path juego(int app, const std::string& nombre) {
    const auto carpeta = steam / "steamapps/common" / nombre;
    fs::create_directories(carpeta);
    poner(steam / ("steamapps/appmanifest_" + std::to_string(app) + ".acf"),
          "\"AppState\" { \"appid\" \"" + std::to_string(app) + "\" \"name\" \"" + nombre +
              "\" \"StateFlags\" \"4\" \"installdir\" \"" + nombre + "\" }");
    fs::create_directories(steam / "steamapps/compatdata" / std::to_string(app) / "pfx/drive_c/users/steamuser/AppData/Local");
    return carpeta;
  }

  // Waits for the panel's state: "vacio" for the placeholder, else the pending count, the status text and
  // whether "Volver a como estaba" is offered, joined by "|", once `condicion` (JavaScript over them) holds.
  std::string panel(prueba::Conductor& c, const std::string& condicion) {
    // An empty string means "not yet", so a finished state must never be empty: with nothing
    // pending it is still "0||". The placeholder is looked for first and ignores `condicion`.
    return c.esperar_texto(
        "const v = document.querySelector('[data-graficos=vacio]'); if (v) return 'vacio';"
        "const s = document.querySelector('section[data-lugar=graficos]'); if (!s || !s.querySelector('select')) return '';"
        "const p = s.querySelector('[data-pendientes]')?.dataset.pendientes ?? '0';"
        "const e = s.querySelector('[data-estado]')?.textContent ?? '';"
        "const volver = [...s.querySelectorAll('button')].some((b) => b.textContent === 'Volver a como estaba');"
        "const r = [p, e, volver ? 'copia' : ''];"
        "return (" + condicion + ") ? r.join('|') : '';",
        30s);
  }
  // The label must match exactly. A missing button is silently skipped by `?.`, so the failure
  // only shows in the next panel() check.
  void pulsar(prueba::Conductor& c, const std::string& texto) {
    c.ejecutar("[...document.querySelectorAll('section[data-lugar=graficos] button')].find((b) => b.textContent === " +
               cadena(texto) + ")?.click(); return '';");
  }
  // Chooses a value in the setting's drop-down as a user does: the page hears a change event.
  void elegir(prueba::Conductor& c, const std::string& clave, const std::string& valor) {
    // The value goes in through the prototype's own setter, bypassing one a page framework may
    // have put on the element, and the event bubbles to reach listeners higher up.
    c.ejecutar("const s = document.querySelector('[data-clave=' + JSON.stringify(" + cadena(clave) + ") + '] select');"
               "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, " + cadena(valor) + ");"
               "s.dispatchEvent(new Event('change', {bubbles: true})); return '';");
  }

  // Must stay ahead of the paths below: members are initialised in declaration order, and `datos`,
  // `steam` and `ajustes` derive from it.
  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const fs::path steam = casa / ".local/share/Steam";
  const fs::path ajustes = steam / "steamapps/compatdata/2000/pfx/drive_c/users/steamuser/AppData/Local/Proyecto/Saved"
                                   "/Config/Windows/GameUserSettings.ini";
  // Compared whole after the restore, so even a changed line ending or a reordered key fails the
  // test.
  const std::string original = "[/Script/Engine.GameUserSettings]\r\nsg.ShadowQuality=3\r\nsg.TextureQuality=2\r\n"
                               "ResolutionSizeX=2560\r\nResolutionSizeY=1440\r\nFullscreenMode=1\r\n"
                               "LastConfirmedFullscreenMode=1\r\nbUseVSync=True\r\n";
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_F(PestanaGraficos, UnDesplegableGuardadoLlegaAlArchivoYVolverLoDejaComoEstaba) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  ASSERT_FALSE(biblioteca.tarjetas(2).empty());

  ASSERT_TRUE(biblioteca.abrir_juego("Proyecto Uno"));
  biblioteca.pestana("Ajustes gráficos");
  EXPECT_EQ(panel(c, "true"), "0||");
  EXPECT_TRUE(pagina.captura(salida / "graficos-pestana.png"));

  // A change and its undoing: back to the stored value, nothing is pending.
  elegir(c, "FullscreenMode", "0");
  // Waiting for 1 before undoing matters: the count was 0 already, so the next wait could
  // otherwise pass before the page had handled either change.
  EXPECT_EQ(panel(c, "p === '1'"), "1||");
  elegir(c, "FullscreenMode", "1");
  EXPECT_EQ(panel(c, "p === '0'"), "0||");

  elegir(c, "FullscreenMode", "0");
  EXPECT_EQ(panel(c, "p === '1'"), "1||");
  EXPECT_TRUE(pagina.captura(salida / "graficos-pendiente.png"));
  pulsar(c, "Guardar");
  // The status was empty until now, so any message ends the wait, and an unexpected one shows up
  // in the comparison.
  EXPECT_EQ(panel(c, "e !== ''"), "0|Guardado. Se nota la próxima vez que abras el juego.|copia");
  // One drop-down changes two keys, FullscreenMode and LastConfirmedFullscreenMode, both from 1 to
  // 0; everything else keeps its bytes.
  EXPECT_EQ(prueba::leer(ajustes), "[/Script/Engine.GameUserSettings]\r\nsg.ShadowQuality=3\r\nsg.TextureQuality=2\r\n"
                                   "ResolutionSizeX=2560\r\nResolutionSizeY=1440\r\nFullscreenMode=0\r\n"
                                   "LastConfirmedFullscreenMode=0\r\nbUseVSync=True\r\n");
  EXPECT_TRUE(pagina.captura(salida / "graficos-guardado.png"));

  pulsar(c, "Volver a como estaba");
  // The message from saving may still be showing, so a test for non-empty text could return too
  // early. The last field is empty again because the button is gone once the first state is back.
  EXPECT_EQ(panel(c, "e.startsWith('Ajustes como')"), "0|Ajustes como estaban antes de cambiarlos desde ZidiVur.|");
  EXPECT_EQ(prueba::leer(ajustes), original);

  // panel() searches the whole document, so a first detail left open could be read in place of the
  // second.
  biblioteca.cerrar_detalle();
  ASSERT_TRUE(biblioteca.abrir_juego("Sin Ajustes"));
  biblioteca.pestana("Ajustes gráficos");
  EXPECT_EQ(panel(c, "true"), "vacio");
  EXPECT_TRUE(pagina.captura(salida / "graficos-sin-ajustes.png"));
}

}  // namespace
}  // namespace zidivur
