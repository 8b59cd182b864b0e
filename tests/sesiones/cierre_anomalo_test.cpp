// The crash check against a stand-in "coredumpctl" found on the search path.
#include "sesiones/cierre_anomalo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../comun/llamadas.h"
#include "../nucleo/temporal.h"
#include "horas/comandos.h"
#include "nucleo/reloj.h"
#include "sesiones/vigilante.h"

namespace zidivur::sesiones {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fixture that puts a scripted crash-dump tool ahead of the system folders on PATH and swaps the
// copy for a recorder, so a test can follow a verdict from the tool's answer to the copy
// requested.
class CierreAnomalo : public testing::Test {
 protected:
  // The copy asked for is recorded, not made.
  void SetUp() override {
    // The text for cierre is picked by its numeric value, so the array must keep the order of
    // rozovaz::Cierre.
    fijar_copiador([](const tiendas::Juego& j, rozovaz::Motivo motivo, rozovaz::Cierre cierre) {
      static constexpr const char* cierres[] = {"crasheo", "colgado", "ninguno"};
      prueba::anotar("respaldar_juego " + j.id + " " + std::string(rozovaz::nombre_motivo(motivo)) + " " +
                     cierres[static_cast<int>(cierre)]);
    });
  }
  void TearDown() override { fijar_copiador({}); }
  // A "coredumpctl" that notes its arguments and runs this shell body.
  void herramienta(const std::string& cuerpo) {
    fs::create_directories(t / "bin");
    const auto ruta = t / "bin" / "coredumpctl";
    // The arguments are written before the body runs, so the file "argumentos" exists whenever the
    // tool was started, even if the body then fails or hangs.
    prueba::escribir(ruta, "#!/bin/sh\necho \"$@\" > '" + (t / "argumentos").string() + "'\n" + cuerpo + "\n");
    ::chmod(ruta.c_str(), 0755);
  }
  std::string volcado(std::uint64_t usuario, const std::string& exe) {
    // The path goes in unescaped, inside both a JSON string and a shell-quoted word, so it must
    // hold no quotes.
    return R"(echo '[{"time":1,"pid":9,"uid":)" + std::to_string(usuario) + R"(,"gid":1,"sig":11,"corefile":"present","exe":")" +
           exe + R"(","size":1}]')";
  }
  prueba::CarpetaTemporal t;
  // Must stay declared after t: members are built in declaration order and this one uses the
  // folder.
  prueba::Variable path{"PATH", (t / "bin").string() + ":/usr/bin:/bin"};
  const std::uint64_t uid = ::getuid();
};

TEST_F(CierreAnomalo, ElFinalSeDecidePorLosInformesYLosVolcadosDelUsuario) {
  struct Caso {
    const char* que;
    std::vector<std::string> programas;
    std::optional<std::string> herramienta;  // nothing: not installed
    Final esperado;
    bool consulta;
  };
  // An empty program list and a crash reporter among the programs both settle the result before
  // the tool is asked. Otherwise a dump counts if its uid matches and its path fits a program
  // whatever the case: "/home/a/Juegos/Bin/GAME.exe" fits "bin/game.exe".
  const Caso casos[] = {
      {"sin programas", {}, volcado(uid, "/x/game.exe"), Final::normal, false},
      {"un informe de fallos", {"bin/game.exe", "engine/CrashReporter.exe"}, "exit 1", Final::crasheo, false},
      {"volcado del usuario", {"bin/game.exe"}, volcado(uid, "/home/a/Juegos/Bin/GAME.exe"), Final::crasheo, true},
      {"volcado de otro usuario", {"bin/game.exe"}, volcado(uid + 1, "/x/game.exe"), Final::normal, true},
      {"volcado de otro programa", {"bin/game.exe"}, volcado(uid, "/x/otro.exe"), Final::normal, true},
      {"sin herramienta", {"bin/game.exe"}, std::nullopt, Final::normal, false},
      {"respuesta que no es una lista", {"bin/game.exe"}, R"(echo '{"uid":0}'; exit 1)", Final::normal, true},
      {"respuesta que no es JSON", {"bin/game.exe"}, "echo 'No coredumps found.'", Final::normal, true},
  };
  for (const auto& c : casos) {
    // Both leftovers go: an old script would serve the case without a tool, and an old argument
    // file would look like a query.
    fs::remove_all(t / "bin");
    fs::remove(t / "argumentos");
    if (c.herramienta)
      herramienta(*c.herramienta);
    EXPECT_EQ(decidir_final(c.programas, 7200, uid), c.esperado) << c.que;
    EXPECT_EQ(fs::exists(t / "argumentos"), c.consulta) << c.que;
  }
  // The query reaches back over the session and a minute more.
  EXPECT_EQ(prueba::leer(t / "argumentos"), "--json=short --no-pager --quiet --since=-7260s list\n");
}

TEST_F(CierreAnomalo, UnaHerramientaColgadaSeTerminaEnSuLimiteYElFinalEsNormal) {
  // The script prints a matching dump first and then hangs, so a normal result shows that the
  // answer of a tool cut off at its limit is not used. With exec the sleep takes over the script's
  // own process instead of being its child.
  herramienta(volcado(uid, "/x/game.exe") + "\nexec sleep 60");
  const auto antes = std::chrono::steady_clock::now();
  EXPECT_EQ(decidir_final({"game.exe"}, 60, uid, 300ms), Final::normal);
  // Far above the 300 ms limit and far below the 60 s sleep, so a slow machine passes and a
  // missing limit does not.
  EXPECT_LT(std::chrono::steady_clock::now() - antes, 5s);
}

TEST_F(CierreAnomalo, LaCopiaLlevaElMotivoDelFinalYLosProgramasVienenDeLaSesionODeLasHoras) {
  reloj::RelojFalso reloj;  // the 4 s for the system to write its dump pass at once
  horas::Horas horas;
  (void)horas.con([](horas::DatosHoras& d) { d.juegos["steam:2"].exes = {"bin/dos.exe"}; });
  // The registration is withdrawn at the end of the test, while horas still exists.
  comandos::registrar_estado(horas);
  (void)exes_cerrados().con([](auto& m) { m = std::map<std::string, std::vector<std::string>>{{"steam:1", {"uno.exe"}}}; });
  EXPECT_EQ(programas_del_juego("steam:1"), std::vector<std::string>{"uno.exe"});
  EXPECT_EQ(programas_del_juego("steam:2"), std::vector<std::string>{"bin/dos.exe"});  // from earlier runs
  EXPECT_TRUE(programas_del_juego("steam:3").empty());

  // One dump serves both games: it fits "bin/dos.exe" of steam:2 but not "uno.exe" of steam:1,
  // hence one normal end and one crash below.
  herramienta(volcado(uid, "/juegos/dos/bin/dos.exe"));
  prueba::olvidar_llamadas();
  tiendas::Juego uno, dos;
  uno.id = "steam:1";
  dos.id = "steam:2";
  detectar_cierre_anomalo(uno, 600);
  detectar_cierre_anomalo(dos, 600);
  EXPECT_EQ(prueba::llamadas(), (std::vector<std::string>{"respaldar_juego steam:1 al_cerrar ninguno",
                                                              "respaldar_juego steam:2 cierre_inesperado crasheo"}));
  // Two checks of 4 s each, slept on the false clock.
  EXPECT_EQ(reloj.dormido(), 8s);
  comandos::olvidar_estado<horas::Horas>();
}

}  // namespace
}  // namespace zidivur::sesiones
