// The aim view's settings file, the hall of fame against a TLS server playing the backend (its once-a-minute
// check on a fake clock, the one-column probe and 1 against 1.0), and the sharing state.
#include <gtest/gtest.h>

#include "../imagenes/tienda_tls.h"
#include "../nucleo/temporal.h"
#include "aimqor/hall.h"
#include "nucleo/archivos.h"
#include "nucleo/json.h"
#include "nucleo/reloj.h"

namespace zidivur::aimqor {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using prueba::escribir;
using prueba::leer;

class Hall : public ::testing::Test {
 protected:
  // The record of set-aside files outlives a single test, so each one starts by clearing it.
  void SetUp() override { archivos::olvidar_apartados(); }
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  prueba::Variable xdg_c{"XDG_CONFIG_HOME", (casa / "config").string()};
  // Members are initialised in declaration order, so this has to stay below the three variables:
  // the path must be worked out once they point into the temporary folder.
  fs::path ajustes = *ruta_ajustes_hall();
};

TEST_F(Hall, AjustesDeLaVista) {
  EXPECT_EQ(leer_ajustes_hall(), AjustesHall{});
  for (const char* t : {"5", "null", "[]", "\"x\""})
    EXPECT_EQ(guardar_interfaz(*json::parsear(t)).error(), "ajustes no válidos") << t;
  json::Valor grande = json::Valor::object();
  // The text alone already fills the limit, so the braces, key and quotes around it push the
  // document over.
  grande["x"] = std::string(tamano_maximo_interfaz, 'x');
  EXPECT_EQ(guardar_interfaz(grande).error(), "ajustes no válidos");
  ASSERT_TRUE(guardar_interfaz(json::Valor::object()));
  // Saving the view's settings leaves compartir null, which records that no choice has been made
  // yet.
  EXPECT_EQ(leer(ajustes), "{\n  \"compartir\": null,\n  \"interfaz\": {}\n}");
  // Both settings live in one file, so the save that follows must keep this false while it
  // replaces interfaz.
  cambiar_compartir(false);
  ASSERT_TRUE(guardar_interfaz(json::Valor{{"modo", "rejilla"}}));
  EXPECT_EQ(leer_ajustes_hall(), (AjustesHall{false, json::Valor{{"modo", "rejilla"}}}));
  EXPECT_FALSE(compartir_permisos().compartir);
  // The two-element form is read too; a repeated key or a wrong type is damage.
  escribir(ajustes, R"([true,{"a":1}])");
  EXPECT_EQ(leer_ajustes_hall(), (AjustesHall{true, json::Valor{{"a", 1}}}));
  for (const char* t : {R"({"compartir":1})", R"({"compartir":true,"compartir":false})", "{} x"}) {
    // Each damaged text starts with a clean record and, through the removal below, without the
    // previous copy. The read then answers the defaults and moves the text unchanged to the
    // .dañado file.
    archivos::olvidar_apartados();
    escribir(ajustes, t);
    EXPECT_EQ(leer_ajustes_hall(), AjustesHall{}) << t;
    EXPECT_EQ(leer(ajustes.string() + ".dañado"), t);
    fs::remove(ajustes.string() + ".dañado");
  }
}

TEST_F(Hall, PermisosDeUnaInstalacionNueva) {
  // With nothing stored, sharing reads as true although activo and elegido are false.
  EXPECT_EQ(compartir_permisos(), (PermisosCompartir{false, true, "", false}));
  EXPECT_EQ(json::compacto(json::Valor(compartir_permisos())),
            R"({"activo":false,"compartir":true,"apodo":"","elegido":false})");
}

// Plays the backend on a local TLS server. The handler runs on the server's own thread, so the
// test takes `m` whenever it reads the counts or changes the reply while the server is up.
class Salon : public Hall {
 protected:
  void SetUp() override {
    Hall::SetUp();
    tls.servidor->Get("/rest/v1/publico", [this](const httplib::Request& req, httplib::Response& res) {
      EXPECT_EQ(req.get_param_value("clave"), "eq.aimqor");
      std::lock_guard l(m);
      const auto columnas = req.get_param_value("select");
      // Counted before the outage is checked, so requests that get a 500 are included in the
      // totals.
      ++pedidas[columnas];
      if (caido) {
        res.status = 500;
        return;
      }
      // The date column goes in every reply and the document just when it was asked for, which is
      // how the counts tell a probe from a download.
      json::Valor fila{{"actualizado", actualizado}};
      if (columnas == "actualizado,datos")
        fila["datos"] = datos;
      res.set_content(json::compacto(json::Valor::array({fila})), "application/json");
    });
    tls.arrancar();
  }
  std::optional<json::Valor> pedir() { return descargar_hall("aimqor", "aimqor_hall.json", consulta); }
  int cuenta(const std::string& c) {
    std::lock_guard l(m);
    // A column set nobody asked for reads as 0, since indexing the map creates the entry.
    return pedidas[c];
  }

  prueba::Variable backend{"ZIDIVUR_DIR_BACKEND", "https://backend.prueba/rest/v1"};
  prueba::TiendaTls tls{{"backend.prueba"}};
  reloj::RelojFalso reloj;
  ConsultaHall consulta;
  std::mutex m;
  std::map<std::string, int> pedidas;
  // Held as a JSON value rather than an int so that a test can switch it from 1 to 1.0.
  json::Valor actualizado = 1;
  json::Valor datos = json::Valor{{"categorias", json::Valor::object()}};
  bool caido = false;
};

TEST_F(Salon, UnaVezPorMinutoYSoloSiCambio) {
  // With nothing stored yet, the first call makes one probe and one download, then writes the
  // document with its date.
  EXPECT_EQ(pedir(), datos);
  EXPECT_EQ(cuenta("actualizado"), 1);
  EXPECT_EQ(cuenta("actualizado,datos"), 1);
  EXPECT_EQ(leer(*archivos::ruta_datos("aimqor_hall.json")),
            R"({"actualizado":1,"datos":{"categorias":{}}})");
  // Ten seconds later: the stored document, no request.
  reloj.avanzar(10s);
  EXPECT_EQ(pedir(), datos);
  EXPECT_EQ(cuenta("actualizado"), 1);
  // A minute after the first: the probe only, as nothing changed.
  reloj.avanzar(50s);
  {
    std::lock_guard l(m);
    datos = json::Valor{{"nuevo", true}};
  }
  // The document on the server is already different, but its date is still 1, so the stored one
  // must come back. The new one shows up when the date changes.
  EXPECT_EQ(pedir(), (json::Valor{{"categorias", json::Valor::object()}}));
  EXPECT_EQ(cuenta("actualizado"), 2);
  EXPECT_EQ(cuenta("actualizado,datos"), 1);
  // 1.0 is not 1: the document is downloaded again.
  reloj.avanzar(60s);
  {
    std::lock_guard l(m);
    actualizado = 1.0;
  }
  EXPECT_EQ(pedir(), (json::Valor{{"nuevo", true}}));
  EXPECT_EQ(cuenta("actualizado,datos"), 2);
  // The backend down: the last document.
  reloj.avanzar(60s);
  {
    std::lock_guard l(m);
    caido = true;
  }
  EXPECT_EQ(pedir(), (json::Valor{{"nuevo", true}}));
  // The probes fall at 0, 60, 120 and 180 seconds; the last one failed and still counts.
  EXPECT_EQ(cuenta("actualizado"), 4);
}

TEST_F(Salon, SinCacheYBackendCaidoEsNada) {
  {
    std::lock_guard l(m);
    caido = true;
  }
  // With no earlier document to fall back on, a failed request gives nothing and must not leave a
  // file behind.
  EXPECT_EQ(pedir(), std::nullopt);
  EXPECT_FALSE(fs::exists(*archivos::ruta_datos("aimqor_hall.json")));
}

}  // namespace
}  // namespace zidivur::aimqor
