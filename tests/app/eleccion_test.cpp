// The choice about settings found in the cloud drive, the recovery and the pending question, against a
// OneDrive stand-in and a real data folder: what the page is told, which files change here and in the cloud,
// and what the state file holds afterwards.
#include "app/eleccion.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../comandos/invocar.h"
#include "../comun/hijo.h"
#include "../comun/puntos_de_muerte.h"
#include "../nube/dobles/doble_nube.h"
#include "../nucleo/temporal.h"
#include "app/comandos_shell.h"
#include "app/sincronizar.h"
#include "comandos/comandos.h"
#include "comunidad/marcas.h"
#include "contribuir/ajustes.h"
#include "general/configuracion_nube.h"
#include "general/general.h"
#include "nube/estado.h"
#include "nucleo/disco.h"
#include "nucleo/json.h"
#include "nucleo/tr.h"
#include "tiendas/sin_launcher.h"
#include "ubicaciones/ajustes_copias.h"

namespace zidivur::app {
namespace {

namespace fs = std::filesystem;
namespace doble = prueba::nube;
using json::Valor;

Valor j(std::string_view texto) {
  return json::parsear(texto).value();
}
// The same for the tables whose columns may be absent. std::in_place builds the Valor directly
// inside the optional, so an engaged optional that holds a JSON value stays distinct from
// std::nullopt, which stands for no file or no half at all.
std::optional<Valor> o(std::string_view texto) {
  return std::optional<Valor>(std::in_place, j(texto));
}

// Drops what the modules keep in memory for the process, because the data folder changes from test
// to test and is rewritten behind their backs. It also puts the language back to Spanish: error
// texts are compared word for word, and two tests switch to English. Calling it halfway through a
// test stands for a restart of the program.
void olvidar_todo() {
  nube::olvidar_estado_nube();
  general::general_olvidar_cache();
  tiendas::sueltos_olvidar_cache();
  comunidad::olvidar_marcas();
  contribuir::olvidar_ajustes_contribuir();
  ubicaciones::olvidar_ajustes_copias();
  general::historial_olvidar();
  idioma::fijar_idioma("es");
}

class Eleccion : public testing::Test {
 protected:
  // One authority serves a whole suite. The derived suite further down inherits these two
  // functions and shares the pointer; that works because googletest runs suites one after another,
  // and the teardown leaves the pointer null before the next suite makes its own.
  static void SetUpTestSuite() { autoridad = new doble::Autoridad(); }
  static void TearDownTestSuite() {
    delete autoridad;
    autoridad = nullptr;
  }

  // Dereferences the suite's authority, so it relies on SetUpTestSuite having run. The list
  // follows the declaration order: d is complete before ganchos receives its address.
  Eleccion() : d(doble::Proveedor::onedrive, *autoridad), ganchos(*autoridad, {&d}) {}

  // The memory is cleared before general.json is written, so nothing read under an earlier test's
  // folder can stand in for this one.
  void SetUp() override {
    fs::create_directories(t / "casa");
    fs::create_directories(datos());
    olvidar_todo();
    // The welcome is finished on this computer: its general settings are the user's own.
    escribir("general.json", R"({"bandeja": true, "bienvenida": true, "discord": false})");
  }
  // Some tests register the shell's commands; the table belongs to the process and would otherwise
  // still be filled for the next test.
  void TearDown() override {
    comandos::olvidar_comandos();
    olvidar_todo();
  }

  // A failed ASSERT inside a helper returns from the helper alone: the test that called it goes on
  // and is reported as failed.
  void conectar() {
    ASSERT_TRUE(nube::conectar_estado_nube(
        nube::Token{nube::Proveedor::onedrive, "token-prueba", "renovar-prueba", UINT64_MAX}));
  }
  // Stores an open question and leaves the other members of the state at their defaults, so a test
  // that later finds null bases knows that no half was recorded as agreed.
  void pendiente() { ASSERT_TRUE(general::guardar_estado_config_nube({.pendiente = true})); }

  // Has to match where the program looks once XDG_DATA_HOME points at "datos" inside the temporary
  // folder; the tests write and read here directly, past the program's own memory.
  fs::path datos() const { return t / "datos" / "com.corvalen.zidivur"; }
  void escribir(const std::string& nombre, std::string_view texto) { prueba::escribir(datos() / nombre, std::string(texto)); }
  // Reads the file itself, so it shows what was really stored. A missing file gives nullopt, while
  // a file that is there must parse.
  std::optional<Valor> local(const std::string& nombre) const {
    if (!fs::exists(datos() / nombre))
      return std::nullopt;
    return json::parsear(prueba::leer(datos() / nombre)).value();
  }
  // Returns the raw text, not parsed JSON, so that equality before and after means the same bytes.
  // A missing file gets a text of its own, which lets the comparison also notice a state file that
  // appears or disappears.
  std::string estado_en_disco() const {
    const auto r = datos() / "configuracion_nube.json";
    return fs::exists(r) ? prueba::leer(r) : std::string("(sin archivo)");
  }
  std::optional<Valor> en_nube(std::string_view nombre) const {
    const auto c = d.contenido(nombre);
    if (!c)
      return std::nullopt;
    return json::parsear(*c).value();
  }
  // The requests that reached the stand-in, sign-in aside.
  std::size_t peticiones() const { return d.registro().size(); }

  // A few settings of this computer, in both halves.
  void ajustes_de_aqui() {
    // The three files fall on both sides of the split: mirilla.json and chat.json travel in
    // configuracion.json, hud.json in configuracion-linux.json. The tests tell the halves apart by
    // "verde" here against "rojo" in the cloud, and "arriba" here against "abajo" there.
    escribir("mirilla.json", R"({"juegos": ["verde"], "activa": true})");
    escribir("hud.json", R"({"pantalla": "arriba", "siempre": true})");
    escribir("chat.json", R"({"abrir": false})");
  }

  static inline doble::Autoridad* autoridad = nullptr;
  prueba::CarpetaTemporal t;
  prueba::Variable home{"HOME", (t / "casa").string()};
  prueba::Variable xdg_datos{"XDG_DATA_HOME", (t / "datos").string()};
  prueba::Variable xdg_config{"XDG_CONFIG_HOME", (t / "config").string()};
  prueba::Variable appimage{"APPIMAGE", "/opt/Corvalen ZidiVur/zidivur.AppImage"};
  prueba::Variable nombre_equipo{"COMPUTERNAME", "Mesa de prueba"};
  doble::DobleNube d;
  doble::Ganchos ganchos;
};

// --- Pure parts.

TEST(MitadesDeLaNube, CadaFormaDeLaNubeDaSusMitades) {
  // A single file from before the split holds settings of both kinds. As it says "linux", hud.json
  // can be taken out of it as the system half, and mirilla.json remains as the common one.
  const auto linux_antiguo = o(R"({"sistema": "linux", "equipo": "Otro",
      "archivos": {"hud.json": {"siempre": true}, "mirilla.json": {"juegos": ["rojo"]}}})");
  // With no system setting inside, the system half has to be absent, not an empty object: an empty
  // half would claim that the cloud holds something for this system.
  const auto sin_sistema_propio = o(R"({"sistema": "linux", "archivos": {"mirilla.json": {"juegos": ["rojo"]}}})");
  // Another system's hud.json is of no use here, so it is dropped from both halves. The common
  // half is still present, with an empty "archivos", because the cloud did have a file.
  const auto windows = o(R"({"sistema": "windows", "archivos": {"hud.json": {"siempre": true}}})");
  // A file that names a computer but no system is treated like the Windows one.
  const auto equipo_sin_sistema = o(R"({"equipo": "PC-Ana", "archivos": {"hud.json": {"siempre": true}}})");
  const auto mitad_sistema = o(R"({"sistema": "linux", "archivos": {"paneles.json": [1]}, "con_windows": true})");
  // c and s are the contents of the common and the system file as found in the cloud; comun and
  // sistema are the halves expected from them. The expected halves lack "sistema" and "equipo",
  // which describe the file and are not settings, whereas "con_windows" stays in the system half.
  struct Caso {
    const char* nombre;
    std::optional<Valor> c, s;
    std::optional<Valor> comun, sistema;
  } casos[] = {
      {"nada", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"linux de antes de partir", linux_antiguo, std::nullopt,
       o(R"({"archivos": {"mirilla.json": {"juegos": ["rojo"]}}})"), o(R"({"archivos": {"hud.json": {"siempre": true}}})")},
      {"linux sin nada de sistema", sin_sistema_propio, std::nullopt,
       o(R"({"archivos": {"mirilla.json": {"juegos": ["rojo"]}}})"), std::nullopt},
      {"windows", windows, std::nullopt, o(R"({"archivos": {}})"), std::nullopt},
      {"equipo sin sistema", equipo_sin_sistema, std::nullopt, o(R"({"archivos": {}})"), std::nullopt},
      {"solo la mitad de sistema", std::nullopt, mitad_sistema, std::nullopt,
       o(R"({"archivos": {"paneles.json": [1]}, "con_windows": true})")},
      {"la mitad de sistema manda", linux_antiguo, mitad_sistema,
       o(R"({"archivos": {"mirilla.json": {"juegos": ["rojo"]}}})"),
       o(R"({"archivos": {"paneles.json": [1]}, "con_windows": true})")},
  };
  for (const auto& c : casos) {
    const auto [comun, sistema] = mitades_de_la_nube(c.c, c.s);
    // Presence is asserted first because the comparisons below dereference both sides; a half
    // present on one side alone has to stop the test here.
    ASSERT_EQ(comun.has_value(), c.comun.has_value()) << c.nombre;
    ASSERT_EQ(sistema.has_value(), c.sistema.has_value()) << c.nombre;
    if (comun) {
      EXPECT_TRUE(json::iguales(*comun, *c.comun)) << c.nombre << ": " << json::compacto(*comun);
    }
    if (sistema) {
      EXPECT_TRUE(json::iguales(*sistema, *c.sistema)) << c.nombre << ": " << json::compacto(*sistema);
    }
  }
}

// The expected side is compact text because the order of members is part of the result. In the
// "rozovaz" row, "compresion" 6 becomes 9 in its old position, "carpeta" is added after it,
// hud.json goes after chat.json, and "con_windows" follows "archivos". A member whose value is not
// an object, such as [3], replaces the old one whole.
TEST(JuntarMitades, LaMitadDeSistemaSeMeteMiembroAMiembroYEnSuSitio) {
  struct Caso {
    const char* nombre;
    Valor comun, sistema;
    const char* esperado;
  } casos[] = {
      {"dos nulos", nullptr, nullptr, R"({"archivos":{}})"},
      {"común sin archivos", j(R"({"interfaz": {"tema": 1}})"), nullptr, R"({"interfaz":{"tema":1},"archivos":{}})"},
      {"archivos que no es objeto", j(R"({"archivos": [1]})"), nullptr, R"({"archivos":{}})"},
      {"rozovaz partido se vuelve a juntar",
       j(R"({"archivos": {"rozovaz.json": {"compresion": 6}, "chat.json": {"a": 1}}})"),
       j(R"({"archivos": {"rozovaz.json": {"carpeta": "/c", "compresion": 9}, "hud.json": {"x": 1}}, "con_windows": false})"),
       R"({"archivos":{"rozovaz.json":{"compresion":9,"carpeta":"/c"},"chat.json":{"a":1},"hud.json":{"x":1}},"con_windows":false})"},
      {"un valor que no es objeto sustituye en su sitio", j(R"({"archivos": {"hud.json": {"x": 1}, "chat.json": 2}})"),
       j(R"({"archivos": {"hud.json": [3]}})"), R"({"archivos":{"hud.json":[3],"chat.json":2}})"},
      {"sistema sin archivos", j(R"({"archivos": {"chat.json": 2}})"), j(R"({"con_windows": true})"),
       R"({"archivos":{"chat.json":2},"con_windows":true})"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(json::compacto(configuracion_juntar(c.comun, c.sistema)), c.esperado) << c.nombre;
}

// Being well-formed is the whole test here: "[]" passes although it is no settings object. The 200
// nested arrays are valid JSON and fail on depth alone. The long string is valid too, but its two
// quotes take it to two bytes over the limit.
TEST(LeerConfiguracionNube, TamanoYProfundidadTienenTope) {
  EXPECT_TRUE(interpretar_configuracion_nube(R"({"archivos": {}})"));
  EXPECT_TRUE(interpretar_configuracion_nube("[]"));
  EXPECT_FALSE(interpretar_configuracion_nube("{\"archivos\": "));
  EXPECT_FALSE(interpretar_configuracion_nube(std::string(200, '[') + std::string(200, ']')));
  std::string grande = "\"" + std::string(limite_configuracion_nube, 'a') + "\"";
  EXPECT_FALSE(interpretar_configuracion_nube(grande));
}

// --- Against the stand-in.

TEST_F(Eleccion, SinEleccionPendienteLaPreguntaNoTocaLaNube) {
  conectar();
  ASSERT_TRUE(general::guardar_estado_config_nube({.pendiente = false}));
  d.poner("configuracion.json", R"({"equipo": "Otro", "archivos": {}})");
  // Cleared after the setup, so the count below covers the question alone.
  d.limpiar_registro();
  const auto r = configuracion_pendiente();
  // Two levels of answer: r says whether the command worked, and *r whether there is a question to
  // show. An empty *r is a success with nothing to ask.
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(*r);
  EXPECT_EQ(peticiones(), 0u);
}

// With nothing in the cloud there is nothing to choose between, so asking the question settles it:
// the local settings go up and the state is closed without the page being involved.
TEST_F(Eleccion, NubeVaciaSubeLoDeAquiYDejaLasMitadesLocalesComoBases) {
  conectar();
  ajustes_de_aqui();
  pendiente();
  const auto r = configuracion_pendiente();
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(*r);

  const auto estado = json::parsear(estado_en_disco()).value();
  EXPECT_EQ(estado["pendiente"], false);
  // The settings are gathered and split again after the command, and the stored bases must equal
  // those halves. A base that differed from what was uploaded would make the next cycle see a
  // change that nobody made.
  const auto reunido = configuracion_reunir();
  ASSERT_TRUE(reunido);
  const auto [lc, ls] = configuracion_partir(reunido->paquete);
  EXPECT_TRUE(json::iguales(estado["base_comun"], lc)) << estado_en_disco();
  EXPECT_TRUE(json::iguales(estado["base_sistema"], ls)) << estado_en_disco();
  const auto comun = en_nube("configuracion.json");
  const auto sistema = en_nube("configuracion-linux.json");
  ASSERT_TRUE(comun && sistema);
  EXPECT_EQ((*comun)["archivos"]["mirilla.json"]["juegos"][0], "verde");
  EXPECT_EQ((*sistema)["archivos"]["hud.json"]["pantalla"], "arriba");
}

// The rounds share one fixture, so each first removes both cloud files and restores the local
// ones; otherwise the "rojo" and "abajo" brought down by one round would already be here in the
// next.
TEST_F(Eleccion, UnArchivoDeAntesDePartirDiceSiTraeAjustesDeEsteSistema) {
  struct Caso {
    const char* nombre;
    // The three headers differ in "sistema" alone. When it is missing, the page is told "windows"
    // and that the settings are not of this system.
    const char* cabecera;  // the cloud file's members before "archivos"
    bool mismo_sistema;
    const char* sistema;
  } casos[] = {
      {"linux", R"("equipo": "Portatil", "sistema": "linux", "fecha": 1700000000)", true, "linux"},
      {"windows", R"("equipo": "Portatil", "sistema": "windows", "fecha": 1700000000)", false, "windows"},
      {"equipo sin sistema", R"("equipo": "Portatil", "fecha": 1700000000)", false, "windows"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    olvidar_todo();
    d.quitar("configuracion.json");
    d.quitar("configuracion-linux.json");
    ajustes_de_aqui();
    conectar();
    pendiente();
    d.poner("configuracion.json", std::string("{") + c.cabecera +
                                      R"(, "archivos": {"hud.json": {"pantalla": "abajo"}, "mirilla.json": {"juegos": ["rojo"]}}})");
    const auto p = configuracion_pendiente();
    ASSERT_TRUE(p) << p.error();
    ASSERT_TRUE(*p);
    EXPECT_EQ((*p)->equipo, "Portatil");
    EXPECT_EQ((*p)->sistema, c.sistema);
    EXPECT_EQ((*p)->fecha, 1700000000u);
    EXPECT_EQ((*p)->mismo_sistema, c.mismo_sistema);
    EXPECT_NE(estado_en_disco().find(R"("pendiente":true)"), std::string::npos) << "the question changes nothing";

    const auto r = configuracion_elegir("traer");
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(*r);
    EXPECT_EQ((*r)->equipo, "Portatil");
    EXPECT_EQ((*r)->fecha, 1700000000u);
    EXPECT_EQ((*local("mirilla.json"))["juegos"][0], "rojo");
    // A same-system file changes both halves. From another system only the common half comes down:
    // mirilla.json turns "rojo" while hud.json keeps "arriba".
    EXPECT_EQ((*local("hud.json"))["pantalla"], c.mismo_sistema ? "abajo" : "arriba");
    const auto estado = json::parsear(estado_en_disco()).value();
    EXPECT_EQ(estado["pendiente"], false);
    // The system base is null exactly when the cloud offered no half for this system, since there
    // was nothing to agree on.
    EXPECT_EQ(estado["base_sistema"].is_null(), !c.mismo_sistema) << estado_en_disco();
  }
}

// "traer" on an empty cloud still answers with a result, whose computer is blank and whose date is
// 0, and sends nothing up. The recovery differs: with an empty cloud it answers with no result.
TEST_F(Eleccion, TraerConLaNubeVaciaNoTocaNadaYQuitaLaPregunta) {
  conectar();
  ajustes_de_aqui();
  pendiente();
  const auto antes = prueba::leer(datos() / "mirilla.json");
  const auto r = configuracion_elegir("traer");
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(*r);
  EXPECT_EQ((*r)->equipo, "");
  EXPECT_EQ((*r)->fecha, 0u);
  EXPECT_EQ(prueba::leer(datos() / "mirilla.json"), antes);
  // The whole text is compared: the question is closed and both bases stay null, so the local
  // settings are not recorded as something the cloud already has.
  EXPECT_EQ(estado_en_disco(), R"({"pendiente":false,"base_comun":null,"base_sistema":null})");
}

// Both options keep this computer's settings and take its halves as bases. They part on the common
// file of the cloud: "subir" replaces "rojo" with "verde", and "horas" leaves "rojo" there.
TEST_F(Eleccion, SubirYHorasDejanLaNubeComoDebe) {
  struct Caso {
    const char* opcion;
    const char* mirilla_en_nube;  // after the command
    bool base_comun_local;        // the base is this computer's common half
  } casos[] = {
      {"subir", "verde", true},
      {"horas", "rojo", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.opcion);
    olvidar_todo();
    // The first round uploads this file. If it stayed, the second round would no longer start from
    // a cloud without a system half.
    d.quitar("configuracion-linux.json");
    ajustes_de_aqui();
    conectar();
    pendiente();
    d.poner("configuracion.json", R"({"equipo": "Otro", "sistema": "windows", "archivos": {"mirilla.json": {"juegos": ["rojo"]}}})");
    const auto r = configuracion_elegir(c.opcion);
    ASSERT_TRUE(r) << r.error();
    // A success with an empty result: nothing came down, so the page has nothing to apply.
    EXPECT_FALSE(*r);
    EXPECT_EQ((*local("mirilla.json"))["juegos"][0], "verde") << "nothing comes down";
    EXPECT_EQ((*en_nube("configuracion.json"))["archivos"]["mirilla.json"]["juegos"][0], c.mirilla_en_nube);
    // The cloud had no system half: this computer's goes up with either choice.
    ASSERT_TRUE(en_nube("configuracion-linux.json"));
    EXPECT_EQ((*en_nube("configuracion-linux.json"))["archivos"]["hud.json"]["pantalla"], "arriba");
    const auto estado = json::parsear(estado_en_disco()).value();
    EXPECT_EQ(estado["pendiente"], false);
    const auto [lc, ls] = configuracion_partir(configuracion_reunir()->paquete);
    EXPECT_TRUE(json::iguales(estado["base_comun"], lc)) << estado_en_disco();
    EXPECT_TRUE(json::iguales(estado["base_sistema"], ls)) << estado_en_disco();
  }
}

// One half is sound and the other is cut off in the middle. The commands must fail as a whole and
// not act on the sound half: the state keeps its bytes and mirilla.json stays "verde".
TEST_F(Eleccion, UnaMitadDeSistemaDanadaHaceFallarLasTresOrdenes) {
  conectar();
  ajustes_de_aqui();
  pendiente();
  d.poner("configuracion.json", R"({"equipo": "Otro", "sistema": "linux", "archivos": {"mirilla.json": {"juegos": ["rojo"]}}})");
  d.poner("configuracion-linux.json", "{\"archivos\": {\"hud.json\": ");
  const auto antes = estado_en_disco();
  const std::string danada = "La configuración guardada en tu nube está dañada";
  const auto p = configuracion_pendiente();
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error(), danada);
  for (const char* opcion : {"traer", "subir", "horas"}) {
    const auto e = configuracion_elegir(opcion);
    ASSERT_FALSE(e) << opcion;
    EXPECT_EQ(e.error(), danada) << opcion;
  }
  const auto r = configuracion_recuperar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), danada);
  EXPECT_EQ(estado_en_disco(), antes);
  EXPECT_EQ((*local("mirilla.json"))["juegos"][0], "verde");
  // The text is chosen when the error is made, so the same failure reads in English after the
  // switch. TearDown puts Spanish back.
  idioma::fijar_idioma("en");
  EXPECT_EQ(configuracion_recuperar().error(), "The settings saved in your cloud are damaged");
}

// The option is matched exactly: a capital letter, an empty text and a trailing space are refused,
// and before any request is sent or the state is touched.
TEST_F(Eleccion, UnaOpcionDesconocidaNoHaceNada) {
  conectar();
  pendiente();
  d.limpiar_registro();
  const auto antes = estado_en_disco();
  for (const char* opcion : {"Traer", "", "traer "}) {
    const auto r = configuracion_elegir(opcion);
    ASSERT_FALSE(r) << opcion;
    EXPECT_EQ(r.error(), std::string("opción desconocida: ") + opcion);
  }
  EXPECT_EQ(peticiones(), 0u);
  EXPECT_EQ(estado_en_disco(), antes);
}

// The commands the user starts must say why they cannot work. The question is asked without the
// user's doing, so it answers "nothing to ask" instead of an error, and the state stays pending
// for when a cloud is connected.
TEST_F(Eleccion, SinNubeConectadaElegirYRecuperarLoDicenYLaPreguntaCalla) {
  pendiente();
  idioma::fijar_idioma("en");
  const auto antes = estado_en_disco();
  const auto e = configuracion_elegir("traer");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "No cloud is connected");
  const auto r = configuracion_recuperar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No cloud is connected");
  const auto p = configuracion_pendiente();
  ASSERT_TRUE(p) << p.error();
  EXPECT_FALSE(*p);
  EXPECT_EQ(estado_en_disco(), antes);
}

TEST_F(Eleccion, RecuperarConSoloLoJugadoLoJuntaYDiceDeDondeViene) {
  conectar();
  escribir("horas.json",
           R"({"steam:1": {"segundos": 60, "ultima_vez": 1600000000, "sesiones": 1, "exes": [], "meses": {}}})");
  // There is no settings file in the cloud, so the computer and the date of the answer have to
  // come from the history file.
  d.poner("historial.json", R"({"equipo": "Portatil", "fecha": 1710000000, "archivos": {"horas.json":
      {"steam:2": {"segundos": 3600, "ultima_vez": 1700000000, "sesiones": 2, "exes": [], "meses": {}}}}})");
  const auto r = configuracion_recuperar();
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(*r);
  EXPECT_EQ((*r)->equipo, "Portatil");
  EXPECT_EQ((*r)->fecha, 1710000000u);
  const auto horas = local("horas.json");
  ASSERT_TRUE(horas);
  // Played time is merged and not replaced: steam:1 was known only here, steam:2 only in the
  // cloud, and both must be present afterwards.
  EXPECT_TRUE(horas->contains("steam:1")) << json::compacto(*horas);
  EXPECT_EQ((*horas)["steam:2"]["segundos"], 3600) << json::compacto(*horas);
  EXPECT_EQ(estado_en_disco(), R"({"pendiente":false,"base_comun":null,"base_sistema":null})");
}

TEST_F(Eleccion, RecuperarTraeAjustesYLoJugadoYUnHistorialDanadoNoImporta) {
  conectar();
  ajustes_de_aqui();
  // The dates differ on purpose, 5 in the common file and 6 in the system one: the answer must
  // report the common file's.
  d.poner("configuracion.json", R"({"equipo": "Portatil", "sistema": "linux", "fecha": 5,
      "archivos": {"mirilla.json": {"juegos": ["rojo"]}}, "interfaz": {"tema": "claro"}})");
  d.poner("configuracion-linux.json", R"({"equipo": "Portatil", "sistema": "linux", "fecha": 6,
      "archivos": {"hud.json": {"pantalla": "abajo"}}})");
  // A history that does not parse must not cost the user the settings, so the recovery still
  // succeeds.
  d.poner("historial.json", "no es json");
  const auto r = configuracion_recuperar();
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(*r);
  EXPECT_EQ((*r)->equipo, "Portatil");
  EXPECT_EQ((*r)->fecha, 5u);
  // The interface settings are handed to the page in the answer.
  EXPECT_EQ((*r)->interfaz, j(R"({"tema": "claro"})"));
  EXPECT_EQ((*local("mirilla.json"))["juegos"][0], "rojo");
  EXPECT_EQ((*local("mirilla.json"))["activa"], true) << "a member only here stays";
  EXPECT_EQ((*local("hud.json"))["pantalla"], "abajo");
  const auto estado = json::parsear(estado_en_disco()).value();
  EXPECT_EQ(estado["pendiente"], false);
  // The bases are the cloud's halves as received, without the header members, and not the merged
  // local files: "activa" stays in the local mirilla.json but is missing from this base.
  EXPECT_EQ(estado["base_comun"], j(R"({"archivos": {"mirilla.json": {"juegos": ["rojo"]}}, "interfaz": {"tema": "claro"}})"));
  EXPECT_EQ(estado["base_sistema"], j(R"({"archivos": {"hud.json": {"pantalla": "abajo"}}})"));
}

// The recovery only brings things down. With nothing to bring it answers with an empty result,
// closes the question and, unlike the pending question, does not upload this computer's settings.
TEST_F(Eleccion, RecuperarUnaNubeVaciaSoloQuitaLaPregunta) {
  conectar();
  pendiente();
  ajustes_de_aqui();
  const auto r = configuracion_recuperar();
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(*r);
  EXPECT_EQ(estado_en_disco(), R"({"pendiente":false,"base_comun":null,"base_sistema":null})");
  EXPECT_FALSE(d.existe("configuracion.json"));
}

// A folder where a settings file should be cannot take the settings: "traer" and the recovery fail naming
// it, and the question stays open.
TEST_F(Eleccion, UnaCarpetaEnElSitioDeUnArchivoHaceFallarTraerYRecuperar) {
  conectar();
  pendiente();
  fs::create_directories(datos() / "hud.json");
  d.poner("configuracion.json", R"({"equipo": "Portatil", "sistema": "linux",
      "archivos": {"hud.json": {"pantalla": "abajo"}, "mirilla.json": {"juegos": ["rojo"]}}})");
  const auto antes = estado_en_disco();
  const auto e = configuracion_elegir("traer");
  ASSERT_FALSE(e);
  EXPECT_NE(e.error().find("hud.json"), std::string::npos) << e.error();
  const auto r = configuracion_recuperar();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("hud.json"), std::string::npos) << r.error();
  // Neither bases nor a closed question may be stored after a partial failure, so the state has to
  // keep its exact bytes.
  EXPECT_EQ(estado_en_disco(), antes);
  EXPECT_TRUE(fs::is_directory(datos() / "hud.json"));
}

// A settings file of the drive that its owner here refuses (a HUD look that does not fit this computer's
// record) would be refused on every try: "traer" and the recovery skip it, finish, and name it to the page.
// The question does not come back, and the drive keeps the other computer's value: its half is not taken for
// an agreement that this computer's next cycle would overwrite.
TEST_F(Eleccion, UnArchivoQueSuDuenoRechazaSeSaltaYLaEleccionTermina) {
  // The skipped names are checked in the answer that the page receives, so the commands are called
  // through the table.
  registrar_comandos_de_la_shell();
  const char* rechazado = R"({"hud": {"fondo": 300}})";
  struct Caso {
    const char* orden;
    Valor argumentos;
  };
  const Caso casos[] = {{"configuracion_elegir", j(R"({"opcion": "traer"})")}, {"configuracion_recuperar", Valor()}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.orden);
    conectar();
    pendiente();
    ajustes_de_aqui();
    d.poner("configuracion.json", R"({"equipo": "Portatil", "sistema": "linux", "fecha": 7,
        "archivos": {"mirilla.json": {"juegos": ["rojo"]}}})");
    d.poner("configuracion-linux.json", std::string(R"({"equipo": "Portatil", "sistema": "linux", "fecha": 7,
        "archivos": {"hud.json": )") + rechazado + "}}");
    // Kept as bytes: a refused file must not be rewritten at all, not even with equal content.
    const auto hud = prueba::leer(datos() / "hud.json");
    // Skipping a file is logged to stderr. The capture ends before the first ASSERT, so a failure
    // cannot leave stderr redirected.
    testing::internal::CaptureStderr();
    const auto r = prueba::invocar(c.orden, c.argumentos);
    const auto registro = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(json::compacto(*r), R"({"interfaz":null,"equipo":"Portatil","fecha":7,"omitidos":["hud.json"]})");
    EXPECT_NE(registro.find("[configuracion] hud.json"), std::string::npos) << registro;
    EXPECT_EQ((*local("mirilla.json"))["juegos"][0], "rojo");
    EXPECT_EQ(prueba::leer(datos() / "hud.json"), hud);
    const auto estado = json::parsear(estado_en_disco()).value();
    EXPECT_EQ(estado["pendiente"], false);
    EXPECT_EQ(estado["base_comun"], j(R"({"archivos": {"mirilla.json": {"juegos": ["rojo"]}}})"));
    // For the skipped file the base is this computer's value, not the cloud's. Local and base are
    // then equal, so the next cycle sees no local change to send up, and the refused value
    // survives in the drive.
    EXPECT_EQ(estado["base_sistema"]["archivos"]["hud.json"], *local("hud.json"));
    const auto otra = prueba::invocar("configuracion_pendiente");
    ASSERT_TRUE(otra) << otra.error();
    EXPECT_TRUE(otra->is_null());

    // This computer's next cycle: its own HUD settings stay here, the drive's stay there.
    const auto reunido = configuracion_reunir();
    ASSERT_TRUE(reunido);
    testing::internal::CaptureStderr();
    // Runs the cycle that could do the damage. Afterwards the two sides must still differ: the
    // refused look in the drive, the untouched file here.
    configuracion_sincronizar(*reunido);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ((*en_nube("configuracion-linux.json"))["archivos"]["hud.json"], j(rechazado));
    EXPECT_EQ(prueba::leer(datos() / "hud.json"), hud);
  }
}

// The choice is stored before success is answered: a state file that cannot be written fails the command, so
// the page does not report a choice that the next start would ask again.
TEST_F(Eleccion, UnEstadoQueNoSePuedeEscribirHaceFallarLaEleccion) {
  conectar();
  ajustes_de_aqui();
  d.poner("configuracion.json", R"({"equipo": "Portatil", "sistema": "linux", "archivos": {"mirilla.json": {"juegos": ["rojo"]}}})");
  // A folder stands where the state file goes, and it cannot be moved aside: the file cannot be stored.
  fs::create_directories(datos() / "configuracion_nube.json");
  disco::Decorador averiado;
  // One entry makes one rename fail, counted from the first on this path, so several are armed to
  // span the four commands below.
  for (std::uint64_t n = 1; n <= 8; ++n)
    averiado.averias.push_back({.llamada = disco::Llamada::renombrar, .enesima = n, .error = EIO,
                                .ruta = "configuracion_nube.json"});
  disco::instalar_decorador(averiado);
  const auto escrito = "No se pudo escribir " + (datos() / "configuracion_nube.json").string() + ".";
  for (const char* opcion : {"traer", "subir", "horas"}) {
    const auto r = configuracion_elegir(opcion);
    // EXPECT and not ASSERT, because leaving the test here would skip the removal of the
    // decorator. The message is read only after a failure, since a successful result holds no
    // error.
    EXPECT_FALSE(r) << opcion;
    if (!r) {
      EXPECT_EQ(r.error(), escrito) << opcion;
    }
  }
  const auto r = configuracion_recuperar();
  // Removed before the next ASSERT for the same reason: the decorator acts on the whole process,
  // and later tests would inherit the failing renames.
  disco::quitar_decorador();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), escrito);
  EXPECT_TRUE(fs::is_directory(datos() / "configuracion_nube.json"));
  EXPECT_EQ((*en_nube("configuracion.json"))["archivos"]["mirilla.json"]["juegos"][0], "rojo")
      << "nothing went up for a choice that was not stored";
}

// The page's view: the answers' members and their order, through the command table.
TEST_F(Eleccion, LasOrdenesContestanALaPaginaConSusMiembros) {
  registrar_comandos_de_la_shell();
  conectar();
  pendiente();
  d.poner("configuracion.json", R"({"equipo": "Portatil", "sistema": "linux", "fecha": 7, "archivos": {}})");
  const auto p = prueba::invocar("configuracion_pendiente");
  ASSERT_TRUE(p) << p.error();
  // "mismo_sistema" is false although the file says "linux": its "archivos" is empty and there is
  // no system file, so the cloud has no settings of this system to offer.
  EXPECT_EQ(json::compacto(*p), R"({"equipo":"Portatil","sistema":"linux","fecha":7,"mismo_sistema":false})");
  // A refused option leaves the question open, and the recovery that follows is what closes it.
  const auto e = prueba::invocar("configuracion_elegir", j(R"({"opcion": "Traer"})"));
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "opción desconocida: Traer");
  const auto r = prueba::invocar("configuracion_recuperar");
  ASSERT_TRUE(r) << r.error();
  // "omitidos" does not appear when no file was skipped.
  EXPECT_EQ(json::compacto(*r), R"({"interfaz":null,"equipo":"Portatil","fecha":7})");
  const auto otra = prueba::invocar("configuracion_pendiente");
  ASSERT_TRUE(otra) << otra.error();
  EXPECT_TRUE(otra->is_null());
}

// --- "traer" ended by a kill before its k-th change to the disk, in a child run of this binary. Whatever the
// moment, every data file parses and holds either what it held or what "traer" writes, the question stays
// open until the choice is stored, and one more "traer" brings everything. ZIDIVUR_MUERTES sets how many
// moments are tried (8 by default, spread over the whole run; `make stress` tries every one);
// ZIDIVUR_SEMILLA replays a run's choice.

constexpr int aviso_fd = 3;  // the child writes one byte here just before "traer" starts
// Has to differ from 0 and 1, the child's own exits for success and failure, so the parent can
// tell an armed death from a "traer" that ended by itself.
constexpr int codigo_muerte = 86;

// The name keeps it out of ordinary runs; the parent launches it by name. It is a plain TEST and
// not one of the fixture's, because it must work on the folder prepared by the parent instead of
// making one of its own.
TEST(MuertesEleccionHijo, DISABLED_Traer) {
  // Without the variable, or with 0 or a text that is not a number, no death is armed and "traer"
  // runs to its end.
  if (const char* k = std::getenv("ZIDIVUR_PRUEBA_MORIR_EN"); k && std::atoi(k) > 0)
    disco::instalar_decorador({.morir_antes_de_mutacion = std::strtoull(k, nullptr, 10), .muerte_codigo = codigo_muerte});
  const char listo = 'L';
  ASSERT_EQ(::write(aviso_fd, &listo, 1), 1);
  // Leaves at once, without destructors or the test framework's closing work, so the exit code
  // speaks of "traer" alone.
  std::_Exit(configuracion_elegir("traer") ? 0 : 1);
}

// Measures one whole "traer" in this process, picks moments among its disk changes, and repeats it
// in a child that dies at each of them. Every run alters the folder, so escena() has to come
// before each one for the moments to mean the same thing.
class MuertesEleccion : public Eleccion {
 protected:
  // This computer's settings and another computer's in the cloud, in both halves, with the question open.
  void escena() {
    // The memory goes first, then the folder with the old sign-in and state; conectar() and
    // pendiente() write those again.
    olvidar_todo();
    fs::remove_all(datos());
    fs::create_directories(datos());
    escribir("general.json", R"({"bandeja": true, "bienvenida": true, "discord": false})");
    ajustes_de_aqui();
    // An array here against an object in the cloud, so the two cannot be merged member by member.
    // In the same scene aimqor_ajustes.json and paneles.json exist only in the cloud and have to
    // be created.
    escribir("bench_ajustes.json", R"([1, 2, 3])");
    conectar();
    pendiente();
    // A file left over from an earlier round would give the next one a different cloud from the
    // one that was measured.
    for (const char* n : {"historial.json", "configuracion.anterior.json", "configuracion-linux.anterior.json"})
      d.quitar(n);
    d.poner("configuracion.json", R"({"equipo": "Portatil", "sistema": "linux", "fecha": 9,
        "archivos": {"general.json": {"discord": true}, "mirilla.json": {"juegos": ["rojo"]}, "chat.json": {"abrir": true},
                     "bench_ajustes.json": {"pasadas": 3}, "aimqor_ajustes.json": {"dpi": 800}},
        "interfaz": {"tema": "claro"}})");
    d.poner("configuracion-linux.json", R"({"equipo": "Portatil", "sistema": "linux", "fecha": 9,
        "archivos": {"hud.json": {"pantalla": "abajo"}, "paneles.json": {"tipo": "ips"}}})");
  }

  // Every data file as JSON (orphaned "*.tmp" writes are swept at the next start and are not data).
  std::map<std::string, Valor> archivos(const std::string& cuando) {
    std::map<std::string, Valor> r;
    for (const auto& e : fs::directory_iterator(datos())) {
      const auto n = e.path().filename().string();
      if (n.ends_with(".tmp"))
        continue;
      // EXPECT is used throughout because ASSERT cannot be used in a function that returns a
      // value. A file that does not parse is reported and left out of the map.
      EXPECT_TRUE(e.is_regular_file()) << cuando << ": " << n;
      auto v = json::parsear(prueba::leer(e.path()));
      EXPECT_TRUE(v) << cuando << ": " << n << " does not parse";
      if (v)
        r[n] = std::move(*v);
    }
    return r;
  }

  // The changes to the disk of one "traer" in this process, in order.
  std::vector<disco::Llamada> pasos() {
    // The observer shares ownership of the list, so the list lives as long as the installed
    // callback, whatever happens to this function's locals.
    auto vistos = std::make_shared<std::vector<disco::Llamada>>();
    // Reads are ignored. The numbers picked from this list become the child's k, so the kinds
    // named here must be the ones that the decorator counts as mutations.
    disco::instalar_decorador({.observar = [vistos](disco::Llamada l, const std::string&) {
      if (l == disco::Llamada::escribir || l == disco::Llamada::sincronizar || l == disco::Llamada::renombrar ||
          l == disco::Llamada::borrar || l == disco::Llamada::crear_carpeta)
        vistos->push_back(l);
    }});
    const auto r = configuracion_elegir("traer");
    disco::quitar_decorador();
    EXPECT_TRUE(r) << r.error();
    return *vistos;
  }

  std::vector<std::uint64_t> elegir(const std::vector<disco::Llamada>& p) { return prueba::puntos_de_muerte(p, 8); }

  // Returns the raw wait status, to be read with WIFEXITED and WEXITSTATUS. When the child cannot
  // be launched it returns -1, which WIFEXITED does not take for a normal exit, so the caller's
  // assertion fails.
  int correr_hijo(std::uint64_t k) {
    auto hijo = prueba::lanzar_hijo("MuertesEleccionHijo.DISABLED_Traer",
                                    prueba::entorno_hijo({"ZIDIVUR_PRUEBA_MORIR_EN=" + std::to_string(k)}),
                                    t / "hijo.err", O_TRUNC, aviso_fd);
    if (hijo.pid < 0)
      return -1;
    const pid_t pid = hijo.pid;
    const bool avisado = prueba::esperar_aviso(hijo, std::chrono::seconds(180));
    // A child that gave no sign in 180 seconds may be stuck, and waitpid would then block the
    // suite. Killing it first lets the wait below finish and collect it in either case.
    if (!avisado)
      ::kill(pid, SIGKILL);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    EXPECT_TRUE(avisado) << prueba::leer(t / "hijo.err").substr(0, 2000);
    return estado;
  }
};

TEST_F(MuertesEleccion, TraerCortadoDejaCadaArchivoEnteroYLaPreguntaAbiertaHastaTerminar) {
  escena();
  const auto antes = archivos("antes");
  // pasos() runs the complete "traer" in this process, which is why the picture before is taken
  // above it and the one after just below.
  const auto puntos = elegir(pasos());
  const auto despues = archivos("después");
  // These three checks keep the loop from passing emptily: there must be moments to try, the
  // choice must have been stored, and "traer" must have changed a file.
  ASSERT_FALSE(puntos.empty());
  ASSERT_EQ(despues.at("configuracion_nube.json")["pendiente"], false);
  ASSERT_NE(json::compacto(despues.at("mirilla.json")), json::compacto(antes.at("mirilla.json")));

  std::size_t cortados = 0;
  for (const auto k : puntos) {
    const auto cuando = "muerto antes del cambio " + std::to_string(k);
    escena();
    const int estado = correr_hijo(k);
    // 0 is accepted too, for a child that finishes with fewer changes than k. An exit with 1 or an
    // end by a signal is a failure.
    ASSERT_TRUE(WIFEXITED(estado) && (WEXITSTATUS(estado) == codigo_muerte || WEXITSTATUS(estado) == 0))
        << cuando << ": " << prueba::leer(t / "hijo.err").substr(0, 2000);
    const bool cortado = WEXITSTATUS(estado) == codigo_muerte;
    cortados += cortado;
    for (const auto& [nombre, valor] : archivos(cuando)) {
      if (nombre == "configuracion_nube.json") {
        // Ties the state to how the child ended: cut short, the question must still be open;
        // finished, it must be closed.
        EXPECT_EQ(valor["pendiente"], cortado) << cuando;
        continue;
      }
      if (nombre == "nube.json")
        continue;  // the sign-in's, made afresh by each scene
      const auto viejo = antes.find(nombre);
      const auto nuevo = despues.find(nombre);
      // Judged file by file, so after a cut some may be old and others new. A file missing from
      // the picture before, such as paneles.json, can only match the new one; one not created yet
      // does not appear in this loop.
      const bool es_viejo = viejo != antes.end() && json::iguales(valor, viejo->second);
      const bool es_nuevo = nuevo != despues.end() && json::iguales(valor, nuevo->second);
      EXPECT_TRUE(es_viejo || es_nuevo) << cuando << ": " << nombre << " = " << json::compacto(valor);
    }
    // The next start: a process of its own, with nothing in memory, chooses "traer" again.
    olvidar_todo();
    const auto r = configuracion_elegir("traer");
    ASSERT_TRUE(r) << cuando << ": " << r.error();
    const auto final = archivos(cuando + ", y traído otra vez");
    // The count comes first, so a stray extra file is noticed as well; the loop below would catch
    // only missing or different ones.
    ASSERT_EQ(final.size(), despues.size()) << cuando;
    for (const auto& [nombre, valor] : despues) {
      if (nombre != "nube.json") {
        EXPECT_TRUE(final.contains(nombre) && json::iguales(final.at(nombre), valor))
            << cuando << ": " << nombre << " = " << (final.contains(nombre) ? json::compacto(final.at(nombre)) : "(falta)");
      }
    }
  }
  // Guards the test itself: if most children ran to the end, the cuts proved little. With 8
  // moments, at least 4 must have ended in the armed death.
  EXPECT_GE(cortados * 2, puntos.size());
}

}  // namespace
}  // namespace zidivur::app
