/*
 * Exercises the cloud state kept in "nube.json" together with its cache in memory: first creation,
 * normalising, setting bad files aside, failed writes, the generation counter, and signing in and
 * out. The fixture points XDG_DATA_HOME at a temporary folder, so the state functions work on a
 * file the tests can also write and read directly. The cache outlives a single test, so
 * olvidar_estado_nube() stands in for a process restart and must come before any read that is
 * meant to reach the file. Disk faults come from a decorator installed before the call under test
 * and removed before the results are compared.
 */
#include "nube/estado.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <barrier>
#include <filesystem>
#include <thread>

#include "../nucleo/temporal.h"
#include "nube/conexion.h"
#include "nucleo/disco.h"
#include "nucleo/reloj.h"

namespace zidivur::nube {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The access and renewal strings of both tokens contain "SECRETO", so one search of stderr for
// that word catches a leak of any of them.
const Token viejo{Proveedor::onedrive, "acceso-VIEJO-SECRETO", "renovar-VIEJO-SECRETO", 100};
const Token nuevo{Proveedor::onedrive, "acceso-NUEVO-SECRETO", "renovar-NUEVO-SECRETO", 200};

// Looks at the entry itself rather than through a symbolic link. A missing file gives 0, so a
// comparison with 0600 fails instead of passing by accident.
unsigned modo(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// A data folder of its own for every test, and a process that has not read "nube.json" yet.
class EstadoNube : public testing::Test {
 protected:
  // The cache is shared by the whole process: without forgetting it, a state read by an earlier
  // test would be returned and this test's file never opened.
  void SetUp() override {
    olvidar_estado_nube();
    fs::create_directories(carpeta());
  }
  // Runs even when an ASSERT ends the test early, so faults still installed at that point do not
  // reach the next test.
  void TearDown() override {
    disco::quitar_decorador();
    olvidar_estado_nube();
  }
  fs::path carpeta() const { return t_ / "com.corvalen.zidivur"; }
  fs::path ruta() const { return carpeta() / "nube.json"; }
  fs::path apartado() const { return fs::path(ruta().string() + ".dañado"); }
  // The default 0644 is wider than the 0600 the state code must leave, so a test can see the
  // tightening. Permissions are set after writing, which lets mode 0 be used and makes the result
  // independent of the umask.
  void poner(const std::string& bytes, unsigned permisos = 0644) const {
    prueba::escribir(ruta(), bytes);
    fs::permissions(ruta(), static_cast<fs::perms>(permisos));
  }
  std::string archivo() const { return prueba::leer(ruta()); }
  // The file read back through the reader, as the next process would.
  Local en_disco() const { return leer_local(archivo()).value(); }
  // The fixed equipo_id replaces the one from the initial state, so separate calls give equal
  // values that tests can compare with each other.
  Local conectado() const {
    Local l = estado_nube_inicial();
    l.equipo_id = "0123456789abcdef";
    l.token = viejo;
    l.cuenta = Cuenta{"ana", 1, 2};
    l.pendientes = {{"steam:1", "Juego", "a.zip"}};
    l.subidas = {{"steam:1", "Juego", "/copias/Juego/b.zip"}};
    return l;
  }

  // Must stay declared before datos_, whose initialiser uses its path; the reverse order of
  // destruction also ends the variable before the folder.
  prueba::CarpetaTemporal t_;
  prueba::Variable datos_{"XDG_DATA_HOME", t_.ruta().string()};
};

TEST_F(EstadoNube, SinArchivoSeCreaElInicialPrivadoYSeLeeUnaSolaVez) {
  const Local primero = leer_estado_nube();
  EXPECT_FALSE(primero.token);
  EXPECT_TRUE(primero.sincronizar);
  EXPECT_EQ(primero.equipo_id.size(), 16u);
  EXPECT_EQ(archivo(), escribir_local(primero));
  EXPECT_EQ(modo(ruta()), 0600u);
  // An editor's change while the program runs is not seen; the next process sees it.
  poner(R"({"sincronizar":false,"equipo_id":"aaaaaaaaaaaaaaaa"})");
  EXPECT_EQ(leer_estado_nube(), primero);
  olvidar_estado_nube();
  EXPECT_EQ(leer_estado_nube().equipo_id, "aaaaaaaaaaaaaaaa");
  EXPECT_FALSE(fs::exists(apartado()));
}

TEST_F(EstadoNube, UnArchivoValidoSeNormalizaAlLeerlo) {
  // Valid but not in the written form: outer spaces, an unknown key and several keys missing.
  // Reading must fill in the defaults, drop "extra" and rewrite the file.
  poner(R"( {"pendientes":[],"equipo_id":"0000000000000001","extra":1} )");
  const Local l = leer_estado_nube();
  EXPECT_EQ(l.equipo_id, "0000000000000001");
  EXPECT_EQ(archivo(),
            R"({"token":null,"cuenta":null,"sincronizar":true,"equipo_id":"0000000000000001","pendientes":[],)"
            R"("subidas":[]})");
  EXPECT_EQ(modo(ruta()), 0600u);
  // An empty object is valid, not damaged, but has no equipo_id. The one generated must be saved
  // at once, or the next process would make up a different one.
  poner("{}");
  olvidar_estado_nube();
  const Local nuevo_id = leer_estado_nube();
  EXPECT_EQ(nuevo_id.equipo_id.size(), 16u);
  EXPECT_EQ(en_disco(), nuevo_id);
  EXPECT_FALSE(fs::exists(apartado()));
}

// Whatever cannot be used is set aside byte for byte, as private as the file was meant to be, with one
// "[datos]" line that quotes none of its bytes; the state starts afresh.
TEST_F(EstadoNube, UnArchivoDanadoSeApartaPrivadoYSinCitarlo) {
  const std::string completo = escribir_local(conectado());
  // In order: empty, only blanks, cut in half, a token without "caduca", a byte that is not valid
  // UTF-8, and a provider name that does not exist.
  const std::string casos[] = {
      "",
      "  \n ",
      completo.substr(0, completo.size() / 2),
      R"({"token":{"proveedor":"onedrive","acceso":"acceso-VIEJO-SECRETO","renovar":"renovar-VIEJO-SECRETO"},)"
      R"("equipo_id":"0123456789abcdef"})",
      "{\"token\":\"acceso-VIEJO-SECRETO\xff\"}",
      R"({"token":{"proveedor":"acceso-VIEJO-SECRETO","acceso":"","renovar":"","caduca":0}})",
  };
  for (const auto& bytes : casos) {
    olvidar_estado_nube();
    // Removes the previous case's copy, so that finding one below proves this case made it.
    fs::remove(apartado());
    poner(bytes, 0644);
    testing::internal::CaptureStderr();
    const Local l = leer_estado_nube();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(l.token);
    // Nothing is salvaged from a damaged file: the fourth case holds a readable equipo_id, and
    // even that is not kept.
    EXPECT_NE(l.equipo_id, "0123456789abcdef");
    ASSERT_TRUE(fs::exists(apartado())) << bytes;
    EXPECT_EQ(prueba::leer(apartado()), bytes);
    EXPECT_EQ(modo(apartado()), 0600u) << bytes;
    EXPECT_EQ(en_disco(), l);
    // Searching backwards from position 0 can only match at the start, so this checks that stderr
    // begins with the prefix.
    EXPECT_EQ(err.rfind("[datos] " + ruta().string() + " dañado: ", 0), 0u) << err;
    EXPECT_EQ(err.find("SECRETO"), std::string::npos) << err;
  }
}

// A file that exists but cannot be read is no reason to sign the user out: it is set aside, never written over.
TEST_F(EstadoNube, UnArchivoIlegibleSeApartaYNuncaSeEscribeEncima) {
  // Pauses between attempts are counted by this clock instead of being waited for.
  reloj::RelojFalso reloj;
  const std::string bytes = escribir_local(conectado());
  struct Caso {
    const char* nombre;
    int fallos;  // reads that fail with EIO
    bool apartado;
  };
  for (const auto& c : {Caso{"tres fallos y una lectura buena", 3, false}, Caso{"cuatro fallos", 4, true}}) {
    olvidar_estado_nube();
    fs::remove(apartado());
    poner(bytes, 0600);
    disco::Decorador d;
    // Fails the opens of "nube.json" numbered 1 to c.fallos. With 3 the fourth attempt succeeds
    // and the token survives; with 4 no attempt is left and the file is set aside.
    for (int i = 1; i <= c.fallos; ++i)
      d.averias.push_back({disco::Llamada::abrir, static_cast<std::uint64_t>(i), EIO, "nube.json"});
    disco::instalar_decorador(d);
    const auto dormido = reloj.dormido();
    testing::internal::CaptureStderr();
    const Local l = leer_estado_nube();
    const std::string err = testing::internal::GetCapturedStderr();
    disco::quitar_decorador();
    // Both cases sleep three times, 3 × 150 ms = 450 ms, because there is no pause after the
    // fourth read even when it fails. The difference is taken because the clock is shared by both
    // rounds.
    EXPECT_EQ(reloj.dormido() - dormido, 450ms) << c.nombre;  // four reads, 150 ms apart
    EXPECT_EQ(l.token.has_value(), !c.apartado) << c.nombre;
    EXPECT_EQ(fs::exists(apartado()), c.apartado) << c.nombre;
    if (c.apartado) {
      EXPECT_EQ(prueba::leer(apartado()), bytes);
      EXPECT_EQ(modo(apartado()), 0600u);
      EXPECT_NE(err.find("dañado: no se puede leer"), std::string::npos) << err;
    }
    EXPECT_EQ(en_disco(), l) << c.nombre;
    EXPECT_EQ(err.find("SECRETO"), std::string::npos) << err;
  }
}

// A directory under the file's name is moved whole, contents included, and a fresh file takes its
// place.
TEST_F(EstadoNube, UnaCarpetaEnSuLugarSeAparta) {
  fs::create_directories(ruta() / "dentro");
  testing::internal::CaptureStderr();
  const Local l = leer_estado_nube();
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::is_directory(apartado() / "dentro"));
  EXPECT_EQ(en_disco(), l);
}

TEST_F(EstadoNube, SinPermisoDeLecturaSeAparta) {
  // Root bypasses permission bits, so mode 0 would not make the read fail.
  if (::geteuid() == 0)
    GTEST_SKIP() << "como root todo archivo se puede leer: esta prueba corre también como nobody "
                    "(prueba nube_sin_permiso)";
  reloj::RelojFalso reloj;
  poner(escribir_local(conectado()), 0);
  testing::internal::CaptureStderr();
  const Local l = leer_estado_nube();
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(l.token);
  // The copy goes from mode 0 to 0600, so its owner can open it again; the next check depends on
  // that.
  EXPECT_EQ(modo(apartado()), 0600u);
  EXPECT_EQ(prueba::leer(apartado()), escribir_local(conectado()));
}

// When the unreadable file cannot even be moved, nothing is written over it for the rest of the run.
TEST_F(EstadoNube, UnIlegibleQueNoSePuedeApartarQuedaIntacto) {
  reloj::RelojFalso reloj;
  const std::string bytes = escribir_local(conectado());
  poner(bytes, 0600);
  disco::Decorador d;
  // Four failed opens use up every read attempt, which leads to the attempt to set the file aside;
  // the EACCES below makes that rename fail too.
  for (std::uint64_t i = 1; i <= 4; ++i)
    d.averias.push_back({disco::Llamada::abrir, i, EIO, "nube.json"});
  d.averias.push_back({disco::Llamada::renombrar, 1, EACCES});
  disco::instalar_decorador(d);
  testing::internal::CaptureStderr();
  const Local l = leer_estado_nube();
  // Removed before the write, so the refusal below comes from what the state code remembers about
  // the unreadable file and not from an injected fault.
  disco::quitar_decorador();
  Local cambiado = l;
  cambiado.sincronizar = false;
  const auto r = fijar_estado_nube(cambiado);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(r);
  EXPECT_EQ(archivo(), bytes);
  EXPECT_FALSE(fs::exists(apartado()));
  // The refused change must not stay in the cache either.
  EXPECT_EQ(leer_estado_nube(), l);
  EXPECT_EQ(err.find("SECRETO"), std::string::npos) << err;
}

// A write that fails is told, and the cache keeps what the file holds.
TEST_F(EstadoNube, UnaEscrituraFallidaFallaYDejaLaCacheComoElArchivo) {
  reloj::RelojFalso reloj;
  ASSERT_TRUE(fijar_estado_nube(conectado()));
  const std::string antes = archivo();
  const auto gen = generacion_nube();
  Local sin_token = conectado();
  sin_token.token.reset();
  struct Caso {
    const char* nombre;
    std::vector<disco::Averia> averias;
  };
  // The faults aim at the ".tmp" file and at the rename because new contents are written beside
  // "nube.json" and then moved over it. Each case therefore stops before the old file is replaced.
  // Three EBUSY in a row are enough to make the write fail.
  const Caso casos[] = {
      {"disco lleno", {{disco::Llamada::escribir, 1, ENOSPC, ".tmp"}}},
      {"flush", {{disco::Llamada::sincronizar, 1, EIO, ".tmp"}}},
      {"tres renombres", {{disco::Llamada::renombrar, 1, EBUSY}, {disco::Llamada::renombrar, 2, EBUSY},
                          {disco::Llamada::renombrar, 3, EBUSY}}},
  };
  for (const auto& c : casos) {
    // Tries both ways of writing: replacing the whole state, and editing it in place with a
    // request to advance the generation. That advance must not happen when the write fails.
    for (int via = 0; via < 2; ++via) {
      disco::instalar_decorador({.averias = c.averias});
      testing::internal::CaptureStderr();
      const bool bien = via == 0 ? fijar_estado_nube(sin_token).has_value()
                                 : modificar_estado_nube([](Local& l) { l.token.reset(); },
                                                         Generacion{.avanzar = true})
                                       .has_value();
      const std::string err = testing::internal::GetCapturedStderr();
      disco::quitar_decorador();
      EXPECT_FALSE(bien) << c.nombre << " " << via;
      EXPECT_EQ(archivo(), antes) << c.nombre;
      EXPECT_EQ(leer_estado_nube(), en_disco()) << c.nombre;
      EXPECT_EQ(generacion_nube(), gen) << c.nombre;
      EXPECT_EQ(err.find("SECRETO"), std::string::npos) << err;
    }
  }
  // The same write succeeds once the faults are gone, so a failed write does not block later ones.
  const auto r = fijar_estado_nube(sin_token);
  ASSERT_TRUE(r);
  EXPECT_EQ(leer_estado_nube(), en_disco());
  EXPECT_FALSE(en_disco().token);
}

TEST_F(EstadoNube, ModificarEscribeYMueveLaGeneracionSoloSiSeLePide) {
  ASSERT_TRUE(fijar_estado_nube(conectado()));
  const auto gen = generacion_nube();
  ASSERT_EQ(modificar_estado_nube([](Local& l) { l.sincronizar = false; }).value(), Hecho::escrito);
  EXPECT_EQ(generacion_nube(), gen);
  ASSERT_EQ(modificar_estado_nube([](Local& l) { l.token = nuevo; }, {.avanzar = true}).value(), Hecho::escrito);
  EXPECT_EQ(generacion_nube(), gen + 1);
  bool llamado = false;
  // The generation is now gen + 1, so requiring gen no longer matches. The edit is not run, and
  // the outcome arrives as a value, not as an error.
  EXPECT_EQ(modificar_estado_nube([&](Local&) { llamado = true; }, {.exigida = gen}).value(),
            Hecho::generacion_cambiada);
  EXPECT_FALSE(llamado);
  // Both edits are present, the switch and the token, because each one started from the current
  // state and left the other fields alone.
  const Local l = en_disco();
  EXPECT_EQ(l.token, nuevo);
  EXPECT_FALSE(l.sincronizar);
  EXPECT_EQ(l.pendientes, conectado().pendientes);
  EXPECT_EQ(leer_estado_nube(), l);
}

TEST_F(EstadoNube, ConectarYDesconectarGuardanLaIdentidadYElInterruptor) {
  Local antes = conectado();
  // Differs from the default of true, so a reset of the switch while connecting or disconnecting
  // would show.
  antes.sincronizar = false;
  ASSERT_TRUE(fijar_estado_nube(antes));
  const auto gen = generacion_nube();
  ASSERT_TRUE(conectar_estado_nube(nuevo));
  Local esperado = antes;
  esperado.token = nuevo;
  esperado.cuenta.reset();
  esperado.pendientes.clear();
  esperado.subidas.clear();  // another account's queued uploads are not this one's
  EXPECT_EQ(en_disco(), esperado);
  EXPECT_EQ(generacion_nube(), gen + 1);
  EXPECT_TRUE(hay_token_guardado());
  // Connecting emptied the uploads, so some are put back to give the disconnection something to
  // clear; esperado still has none.
  ASSERT_TRUE(fijar_estado_nube([&] {
    Local l = esperado;
    l.subidas = conectado().subidas;
    return l;
  }()));
  ASSERT_TRUE(desconectar_estado_nube());
  esperado.token.reset();
  EXPECT_EQ(en_disco(), esperado);
  EXPECT_EQ(leer_estado_nube(), esperado);
  // One step for connecting and one for disconnecting; the fijar_estado_nube() in between adds
  // none.
  EXPECT_EQ(generacion_nube(), gen + 2);
  EXPECT_FALSE(hay_token_guardado());
  // A new process knows nothing until it reads the file.
  ASSERT_TRUE(conectar_estado_nube(nuevo));
  olvidar_estado_nube();
  // The answer comes from memory alone: the file holds a token here, yet the result is false until
  // it is read.
  EXPECT_FALSE(hay_token_guardado());
  (void)leer_estado_nube();
  EXPECT_TRUE(hay_token_guardado());
}

// A renewal that ends while the user signs out must not bring the old account back, whichever of the two
// reaches the state first.
TEST_F(EstadoNube, UnTokenRenovadoDuranteLaDesconexionNoVuelve) {
  // Which thread gets there first is up to the scheduler, so the race is repeated to give both
  // orders a chance.
  for (int vuelta = 0; vuelta < 150; ++vuelta) {
    olvidar_estado_nube();
    ASSERT_TRUE(fijar_estado_nube(conectado()));
    // Taken while the old account is still signed in and kept beyond the block, as a renewal
    // already under way would hold it.
    ConexionNube conexion;
    {
      auto abierta = abrir_conexion_nube();
      ASSERT_TRUE(abierta) << abierta.error();
      conexion = abierta->conexion();
    }
    // Releases both threads together, so that starting one earlier does not settle the order.
    std::barrier salida(2);
    Resultado<void> guardado;
    std::thread renovacion([&] {
      salida.arrive_and_wait();
      guardado = conexion.tomar_token(nuevo);
    });
    std::thread desconexion([&] {
      salida.arrive_and_wait();
      EXPECT_TRUE(desconectar_estado_nube());
    });
    renovacion.join();
    desconexion.join();
    // Holds in either order: a renewed token that arrives after the sign-out is dropped without
    // being reported as a failure.
    EXPECT_TRUE(guardado);
    ASSERT_FALSE(en_disco().token) << "vuelta " << vuelta;
    ASSERT_FALSE(leer_estado_nube().token) << "vuelta " << vuelta;
    EXPECT_FALSE(abrir_conexion_nube());
  }
}

}  // namespace
}  // namespace zidivur::nube
