// The battery commands through the real command table.
#include "../comun/arbol.h"
#include "sensores/comandos_baterias.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "nucleo/tr.h"
#include "sensores/baterias_internas.h"
#include "upower_simulado.h"

namespace zidivur::sensores {
namespace {
namespace fs = std::filesystem;
using namespace prueba;

const fs::path datos = ZIDIVUR_DATOS_SENSORES;

class ComandosBaterias : public ::testing::Test {
 protected:
  void SetUp() override {
    idioma::fijar_idioma("es");
    comandos::olvidar_comandos();
    registrar_comandos_baterias();
  }
  void TearDown() override { comandos::olvidar_comandos(); }

  std::string registro() {
    auto r = invocar("bateria_registro");
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r && r->is_string() ? r->get<std::string>() : "<sin texto>";
  }

  // The command's answers, in Spanish and in French, on the power-supply tree `arbol` once the listing has
  // seen the devices that `poner` gives UPower.
  std::vector<json::Valor> play_qor(const char* arbol, const std::function<void(UPowerSimulado&)>& poner) {
    BusPrivado bus;
    Variable direccion("DBUS_SYSTEM_BUS_ADDRESS", bus.direccion());
    Variable sys("ZIDIVUR_RAIZ_SYS", (datos / arbol).string());
    UPowerSimulado upower(bus);
    poner(upower);
    cache_upower().olvidar();
    listar_baterias();
    cache_upower().esperar_refresco();
    std::vector<json::Valor> respuestas;
    for (const char* idioma : {"es", "fr"}) {
      idioma::fijar_idioma(idioma);
      auto r = invocar("baterias_play_qor");
      EXPECT_TRUE(r) << (r ? "" : r.error());
      if (r)
        respuestas.push_back(std::move(*r));
    }
    idioma::fijar_idioma("es");
    cache_upower().olvidar();
    return respuestas;
  }

  CarpetaTemporal tmp;
  Variable tmpdir{"TMPDIR", tmp.ruta().string()};
};

TEST_F(ComandosBaterias, RegistroDeLosArchivosQueHay) {
  EXPECT_EQ(registro(), "");
  escribir(tmp / "CorvalenZidiVur-razer.txt", "ok\n");
  EXPECT_EQ(registro(), "== CorvalenZidiVur-razer.txt\nok\n");
  // In the fixed order, whatever order they were written in; the text exactly as read.
  escribir(tmp / "CorvalenZidiVur-arctis.txt", "  batería 80 %");
  EXPECT_EQ(registro(), "== CorvalenZidiVur-arctis.txt\n  batería 80 %\n== CorvalenZidiVur-razer.txt\nok\n");
  // Blank, not UTF-8, or under another name: skipped.
  escribir(tmp / "CorvalenZidiVur-mandos.txt", " \n\t\n");
  escribir(tmp / "CorvalenZidiVur-8bitdo.txt", "\xff\xfe");
  escribir(tmp / "CorvalenZidiVur-otro.txt", "no");
  escribir(tmp / "CorvalenZidiVur-compx.txt", "");
  EXPECT_EQ(registro(), "== CorvalenZidiVur-arctis.txt\n  batería 80 %\n== CorvalenZidiVur-razer.txt\nok\n");
}

// Anyone may leave these names in the temporary folder: a pipe nobody writes to, a link to an endless device, a
// huge file or another user's file would each hold the command (and every one queued behind it). It answers
// without them.
TEST_F(ComandosBaterias, RegistroSinTrampasDeOtros) {
  ASSERT_EQ(::mkfifo((tmp / "CorvalenZidiVur-arctis.txt").c_str(), 0666), 0);
  fs::create_symlink("/dev/zero", tmp / "CorvalenZidiVur-8bitdo.txt");
  escribir(tmp / "CorvalenZidiVur-razer.txt", std::string(2 << 20, 'x'));
  escribir(tmp / "bueno.txt", "de un enlace\n");
  fs::create_symlink(tmp / "bueno.txt", tmp / "CorvalenZidiVur-compx.txt");
  escribir(tmp / "CorvalenZidiVur-mandos.txt", "mando 50 %\n");
  EXPECT_EQ(registro(), "== CorvalenZidiVur-mandos.txt\nmando 50 %\n");

  // Up to 1 MiB is still a log.
  escribir(tmp / "CorvalenZidiVur-razer.txt", std::string(1 << 20, 'x'));
  EXPECT_EQ(registro().size(), std::string("== CorvalenZidiVur-mandos.txt\nmando 50 %\n").size() +
                                   std::string("\n== CorvalenZidiVur-razer.txt\n").size() + (1u << 20));
}

TEST_F(ComandosBaterias, RegistroSinElArchivoDeOtroUsuario) {
  escribir(tmp / "CorvalenZidiVur-mandos.txt", "de otro\n");
  if (::chown((tmp / "CorvalenZidiVur-mandos.txt").c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "sin permiso para dar el archivo a otro usuario (solo root puede)";
  EXPECT_EQ(registro(), "");
}

TEST_F(ComandosBaterias, PlayQorMuestraElEquipoLosCascosYLosMandos) {
  const auto r = play_qor("fuentes-portatil-intel", [](UPowerSimulado& upower) {
    upower.anadir("raton", {tipo(5), alimenta(false), modelo("G502"), porcentaje(55), estado(2)});
    upower.anadir("cascos", {tipo(17), alimenta(false), modelo("Arctis Nova 7"), porcentaje(100.4), estado(1)});
    upower.anadir("mando", {tipo(12), alimenta(false), modelo("DualSense"), porcentaje(64), estado(2)});
    // A headset that reports neither a level nor charging is left out.
    upower.anadir("auriculares", {tipo(19), alimenta(false), modelo("WH-1000XM4"), estado(2)});
    upower.anadir("teclado", {tipo(6), alimenta(false), modelo("K70"), porcentaje(90), estado(1)});
  });
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(json::compacto(r[0]), R"([{"tipo":"equipo","nombre":"Batería","nivel":87,"cargando":true},)"
                                  R"({"tipo":"cascos","nombre":"Cascos","nivel":null,"cargando":true},)"
                                  R"({"tipo":"mando","nombre":"Mando","nivel":64,"cargando":false}])");
  EXPECT_EQ(r[1][0]["nombre"], "Batterie");
  EXPECT_EQ(r[1][1]["nombre"], "Casque");
}

TEST_F(ComandosBaterias, PlayQorEnUnSobremesaConUnRatonEstaVacia) {
  const auto r = play_qor("fuentes-sobremesa-inalambricos", [](UPowerSimulado& upower) {
    upower.anadir("raton", {tipo(5), alimenta(false), modelo("G502"), porcentaje(55), estado(1)});
  });
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(json::compacto(r[0]), "[]");
}

}  // namespace
}  // namespace zidivur::sensores
