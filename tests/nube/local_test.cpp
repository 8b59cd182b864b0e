/*
 * Pins down the JSON text that holds this computer's cloud state, and the provider names and
 * computer identity used in it. One filled state and one fresh state are written, compared byte
 * for byte, and read back to an equal value. Reading is then tried with members missing, unknown
 * or defective: the first two still give a state, while a defect refuses the whole text with a
 * message that must not quote it.
 */
#include "nube/local.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zidivur::nube {
namespace {

// Every member differs from what an empty text gives, "sincronizar" included, so a member lost in
// writing or reading breaks the equality checks. The two game lists differ in their last members:
// "archivo" for one, "ruta" for the other.
const Local completo{
    .token = Token{Proveedor::dropbox, "acc-SECRETO", "ren-SECRETO", 1'700'000'123},
    .cuenta = Cuenta{"ana@ejemplo.es", 5, 2'000'000'000'000},
    .sincronizar = false,
    .equipo_id = "0123456789abcdef",
    .pendientes = {{"steam:10", "Half-Life", "2024-01-01.zip"}, {"gog:7", "Ñandú", "b.zip"}},
    .subidas = {{"steam:10", "Half-Life", "/c/Half-Life/2024-01-02.zip"}},
};

// The length check also rejects the empty string, for which the character search alone would find
// nothing wrong. Capital hexadecimal digits do not pass.
bool es_identidad(const std::string& id) {
  return id.size() == 16 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(Proveedores, IdentificadorYNombreVisible) {
  struct Caso {
    Proveedor p;
    const char* id;
    const char* visible;
  };
  for (const auto& c : {Caso{Proveedor::google, "google", "Google Drive"},
                        Caso{Proveedor::onedrive, "onedrive", "OneDrive"},
                        Caso{Proveedor::dropbox, "dropbox", "Dropbox"}}) {
    EXPECT_EQ(nombre_de_proveedor(c.p), c.id);
    EXPECT_EQ(nombre_visible(c.p), c.visible);
    EXPECT_EQ(proveedor_de_nombre(c.id), c.p);
  }
  // The lookup is exact: another case, a trailing space or the visible name gives no provider.
  for (const char* otro : {"Google", "DROPBOX", "", "google ", "Google Drive", "gdrive"})
    EXPECT_FALSE(proveedor_de_nombre(otro)) << otro;
}

TEST(TextoDelEstado, SeEscribeCompactoEnElOrdenDelRegistro) {
  EXPECT_EQ(escribir_local(completo),
            R"({"token":{"proveedor":"dropbox","acceso":"acc-SECRETO","renovar":"ren-SECRETO","caduca":1700000123},)"
            R"("cuenta":{"nombre":"ana@ejemplo.es","usado":5,"total":2000000000000},"sincronizar":false,)"
            R"("equipo_id":"0123456789abcdef","pendientes":[{"juego_id":"steam:10","carpeta":"Half-Life",)"
            R"("archivo":"2024-01-01.zip"},{"juego_id":"gog:7","carpeta":"Ñandú","archivo":"b.zip"}],)"
            R"("subidas":[{"juego_id":"steam:10","nombre":"Half-Life","ruta":"/c/Half-Life/2024-01-02.zip"}]})");
  Local inicial = estado_nube_inicial();
  EXPECT_TRUE(es_identidad(inicial.equipo_id));
  // The identity differs on each run, so it is spliced into the expected text. An absent token or
  // account is written as null, not left out.
  EXPECT_EQ(escribir_local(inicial), R"({"token":null,"cuenta":null,"sincronizar":true,"equipo_id":")" +
                                         inicial.equipo_id + R"(","pendientes":[],"subidas":[]})");
  for (const Local& l : {completo, inicial}) {
    auto vuelta = leer_local(escribir_local(l));
    ASSERT_TRUE(vuelta) << vuelta.error();
    EXPECT_EQ(*vuelta, l);
  }
  // UINT64_MAX must survive the round trip exactly; passing through a signed 64-bit integer or a
  // double would change it.
  Local extremo = completo;
  extremo.token->caduca = UINT64_MAX;
  extremo.cuenta->total = UINT64_MAX;
  EXPECT_EQ(leer_local(escribir_local(extremo)).value(), extremo);
}

TEST(TextoDelEstado, LoQueFaltaTomaSuValorYLoDesconocidoSeSalta) {
  auto vacio = leer_local("{}");
  ASSERT_TRUE(vacio);
  EXPECT_FALSE(vacio->token);
  EXPECT_FALSE(vacio->cuenta);
  EXPECT_TRUE(vacio->sincronizar);
  EXPECT_TRUE(vacio->pendientes.empty());
  EXPECT_TRUE(vacio->subidas.empty());  // a file written before uploads were queued
  EXPECT_TRUE(es_identidad(vacio->equipo_id));
  // Each reading without an identity makes a new one, so it stays stable only once the state has
  // been written back.
  EXPECT_NE(leer_local("{}")->equipo_id, vacio->equipo_id);

  auto raro = leer_local(
      R"({"futuro":{"a":[1,{"b":2}]},"token":null,"cuenta":null,"sincronizar":false,"equipo_id":"","x":1})");
  ASSERT_TRUE(raro) << raro.error();
  EXPECT_FALSE(raro->sincronizar);
  EXPECT_EQ(raro->equipo_id, "");  // given, even empty: only a missing identity is replaced
  auto token_con_extra = leer_local(
      R"({"token":{"proveedor":"google","acceso":"a","renovar":"","caduca":0,"nuevo":true}})");
  ASSERT_TRUE(token_con_extra) << token_con_extra.error();
  EXPECT_EQ(token_con_extra->token, (Token{Proveedor::google, "a", "", 0}));
}

TEST(TextoDelEstado, UnDefectoEchaAbajoTodoElArchivoSinCitarUnByte) {
  // Starts with a comma and closes the root object, so it can only follow a complete member.
  const std::string cola = R"(,"equipo_id":"fedcba9876543210","pendientes":[]})";
  // Lacks "caduca" on purpose: the first case using it expects that absence reported, and the
  // others append a bad value of their own.
  const std::string tk = R"("proveedor":"onedrive","acceso":"SECRETO-a","renovar":"SECRETO-r")";
  struct Caso {
    std::string texto;
    const char* motivo;  // part of the message
  };
  // Some cases sit just past a limit: 18446744073709551616 is UINT64_MAX plus one, and the last
  // text exceeds tamano_maximo_local by the 8 bytes around its filler. The 40 brackets make 41
  // levels with the root object.
  const Caso casos[] = {
      {"", "JSON no válido"},
      {" \n\t ", "JSON no válido"},
      {R"({"token":{)" + tk + "}" + cola, "token: falta caduca"},
      {R"({"token":{"proveedor":"Dropbox","acceso":"SECRETO-a","renovar":"SECRETO-r","caduca":1}})",
       "proveedor desconocido"},
      {R"({"token":{"proveedor":"SECRETO","acceso":"x","renovar":"y","caduca":1}})", "proveedor desconocido"},
      {R"({"token":{)" + tk + R"(,"caduca":-1}})", "token.caduca"},
      {R"({"token":{)" + tk + R"(,"caduca":1.5}})", "token.caduca"},
      {R"({"token":{)" + tk + R"(,"caduca":18446744073709551616}})", "token.caduca"},
      {R"({"token":{)" + tk + R"(,"caduca":"1"}})", "token.caduca"},
      {R"({"token":"SECRETO-a"})", "token: se esperaba un objeto"},
      {R"({"token":{"proveedor":"onedrive","acceso":"SECRETO-abc)", "JSON no válido cerca del byte"},
      {R"({"token":{"proveedor":"onedrive","acceso":SECRETO-abc}})", "JSON no válido cerca del byte"},
      {R"({"cuenta":{"nombre":"a","usado":1}})", "cuenta: falta total"},
      {R"({"sincronizar":"si"})", "sincronizar"},
      {R"({"sincronizar":null})", "sincronizar"},
      {R"({"equipo_id":12})", "equipo_id"},
      {R"({"pendientes":{}})", "pendientes"},
      {R"({"pendientes":[{"juego_id":"a","carpeta":"b"}]})", "pendientes: falta archivo"},
      {R"({"subidas":{}})", "subidas: se esperaba una lista"},
      {R"({"subidas":[{"juego_id":"a","nombre":"b"}]})", "subidas: falta ruta"},
      {R"({"subidas":[{"juego_id":"a","nombre":"b","ruta":7}]})", "subidas.ruta"},
      {R"({"SECRETO-a":1,"SECRETO-a":2})", "miembro repetido"},
      {R"({"token":{"acceso":"SECRETO-a","acceso":"SECRETO-b"}})", "miembro repetido"},
      {"[]", "se esperaba un objeto"},
      {R"("SECRETO-a")", "se esperaba un objeto"},
      {R"({"x":)" + std::string(40, '[') + std::string(40, ']') + "}", "anidamiento"},
      {"{\"x\":\"" + std::string(tamano_maximo_local, 'a') + "\"}", "bytes"},
  };
  for (const auto& c : casos) {
    const auto r = leer_local(c.texto);
    // Stops here on success, since there would be no error to inspect below; the text is cut
    // because one case is as long as the size limit.
    ASSERT_FALSE(r) << c.texto.substr(0, 80);
    EXPECT_NE(r.error().find(c.motivo), std::string::npos) << r.error();
    // The marker stands in values, in member names and in broken JSON, so neither a parser's own
    // message nor a repeated key may be echoed.
    EXPECT_EQ(r.error().find("SECRETO"), std::string::npos) << r.error();
    EXPECT_EQ(r.error().find('\n'), std::string::npos) << r.error();
  }
}

TEST(Identidad, DieciseisCifrasHexadecimalesDistintasCadaVez) {
  std::set<std::string> vistas;
  for (int i = 0; i < 200; ++i) {
    const auto id = nueva_identidad_equipo();
    EXPECT_TRUE(es_identidad(id)) << id;
    vistas.insert(id);
  }
  // The set drops duplicates, so a size of 200 means no identity came twice.
  EXPECT_EQ(vistas.size(), 200u);
}

}  // namespace
}  // namespace zidivur::nube
