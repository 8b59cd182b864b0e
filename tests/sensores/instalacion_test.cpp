// The sensor service's installer with pkexec played by a shim first on PATH (pkexec_simulado), and the status
// the advanced-sensor view shows, with the service played on the run root's socket.
#include "../comun/arbol.h"
#include "sensores/instalacion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "maquina.h"
#include "pkexec_simulado.h"
#include "nucleo/proceso.h"
#include "nucleo/reloj.h"
#include "sensores/servicio.h"
#include "servicio_prueba.h"

namespace zidivur::sensores {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Compared byte for byte with what pkexec receives. The script gets the program's path as $1 and
// its digest as $2, copies the file into a root-owned folder and checks the copy, so a later
// change to the original does not affect what gets installed. The temporary file is in the
// destination folder, which makes the final mv a rename that replaces the old program in one step.
// A digest mismatch ends with 3, which the installer turns into its own message.
const std::string guion_instalar =
    "set -e; d=/usr/local/libexec/corvalen; install -d -m 755 -o root -g root \"$d\"; "
    "t=$(mktemp \"$d/.nuevo.XXXXXX\"); cat -- \"$1\" > \"$t\"; if ! echo \"$2  $t\" | sha256sum -c --status; then "
    "rm -f \"$t\"; exit 3; fi; chmod 755 \"$t\"; mv -f \"$t\" \"$d/corvalen-sensores\"; "
    "exec \"$d/corvalen-sensores\" --instalar";

// pkexec is the shim, first on PATH; the runtime folder is the test's own.
class Instalador : public testing::Test {
 protected:
  // The members are already built here, so PATH names bin before the folder exists; it has to be
  // created before the link goes into it.
  Instalador() {
    fs::create_directories(bin);
    fs::create_symlink(ZIDIVUR_PKEXEC_SIMULADO, bin / "pkexec");
    fs::create_directories(registro);
    fs::create_directories(runtime);
  }
  void TearDown() override { olvidar_lectura_servicio(); }

  // Overwrites the value modo_pkexec set for the fixture; the shim inherits it from the
  // environment on the next run.
  void pkexec(const std::string& modo) { ::setenv("ZV_PKEXEC", modo.c_str(), 1); }
  // Reads what the shim wrote down, so it only makes sense after a run that reached pkexec.
  std::vector<std::string> argumentos() const {
    return prueba::argumentos_de_pkexec(prueba::leer(registro / "argumentos"));
  }
  // What is left of the installer's temporary folders in `carpeta`.
  static std::vector<std::string> restos(const fs::path& carpeta) {
    // The final hyphen in the prefix matches the installer's own folders, whose names go on with
    // the process id. The iterator throws if the folder does not exist.
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(carpeta))
      if (e.path().filename().string().starts_with("corvalen-sensores-"))
        r.push_back(e.path().string());
    return r;
  }

  // The declaration order matters: the paths are derived from t, and the variables from the paths.
  // Destruction runs backwards, so the variables go before the folder they point into.
  prueba::Maquina maquina;
  prueba::CarpetaTemporal t;
  const fs::path bin = t / "bin", registro = t / "registro", runtime = t / "runtime";
  // The old PATH stays behind bin, so the shim hides the real pkexec while sh, unshare and the
  // other tools are still found.
  prueba::Variable ruta{"PATH", bin.string() + ":" + std::getenv("PATH")};
  prueba::Variable xdg_propio{"XDG_RUNTIME_DIR", runtime.string()};
  prueba::Variable reg{"ZV_REGISTRO", registro.string()};
  prueba::Variable espacio{"ZV_EN_ESPACIO", ZIDIVUR_EN_ESPACIO};
  prueba::Variable modo_pkexec{"ZV_PKEXEC", "salir:0"};
};

TEST_F(Instalador, CadaEstadoDePkexecDaSuResultadoEnLosDosModos) {
  struct Caso {
    std::string pkexec;
    std::optional<std::string> mensaje;
  };
  // Codes 3 and 4 have messages of their own, 126 and 127 both count as a cancelled password, and
  // other failures show their number, as 5 does.
  const Caso casos[] = {
      {"salir:0", std::nullopt},
      {"salir:3", "No se ha podido preparar el instalador de los sensores. Prueba otra vez."},
      {"salir:4", "No se ha podido instalar el driver ryzen_smu (en Fedora y Nobara viene del repositorio Terra)."},
      {"salir:5", "No se ha podido instalar el servicio de sensores (5)."},
      {"salir:126", "Cancelado: hace falta tu contraseña para instalarlo."},
      {"salir:127", "Cancelado: hace falta tu contraseña para instalarlo."},
      {"salir:1", "No se ha podido instalar el servicio de sensores (1)."},
      {"salir:255", "No se ha podido instalar el servicio de sensores (255)."},
      {"senal", "No se ha podido instalar el servicio de sensores (1)."},  // a death by a signal counts as 1
  };
  // Uninstalling shares the messages with installing, so the same table serves both modes.
  for (const char* m : {"--instalar", "--desinstalar"})
    for (const auto& c : casos) {
      pkexec(c.pkexec);
      const auto r = instalar_servicio_sensores(m);
      EXPECT_EQ(r ? std::nullopt : std::optional<std::string>(r.error()), c.mensaje) << m << ' ' << c.pkexec;
      // The temporary folder has to be gone after failures as well as after success.
      EXPECT_TRUE(restos(runtime).empty()) << m << ' ' << c.pkexec;
    }
}

TEST_F(Instalador, InstalarPasaElGuionElProgramaYSuHuella) {
  ASSERT_TRUE(instalar_servicio_sensores("--instalar"));
  const auto a = argumentos();
  // After sh -c and the script, the next argument becomes $0, so the program's path lands in $1
  // and the digest in $2, where the script expects them.
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a[0], "/bin/sh");
  EXPECT_EQ(a[1], "-c");
  EXPECT_EQ(a[2], guion_instalar);
  EXPECT_EQ(a[3], "corvalen-sensores");
  const fs::path programa = a[4];
  EXPECT_EQ(programa.parent_path().parent_path(), runtime);
  // The folder name carries this process's id and a further suffix; rfind from position 0 tests
  // only for the prefix.
  EXPECT_EQ(programa.parent_path().filename().string().rfind("corvalen-sensores-" + std::to_string(::getpid()) + "-", 0),
            0u)
      << programa;
  EXPECT_EQ(programa.filename(), "corvalen-sensores");
  // The modes were noted by the shim while it ran, since the folder no longer exists once the
  // installer returns: only the user can enter the folder or read the file.
  EXPECT_EQ(prueba::leer(registro / "carpeta"), "700\n");
  EXPECT_EQ(prueba::leer(registro / "archivo"), "600\n");
  // The digest the script gets is the carried program's, as sha256sum sees the file written out.
  EXPECT_EQ(a[5], huella_sha256(servicio_incluido()));
  EXPECT_EQ(prueba::leer(registro / "huella"), a[5] + "\n");
  EXPECT_EQ(a[5].size(), 64u);
  EXPECT_EQ(a[5].find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_FALSE(fs::exists(programa.parent_path()));
}

TEST_F(Instalador, DesinstalarSoloLlamaAlProgramaInstalado) {
  ASSERT_TRUE(instalar_servicio_sensores("--desinstalar"));
  // No program or digest is passed: the copy already installed removes itself, so nothing is
  // written out for this mode.
  EXPECT_EQ(argumentos(), (std::vector<std::string>{"/bin/sh", "-c",
                                                    "exec /usr/local/libexec/corvalen/corvalen-sensores --desinstalar",
                                                    "corvalen-sensores"}));
  EXPECT_FALSE(fs::exists(registro / "archivo"));
}

TEST_F(Instalador, ElProgramaIncluidoEsElServicioConstruido) {
  const auto bytes = servicio_incluido();
  EXPECT_EQ(bytes, prueba::leer(ZIDIVUR_SERVICIO_INCLUIDO));
  // The literal is split because a hex escape takes every hex digit that follows, and the E would
  // become part of it.
  EXPECT_TRUE(bytes.starts_with("\x7f" "ELF"));
  // The well-known SHA-256 test value for "abc", which checks the digest function independently of
  // the carried program.
  EXPECT_EQ(huella_sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(Instalador, SinPkexecLoDice) {
  // PATH is replaced and not extended, so neither the shim nor a real pkexec can be found.
  const prueba::Variable solo_vacio("PATH", (t / "vacia").string());
  fs::create_directories(t / "vacia");
  for (const char* m : {"--instalar", "--desinstalar"}) {
    const auto r = instalar_servicio_sensores(m);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Falta pkexec (polkit) para pedir la contraseña.");
    EXPECT_TRUE(restos(runtime).empty());
  }
}

TEST_F(Instalador, UnaCarpetaQueNoSePuedeCrearDaElErrorDelSistemaSinLlamarAPkexec) {
  // The parent is missing too: the installer creates only its own folder inside the runtime
  // folder, so the system's error comes through as it is.
  const prueba::Variable otra("XDG_RUNTIME_DIR", (t / "no-existe" / "run").string());
  const auto r = instalar_servicio_sensores("--instalar");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");
  // The shim writes this file whenever it runs, so its absence shows that no password would have
  // been asked for.
  EXPECT_FALSE(fs::exists(registro / "argumentos"));
}

TEST(CarpetaDelInstalador, SoloUnaRutaAbsolutaCuenta) {
  prueba::CarpetaTemporal t;
  const auto a = t.ruta().string(), b = (t / "otra").string();
  struct Caso {
    std::optional<std::string> xdg, tmpdir;
    std::string esperada;
  };
  // XDG_RUNTIME_DIR is tried first, then TMPDIR, and /tmp is the last resort; an empty or relative
  // value counts as unset. So "run/user" with no TMPDIR gives /tmp, and "run/user" with b gives b.
  const Caso casos[] = {
      {a, b, a},          {"", b, b},          {"run/user", b, b},  {"run/user", std::nullopt, "/tmp"},
      {std::nullopt, std::nullopt, "/tmp"}, {std::nullopt, "tmp", "/tmp"}, {std::nullopt, b, b}, {"", "", "/tmp"},
  };
  for (const auto& c : casos) {
    const prueba::Variable xdg("XDG_RUNTIME_DIR", c.xdg), tmp("TMPDIR", c.tmpdir);
    EXPECT_EQ(carpeta_del_instalador(), c.esperada) << c.xdg.value_or("(sin)") << ' ' << c.tmpdir.value_or("(sin)");
  }
}

// An empty or relative XDG_RUNTIME_DIR would put the program under the working folder, where root's script
// does not look: the file goes to TMPDIR, or to /tmp, and root gets an absolute path.
TEST_F(Instalador, ConXdgRuntimeDirVacioORelativoElProgramaVaAUnaCarpetaAbsoluta) {
  for (const std::optional<std::string>& xdg : {std::optional<std::string>(""), std::optional<std::string>("run"),
                                                std::optional<std::string>()}) {
    // TMPDIR points to the fixture's runtime folder, so the fallback can be recognised and checked
    // for leftovers.
    const prueba::Variable v("XDG_RUNTIME_DIR", xdg), tmp("TMPDIR", runtime.string());
    ASSERT_TRUE(instalar_servicio_sensores("--instalar"));
    const fs::path programa = argumentos().at(4);
    EXPECT_TRUE(programa.is_absolute()) << programa;
    EXPECT_EQ(programa.parent_path().parent_path(), runtime) << xdg.value_or("(sin)");
    EXPECT_TRUE(restos(runtime).empty());
  }
}

// A runtime folder whose name is not UTF-8 is passed as its bytes: a name with the bytes replaced is another file.
TEST_F(Instalador, LaRutaLlegaConSusBytes) {
  // The bytes 0xff and 0xfe never occur in valid UTF-8, so any conversion to text on the way would
  // change the path.
  const auto rara = t / "run\xff\xfe";
  fs::create_directories(rara);
  const prueba::Variable v("XDG_RUNTIME_DIR", rara.string());
  ASSERT_TRUE(instalar_servicio_sensores("--instalar"));
  EXPECT_EQ(fs::path(argumentos().at(4)).parent_path().parent_path(), rara);
  // The shim could only note the mode by opening the path it was given, so the bytes led to the
  // real file.
  EXPECT_EQ(prueba::leer(registro / "archivo"), "600\n");
}

// The service answers version 10, then 11: after every way out of the installer the next cached reading asks
// the service again, although the fake clock stays within the cache's 0.9 s.
TEST_F(Instalador, CadaSalidaOlvidaLaLecturaGuardada) {
  // Time stands still, so the cached reading cannot expire by itself; only an explicit forget
  // explains a new version.
  reloj::RelojFalso reloj;
  prueba::ServicioPrueba servicio(ruta_socket_sensores(), R"({"version":10})");
  int version = 10;
  // One entry for each way out: success, cancelled password, death by a signal, no pkexec, and a
  // folder that cannot be created. The last two return before pkexec runs and must forget the
  // reading as well.
  const auto salidas = std::vector<std::function<void()>>{
      [&] { pkexec("salir:0"); (void)instalar_servicio_sensores("--instalar"); },
      [&] { pkexec("salir:126"); (void)instalar_servicio_sensores("--instalar"); },
      [&] { pkexec("senal"); (void)instalar_servicio_sensores("--desinstalar"); },
      [&] {
        const prueba::Variable sin("PATH", (t / "vacia").string());
        (void)instalar_servicio_sensores("--instalar");
      },
      [&] {
        const prueba::Variable otra("XDG_RUNTIME_DIR", (t / "no-existe" / "run").string());
        (void)instalar_servicio_sensores("--instalar");
      },
  };
  // Fills the cache, so that the first round has an old reading to forget.
  ASSERT_EQ(leer_servicio_cacheado()->version, 10u);
  for (const auto& salida : salidas) {
    // The version alternates so that each round can tell old from new. In the first, the service
    // changes to 11, the cache still says 10, and after the exit the reading is 11.
    version = version == 10 ? 11 : 10;
    servicio.cambiar_respuesta(R"({"version":)" + std::to_string(version) + "}");
    EXPECT_EQ(leer_servicio_cacheado()->version, version == 10 ? 11u : 10u);  // still the cached one
    salida();
    EXPECT_EQ(leer_servicio_cacheado()->version, static_cast<std::uint32_t>(version));
  }
}

bool con_espacio() {
  // Tries out what the script tests need: a user namespace where this user is root and a mount
  // namespace of its own. The tmpfs covers /usr/local only inside it and disappears with the
  // command. A failed launch and a failed mount both give false.
  const auto r = proceso::ejecutar({.argumentos = {"unshare", "-Urm", "sh", "-c", "mount -t tmpfs tmpfs /usr/local"},
                                    .limite = 20s});
  return r && r->exito();
}

// Through the real root script, run by the shim in a namespace whose installation folders are tmpfs and whose
// systemctl, dnf, akmods and modprobe are shims: the carried program lands in place, executable, and installs.
TEST_F(Instalador, ElGuionDeVerdadInstalaElProgramaIncluido) {
  // Some systems forbid unprivileged namespaces; that says nothing about the installer, so the
  // test is skipped and does not fail.
  if (!con_espacio())
    GTEST_SKIP() << "este sistema no deja crear un espacio de usuario y de montaje (unshare -Urm)";
  pkexec("guion");
  const prueba::Variable driver("ZV_DRIVER", "1");
  const auto r = instalar_servicio_sensores("--instalar");
  EXPECT_TRUE(r) << r.error();
  // The installed copy has mode 755 although the file handed over had 600, and its digest equals
  // that of the carried bytes.
  EXPECT_EQ(prueba::leer(registro / "espacio/instalado"), "755 " + huella_sha256(servicio_incluido()) + "\n");
  // This order comes from the installed program, not from the script, so it shows that the final
  // exec was reached with --instalar.
  EXPECT_NE(prueba::leer(registro / "espacio/ordenes").find("/usr/bin/systemctl enable --now corvalen-sensores.socket"),
            std::string::npos);
  EXPECT_TRUE(restos(runtime).empty());
}

// The program changed after its digest was taken: root's copy does not match, is deleted, and the script
// ends with 3.
TEST_F(Instalador, UnaHuellaQueNoCoincideDa3PorElGuionDeVerdad) {
  if (!con_espacio())
    GTEST_SKIP() << "este sistema no deja crear un espacio de usuario y de montaje (unshare -Urm)";
  pkexec("alterar");
  const auto r = instalar_servicio_sensores("--instalar");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se ha podido preparar el instalador de los sensores. Prueba otra vez.");
  // Only the folders made by install -d remain: neither the temporary copy nor a program under its
  // final name.
  EXPECT_EQ(prueba::leer(registro / "espacio/quedan"), "/usr/local/libexec\n/usr/local/libexec/corvalen\n");
  // The script leaves before its exec, so the altered program never ran and no system command was
  // issued.
  EXPECT_EQ(prueba::leer(registro / "espacio/ordenes"), "");
  EXPECT_TRUE(restos(runtime).empty());
}

class Compatibles : public testing::Test {
 protected:
  void SetUp() override {
    olvidar_estado_sensores();
    olvidar_lectura_servicio();
  }
  void TearDown() override {
    // An empty function drops the fake processor, which would otherwise stay in force for the
    // following tests.
    fijar_procesador({});
    olvidar_estado_sensores();
  }
  prueba::Maquina maquina;
};

TEST_F(Compatibles, ElEstadoSaleDelProcesadorYDeUnaRespuesta) {
  using servicio_sensores::Procesador;
  const Procesador amd{"AuthenticAMD", 0x19, 0x21};
  // Deliberately incomplete: the fields left out here show which defaults the state fills in, and
  // the diagnostics must not appear in it.
  const std::string con_cpu =
      R"({"version":11,"pawnio":true,"cpu":{"marca":"AMD","temp":45.0,"ram":{"mts":3200,"cl":16},"ppt":{"valor":88.5,"limite":142.0}},"ram_temps":[40.0],"diagnostico":{"x":1}})";
  // The same processor block once read and written back: absent readings become null, absent lists
  // become empty, and the missing memory timings become 0 or false.
  const std::string cpu_escrita =
      R"({"marca":"AMD","temp":45.0,"temps":[],"vatios":null,"nucleos":[],"ram":{"ddr5":false,"mts":3200,"cl":16,)"
      R"("trcd":0,"trp":0,"tras":0,"trc":0,"trrds":0,"trrdl":0,"tfaw":0,"twtrs":0,"twtrl":0,"twr":0,"trfc":0,"cwl":0,)"
      R"("trtp":0,"gdm":false,"cmd2t":false},"vcore":null,"vid":null,"amperios":null,"vrm_temp":null,"soc_v":null,)"
      R"("misc_v":null,"vddp":null,"vddg_iod":null,"vddg_ccd":null,"fclk":null,"uclk":null,"mclk":null,)"
      R"("ppt":{"valor":88.5,"limite":142.0},"tdc":null,"edc":null,"pl1":null,"pl2":null,"tjmax":null})";
  struct Caso {
    std::string nombre;
    Procesador p;
    std::optional<std::string> respuesta;
    std::string estado;
  };
  // Compatibility depends on the processor alone and activity on the service alone, so the Intel
  // case is active but not compatible. AMD families 17h, 19h and 1Ah are accepted, 16h and 1Bh are
  // not. An update is offered only when a service answers with an older version, 10 against the
  // included 11; a reply that cannot be read counts as no service.
  const Caso casos[] = {
      {"al día", amd, con_cpu,
       R"({"tienda":false,"compatible":true,"activo":true,"pawnio":true,"version":11,"incluida":11,"actualizar":false,"bloqueado":null,"cpu":)" +
           cpu_escrita + "}"},
      {"antiguo", amd, R"({"version":10,"pawnio":false,"bloqueado":"antitrampas"})",
       R"({"tienda":false,"compatible":true,"activo":true,"pawnio":false,"version":10,"incluida":11,"actualizar":true,"bloqueado":"antitrampas","cpu":null})"},
      {"sin servicio", amd, std::nullopt,
       R"({"tienda":false,"compatible":true,"activo":false,"pawnio":false,"version":null,"incluida":11,"actualizar":false,"bloqueado":null,"cpu":null})"},
      {"respuesta ilegible", amd, R"({"version":11,"ram_temps":null})",
       R"({"tienda":false,"compatible":true,"activo":false,"pawnio":false,"version":null,"incluida":11,"actualizar":false,"bloqueado":null,"cpu":null})"},
      {"Intel con servicio", {"GenuineIntel", 6, 0x97}, R"({"version":11,"pawnio":true})",
       R"({"tienda":false,"compatible":false,"activo":true,"pawnio":true,"version":11,"incluida":11,"actualizar":false,"bloqueado":null,"cpu":null})"},
      {"AMD 16h", {"AuthenticAMD", 0x16, 0}, std::nullopt,
       R"({"tienda":false,"compatible":false,"activo":false,"pawnio":false,"version":null,"incluida":11,"actualizar":false,"bloqueado":null,"cpu":null})"},
      {"AMD 1Bh", {"AuthenticAMD", 0x1B, 0}, std::nullopt,
       R"({"tienda":false,"compatible":false,"activo":false,"pawnio":false,"version":null,"incluida":11,"actualizar":false,"bloqueado":null,"cpu":null})"},
      {"AMD 17h", {"AuthenticAMD", 0x17, 0x71}, std::nullopt,
       R"({"tienda":false,"compatible":true,"activo":false,"pawnio":false,"version":null,"incluida":11,"actualizar":false,"bloqueado":null,"cpu":null})"},
      {"AMD 1Ah", {"AuthenticAMD", 0x1A, 0x44}, std::nullopt,
       R"({"tienda":false,"compatible":true,"activo":false,"pawnio":false,"version":null,"incluida":11,"actualizar":false,"bloqueado":null,"cpu":null})"},
  };
  for (const auto& c : casos) {
    fijar_procesador([p = c.p] { return p; });
    // Lives for one case: without a reply nothing listens on the socket, and the destructor frees
    // the path before the next case binds it. No reading is forgotten between cases, so each state
    // depends on the service being asked anew.
    std::optional<prueba::ServicioPrueba> servicio;
    if (c.respuesta)
      servicio.emplace(ruta_socket_sensores(), *c.respuesta);
    const auto e = sensores_compatibles();
    EXPECT_EQ(json::compacto(json::Valor(e)), c.estado) << c.nombre;
    // The call also stores its result, which can then be had without asking the service again.
    EXPECT_EQ(ultimo_estado_sensores(), e) << c.nombre;
  }
}

// The environment's processor stands for this machine's in the end-to-end tests.
TEST_F(Compatibles, ElProcesadorDelEntornoSustituyeAlDeLaMaquina) {
  // The format is vendor, family and model in decimal: 25:33 is family 19h, model 21h, the
  // compatible processor of the table above; 22 is 16h, and 151 is 97h.
  for (const auto& [valor, compatible] : std::vector<std::pair<std::string, bool>>{
           {"AuthenticAMD:25:33", true}, {"AuthenticAMD:22:1", false}, {"GenuineIntel:6:151", false}}) {
    const prueba::Variable v("ZIDIVUR_PROCESADOR", valor);
    EXPECT_EQ(sensores_compatibles().compatible, compatible) << valor;
  }
}

}  // namespace
}  // namespace zidivur::sensores
