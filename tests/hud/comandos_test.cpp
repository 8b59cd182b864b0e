// The HUD's page commands through the real command table, on "hud.json" in a temporary data folder: share
// codes, what a save stores, the look under test, the outputs and the page's own frame rate.
#include "hud/comandos.h"
#include "hud/overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "hud/ajustes/ajustes.h"
#include "hud/ajustes/codigo.h"
#include "hud/hilo.h"
#include "nucleo/base64.h"
#include "sensores/muestra.h"

namespace zidivur::hud {
namespace {
namespace fs = std::filesystem;
using prueba::invocar;

// Both messages are compared in full through importar(), so a change of wording in the command
// breaks the table below.
constexpr const char* no_es_de_hud = "No es un código de HUD de Corvalen (empieza por CRVN-HUD-)";
constexpr const char* mal_copiado = "El código está incompleto o mal copiado";

// The command table, the slots and the reread flag belong to the process and outlive a test, so
// each test starts by resetting them. The data folder is new for each test, which lets a test
// prove that nothing was saved by the absence of hud.json.
class ComandosHud : public testing::Test {
 protected:
  void SetUp() override {
    comandos::olvidar_comandos();
    registrar_comandos();
    *hud_prueba().tomar() = std::nullopt;
    *sensores::fps_propios().tomar() = std::nullopt;
    hud_releer() = false;
  }
  void TearDown() override { comandos::olvidar_comandos(); }
  prueba::CarpetaTemporal t;
  // Must stay below the folder: members are built in order of declaration, and this one needs its
  // path.
  prueba::Variable datos{"XDG_DATA_HOME", t.ruta().string()};
  fs::path archivo() const { return t.ruta() / "com.corvalen.zidivur" / "hud.json"; }
};

// The code of a JSON text, made here without the exporter.
std::string codigo_de(std::string_view json) {
  // Lets the table feed the importer JSON that the exporter would not write, such as a repeated
  // key or text after the object.
  return std::string(prefijo_codigo) + base64::codificar_url(json);
}

// Folds success and failure into one string, so a single column of the table can hold either the
// look or the error.
std::string importar(const std::string& codigo) {
  auto r = invocar("hud_importar", {{"codigo", codigo}});
  return r ? json::compacto(*r) : "fallo: " + r.error();
}

std::string como_json(const Hud& h) {
  return json::compacto(json::Valor(h));
}

// The default look with one change applied, so an expected value names only what differs from it.
Hud con(std::function<void(Hud&)> cambio) {
  auto h = aspecto_por_defecto();
  cambio(h);
  return h;
}

// Rows f0, f1 and so on as raw JSON, to go past the limit of 12 rows.
std::string filas(int n) {
  std::string r = "[";
  for (int i = 0; i < n; ++i)
    r += std::string(i ? "," : "") + R"({"id":"f)" + std::to_string(i) + R"(","activo":true,"etiqueta":"","color":"#fff","datos":[]})";
  return r + "]";
}

// The name goes into the JSON unescaped, so it must not hold quotes or backslashes.
std::string pilas(int n, const std::string& nombre) {
  std::string r = "[";
  for (int i = 0; i < n; ++i)
    r += std::string(i ? "," : "") + R"({"id":"p)" + std::to_string(i) + R"(","nombre":")" + nombre + R"(","activo":true})";
  return r + "]";
}

// Runs each code through the real import command. A value that fits its field but is out of range
// is brought to the nearest bound, as tam 300 becomes 48, while one that does not fit, as fondo
// 300, rejects the whole code.
TEST_F(ComandosHud, CodigosDeHud) {
  const auto exportado = invocar("hud_exportar", {{"hud", json::Valor(aspecto_por_defecto())}});
  ASSERT_TRUE(exportado) << exportado.error();
  const std::string por_defecto = exportado->get<std::string>();
  ASSERT_TRUE(por_defecto.starts_with("CRVN-HUD-"));
  std::string minusculas = por_defecto;
  // Nine is the length of the prefix. Only its case changes, which shows that the comparison is
  // exact.
  minusculas.replace(0, 9, "crvn-hud-");

  // 21 characters, each two bytes in UTF-8: cut by characters, not bytes.
  std::string veinte;
  for (int i = 0; i < 20; ++i)
    veinte += "é";
  // Sixteen characters are 32 bytes here; a cut at 16 bytes would leave only eight of them.
  std::string dieciseis;
  for (int i = 0; i < 16; ++i)
    dieciseis += "é";

  // The twelve rows that remain of the fifteen in the code, f0 to f11.
  const auto quince = con([](Hud& h) {
    h.elementos.clear();
    for (int i = 0; i < 12; ++i)
      h.elementos.push_back({"f" + std::to_string(i), true, "", "#fff", {}});
  });
  // The importer also adds the known rows the code lacks, so the expected look goes through the
  // same completion.
  const auto doce_y_el_resto = completar_elementos(quince);

  struct Caso {
    const char* que;
    std::string codigo;
    std::string esperado;  // the look's compact JSON, or "fallo: " and the message
  };
  // "{}" is 16 bits, while three base64 digits carry 18, so the last digit has two spare bits.
  // They are zero in "e30"; "e31" sets one of them and is refused, so two different codes cannot
  // stand for the same bytes.
  const Caso casos[] = {
      {"el aspecto por defecto va y vuelve", por_defecto, como_json(aspecto_por_defecto())},
      {"blancos y saltos de línea alrededor", " \n\t" + por_defecto + "\r\n ", como_json(aspecto_por_defecto())},
      {"el prefijo en minúsculas", minusculas, std::string("fallo: ") + no_es_de_hud},
      {"un código de mirilla", "CRVN-MIRA-" + por_defecto.substr(9), std::string("fallo: ") + no_es_de_hud},
      {"menos que el prefijo", "CRVN-HU", std::string("fallo: ") + no_es_de_hud},
      {"el prefijo solo: ningún byte, ningún aspecto", "CRVN-HUD-", std::string("fallo: ") + mal_copiado},
      {"cortado", por_defecto.substr(0, por_defecto.size() - 7), std::string("fallo: ") + mal_copiado},
      {"con relleno", codigo_de(R"({"tam":20})") + "==", std::string("fallo: ") + mal_copiado},
      {"un objeto vacío es el aspecto por defecto", "CRVN-HUD-e30", como_json(aspecto_por_defecto())},
      {"«{}» con bits sobrantes en el último dígito", "CRVN-HUD-e31", std::string("fallo: ") + mal_copiado},
      {"un blanco dentro", por_defecto.substr(0, 20) + " " + por_defecto.substr(20), std::string("fallo: ") + mal_copiado},
      {"algo tras el objeto", codigo_de(R"({"tam":20} x)"), std::string("fallo: ") + mal_copiado},
      {"una lista en vez de un objeto", codigo_de("[[],\"abajo_der\"]"), std::string("fallo: ") + mal_copiado},
      {"un número que no cabe", codigo_de(R"({"fondo":300})"), std::string("fallo: ") + mal_copiado},
      {"una clave repetida", codigo_de(R"({"tam":20,"tam":21})"), std::string("fallo: ") + mal_copiado},
      {"las claves que no conoce se saltan", codigo_de(R"({"tam":20,"otra":1}  )"), como_json(con([](Hud& h) { h.tam = 20; }))},
      {"15 filas: las 12 primeras y las que faltan, apagadas", codigo_de(R"({"elementos":)" + filas(15) + "}"),
       como_json(doce_y_el_resto)},
      {"tam 4 e intervalo 60000", codigo_de(R"({"tam":4,"intervalo_ms":60000})"),
       como_json(con([](Hud& h) { h.tam = 8, h.intervalo_ms = 5000; }))},
      {"tam 300 e intervalo 10", codigo_de(R"({"tam":300,"intervalo_ms":10})"),
       como_json(con([](Hud& h) { h.tam = 48, h.intervalo_ms = 250; }))},
      {"21 baterías de 20 caracteres: 20 de 16", codigo_de(R"({"baterias":)" + pilas(21, veinte) + "}"),
       como_json(con([&](Hud& h) {
         // The twenty-first battery is dropped and each remaining name is cut to 16 characters.
         for (int i = 0; i < 20; ++i)
           h.baterias.push_back({"p" + std::to_string(i), dieciseis, true});
       }))},
      {"más de 64 KiB no se decodifica", codigo_de(R"({"fuente":")" + std::string(50'000, 'x') + "\"}"),
       std::string("fallo: ") + mal_copiado},
  };
  // The bound applies to the encoded text. With 50,000 letters the JSON has 50,013 bytes, under 64
  // KiB, but its code has 66,684 digits plus the prefix and is refused. With 40,000 letters the
  // whole code has 53,360 characters and passes.
  for (const auto& c : casos)
    EXPECT_EQ(importar(c.codigo), c.esperado) << c.que;
  // Just under the bound, the same kind of look is read.
  EXPECT_EQ(importar(codigo_de(R"({"fuente":")" + std::string(40'000, 'x') + "\"}")),
            como_json(con([](Hud& h) { h.fuente = std::string(40'000, 'x'); })));
}

// The exporter keeps the look as it is: no bounds, no completion, every key in order.
TEST_F(ComandosHud, ElCodigoLlevaElAspectoTalCual) {
  // Each change would show up if the exporter touched the look: 300 is above the importer's
  // maximum of 48, two rows would be completed, and the quote and backslash need escaping.
  auto h = con([](Hud& x) {
    x.tam = 300;
    x.elementos.resize(2);
    x.fuente = "Comillas \" y \\ barra";
  });
  const auto r = invocar("hud_exportar", {{"hud", json::Valor(h)}});
  ASSERT_TRUE(r) << r.error();
  // Decoded directly and not with hud_importar, which would apply the bounds and add rows and so
  // hide a difference.
  const auto bytes = base64::decodificar_url(r->get<std::string>().substr(9));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, json::compacto(json::Valor(h)));
  // The importer refuses padding, so the exporter must not write any.
  EXPECT_EQ(r->get<std::string>().find('='), std::string::npos);
}

TEST_F(ComandosHud, GuardarEscribeLoDadoYAvisaAlHilo) {
  // Two rows stay two rows: a save does not complete the look.
  auto h = con([](Hud& x) { x.elementos.resize(2), x.tam = 20; });
  // Without the key "juegos" the list stays unset, and a null "pantalla" is stored as empty text.
  const auto sin_juegos = invocar("hud_guardar", {{"hud", json::Valor(h)}, {"activo", true}, {"siempre", true},
                                                  {"pantalla", nullptr}});
  ASSERT_TRUE(sin_juegos) << sin_juegos.error();
  EXPECT_TRUE(hud_releer().load());
  // Reads the file back from disk, so the reply is compared with what was really stored.
  const auto escrito = leer_hud(prueba::leer(archivo()));
  ASSERT_TRUE(escrito);
  EXPECT_EQ(json::compacto(*sin_juegos), json::compacto(json::Valor(*escrito)));
  EXPECT_EQ(escrito->hud, h);
  EXPECT_TRUE(escrito->activo);
  EXPECT_TRUE(escrito->siempre);
  // Unset is not the same as empty: que_mostrar takes an unset list as every game and an empty one
  // as none.
  EXPECT_FALSE(escrito->juegos);
  EXPECT_EQ(escrito->pantalla, "");

  const auto con_juegos = invocar("hud_guardar", {{"hud", json::Valor(h)}, {"activo", false}, {"siempre", false},
                                                  {"juegos", {"steam:1"}}, {"pantalla", "DP-1"}});
  ASSERT_TRUE(con_juegos) << con_juegos.error();
  EXPECT_EQ((*con_juegos)["juegos"], json::Valor({"steam:1"}));
  EXPECT_EQ((*con_juegos)["pantalla"], "DP-1");
}

// A key the command needs, missing or of another type, fails with the table's message and nothing happens.
TEST_F(ComandosHud, SinSiempreOConUnTipoMaloNoSeGuardaNada) {
  const auto h = json::Valor(aspecto_por_defecto());
  // The four ways an argument can be bad: missing, null, of another type, or an object with a
  // value its field cannot take.
  struct Caso {
    json::Valor args;
    const char* clave;
  } casos[] = {
      {{{"hud", h}, {"activo", true}}, "siempre"},
      {{{"hud", h}, {"activo", true}, {"siempre", nullptr}}, "siempre"},
      {{{"hud", h}, {"activo", "sí"}, {"siempre", true}}, "activo"},
      {{{"hud", {{"tam", -1}}}, {"activo", true}, {"siempre", true}}, "hud"},
  };
  for (const auto& c : casos) {
    const auto r = invocar("hud_guardar", c.args);
    ASSERT_FALSE(r) << c.clave;
    // The message has to name both the key and the command, so the caller can tell which argument
    // was refused.
    EXPECT_NE(r.error().find(std::string("`") + c.clave + "` for command `hud_guardar`"), std::string::npos)
        << r.error();
  }
  // One check after the loop is enough, since a write by any of the calls would have left the file
  // or the flag behind.
  EXPECT_FALSE(fs::exists(archivo()));
  EXPECT_FALSE(hud_releer().load());
}

// The data folder cannot be made (a file stands in its way): the system's text, the flag untouched.
TEST_F(ComandosHud, UnaEscrituraFallidaHaceFallarElComando) {
  // A regular file in the path makes creating the folder fail even for root, which permission bits
  // would not.
  prueba::escribir(t.ruta() / "archivo", "x");
  prueba::Variable datos_malos("XDG_DATA_HOME", (t.ruta() / "archivo").string());
  const auto r = invocar("hud_guardar", {{"hud", json::Valor(aspecto_por_defecto())}, {"activo", true},
                                         {"siempre", false}});
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
  // The flag must stay down, or the thread would be told to reread settings that were never
  // written.
  EXPECT_FALSE(hud_releer().load());
  const auto nombre = invocar("hud_guardar_nombre", {{"nombre", "x"}, {"hud", json::Valor(aspecto_por_defecto())}});
  EXPECT_FALSE(nombre);
}

TEST_F(ComandosHud, ProbarPoneOVaciaElAspectoEnPrueba) {
  const auto h = con([](Hud& x) { x.posicion = "abajo_der"; });
  ASSERT_TRUE(invocar("hud_probar", {{"hud", json::Valor(h)}}));
  EXPECT_EQ(*hud_prueba().tomar(), h);
  // Reads the flag and lowers it in one step, so the next check sees only what the next call does.
  EXPECT_TRUE(hud_releer().exchange(false));

  // Not a look: the call fails and the slot keeps what it had.
  EXPECT_FALSE(invocar("hud_probar", {{"hud", {{"tam", "grande"}}}}));
  EXPECT_EQ(*hud_prueba().tomar(), h);
  EXPECT_FALSE(hud_releer().load());

  // A null look and a missing key mean the same: end the trial. The slot is filled again each
  // time, so that emptying it can be seen.
  for (const auto& args : {json::Valor{{"hud", nullptr}}, json::Valor::object()}) {
    *hud_prueba().tomar() = h;
    ASSERT_TRUE(invocar("hud_probar", args));
    EXPECT_EQ(*hud_prueba().tomar(), std::nullopt);
    EXPECT_TRUE(hud_releer().exchange(false));
  }
  // A trial lives only in memory; the saved settings stay untouched.
  EXPECT_FALSE(fs::exists(archivo()));
}

// A session the overlay threads found without the layer shell (X11, GNOME): trying a look says why and puts
// nothing in the slot; taking it away still works. Unknown (no thread tried yet) is not refused.
TEST_F(ComandosHud, SinCapaProbarDicePorQueYNoPoneNada) {
  const auto h = con([](Hud& x) { x.posicion = "abajo_der"; });
  *hud_prueba().tomar() = std::nullopt;
  // The fixture does not reset this process-wide state, so the test sets it back to unknown at the
  // end.
  capa_de_la_sesion().store(Capa::ausente);
  const auto r = invocar("hud_probar", {{"hud", json::Valor(h)}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Aquí no se puede ver: el HUD y la mirilla solo se dibujan en escritorios Wayland con la capa "
                       "wlr (sway, Hyprland…), no en X11, GNOME ni KDE sin ella.");
  EXPECT_EQ(*hud_prueba().tomar(), std::nullopt);
  EXPECT_FALSE(hud_releer().load());
  // Clearing is accepted even without the layer. It raises the reread flag, which is lowered again
  // before the next calls.
  EXPECT_TRUE(invocar("hud_probar", {{"hud", nullptr}}));
  hud_releer().store(false);
  for (const auto capa : {Capa::desconocida, Capa::disponible}) {
    capa_de_la_sesion().store(capa);
    EXPECT_TRUE(invocar("hud_probar", {{"hud", json::Valor(h)}}));
  }
  capa_de_la_sesion().store(Capa::desconocida);
  *hud_prueba().tomar() = std::nullopt;
  hud_releer().store(false);
}

TEST_F(ComandosHud, LasPantallasSonLasQuePublicaElHilo) {
  *hud_pantallas().tomar() = {};
  // With no outputs the page gets an empty list, not null.
  EXPECT_EQ(invocar("hud_pantallas").value(), json::Valor::array());
  *hud_pantallas().tomar() = {{"DP-1", "DP-1 (2560×1440)"}, {"", "(1920×1080)"}};
  // The delimiter x is needed because the text itself holds a parenthesis followed by a quote,
  // which would end a plain raw string.
  const std::string esperado = R"x([["DP-1","DP-1 (2560×1440)"],["","(1920×1080)"]])x";
  EXPECT_EQ(json::compacto(invocar("hud_pantallas").value()), esperado);
}

// A pair is kept when fps is above 0 and below 10,000 and ms is above 0. An implausible pair is
// not an error: the command answers null as usual and leaves the slot empty. 1e300 is too large
// for a float, so the bound has to be checked before narrowing.
TEST_F(ComandosHud, LosFpsPropiosSoloValoresPlausibles) {
  struct Caso {
    json::Valor fps, ms;
    bool guardado;
  } casos[] = {
      {0, 16.6, false},     {60, -1, false}, {10000, 0.1, false}, {60, 0, false},
      {9999.5, 0.1, true},  {60, 16.6, true}, {1e300, 1, false},
  };
  for (const auto& c : casos) {
    *sensores::fps_propios().tomar() = std::nullopt;
    const auto r = invocar("hud_fps_propios", {{"fps", c.fps}, {"ms", c.ms}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
    const auto guardado = *sensores::fps_propios().tomar();
    ASSERT_EQ(guardado.has_value(), c.guardado) << json::compacto(c.fps) << " " << json::compacto(c.ms);
    if (guardado) {
      // 16.6 has no exact float, so the expected value is narrowed in the same way before
      // comparing.
      EXPECT_EQ(guardado->fps, static_cast<float>(c.fps.get<double>()));
      EXPECT_EQ(guardado->ms, static_cast<float>(c.ms.get<double>()));
    }
  }
}

}  // namespace
}  // namespace zidivur::hud
