// "historial.json": the play history joined both ways between the local files and the drive, its cached copy
// and its upload rules, on the fake clock.
#include <gtest/gtest.h>

#include "dos_equipos.h"

namespace zidivur::app::prueba_sincronizar {
namespace {

class Historial : public DosEquipos {
 protected:
  void SetUp() override {
    DosEquipos::SetUp();
    d.limpiar_registro();
  }

  void local(std::string_view archivo, std::string_view texto) {
    fs::create_directories(datos());
    prueba::escribir(datos() / std::string(archivo), std::string(texto));
  }
  json::Valor leido(std::string_view archivo) const { return J(prueba::leer(datos() / std::string(archivo))); }
  json::Valor nube() const { return J(d.contenido("historial.json").value())["archivos"]; }
  // Tagged downloads: each starts with the item's metadata (its version tag), present or not.
  std::size_t bajadas() const {
    return std::ranges::count_if(pedidas("GET"), [](const auto& p) { return p.ruta().ends_with("/historial.json"); });
  }
  std::size_t subidas() const { return pedidas("PUT", "historial.json").size(); }

  static std::string horas(int segundos) {
    return R"({"steam:1":{"segundos":)" + std::to_string(segundos) + R"(,"ultima_vez":5,"sesiones":1,"meses":{}}})";
  }
};

TEST_F(Historial, SinNadaEnLaNubeSeSubeLoLocalYLaNubeLlegaALosArchivos) {
  local("horas.json", horas(100));
  local("bench.json", R"([{"fecha":10,"enviada":false}])");
  ASSERT_TRUE(historial_sincronizar(false));
  EXPECT_EQ(subidas(), 1u);
  const auto texto = d.contenido("historial.json").value();
  EXPECT_EQ(texto.find('\n'), std::string::npos);  // compact
  const auto todo = J(texto);
  EXPECT_EQ(todo["equipo"], "Equipo A");
  EXPECT_EQ(todo["fecha"], ahora);
  EXPECT_EQ(nube()["horas.json"]["steam:1"]["segundos"], 100);
  EXPECT_EQ(nube()["bench.json"].size(), 1u);
  EXPECT_FALSE(nube().contains("aimqor.json"));

  // Another computer's history comes into the local files on its download.
  usar('B');
  local("horas.json", R"({"epic:2":{"segundos":7,"ultima_vez":1,"sesiones":1,"meses":{}}})");
  ASSERT_TRUE(historial_sincronizar(true));
  EXPECT_EQ(leido("horas.json")["steam:1"]["segundos"], 100);
  EXPECT_EQ(leido("bench.json").size(), 1u);
  EXPECT_EQ(nube()["horas.json"]["steam:1"]["segundos"], 100);
  EXPECT_EQ(nube()["horas.json"]["epic:2"]["segundos"], 7);
}

TEST_F(Historial, LaCopiaGuardadaSirveMediaHoraYForzarSiempreBaja) {
  local("horas.json", horas(100));
  ASSERT_TRUE(historial_sincronizar(false));
  d.limpiar_registro();

  // Ten minutes later, nothing new: not a single request.
  ahora += 600;
  ASSERT_TRUE(historial_sincronizar(false));
  EXPECT_TRUE(d.registro().empty());

  // A forced call downloads whatever the cache holds.
  ASSERT_TRUE(historial_sincronizar(true));
  EXPECT_EQ(bajadas(), 1u);
  EXPECT_EQ(subidas(), 0u);

  // A clock that went back counts as no time at all.
  d.limpiar_registro();
  ahora -= 5000;
  ASSERT_TRUE(historial_sincronizar(false));
  EXPECT_TRUE(d.registro().empty());

  // Half an hour after the download the copy is read again.
  ahora += 5000 + 1800;
  ASSERT_TRUE(historial_sincronizar(false));
  EXPECT_EQ(bajadas(), 1u);
  EXPECT_EQ(subidas(), 0u);
}

TEST_F(Historial, LoJugadoSubeEnSeguidaYLosResultadosEsperanMediaHora) {
  local("horas.json", horas(100));
  ASSERT_TRUE(historial_sincronizar(false));
  const auto primera = ahora;

  // Only a bench result, ten minutes after the upload: it waits.
  ahora = primera + 600;
  local("bench.json", R"([{"fecha":10,"enviada":false}])");
  d.limpiar_registro();
  ASSERT_TRUE(historial_sincronizar(false));
  EXPECT_EQ(subidas(), 0u);
  EXPECT_FALSE(nube().contains("bench.json"));

  // A game played: it goes up at once, the waiting result with it.
  ahora = primera + 900;
  local("horas.json", horas(160));
  ASSERT_TRUE(historial_sincronizar(false));
  EXPECT_EQ(subidas(), 1u);
  EXPECT_EQ(nube()["horas.json"]["steam:1"]["segundos"], 160);
  EXPECT_EQ(nube()["bench.json"].size(), 1u);

  // Another result: it waits 30 minutes from that upload, then the next cycle sends it.
  local("bench.json", R"([{"fecha":10,"enviada":false},{"fecha":20,"enviada":false}])");
  for (const auto& [despues, subidas_esperadas] : {std::pair{1000, 1u}, {1799, 1u}, {1800, 2u}}) {
    SCOPED_TRACE(despues);
    ahora = primera + 900 + despues;
    ASSERT_TRUE(historial_sincronizar(false));
    EXPECT_EQ(subidas(), subidas_esperadas);
  }
  EXPECT_EQ(nube()["bench.json"].size(), 2u);
}

TEST_F(Historial, UnaNubeDanadaSeGuardaAparteYSeReemplaza) {
  for (std::string_view danado : {"[1,2]", "{roto", R"({"archivos":[]})"}) {
    SCOPED_TRACE(danado);
    general::historial_olvidar();
    d.poner("historial.json", std::string(danado));
    local("horas.json", horas(100));
    ASSERT_TRUE(historial_sincronizar(false));
    EXPECT_EQ(d.contenido("historial.dañado.json"), danado);
    EXPECT_EQ(nube()["horas.json"]["steam:1"]["segundos"], 100);
  }
  // When it cannot be kept aside, nothing else happens.
  general::historial_olvidar();
  d.poner("historial.json", "[3]");
  d.fallar({.metodo = "PUT", .ruta = "historial.da", .estado = 500, .cuerpo = {}});
  EXPECT_FALSE(historial_sincronizar(false));
  EXPECT_EQ(d.contenido("historial.json"), "[3]");
  EXPECT_EQ(d.fallas_pendientes(), 0u);
}

TEST_F(Historial, UnFalloDeTransferenciaLoDevuelveYLaCopiaGuardadaSigue) {
  local("horas.json", horas(100));
  d.fallar({.metodo = "GET", .ruta = "historial.json", .estado = 500, .cuerpo = {}});
  const auto r = historial_sincronizar(false);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("500"), std::string::npos) << r.error();
  EXPECT_FALSE((*general::bloqueo_historial_nube())->copia);

  ASSERT_TRUE(historial_sincronizar(false));
  local("horas.json", horas(200));
  d.fallar({.metodo = "PUT", .ruta = "historial.json", .estado = 500, .cuerpo = {}});
  EXPECT_FALSE(historial_sincronizar(false));
  EXPECT_EQ((**general::bloqueo_historial_nube()).copia.value()["horas.json"]["steam:1"]["segundos"], 100);
  EXPECT_EQ(nube()["horas.json"]["steam:1"]["segundos"], 100);
  // The next cycle tries again.
  ASSERT_TRUE(historial_sincronizar(false));
  EXPECT_EQ(nube()["horas.json"]["steam:1"]["segundos"], 200);
}

// B reads the history, another computer uploads its own, then B uploads: B's upload is refused, B reads again
// and joins that history with its own. (The other computer's upload is put straight in the drive: in this
// process B holds the history lock the whole time.)
TEST_F(Historial, LaCarreraEntreDosEquiposGuardaLoDeAmbos) {
  local("horas.json", horas(100));
  int veces = 0;
  fijar_antes_de_subir([&](std::string_view nombre) {
    if (nombre != "historial.json" || veces++ > 0)
      return;
    d.poner("historial.json",
            R"({"version":1,"equipo":"Otro","archivos":{"horas.json":{"epic:2":{"segundos":7,"ultima_vez":1,"sesiones":1,"meses":{}}}}})");
  });
  ASSERT_TRUE(historial_sincronizar(false));
  fijar_antes_de_subir({});
  EXPECT_EQ(veces, 2);
  EXPECT_EQ(nube()["horas.json"]["steam:1"]["segundos"], 100);
  EXPECT_EQ(nube()["horas.json"]["epic:2"]["segundos"], 7);
  EXPECT_EQ(leido("horas.json")["epic:2"]["segundos"], 7);
  EXPECT_EQ(bajadas(), 2u);
  EXPECT_EQ(subidas(), 2u);

  // After its own upload the drive's tag is unknown: a new change reads the file again before writing.
  d.limpiar_registro();
  local("horas.json", R"({"steam:1":{"segundos":150,"ultima_vez":5,"sesiones":1,"meses":{}},
                          "epic:2":{"segundos":7,"ultima_vez":1,"sesiones":1,"meses":{}}})");
  ASSERT_TRUE(historial_sincronizar(false));
  EXPECT_EQ(bajadas(), 1u);
  EXPECT_EQ(subidas(), 1u);
  EXPECT_EQ(nube()["horas.json"]["steam:1"]["segundos"], 150);
}

TEST_F(Historial, OtroEquipoQueSiempreEscribeDaElAvisoTrasTresLecturas) {
  local("horas.json", horas(100));
  fijar_antes_de_subir([&](std::string_view) { d.poner("historial.json", R"({"archivos":{}})"); });
  const auto r = historial_sincronizar(false);
  fijar_antes_de_subir({});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Otro equipo está cambiando tu nube a la vez: se volverá a intentar más tarde.");
  EXPECT_EQ(bajadas(), 3u);
  EXPECT_EQ(subidas(), 3u);
}

TEST_F(Historial, ReunirLeeLosCincoArchivosYDejaFueraLosIlegibles) {
  local("horas.json", horas(1));
  local("aimqor.json", R"([{"fecha":1}])");
  local("bench.json", "{roto");
  const auto r = historial_reunir().value();
  EXPECT_EQ(json::compacto(r["archivos"]),
            R"({"horas.json":{"steam:1":{"segundos":1,"ultima_vez":5,"sesiones":1,"meses":{}}},"aimqor.json":[{"fecha":1}]})");
}

}  // namespace
}  // namespace zidivur::app::prueba_sincronizar
