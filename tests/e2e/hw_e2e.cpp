// The hardware inventory in the real program, on the AMD desktop's fixture tree behind the system's roots:
// hw_refrescar, then hw_estado answers the tree's golden record and "hw.json" holds it indented; after a
// restart the record is there before any refresh; a damaged "hw.json" lies beside the new one after the next.
#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class InventarioE2e : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    // The probe's roots: a copy of the tree (the program reads it only, but the fixture is not to be touched).
    fs::copy(fs::path(ZIDIVUR_DATOS_HW) / "escritorio-amd", casa.ruta() / "maquina",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::create_directories(casa.ruta() / "maquina" / "run");
    for (auto [variable, carpeta] : {std::pair{"ZIDIVUR_RAIZ_SYS", "sys"}, {"ZIDIVUR_RAIZ_PROC", "proc"},
                                     {"ZIDIVUR_RAIZ_ETC", "etc"}, {"ZIDIVUR_RAIZ_USR", "usr"},
                                     {"ZIDIVUR_RAIZ_RUN", "run"}})
      variables.push_back(std::make_unique<prueba::Variable>(variable, (casa.ruta() / "maquina" / carpeta).string()));
    variables.push_back(std::make_unique<prueba::Variable>("LC_MESSAGES", ""));
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
  }
  void TearDown() override { prueba::terminar_programas(programa); }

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

}  // namespace
}  // namespace zidivur
