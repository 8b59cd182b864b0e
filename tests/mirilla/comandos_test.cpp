// The crosshair's page commands through the real command table: share codes, the style under test, and
// Counter-Strike 2's settings read from Steam trees made in a temporary folder.
#include "mirilla/comandos.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "mirilla/ajustes/ajustes.h"
#include "mirilla/ajustes/codigo.h"
#include "mirilla/convars.h"
#include "nucleo/base64.h"

namespace zidivur::mirilla {
namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;
using prueba::invocar;

// These are the exact texts the import command answers with, so a change of wording there has to
// be made here too. The first is for a wrong prefix, the second for a right prefix with a body
// that cannot be used.
constexpr const char* no_es_de_mirilla = "No es un código de mirilla de Corvalen (empieza por CRVN-MIRA-)";
constexpr const char* mal_copiado = "El código está incompleto o mal copiado";

// The command table, the style under test and the reload flag are shared by the whole process.
// Each test therefore starts by emptying the table, registering this module's commands again and
// clearing the other two, so nothing left by an earlier test counts.
class ComandosMirilla : public testing::Test {
 protected:
  void SetUp() override {
    comandos::olvidar_comandos();
    registrar_comandos();
    *mirilla_prueba().tomar() = std::nullopt;
    mirilla_releer() = false;
  }
  void TearDown() override { comandos::olvidar_comandos(); }
  prueba::CarpetaTemporal t;
  prueba::Variable datos{"XDG_DATA_HOME", t.ruta().string()};
};

// Wraps any text as a code, so that the tests can send bodies the export command would not
// produce, such as broken JSON or values out of range.
std::string codigo_de(std::string_view json) {
  return std::string(prefijo_codigo) + base64::codificar_url(json);
}

Mirilla con(std::function<void(Mirilla&)> cambio) {
  Mirilla m;
  cambio(m);
  return m;
}

// A failure comes back as text with a mark in front, here and in the import helper, so one string
// comparison covers both outcomes and a failed check shows the error.
std::string exportar(const Mirilla& m) {
  const auto r = invocar("mirilla_exportar", {{"mirilla", json::Valor(m)}});
  return r ? r->get<std::string>() : "fallo: " + r.error();
}

std::string importar(const std::string& codigo) {
  const auto r = invocar("mirilla_importar", {{"codigo", codigo}});
  return r ? json::compacto(*r) : "fallo: " + r.error();
}

std::string como_json(const Mirilla& m) {
  return json::compacto(json::Valor(m));
}

TEST_F(ComandosMirilla, CodigosDeMirilla) {
  const auto estilo = con([](Mirilla& m) { m.forma = "t", m.color = "#ff00ff", m.grosor = 3, m.punto = true; });
  const auto desplazado = con([&](Mirilla& m) { m = estilo, m.dx = 3, m.dy = -1.5f; });
  const auto codigo = exportar(estilo);
  ASSERT_TRUE(codigo.starts_with("CRVN-MIRA-"));
  // The offset never travels.
  EXPECT_EQ(exportar(desplazado), codigo);
  std::string minusculas = codigo;
  // Only the ten characters of the prefix change. The body must stay as it is because base64 tells
  // upper from lower case, so the refusal can come from the prefix alone.
  minusculas.replace(0, 10, "crvn-mira-");

  struct Caso {
    const char* que;
    std::string codigo;
    std::string esperado;
  };
  // Three base64 characters carry 18 bits, two bytes and two bits over, and a code whose spare
  // bits are not zero is refused; so is one with padding. The size limit applies to the encoded
  // text: the last case holds about 50,000 bytes of JSON, under 64 KiB, but encodes to about
  // 66,700 characters.
  const Caso casos[] = {
      {"va y vuelve sin desplazamiento", exportar(desplazado), como_json(estilo)},
      {"blancos alrededor", "\n " + codigo + " \t", como_json(estilo)},
      {"la mirilla por defecto", exportar(Mirilla{}), como_json(Mirilla{})},
      {"el prefijo en minúsculas", minusculas, "fallo: "s + no_es_de_mirilla},
      {"un código de HUD", "CRVN-HUD-" + codigo.substr(10), "fallo: "s + no_es_de_mirilla},
      {"el prefijo solo", "CRVN-MIRA-", "fallo: "s + mal_copiado},
      {"con relleno", codigo_de(R"({"forma":"t"})") + "=", "fallo: "s + mal_copiado},
      {"bits sobrantes", "CRVN-MIRA-e31", "fallo: "s + mal_copiado},
      {"algo que no es un objeto", codigo_de("\"cruz\""), "fallo: "s + mal_copiado},
      {"una lista de valores", codigo_de(R"(["t"])"), "fallo: "s + mal_copiado},
      {"texto tras el objeto", codigo_de(R"({"forma":"t"}{})"), "fallo: "s + mal_copiado},
      {"una opacidad que no cabe en un byte", codigo_de(R"({"opacidad":300})"), "fallo: "s + mal_copiado},
      {"solo la forma: el círculo por defecto", codigo_de(R"({"forma":"circulo"})"),
       como_json(con([](Mirilla& m) { m.forma = "circulo"; }))},
      {"los tamaños por encima de sus límites",
       codigo_de(R"({"grosor":30,"largo":150,"separacion":101,"radio":200,"punto_tam":25,"contorno":9,"dx":4})"),
       como_json(con([](Mirilla& m) {
         // Sizes that fit their type but pass their limit are lowered to it rather than refused:
         // 30 becomes 20 and 101 becomes 100. The offset is kept on import, although export leaves
         // it out.
         m.grosor = 20, m.largo = 100, m.separacion = 100, m.radio = 100, m.punto_tam = 20, m.contorno = 5, m.dx = 4;
       }))},
      {"más de 64 KiB", codigo_de(R"({"color":")" + std::string(50'000, 'f') + "\"}"), "fallo: "s + mal_copiado},
  };
  for (const auto& c : casos)
    EXPECT_EQ(importar(c.codigo), c.esperado) << c.que;
}

TEST_F(ComandosMirilla, ProbarYGuardarAvisanAlHilo) {
  const auto m = con([](Mirilla& x) { x.forma = "punto"; });
  ASSERT_TRUE(invocar("mirilla_probar", {{"mirilla", json::Valor(m)}}));
  EXPECT_EQ(*mirilla_prueba().tomar(), m);
  // The exchange reads the flag and clears it in one step, so the next check sees only what the
  // next command does.
  EXPECT_TRUE(mirilla_releer().exchange(false));
  // A negative thickness fails while the arguments are read, so neither the style under test nor
  // the flag may change.
  EXPECT_FALSE(invocar("mirilla_probar", {{"mirilla", {{"grosor", -2}}}}));
  EXPECT_EQ(*mirilla_prueba().tomar(), m);
  EXPECT_FALSE(mirilla_releer().load());
  // A null style ends the trial, and the flag is raised for that too, since what has to be drawn
  // changes again.
  ASSERT_TRUE(invocar("mirilla_probar", {{"mirilla", nullptr}}));
  EXPECT_EQ(*mirilla_prueba().tomar(), std::nullopt);
  EXPECT_TRUE(mirilla_releer().exchange(false));

  const auto r = invocar("mirilla_guardar", {{"mirilla", json::Valor(m)}, {"activa", true}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE((*r)["juegos"].is_null());
  EXPECT_TRUE(mirilla_releer().exchange(false));
  EXPECT_EQ(almacen_mirilla().mirilla, m);
  // A name is no change of the style in use: the thread is not told.
  ASSERT_TRUE(invocar("mirilla_guardar_nombre", {{"nombre", "x"}, {"mirilla", json::Valor(m)}}));
  EXPECT_FALSE(mirilla_releer().load());
}

// --- Counter-Strike 2's settings.

void escribir(const fs::path& ruta, std::string_view bytes) {
  fs::create_directories(ruta.parent_path());
  prueba::escribir(ruta, std::string(bytes));
}

// One folder per user lies under userdata, which is why the search below has to choose among
// several files with the same name.
fs::path convars(const fs::path& steam, const std::string& usuario) {
  return steam / "userdata" / usuario / "730" / "local" / "cfg" / "cs2_user_convars_0_slot0.vcfg";
}

// Writes little-endian UTF-16 behind its byte order mark. Each character gets a zero high byte,
// which is right for ASCII input only.
std::string utf16(std::string_view ascii) {
  std::string r = "\xFF\xFE";
  for (char c : ascii)
    r += c, r += '\0';
  return r;
}

void fechar(const fs::path& ruta, int minutos_atras) {
  // The times are set by hand because files written one after another may carry times too close to
  // tell which is newer.
  fs::last_write_time(ruta, fs::file_time_type::clock::now() - std::chrono::minutes(minutos_atras));
}

TEST(ConvarsCs2, SoloLasLineasDeLaMirillaConSuUltimoValor) {
  // Each line is cut at its quotation marks: the second piece is the name, the fourth the value,
  // both trimmed, and what follows is ignored. A line with a single quoted text has only three
  // pieces and gives nothing.
  const auto texto =
      "\"config\"\n{\n"
      "\t\"cl_crosshairsize\"\t\t\"2.5\"\r\n"
      "\t\"cl_crosshaircolor\" \"1\"\n"
      "\t\" cl_crosshair_t \"  \" true \" \"resto\"\n"
      "\t\"cl_crosshairgap\"\n"                         // three pieces: no value
      "\t\"cl_crosshairalpha\" 200\n"                   // the value unquoted: three pieces
      "\t\"sensitivity\"\t\"1.2\"\n"                    // not the crosshair's
      "\t\"xcl_crosshairdot\"\t\"1\"\n"                 // the name must begin with it
      "\t\"cl_crosshaircolor\" \"4\"\n"                 // repeated: the last value counts
      "}";
  EXPECT_EQ(json::compacto(leer_convars_cs2(texto)),
            R"({"cl_crosshairsize":"2.5","cl_crosshaircolor":"4","cl_crosshair_t":"true"})");
  EXPECT_EQ(leer_convars_cs2(""), json::Valor::object());
}

TEST(ConvarsCs2, ElArchivoMasNuevoDeLosUsuariosDeSteam) {
  prueba::CarpetaTemporal t;
  const auto steam = t.ruta() / "Steam";
  // Three users: an older file in UTF-8, the newest in UTF-16 with its mark, one without the file; an entry of
  // userdata that is a file, not a folder.
  escribir(convars(steam, "111"), "\"cl_crosshairsize\" \"3\"\n");
  escribir(convars(steam, "222"), utf16("\"cl_crosshairsize\"\t\"5\"\r\n\"cl_crosshair_t\" \"1\"\r\n"));
  fs::create_directories(steam / "userdata" / "333" / "730");
  escribir(steam / "userdata" / "ac", "x");
  fechar(convars(steam, "111"), 60);
  fechar(convars(steam, "222"), 1);
  EXPECT_EQ(json::compacto(convars_cs2_en(steam)), R"({"cl_crosshairsize":"5","cl_crosshair_t":"1"})");
  // Now the first user's file is the newer one, so the answer changes to its single setting; the
  // settings of two users are not merged.
  fechar(convars(steam, "111"), 0);
  EXPECT_EQ(json::compacto(convars_cs2_en(steam)), R"({"cl_crosshairsize":"3"})");

  // A folder in the file's place is no file; without users or without Steam, nothing.
  fs::remove(convars(steam, "111"));
  fs::create_directories(convars(steam, "111"));
  EXPECT_EQ(json::compacto(convars_cs2_en(steam)), R"({"cl_crosshairsize":"5","cl_crosshair_t":"1"})");
  EXPECT_EQ(convars_cs2_en(t.ruta() / "otro"), json::Valor::object());
  EXPECT_EQ(convars_cs2_en(std::nullopt), json::Valor::object());
}

// The command finds Steam under HOME and answers from the blocking pool.
TEST_F(ComandosMirilla, DeCs2BuscaElSteamDeLaCasa) {
  prueba::Variable casa("HOME", t.ruta().string());
  // With no Steam in this home the command still succeeds and answers an empty object, not an
  // error.
  auto r = invocar("mirilla_de_cs2");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, json::Valor::object());
  const auto steam = t.ruta() / ".local" / "share" / "Steam";
  fs::create_directories(steam / "steamapps");
  escribir(convars(steam, "42"), utf16("\"cl_crosshair_length\" \"11\"\n"));
  r = invocar("mirilla_de_cs2");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::compacto(*r), R"({"cl_crosshair_length":"11"})");
}

}  // namespace
}  // namespace zidivur::mirilla
