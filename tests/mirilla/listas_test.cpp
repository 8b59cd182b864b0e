// The two lists of looks of both overlays' files, through the page's commands on real files: the earlier
// looks a save leaves, the named ones, deleting and renaming. One typed suite, run for "hud.json" and for
// "mirilla.json".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "hud/ajustes/ajustes.h"
#include "hud/comandos.h"
#include "mirilla/ajustes/ajustes.h"
#include "mirilla/comandos.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"

namespace zidivur {
namespace {
namespace fs = std::filesystem;
using prueba::invocar;

// What differs between the two files: names of commands, keys and lists, and a look told apart by one number
// (a margin or radius that no default look has).
struct DeHud {
  static constexpr const char* prefijo = "hud";
  static constexpr const char* clave = "hud";
  static constexpr const char* nombrados = "guardados";
  static constexpr const char* archivo = "hud.json";
  static void registrar() { hud::registrar_comandos(); }
  static json::Valor estilo(std::uint32_t n) {
    auto h = hud::aspecto_por_defecto();
    h.margen_x = static_cast<std::int32_t>(1000 + n);
    return json::Valor(h);
  }
  static json::Valor por_defecto() { return json::Valor(hud::aspecto_por_defecto()); }
  static json::Valor guardar(const json::Valor& e) { return {{"hud", e}, {"activo", true}, {"siempre", false}}; }
  static std::int64_t numero(const json::Valor& e) { return e["margen_x"].get<std::int64_t>() - 1000; }
};

struct DeMirilla {
  static constexpr const char* prefijo = "mirilla";
  static constexpr const char* clave = "mirilla";
  static constexpr const char* nombrados = "guardadas";
  static constexpr const char* archivo = "mirilla.json";
  static void registrar() { mirilla::registrar_comandos(); }
  static json::Valor estilo(std::uint32_t n) {
    mirilla::Mirilla m;
    m.radio = 1000 + n;
    return json::Valor(m);
  }
  static json::Valor por_defecto() { return json::Valor(mirilla::mirilla_por_defecto()); }
  static json::Valor guardar(const json::Valor& e) { return {{"mirilla", e}, {"activa", true}}; }
  static std::int64_t numero(const json::Valor& e) { return e["radio"].get<std::int64_t>() - 1000; }
};

template <class A>
class ListasDeEstilos : public testing::Test {
 protected:
  void SetUp() override {
    comandos::olvidar_comandos();
    A::registrar();
  }
  void TearDown() override { comandos::olvidar_comandos(); }

  std::string cmd(const char* sufijo) const { return std::string(A::prefijo) + "_" + sufijo; }
  fs::path archivo() const { return t.ruta() / "com.corvalen.zidivur" / A::archivo; }

  json::Valor llamar(const char* sufijo, const json::Valor& args) {
    auto r = invocar(cmd(sufijo), args);
    EXPECT_TRUE(r) << cmd(sufijo) << ": " << (r ? "" : r.error());
    return r ? *r : json::Valor();
  }
  json::Valor guardar(std::uint32_t n) { return llamar("guardar", A::guardar(A::estilo(n))); }
  json::Valor nombrar(const std::string& nombre, std::uint32_t n) {
    return llamar("guardar_nombre", {{"nombre", nombre}, {A::clave, A::estilo(n)}});
  }
  // Each entry of a list by its number, and its name and date.
  static std::vector<std::int64_t> numeros(const json::Valor& lista) {
    std::vector<std::int64_t> r;
    for (const auto& e : lista)
      r.push_back(A::numero(e[A::clave]));
    return r;
  }
  static std::vector<std::string> nombres(const json::Valor& lista) {
    std::vector<std::string> r;
    for (const auto& e : lista)
      r.push_back(e["nombre"].get<std::string>());
    return r;
  }

  reloj::RelojFalso reloj;
  prueba::CarpetaTemporal t;
  prueba::Variable datos{"XDG_DATA_HOME", t.ruta().string()};
};

using Archivos = testing::Types<DeHud, DeMirilla>;
TYPED_TEST_SUITE(ListasDeEstilos, Archivos);

TYPED_TEST(ListasDeEstilos, CadaGuardadoDejaElAnteriorSalvoElPorDefecto) {
  // A over the default: the default is never kept. Then B, C, and C again.
  EXPECT_TRUE(this->guardar(101)["anteriores"].empty());
  this->guardar(102);
  this->guardar(103);
  const auto tres = this->guardar(103);
  EXPECT_EQ(this->numeros(tres["anteriores"]), (std::vector<std::int64_t>{102, 101}));
  EXPECT_EQ(this->nombres(tres["anteriores"]), (std::vector<std::string>{"", ""}));

  // A again, then B again: each replaced look moves to the front, never twice in the list.
  this->reloj.avanzar(std::chrono::seconds(50));
  this->guardar(101);
  const auto otra = this->guardar(102);
  EXPECT_EQ(this->numeros(otra["anteriores"]), (std::vector<std::int64_t>{101, 103, 102}));
  EXPECT_EQ(otra["anteriores"][0]["fecha"], 1'700'000'050);

  // Going back to the default keeps the look it replaced, and the next save does not keep the default.
  this->llamar("guardar", TypeParam::guardar(TypeParam::por_defecto()));
  const auto tras_defecto = this->guardar(104);
  EXPECT_EQ(this->numeros(tras_defecto["anteriores"]), (std::vector<std::int64_t>{102, 101, 103}));
}

TYPED_TEST(ListasDeEstilos, ElVigesimoPrimeroEchaAlMasViejo) {
  for (std::uint32_t n = 1; n <= 22; ++n)
    this->guardar(200 + n);
  const auto estado = this->guardar(300);
  std::vector<std::int64_t> esperados;
  for (std::int64_t n = 222; n > 202; --n)
    esperados.push_back(n);
  EXPECT_EQ(this->numeros(estado["anteriores"]), esperados);
}

TYPED_TEST(ListasDeEstilos, LosNombresSeLimpianYSeDistinguenPorCaso) {
  this->nombrar("  Competitivo \t", 1);
  this->nombrar("competitivo", 2);
  std::string cincuenta;
  for (int i = 0; i < 50; ++i)
    cincuenta += "ñ";
  this->nombrar(cincuenta, 3);
  const auto estado = this->nombrar("Competitivo", 4);
  const auto& lista = estado[TypeParam::nombrados];
  EXPECT_EQ(this->numeros(lista), (std::vector<std::int64_t>{4, 3, 2}));
  EXPECT_EQ(lista[0]["nombre"], "Competitivo");
  EXPECT_EQ(texto::longitud(lista[1]["nombre"].template get<std::string>()), 40u);
  EXPECT_EQ(lista[2]["nombre"], "competitivo");
  // A name saves no look in use and no earlier one.
  EXPECT_TRUE(estado["anteriores"].empty());
  EXPECT_EQ(TypeParam::numero(estado[TypeParam::clave]), TypeParam::numero(TypeParam::por_defecto()));
}

TYPED_TEST(ListasDeEstilos, BorrarYRenombrarPorPosicion) {
  this->nombrar("uno", 1);
  this->nombrar("dos", 2);
  this->guardar(11);
  this->guardar(12);
  const auto inicio = this->guardar(13);  // anteriores: 12, 11
  ASSERT_EQ(this->numeros(inicio["anteriores"]), (std::vector<std::int64_t>{12, 11})) << json::compacto(inicio["anteriores"]);
  // Any list name but the exact one of the named list means the earlier ones.
  struct Caso {
    const char* lista;
    const char* accion;
    std::size_t indice;
    std::vector<std::int64_t> nombrados, anteriores;
    std::vector<std::string> nombres_anteriores;
  } casos[] = {
      {"anteriores", "renombrar", 1, {2, 1}, {12, 11}, {"", "  viejo  "}},
      {TypeParam::nombrados, "borrar", 0, {1}, {12, 11}, {"", "  viejo  "}},
      {"Guardad", "borrar", 0, {1}, {11}, {"  viejo  "}},
      {"anteriores", "borrar", 1, {1}, {11}, {"  viejo  "}},  // an index equal to the length
  };
  for (const auto& c : casos) {
    // The file in its compact form: a call that writes leaves it in the exact pretty form.
    const auto antes = json::parsear(prueba::leer(this->archivo()));
    ASSERT_TRUE(antes);
    prueba::escribir(this->archivo(), json::compacto(*antes));
    const auto estado = std::string(c.accion) == "borrar"
                            ? this->llamar("borrar", {{"lista", c.lista}, {"indice", c.indice}})
                            : this->llamar("renombrar", {{"lista", c.lista}, {"indice", c.indice}, {"nombre", "  viejo  "}});
    EXPECT_EQ(this->numeros(estado[TypeParam::nombrados]), c.nombrados) << c.lista << " " << c.accion;
    EXPECT_EQ(this->numeros(estado["anteriores"]), c.anteriores) << c.lista << " " << c.accion;
    EXPECT_EQ(prueba::leer(this->archivo()), json::bonito(estado)) << "reescrito";
    std::vector<std::string> limpios;
    for (const auto& n : c.nombres_anteriores)
      limpios.push_back(std::string(texto::recortar(n)));
    EXPECT_EQ(this->nombres(estado["anteriores"]), limpios);
  }
  // A renamed entry keeps its date and place.
  const auto estado = this->llamar("renombrar", {{"lista", TypeParam::nombrados}, {"indice", 0}, {"nombre", "otro"}});
  EXPECT_EQ(estado[TypeParam::nombrados][0]["nombre"], "otro");
  EXPECT_EQ(estado[TypeParam::nombrados][0]["fecha"], 1'700'000'000);
  // A negative index is no index: the table refuses it before anything happens.
  EXPECT_FALSE(invocar(this->cmd("borrar"), {{"lista", "anteriores"}, {"indice", -1}}));
}

}  // namespace
}  // namespace zidivur
