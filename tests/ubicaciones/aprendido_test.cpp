#include "ubicaciones/aprendido.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "arbol.h"
#include "nucleo/disco.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"

namespace zidivur::ubicaciones {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using prueba::arbol;
using prueba::CarpetaTemporal;
using V = std::vector<std::string>;

struct SinAverias {
  ~SinAverias() { disco::quitar_decorador(); }
};

std::string texto_bajo(const std::string& s) {
  return texto::minusculas(s);
}

TEST(ArchivoAprendido, LecturaEstricta) {
  struct Caso {
    const char* nombre;
    std::string texto;
    bool valido;
  };
  const Caso casos[] = {
      {"solo juegos", R"({"juegos":{"steam:1":{"sesiones":2}}})", true},
      {"claves desconocidas", R"({"otra":[1],"juegos":{"steam:1":{"nueva":true}}})", true},
      {"clave repetida", R"({"juegos":{},"juegos":{}})", false},
      {"clave repetida dentro de un juego", R"({"juegos":{"a":{"sesiones":1,"sesiones":2}}})", false},
      {"sesiones como texto", R"({"juegos":{"a":{"sesiones":"3"}}})", false},
      {"cuenta negativa", R"({"juegos":{"a":{"carpetas":{"/x":-1}}}})", false},
      {"cuenta de 33 bits", R"({"juegos":{"a":{"carpetas":{"/x":4294967296}}}})", false},
      {"cuenta con decimales", R"({"juegos":{"a":{"carpetas":{"/x":1.5}}}})", false},
      {"conjunto con un número", R"({"juegos":{"a":{"no_son":["/x",1]}}})", false},
      {"duenos que no es objeto", R"({"duenos":[]})", false},
      {"no es JSON", "{\"juegos\":", false},
      {"una lista", "[]", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(aprendido_de_texto(c.texto).has_value(), c.valido) << c.nombre;

  const auto a = aprendido_de_texto(R"({"juegos":{"steam:1":{"sesiones":2,"carpetas":{"/a":4294967295}}}})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->juegos.at("steam:1").sesiones, 2u);
  EXPECT_EQ(a->juegos.at("steam:1").carpetas.at("/a"), 4294967295u);
  EXPECT_TRUE(a->duenos.empty() && a->ruido.empty());

  // Sets keep each text once, in their first place.
  const auto r =
      aprendido_de_texto(R"({"juegos":{"a":{"con_partida":["/y","/x","/y"]}},"duenos":{"/x":["a","b","a"]}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->juegos.at("a").con_partida, (V{"/y", "/x"}));
  EXPECT_EQ(r->duenos.at("/x"), (V{"a", "b"}));
}

TEST(ArchivoAprendido, SeEscribeCompactoConLasClavesEnSuOrden) {
  Aprendido a;
  a.juegos["steam:1"].sesiones = 3;
  a.juegos["steam:1"].carpetas["/c/Foo"] = 2;
  a.juegos["steam:1"].claves = {"HKCU\\Software\\Foo"};
  a.ruido["/c/x"] = {"2026-12-01"};
  EXPECT_EQ(aprendido_a_texto(a),
            R"({"juegos":{"steam:1":{"sesiones":3,"carpetas":{"/c/Foo":2},"con_partida":[],"no_son":[],)"
            R"("por_proceso":[],"solo_config":[],"archivos_config":[],"claves":["HKCU\\Software\\Foo"]}},)"
            R"("duenos":{},"ruido":{"/c/x":["2026-12-01"]}})");
  EXPECT_EQ(aprendido_de_texto(aprendido_a_texto(a)), a);
}

// The learned-folder test over one game with folders under a temporary folder.
class Filtro : public testing::Test {
 protected:
  CarpetaTemporal t;
  Aprendido todo;
  DatosJuego& d = todo.juegos["steam:1"];
  std::string carpeta(const std::string& nombre) {
    arbol(t.ruta(), {nombre + "/"});
    return (t / nombre).string();
  }
  bool acepta(const std::string& c, const V& variantes = {"hollowknight"}) {
    const auto r = filtro_aprendidas(d, todo, variantes);
    return std::ranges::find(r, c) != r.end();
  }
};

TEST_F(Filtro, SesionesYCuentas) {
  const auto c = carpeta("Datos del estudio");
  struct Caso {
    std::uint32_t cuenta, sesiones;
    bool esperado;
  };
  for (const auto [cuenta, sesiones, esperado] : {Caso{3, 6, true}, Caso{3, 7, false}, Caso{2, 2, false},
                                                  Caso{3, 4, true}, Caso{1, 1, false}}) {
    d.sesiones = sesiones;
    d.carpetas = {{c, cuenta}};
    EXPECT_EQ(acepta(c), esperado) << cuenta << " de " << sesiones;
  }
  d.con_partida = {c};  // a save file is enough
  EXPECT_TRUE(acepta(c));
}

TEST_F(Filtro, NombreDelJuegoPorProcesoYRechazos) {
  const auto propia = carpeta("Hollow Knight");
  const auto otra = carpeta("Estudio");
  d.sesiones = 10;
  d.carpetas = {{propia, 1}, {otra, 1}};
  EXPECT_TRUE(acepta(propia));
  EXPECT_FALSE(acepta(otra));
  EXPECT_FALSE(acepta(propia, {"abc"}));  // variants of 3 characters match nothing
  d.por_proceso = {otra};
  EXPECT_TRUE(acepta(otra));

  // Background noise on two days needs the name or the process; on one day it is as if not seen.
  d.por_proceso.clear();
  d.con_partida = {otra, propia};
  todo.ruido[texto_bajo(otra)] = {"2026-12-01"};
  EXPECT_TRUE(acepta(otra));
  todo.ruido[texto_bajo(otra)].push_back("2026-12-02");
  EXPECT_FALSE(acepta(otra));
  todo.ruido[texto_bajo(propia)] = {"2026-12-01", "2026-12-02"};
  EXPECT_TRUE(acepta(propia));

  // Two owners, the user's "not this game" (any case), settings-only: never, whatever else is known.
  todo.duenos[texto_bajo(propia)] = {"steam:1", "steam:2"};
  EXPECT_FALSE(acepta(propia));
  todo.duenos.clear();
  d.no_son = {texto_bajo(propia)};
  EXPECT_FALSE(acepta(propia));
  d.no_son.clear();
  d.solo_config = {propia};
  EXPECT_FALSE(acepta(propia));
  d.solo_config.clear();
  EXPECT_TRUE(acepta(propia));
  fs::remove(propia);
  EXPECT_FALSE(acepta(propia));  // gone from the disk
}

TEST_F(Filtro, UnaCarpetaAjenaNuncaEsDelJuego) {
  const auto steam = carpeta("STEAM");
  d.sesiones = 1;
  d.carpetas = {{steam, 5}};
  d.con_partida = {steam};
  EXPECT_FALSE(acepta(steam, {"steam"}));
}

// The shared record with the data folder in a temporary folder.
class Cache : public testing::Test {
 protected:
  void SetUp() override { olvidar_aprendido(); }
  void TearDown() override { olvidar_aprendido(); }
  CarpetaTemporal t;
  prueba::Variable xdg{"XDG_DATA_HOME", t.ruta().string()};
  fs::path archivo = t / "com.corvalen.zidivur/aprendido.json";
  void escribir(const std::string& texto) {
    fs::create_directories(archivo.parent_path());
    prueba::escribir(archivo, texto);
  }
};

TEST_F(Cache, LasTresConsultas) {
  const auto a = t / "A", b = t / "B", c = t / "C", d = t / "D", e = t / "E", f = t / "F";
  arbol(t.ruta(), {"A/", "B/", "C/", "E/", "F/"});
  Aprendido ap;
  auto& j = ap.juegos["steam:1"];
  j.sesiones = 1;
  j.carpetas = {{b.string(), 1}, {a.string(), 1}};
  j.con_partida = {a.string(), b.string()};
  // e is shared with another game and f was marked "not this game": neither is settings-only either.
  j.solo_config = {c.string(), d.string(), b.string(), e.string(), f.string()};
  ap.duenos[texto_bajo(e.string())] = {"steam:1", "steam:2"};
  j.claves = {"HKCU\\Software\\Zeta", "HKCU\\Software\\Estudio\\Foo", "HKCU\\Software\\Alfa"};
  j.no_son = {"hkcu\\software\\estudio\\foo", texto_bajo(f.string())};
  escribir(aprendido_a_texto(ap));

  tiendas::Juego juego;
  juego.id = "steam:1";
  juego.nombre = "Algo";
  EXPECT_EQ(claves_aprendidas("steam:1"), (V{"HKCU\\Software\\Alfa", "HKCU\\Software\\Zeta"}));
  EXPECT_EQ(ubicaciones_aprendidas(juego), V{a.string()});  // b is settings only
  EXPECT_EQ(solo_config_aprendidas("steam:1"), (V{b.string(), c.string()}));  // d does not exist
  for (const auto& otro : {"steam:2", "STEAM:1"}) {
    EXPECT_TRUE(claves_aprendidas(otro).empty());
    EXPECT_TRUE(solo_config_aprendidas(otro).empty());
  }
  // Loaded once: a change of the file is not seen.
  escribir("{}");
  EXPECT_EQ(claves_aprendidas("steam:1").size(), 2u);
}

TEST_F(Cache, GuardarEscribeElRegistroEntero) {
  {
    auto a = bloquear_aprendido();
    EXPECT_TRUE(a->juegos.empty());
    a->juegos["steam:9"].sesiones = 1;
    ASSERT_TRUE(guardar_aprendido(*a));
  }
  EXPECT_EQ(prueba::leer(archivo), R"({"juegos":{"steam:9":{"sesiones":1,"carpetas":{},"con_partida":[],)"
                                   R"("no_son":[],"por_proceso":[],"solo_config":[],"archivos_config":[],)"
                                   R"("claves":[]}},"duenos":{},"ruido":{}})");
  olvidar_aprendido();
  EXPECT_EQ(bloquear_aprendido()->juegos.at("steam:9").sesiones, 1u);
}

TEST_F(Cache, UnArchivoDanadoSeAparta) {
  escribir("{\"juegos\":");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(bloquear_aprendido()->juegos.empty());
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[datos] " + archivo.string() + " dañado: "), std::string::npos) << err;
  EXPECT_EQ(prueba::leer(archivo.string() + ".dañado"), "{\"juegos\":");
  EXPECT_FALSE(fs::exists(archivo));
}

TEST_F(Cache, UnArchivoIlegibleSeApartaYNuncaSeEscribeEncima) {
  // A folder in its place: it exists, and no read of it succeeds.
  fs::create_directories(archivo / "dentro");
  testing::internal::CaptureStderr();
  {
    auto a = bloquear_aprendido();
    a->juegos["steam:1"].sesiones = 1;
    EXPECT_TRUE(guardar_aprendido(*a));
  }
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[datos] " + archivo.string() + " dañado: no se puede leer"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_directory(archivo.string() + ".dañado/dentro"));
  EXPECT_TRUE(fs::is_regular_file(archivo));

  // A read that failed with EIO four times: the file holds knowledge, so it is moved aside with its bytes.
  const std::string saber = R"({"juegos":{"steam:5":{"sesiones":40}}})";
  const auto otro = t / "otro/aprendido.json";
  arbol(t.ruta(), {"otro/"});
  prueba::escribir(otro, saber);
  testing::internal::CaptureStderr();
  const auto leido = aprendido_de_lectura(
      otro, {archivos::Estado::ilegible, "", "no se puede leer: Input/output error"});
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(leido.juegos.empty());
  EXPECT_EQ(prueba::leer(otro.string() + ".dañado"), saber);
  EXPECT_FALSE(fs::exists(otro));
}

// Reads that fail with EIO, injected at the disk seam. Up to three failures are ridden out by the retries;
// four in a row move the file aside with its bytes and the next write makes a new file beside it; when it
// cannot be moved, nothing is written over it in this run and the record goes on in memory.
TEST_F(Cache, LecturasQueFallanConEIO) {
  const std::string saber = R"({"juegos":{"steam:5":{"sesiones":40}}})";
  struct Caso {
    const char* que;
    int fallos;
    bool no_se_aparta;      // the rename aside is refused, as in a read-only folder
    bool cargado;           // the knowledge on the disk was read
  };
  const Caso casos[] = {
      {"un fallo pasajero", 1, false, true},
      {"tres fallos: la cuarta lectura vale", 3, false, true},
      {"cuatro fallos", 4, false, false},
      {"cuatro fallos y no se puede apartar", 4, true, false},
  };
  int n = 0;
  for (const auto& c : casos) {
    olvidar_aprendido();
    const auto datos = t / ("caso" + std::to_string(n++));
    prueba::Variable xdg_caso("XDG_DATA_HOME", datos.string());
    const auto ruta = datos / "com.corvalen.zidivur/aprendido.json";
    const fs::path apartado = ruta.string() + ".dañado";
    arbol(datos, {"com.corvalen.zidivur/"});
    prueba::escribir(ruta, saber);
    reloj::RelojFalso reloj;
    std::vector<disco::Averia> averias;
    for (int i = 1; i <= c.fallos; ++i)
      averias.push_back({disco::Llamada::leer, static_cast<std::uint64_t>(i), EIO, "/aprendido.json"});
    if (c.no_se_aparta)
      averias.push_back({disco::Llamada::renombrar, 1, EACCES, "/aprendido.json"});
    SinAverias limpiar;
    disco::instalar_decorador({.averias = averias});
    testing::internal::CaptureStderr();
    bool escrito = false;
    {
      auto a = bloquear_aprendido();
      EXPECT_EQ(a->juegos.contains("steam:5"), c.cargado) << c.que;
      a->juegos["steam:1"].sesiones = 1;
      escrito = guardar_aprendido(*a).has_value();
      EXPECT_EQ(a->juegos.at("steam:1").sesiones, 1u) << c.que;
    }
    const auto err = testing::internal::GetCapturedStderr();
    disco::quitar_decorador();
    // 150 ms before each read again.
    EXPECT_EQ(reloj.dormido(), std::min(c.fallos, 3) * 150ms) << c.que;
    EXPECT_EQ(err.find("[datos] " + ruta.string() + " dañado: no se puede leer: Input/output error") !=
                  std::string::npos,
              !c.cargado)
        << c.que << ": " << err;
    EXPECT_EQ(escrito, !c.no_se_aparta) << c.que;
    const auto ahora = aprendido_de_texto(prueba::leer(ruta));
    ASSERT_TRUE(ahora) << c.que;
    if (c.no_se_aparta) {
      EXPECT_EQ(prueba::leer(ruta), saber) << c.que;
      continue;
    }
    EXPECT_TRUE(ahora->juegos.contains("steam:1")) << c.que;
    EXPECT_EQ(ahora->juegos.contains("steam:5"), c.cargado) << c.que;
    if (c.cargado)
      EXPECT_FALSE(fs::exists(apartado)) << c.que;
    else
      EXPECT_EQ(prueba::leer(apartado), saber) << c.que;
  }
}

TEST_F(Cache, SiNoSePuedeApartarNadaLoSobrescribe) {
  const std::string saber = R"({"juegos":{"steam:5":{"sesiones":40}}})";
  escribir(saber);
  // The rename is refused, as in a read-only folder (which does not stop root, so the disk seam refuses it).
  disco::instalar_decorador({.averias = {{disco::Llamada::renombrar, 1, EACCES, "aprendido.json"}}});
  testing::internal::CaptureStderr();
  {
    auto a = bloquear_aprendido();
    // The read itself failed (as an EIO would make it): the knowledge is only on the disk.
    *a = aprendido_de_lectura(archivo, {archivos::Estado::ilegible, "", "no se puede leer: Input/output error"});
    a->juegos["steam:1"].sesiones = 1;
    EXPECT_FALSE(guardar_aprendido(*a));
    EXPECT_EQ(a->juegos.at("steam:1").sesiones, 1u);  // the record goes on in memory
  }
  const auto err = testing::internal::GetCapturedStderr();
  disco::quitar_decorador();
  EXPECT_NE(err.find("no se pudo apartar"), std::string::npos) << err;
  EXPECT_EQ(prueba::leer(archivo), saber);
}

}  // namespace
}  // namespace zidivur::ubicaciones
