/*
 * Checks how long an open drive connection lives and when it may write. Opening hands out a guard
 * that holds the drive's lock, so the tests keep it in a block and release it before opening
 * again. The connection behind it is reused while the state's generation stays the same and built
 * anew after a change, and a renewed token reaches "nube.json" only while its connection is the
 * current one. The retry after a 401 is tried apart, on a bare connection with scripted results.
 */
#include "nube/conexion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "../nucleo/temporal.h"
#include "nube/estado.h"

namespace zidivur::nube {
namespace {

namespace fs = std::filesystem;

// Both belong to the same provider and differ in the other fields, so what changes between them is
// the account's tokens and not the kind of drive.
const Token primero{Proveedor::google, "acceso-1", "renovar-1", 1000};
const Token segundo{Proveedor::google, "acceso-2", "renovar-2", 2000};

class ConexionNubeTest : public testing::Test {
 protected:
  // The members below already point XDG_DATA_HOME at a new folder when this runs, so the state is
  // read afresh from there. TearDown forgets it again before that folder goes away.
  void SetUp() override { olvidar_estado_nube(); }
  void TearDown() override { olvidar_estado_nube(); }
  Local en_disco() const { return leer_local(prueba::leer(t_ / "com.corvalen.zidivur" / "nube.json")).value(); }
  static void conectar(const Token& t) { ASSERT_TRUE(conectar_estado_nube(t)); }
  static void desconectar() { ASSERT_TRUE(desconectar_estado_nube()); }

  // Must stay declared before `datos_`, whose value is built from this folder's path.
  prueba::CarpetaTemporal t_;
  prueba::Variable datos_{"XDG_DATA_HOME", t_.ruta().string()};
};

TEST_F(ConexionNubeTest, SinTokenNoHayConexionYElCerrojoQuedaLibre) {
  auto g = abrir_conexion_nube();
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), "No hay ninguna nube conectada");
  auto otra = bloqueo_nube();  // would hang if the failure kept the lock
  EXPECT_FALSE(otra->conexion);
}

TEST_F(ConexionNubeTest, SeReutilizaHastaQueCambiaLaGeneracion) {
  conectar(primero);
  {
    auto g = abrir_conexion_nube();
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->conexion().token(), primero);
    EXPECT_EQ((*g)->generacion, generacion_nube());
    // Marks left on the connection: the next opening can only see the 7 if it gets the same one
    // back.
    g->conexion().desfase = 7;
    g->conexion().carpetas_drive["Corvalen ZidiVur"] = "id";
  }
  {
    auto g = abrir_conexion_nube();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->conexion().desfase, 7);
  }
  conectar(segundo);
  auto g = abrir_conexion_nube();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->conexion().token(), segundo);
  // The clock offset and the folder ids were learnt with the earlier token, so the new connection
  // has to start without them.
  EXPECT_EQ(g->conexion().desfase, 0);
  EXPECT_TRUE(g->conexion().carpetas_drive.empty());
}

TEST_F(ConexionNubeTest, UnaRenovacionSeGuardaSoloMientrasLaConexionEsLaVigente) {
  conectar(primero);
  ConexionNube c;
  {
    auto g = abrir_conexion_nube();
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->conexion().tomar_token(segundo));
    EXPECT_EQ(g->conexion().token(), segundo);
    // This copy outlives the guard and plays an operation that is still going when the account
    // changes.
    c = g->conexion();
  }
  EXPECT_EQ(en_disco().token, segundo);
  EXPECT_EQ(leer_estado_nube().token, segundo);

  desconectar();
  const Token tardio{Proveedor::google, "acceso-3", "renovar-3", 3000};
  EXPECT_TRUE(c.tomar_token(tardio));  // nothing to do is no failure
  EXPECT_FALSE(en_disco().token);
  EXPECT_FALSE(abrir_conexion_nube());

  // Nor does it replace the account connected since.
  conectar(primero);
  EXPECT_TRUE(c.tomar_token(tardio));
  EXPECT_EQ(en_disco().token, primero);
}

TEST(ReintentoPorRechazo, UnaSegundaVezSoloTrasUn401YConElTokenCaducado) {
  struct Caso {
    const char* nombre;
    bool rechazado_antes;              // a flag left set by an earlier operation
    std::vector<bool> exitos;          // the result of each run
    std::vector<bool> marcan_rechazo;  // whether each run meets a 401
    int ejecuciones;
    bool resultado;
  };
  const Caso casos[] = {
      {"bien a la primera", false, {true}, {false}, 1, true},
      {"falla sin 401", false, {false}, {false}, 1, false},
      {"bandera vieja no cuenta", true, {false}, {false}, 1, false},
      {"401 y luego bien", false, {false, true}, {true, false}, 2, true},
      {"401 dos veces: no hay tercera", false, {false, false}, {true, true}, 2, false},
      {"bien aunque hubo un 401", false, {true}, {true}, 1, true},
  };
  for (const auto& c : casos) {
    // Set before the call to show that the flag is cleared before the first run. Otherwise
    // "bandera vieja no cuenta" would look like a 401 and run twice.
    token_rechazado() = c.rechazado_antes;
    ConexionNube conexion;
    conexion.caduca = 5000;
    // Holds the expiry each run saw, so its size is also the number of runs. A retry must see 0 in
    // place of 5000, which makes the token count as expired.
    std::vector<std::uint64_t> caducas;
    const auto r = con_reintento_por_rechazo(conexion, [&](ConexionNube& cx) -> Resultado<int> {
      const auto i = caducas.size();
      caducas.push_back(cx.caduca);
      if (c.marcan_rechazo[i])
        token_rechazado() = true;
      if (c.exitos[i])
        return static_cast<int>(i);
      return fallo("fallo " + std::to_string(i));
    });
    EXPECT_EQ(static_cast<int>(caducas.size()), c.ejecuciones) << c.nombre;
    EXPECT_EQ(r.has_value(), c.resultado) << c.nombre;
    if (c.ejecuciones == 2) {
      EXPECT_EQ(caducas[0], 5000u) << c.nombre;
      EXPECT_EQ(caducas[1], 0u) << c.nombre;
      // The answer is the second run's, with index 1, whether it is a value or an error.
      EXPECT_EQ(r ? std::to_string(*r) : r.error(), r ? "1" : "fallo 1") << c.nombre;
    }
  }
  token_rechazado() = false;
}

}  // namespace
}  // namespace zidivur::nube
