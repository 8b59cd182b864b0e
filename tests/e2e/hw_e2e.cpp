// The hardware inventory in the real program, on fixture trees of tests/hw/datos behind the system's roots (a
// tree's bin/, its nvidia-smi, first on the search path). The AMD desktop: hw_refrescar, then hw_estado answers
// the tree's golden record and "hw.json" holds it indented; after a restart the record is there before any
// refresh; a damaged "hw.json" lies beside the new one after the next. The GeForce desktop, in Spanish and in
// English: "Mirar ahora" in "Tu PC" shows the graphics row with its partner and watts, the Resizable BAR
// warning and both monitors, pictured 1280 and 1920 wide; "OLED" chosen for the main monitor stays after a
// restart and another refresh.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"
#include "ventanas.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class MaquinaE2e : public testing::Test {
 protected:
  void preparar(const std::string& arbol, const char* locale) {
    variables = prueba::entorno_del_programa(casa.ruta(), locale);
    // The probe's roots: a copy of the tree (the program reads it only, but the fixture is not to be touched).
    const auto maquina = casa.ruta() / "maquina";
    fs::copy(fs::path(ZIDIVUR_DATOS_HW) / arbol, maquina, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::create_directories(maquina / "run");
    for (auto [variable, carpeta] : {std::pair{"ZIDIVUR_RAIZ_SYS", "sys"}, {"ZIDIVUR_RAIZ_PROC", "proc"},
                                     {"ZIDIVUR_RAIZ_ETC", "etc"}, {"ZIDIVUR_RAIZ_USR", "usr"},
                                     {"ZIDIVUR_RAIZ_RUN", "run"}})
      variables.push_back(std::make_unique<prueba::Variable>(variable, (maquina / carpeta).string()));
    variables.push_back(std::make_unique<prueba::Variable>("LC_MESSAGES", ""));
    if (fs::is_directory(maquina / "bin"))
      variables.push_back(
          std::make_unique<prueba::Variable>("PATH", (maquina / "bin").string() + ":" + std::getenv("PATH")));
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  // Opens "Tu PC" from the sidebar's "Opciones".
  static bool abrir_tu_pc(prueba::Conductor& c, const std::string& opciones) {
    prueba::PaginaPrincipal(c).ir_a(opciones);
    prueba::PaginaOpciones dialogo(c);
    return dialogo.abierto() && dialogo.seccion("pc");
  }

  // Starts the program and waits for its page.
  void abrir(prueba::Conductor& c) {
    ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
    prueba::PaginaPrincipal pagina(c);
    ASSERT_FALSE(pagina.version().empty());
  }

  // The answer of hw_estado ("v" of its envelope).
  json::Valor estado(prueba::Conductor& c) {
    const auto r = c.invocar("hw_estado", json::Valor::object());
    EXPECT_EQ(r.value("ok", false), true) << json::compacto(r);
    return r.contains("v") ? r["v"] : json::Valor();
  }

  // Refreshes and waits until hw_estado answers a record of a refresh made after `desde` (Unix seconds).
  json::Valor refrescar(prueba::Conductor& c, std::uint64_t desde) {
    const auto r = c.invocar("hw_refrescar", json::Valor::object());
    EXPECT_EQ(json::compacto(r), R"({"ok":true,"v":null})");
    json::Valor v;
    EXPECT_TRUE(prueba::hasta(
        [&] {
          v = estado(c);
          return v.is_object() && v["fecha"].get<std::uint64_t>() >= desde;
        },
        60s));
    return v;
  }

  // The golden record of the tree, with the time of this run's detection.
  static json::Valor dorado(const json::Valor& obtenido) {
    auto d = json::parsear_estricto(prueba::leer(fs::path(ZIDIVUR_DATOS_HW) / "escritorio-amd/esperado-hw.json"));
    EXPECT_TRUE(d);
    (*d)["fecha"] = obtenido["fecha"];
    return *d;
  }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa.ruta() / "datos" / "com.corvalen.zidivur";
  const std::string programa = ZIDIVUR_PROGRAMA;
};

class InventarioE2e : public MaquinaE2e {
 protected:
  void SetUp() override { preparar("escritorio-amd", "es_ES.UTF-8"); }
};

TEST_F(InventarioE2e, RefrescarGuardaElRegistroQueSigueTrasReiniciarYUnoDanadoQuedaAparte) {
  const auto antes = static_cast<std::uint64_t>(std::time(nullptr));
  json::Valor primero;
  {
    prueba::Conductor c;
    abrir(c);
    EXPECT_TRUE(estado(c).is_null());
    primero = refrescar(c, antes);
    EXPECT_TRUE(json::iguales(primero, dorado(primero))) << json::bonito(primero);
    const auto texto = prueba::leer(datos / "hw.json");
    const auto guardado = json::parsear_estricto(texto);
    ASSERT_TRUE(guardado);
    EXPECT_TRUE(json::iguales(*guardado, primero));
    EXPECT_EQ(texto, json::bonito(*guardado));  // indented with two blanks, keys in the record's order
    c.terminar();
  }
  {
    // Before any refresh ("revision" waits 300 s): the stored record.
    prueba::Conductor c;
    abrir(c);
    EXPECT_TRUE(json::iguales(estado(c), primero));
    c.terminar();
  }
  const std::string danado = "{\"cpu_nucleos\": -1, \"red_bajada_mbps\": 480.5}";
  prueba::escribir(datos / "hw.json", danado);
  {
    prueba::Conductor c;
    abrir(c);
    const auto nuevo = refrescar(c, antes);
    EXPECT_TRUE(json::iguales(nuevo, dorado(nuevo)));
    EXPECT_EQ(prueba::leer(datos / "hw.json.dañado"), danado);
    const auto guardado = json::parsear_estricto(prueba::leer(datos / "hw.json"));
    ASSERT_TRUE(guardado);
    EXPECT_TRUE(json::iguales(*guardado, nuevo));
    c.terminar();
  }
}

struct IdiomaTuPc {
  const char* locale;
  const char* codigo;
  const char* opciones;  // the sidebar entry
  const char* mirar;     // the link without an inventory
  const char* volver;    // the footer's link
  const char* monitores; // the two monitor lines
  const char* memoria;   // the memory row, whose speed nothing read
};

void PrintTo(const IdiomaTuPc& i, std::ostream* os) { *os << i.codigo; }

const IdiomaTuPc idiomas_tu_pc[] = {
    {"es_ES.UTF-8", "es", "Opciones", "Mirar ahora", "Volver a mirar",
     "LG 27GL850 27\" · 2560x1440 · 144 Hz · principal|DELL S2421HS 24\" · 1920x1080 · 60 Hz",
     "32 GB · memoria virtual 8 GB"},
    {"en_US.UTF-8", "en", "Options", "Check now", "Check again",
     "LG 27GL850 27\" · 2560x1440 · 144 Hz · main|DELL S2421HS 24\" · 1920x1080 · 60 Hz",
     "32 GB · virtual memory 8 GB"},
};

class TuPcE2e : public MaquinaE2e, public testing::WithParamInterface<IdiomaTuPc> {
 protected:
  void SetUp() override { preparar("escritorio-geforce", GetParam().locale); }

  // The main monitor's panel in the stored record and in the chosen panels' file.
  bool panel_guardado(prueba::Conductor& c, const std::string& panel) {
    const auto hw = estado(c);
    const auto paneles = json::parsear(prueba::leer(datos / "paneles.json"));
    return hw.is_object() && !hw["monitores"].empty() && hw["monitores"][0]["panel"] == panel &&
           hw["pantalla_panel"] == panel && paneles && paneles->value("GSM5B9A", "") == panel;
  }

  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_P(TuPcE2e, TrasMirarMuestraLaGraficaElAvisoYLasPantallasYElPanelElegidoSigue) {
  const auto& idioma = GetParam();
  const std::string codigo = idioma.codigo;
  std::uint64_t primera = 0;
  {
    prueba::Conductor c;
    abrir(c);
    prueba::PaginaPrincipal pagina(c);
    ASSERT_TRUE(pagina.en_idioma(codigo, idioma.opciones));
    ASSERT_TRUE(abrir_tu_pc(c, idioma.opciones));
    prueba::PaginaTuPc tu_pc(c);
    ASSERT_TRUE(tu_pc.pulsar(idioma.mirar));
    // The proprietary driver reports no video memory, so the row has none; partner and watts (nvidia-smi) it has.
    EXPECT_TRUE(tu_pc.esperar_filas("grafica", "NVIDIA GeForce RTX 4070 · MSI · 200 W", 60s)) << tu_pc.filas("grafica");
    EXPECT_NE(tu_pc.aviso("grafica").find("Resizable BAR"), std::string::npos) << tu_pc.aviso("grafica");
    EXPECT_EQ(tu_pc.filas("memoria"), idioma.memoria);
    EXPECT_EQ(tu_pc.aviso("memoria"), "");
    EXPECT_EQ(tu_pc.filas("monitor"), idioma.monitores);
    EXPECT_EQ(tu_pc.paneles(), "|");
    const auto hw = estado(c);
    ASSERT_TRUE(hw.is_object());
    primera = hw["fecha"].get<std::uint64_t>();

    for (const auto [ancho, alto] : {std::pair{1280, 800}, {1920, 1080}}) {
      ASSERT_TRUE(prueba::tamano_de_ventana(ancho, alto));
      const auto tamano = std::to_string(ancho) + "x" + std::to_string(alto);
      ASSERT_TRUE(prueba::hasta([&] { return c.ejecutar("return innerWidth + 'x' + innerHeight;") == tamano; }, 10s));
      c.ejecutar("document.querySelectorAll('[data-dialogo=opciones] *').forEach((e) => { if (e.scrollTop) e.scrollTop = 0; });"
                 "return '';");
      // Two frames later the new size is painted.
      c.ejecutar_async("const listo = arguments[arguments.length - 1];"
                       "requestAnimationFrame(() => requestAnimationFrame(() => listo('')));");
      EXPECT_TRUE(pagina.captura(salida / ("tu_pc_" + codigo + "_" + std::to_string(ancho) + ".png")));
    }

    ASSERT_TRUE(tu_pc.elegir_panel(0, "OLED"));
    EXPECT_TRUE(prueba::hasta([&] { return panel_guardado(c, "OLED"); }, 10s)) << json::compacto(estado(c));
    EXPECT_EQ(tu_pc.paneles(), "OLED|");
    c.terminar();
  }
  {
    // After a restart the stored choice is shown, and another refresh keeps it.
    prueba::Conductor c;
    abrir(c);
    ASSERT_TRUE(abrir_tu_pc(c, idioma.opciones));
    prueba::PaginaTuPc tu_pc(c);
    EXPECT_TRUE(prueba::hasta([&] { return tu_pc.paneles() == "OLED|"; }, 30s)) << tu_pc.paneles();
    ASSERT_TRUE(tu_pc.pulsar(idioma.volver));
    EXPECT_TRUE(prueba::hasta(
        [&] {
          const auto hw = estado(c);
          return hw.is_object() && hw["fecha"].get<std::uint64_t>() > primera;
        },
        60s));
    EXPECT_TRUE(panel_guardado(c, "OLED")) << json::compacto(estado(c));
    EXPECT_TRUE(tu_pc.esperar_filas("grafica", "NVIDIA GeForce RTX 4070 · MSI · 200 W"));
    EXPECT_EQ(tu_pc.paneles(), "OLED|");
    c.terminar();
  }
}

INSTANTIATE_TEST_SUITE_P(Idiomas, TuPcE2e, testing::ValuesIn(idiomas_tu_pc), [](const auto& i) {
  return std::string(i.param.codigo);
});

}  // namespace
}  // namespace zidivur
