// VividiRov in the real program on a fixture home: both tabs pictured, the idle recorder, a clip length typed
// on the page that lands in "vividirov.json" and is there again after a new start, and the "clips" scheme
// refusing every address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <vector>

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

// The view as a user meets it; its markup is known here only.
class PaginaVividirov {
 public:
  explicit PaginaVividirov(prueba::Conductor& c) : c_(c) {}

  // The clip estimate once it reads `esperado` ("" when it never does).
  std::string estimacion(const std::string& esperado) {
    return c_.esperar_texto("const t = document.querySelector('[data-vista=replay] [data-prueba=mb-clip]')?.textContent ?? '';"
                            "return t === " + cadena(esperado) + " ? t : '';");
  }
  std::string texto_estimacion() {
    const auto v = c_.ejecutar("return document.querySelector('[data-vista=replay] [data-prueba=mb-clip]')?.textContent ?? '';");
    return v.is_string() ? v.get<std::string>() : "";
  }
  // The clip length field's value once the page has drawn it.
  std::string longitud() {
    return c_.esperar_texto("return document.querySelector('[data-vista=replay] input[aria-label=\"Tiempo de cada clip\"]')?.value ?? '';");
  }
  // Types into the clip length field as a user does (React listens for the input event).
  void escribir_longitud(const std::string& valor) {
    c_.ejecutar("const e = document.querySelector('[data-vista=replay] input[aria-label=\"Tiempo de cada clip\"]');"
                "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(e, " + cadena(valor) + ");"
                "e.dispatchEvent(new Event('input', { bubbles: true })); return '';");
  }
  bool pestana(const std::string& nombre) {
    return !c_.esperar_texto("const b = [...document.querySelectorAll('[data-vista=replay] [role=tab]')]"
                             ".find((b) => b.textContent === " + cadena(nombre) + ");"
                             "if (!b) return ''; b.click(); return 'sí';")
                .empty();
  }
  bool muestra(const std::string& texto) {
    return !c_.esperar_texto("return document.querySelector('[data-vista=replay]')?.textContent.includes(" + cadena(texto) +
                             ") ? 'sí' : '';")
                .empty();
  }
  // What a video element makes of a clip address: "error <code>" once the engine gives up, "carga" if it
  // ever loads data.
  std::string video(const std::string& direccion) {
    const auto v = c_.ejecutar_async("const listo = arguments[arguments.length - 1];"
                                     "const v = document.createElement('video');"
                                     "v.onerror = () => listo('error ' + (v.error ? v.error.code : '?'));"
                                     "v.onloadeddata = () => listo('carga');"
                                     "v.src = " + cadena(direccion) + "; v.load();");
    return v.is_string() ? v.get<std::string>() : json::compacto(v);
  }
  // The longest gap between animation frames over `cuadros` frames (30 here), in ms; with `editar`, each frame types a
  // new clip length (as a drag over the value would), so the estimate is asked for and drawn again each time.
  double hueco(int cuadros, bool editar) {
    const auto v = c_.ejecutar_async(
        "const listo = arguments[arguments.length - 1];"
        "const e = document.querySelector('[data-vista=replay] input[aria-label=\"Tiempo de cada clip\"]');"
        "const poner = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;"
        "let n = 0, antes = 0, mayor = 0;"
        "const paso = (t) => {"
        "  if (antes) mayor = Math.max(mayor, t - antes);"
        "  antes = t;"
        "  if (" + std::string(editar ? "true" : "false") + ") { poner.call(e, String(10 + (n % 50))); e.dispatchEvent(new Event('input', { bubbles: true })); }"
        "  if (++n < " + std::to_string(cuadros) + ") requestAnimationFrame(paso); else listo(mayor);"
        "};"
        "requestAnimationFrame(paso);");
    if (!v.is_number())
      std::cout << "[perf] sin medida: " << json::compacto(v).substr(0, 300) << "\n";
    return v.is_number() ? v.get<double>() : -1;
  }
  bool captura(prueba::PaginaPrincipal& pagina, const fs::path& destino) {
    c_.ejecutar_async("const listo = arguments[arguments.length - 1];"
                      "requestAnimationFrame(() => requestAnimationFrame(() => listo('')));");
    return pagina.captura(destino);
  }

 private:
  static std::string cadena(const std::string& s) { return json::compacto(json::Valor(s)); }
  prueba::Conductor& c_;
};

class Vividirov : public prueba::ConPrograma {
 protected:
  void SetUp() override {
    ConPrograma::SetUp();
    if (HasFatalFailure())
      return;
    prueba::escribir_creando(casa / "config" / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"" + (casa / "Vídeos").string() + "\"\n");
    // A clip on disk: the list stays empty all the same, and the editing commands answer "linux".
    prueba::escribir_creando(clip, "no es un vídeo");
  }

  const fs::path clip = casa / "Vídeos" / "VividiRov" / "Moon Garden" / "Moon Garden 2026-12-19 21-00-00.mkv";
};

TEST_F(Vividirov, LasDosPestanasYUnTiempoDeClipQueSigueTrasReiniciar) {
  {
    prueba::Conductor c;
    ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
    prueba::PaginaPrincipal pagina(c);
    ASSERT_FALSE(pagina.version().empty());
    pagina.ir_a("VividiRov");
    ASSERT_TRUE(pagina.muestra_vista("replay"));
    PaginaVividirov vista(c);

    // The stored defaults' estimate, the idle recorder, and the clips folder in the user's videos folder.
    EXPECT_EQ(vista.estimacion("≈ 77 MB"), "≈ 77 MB") << vista.texto_estimacion();
    EXPECT_TRUE(vista.muestra("Desactivado: actívalo en «Cuánto guarda», junto al tiempo de cada clip."));
    EXPECT_TRUE(vista.muestra((casa / "Vídeos" / "VividiRov").string()));
    EXPECT_TRUE(vista.captura(pagina, salida / "vividirov-ajustes.png"));

    // 45 s: the estimate follows at once, and the file gets it half a second after the last keystroke.
    vista.escribir_longitud("45");
    EXPECT_EQ(vista.estimacion("≈ 116 MB"), "≈ 116 MB") << vista.texto_estimacion();
    json::Valor guardado;
    EXPECT_TRUE(prueba::hasta(
        [&] {
          const auto v = json::parsear(prueba::leer(datos / "vividirov.json"));
          if (v && v->is_object())
            guardado = *v;
          return guardado.is_object() && guardado["segundos"] == 45;
        },
        10s))
        << json::compacto(guardado);

    ASSERT_TRUE(vista.pestana("Tus clips"));
    EXPECT_TRUE(vista.muestra("Aún no tienes clips"));
    EXPECT_TRUE(vista.muestra("O pulsa Alt + F9 para grabar desde ese momento hasta que vuelvas a pulsarla."));
    EXPECT_TRUE(vista.captura(pagina, salida / "vividirov-clips.png"));

    // No clip is served: the engine gets a 404 for a clip address, a track of it and any other path.
    for (const auto* d : {"clips://localhost/?r=%2Fhome%2Fa%2Fclip.mkv", "clips://localhost/?r=x&p=2", "clips://localhost/otra"})
      EXPECT_EQ(vista.video(d).rfind("error", 0), 0u) << d;
    // The editing commands answer the platform's "linux" after the path check.
    for (const auto* comando : {"replay_abrir_clip", "replay_borrar_clip"}) {
      const auto r = c.invocar(comando, {{"ruta", clip.string()}});
      EXPECT_EQ(r, (json::Valor{{"ok", false}, {"e", "linux"}})) << comando << ": " << json::compacto(r);
    }
    EXPECT_EQ(prueba::leer(clip), "no es un vídeo");
    c.terminar();
  }
  // A new start reads the file.
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  pagina.ir_a("VividiRov");
  ASSERT_TRUE(pagina.muestra_vista("replay"));
  PaginaVividirov vista(c);
  EXPECT_EQ(vista.longitud(), "45");
  EXPECT_EQ(vista.estimacion("≈ 116 MB"), "≈ 116 MB") << vista.texto_estimacion();

  // perf/vividirov: the estimate redrawn on every frame of a drag over the clip length, against the same
  // frames with nothing edited (the page's floor). Last, as it changes the stored length.
  if (std::getenv("ZIDIVUR_MEDIR_SUELO")) {
    // Frames under a virtual display on a loaded machine take a good part of a second each.
    c.limite_scripts(std::chrono::minutes(2));
    // Alternated, so that other work on the machine weighs on both; the medians of five each.
    std::vector<double> suelos, arrastres;
    for (int i = 0; i < 5; ++i) {
      suelos.push_back(vista.hueco(30, false));
      arrastres.push_back(vista.hueco(30, true));
    }
    std::ranges::sort(suelos);
    std::ranges::sort(arrastres);
    std::cout << "[perf] hueco al arrastrar " << arrastres[2] << " ms / suelo " << suelos[2] << " ms = "
              << arrastres[2] / std::max(suelos[2], 1.0) << " (meta <= 1)\n";
  }
}

}  // namespace
}  // namespace zidivur
