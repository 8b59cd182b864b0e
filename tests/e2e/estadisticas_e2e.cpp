// The community statistics view in the real program, on a fixture home whose public database holds the daily
// statistics and the machines' rows: the top tab and the hardware tab's card lead with the user's own graphics
// brand, marked; a filter on the hardware tab that leaves two machines shows no distribution. All three pictured.
#include <gtest/gtest.h>

#include "../bd_publica/bd_prueba.h"
#include "../comun/arbol.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Builds a whole home on disk before the program starts: settings, the user's hardware and a
// public database. The test then drives the page through a Conductor session and reads what the
// view shows as text. The expected figures all come from the rows written in SetUp, so the two
// must change together. The home is declared first because the data path is built from it, and it
// is destroyed after the variables that point into it have been restored.
class Estadisticas : public testing::Test {
 protected:
  void SetUp() override {
    // Kept in a member so that the variables last for the whole test: an unnamed result would put
    // them back at the end of this line, before the program is started and inherits them.
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    // This sends SIGTERM and returns without waiting for the exit, so the next line must hold
    // before the new home is filled.
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
    fs::create_directories(casa / ".local/share/Steam/steamapps");
    // The brand here has to match a value of 'Gráfica (marca)' in the database exactly, or no row
    // would be marked as the user's.
    prueba::escribir(datos / "hw.json", R"({"cpu_marca": "AMD", "cpu_modelo": "AMD Ryzen 5 5600X 6-Core Processor",
      "gpu_marca": "AMD", "gpu_modelo": "AMD Radeon RX 7800 XT", "gpu_vram_gb": 16.0, "ram_gb": 32})");
    // The totals agree with the single rows: AMD is in 3 of the 6, so 50.0 %, and 32 GB in 4, so
    // 66.7 %. Each row lists its values in the order of hw_columns.
    prueba::crear_bd(datos / "CorvalenZidiVur.db", std::string(prueba::esquema_reglas) + R"sql(
INSERT INTO meta VALUES ('version', '1'), ('hw_installations', '6'), ('hw_days', '30'),
  ('generated_at', '2026-12-01T08:00:00Z'), ('hw_columns', '["Gráfica (marca)","RAM","Tipo de equipo"]');
CREATE TABLE hardware_stats(category TEXT, value TEXT, installations INTEGER, percent REAL, position INTEGER);
INSERT INTO hardware_stats VALUES
  ('Gráfica (marca)', 'AMD', 3, 50.0, 0), ('Gráfica (marca)', 'NVIDIA', 2, 33.3, 1), ('Gráfica (marca)', 'Intel', 1, 16.7, 2),
  ('RAM', '32 GB', 4, 66.7, 0), ('RAM', '16 GB', 2, 33.3, 1),
  ('Tipo de equipo', 'Sobremesa', 5, 83.3, 0), ('Tipo de equipo', 'Portátil', 1, 16.7, 1);
CREATE TABLE hardware_rows(data TEXT, position INTEGER);
INSERT INTO hardware_rows VALUES
  ('["AMD","32 GB","Sobremesa"]', 0), ('["AMD","32 GB","Sobremesa"]', 1), ('["AMD","16 GB","Portátil"]', 2),
  ('["NVIDIA","32 GB","Sobremesa"]', 3), ('["NVIDIA","16 GB","Sobremesa"]', 4), ('["Intel","32 GB","Sobremesa"]', 5);)sql");
  }
  // GoogleTest runs this after a failed ASSERT too, so a program left open by a test that stopped
  // early still gets its signal.
  void TearDown() override { prueba::terminar_programas(programa); }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_F(Estadisticas, ElTopMarcaLoTuyoYUnFiltroDeDosEquiposNoEnsenaNada) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  pagina.ir_a("Estadísticas");
  ASSERT_TRUE(pagina.muestra_vista("estadisticas"));
  // The script answers an empty text until the view reports data-estado=ok. The 6 and the 30 match
  // hw_installations and hw_days.
  EXPECT_NE(c.esperar_texto("return document.querySelector('[data-vista=estadisticas][data-estado=ok]')?.textContent ?? '';", 60s)
                .find("6 equipos de la comunidad (últimos 30 días)"),
            std::string::npos);
  // The user's AMD card leads the graphics brands, marked as theirs.
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-item=\"Gráfica (marca)\"][data-mio]')?.querySelector('.font-extrabold')?.textContent ?? '';"),
            "AMD · tú");
  EXPECT_TRUE(pagina.captura(salida / "estadisticas-top.png"));

  c.ejecutar("document.querySelector('[data-pestana=hardware]').click(); return '';");
  // textContent joins the cells without spaces: the leading 1, the marked brand, then 50% and the
  // 3 installations.
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-tarjeta=\"Gráfica (marca)\"] [data-fila=AMD]')?.textContent ?? '';"),
            "1AMD · tú50% · 3");
  EXPECT_TRUE(pagina.captura(salida / "estadisticas-hardware.png"));
  // The prototype's own setter goes around any setter a page framework has put on the element, and
  // the bubbling change event reaches listeners on its ancestors. The answer stays empty until the
  // select exists.
  ASSERT_EQ(c.esperar_texto("const s = [...document.querySelectorAll('[data-prueba=filtros] label')]"
                            ".find((l) => l.textContent.startsWith('Gráfica (marca)'))?.querySelector('select');"
                            "if (!s) return '';"
                            "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, 'NVIDIA');"
                            "s.dispatchEvent(new Event('change', {bubbles: true})); return 'sí';"),
            "sí");
  // NVIDIA is in the rows at positions 3 and 4: 2 / 6 gives 33,3 %, with the Spanish decimal
  // comma.
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-prueba=coinciden]')?.textContent ?? '';"),
            "Coinciden 2 de 6 equipos (33,3 %).");
  EXPECT_EQ(c.esperar_texto("return document.querySelector('[data-prueba=pocos] h3')?.textContent ?? '';"),
            "Muy pocos equipos con estos filtros");
  // Asked once, without waiting, because the notice read just above shows that the filtered view
  // is already drawn.
  EXPECT_EQ(c.ejecutar("return document.querySelectorAll('[data-tarjeta]').length;"), 0);
  // The filter chosen on the hardware tab is counted on this other tab as well; its label and the
  // count run together in textContent.
  EXPECT_EQ(c.ejecutar("return document.querySelector('[data-pestana=sistema]').textContent;"), "Sistema e Internet1 filtro puesto");
  EXPECT_TRUE(pagina.captura(salida / "estadisticas-pocos.png"));
  c.terminar();
}

}  // namespace
}  // namespace zidivur
