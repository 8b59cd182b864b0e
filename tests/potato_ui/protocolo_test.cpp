#include "potato_ui/protocolo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "potato_ui/lineas.h"
#include "tubo.h"

namespace zidivur::potato_ui {

void PrintTo(const Mensaje& m, std::ostream* os) {
  *os << json::compacto(json::Valor(m));
}

namespace {

std::string texto_de(const Mensaje& m) {
  return json::compacto(json::Valor(m));
}

// The child's reading of its parent's lines: what each accepted line decodes to (in the written form, where an
// absent `ultima_vez` is null and the progress is the 32-bit float's shortest form), and why each refused
// line is refused.
TEST(Protocolo, ElHijoLeeCadaLineaDelPadreComoDiceElFormato) {
  struct Caso {
    std::string linea;
    std::optional<std::string> leido;  // none: the whole line is refused
    std::string motivo = {};           // part of the refusal's reason
  };
  const std::string juego_sin_fecha = R"({"id":"a","nombre":"b","tienda":"c","tienda_nombre":"d","color":"#000000"})";
  const std::string juego_leido =
      R"({"id":"a","nombre":"b","tienda":"c","tienda_nombre":"d","color":"#000000","ultima_vez":null})";
  const std::string bom = "\xEF\xBB\xBF";
  const std::string hondo = std::string(600, '[') + std::string(600, ']');
  const Caso casos[] = {
      // Each key is a part of its own; null or a missing key leaves that part alone.
      {R"({"jugando":null})", "{}"},
      {R"({"jugando":[]})", R"({"jugando":[]})"},
      {"{}", "{}"},
      {R"({"juegos":[)" + juego_sin_fecha + "]}", R"({"juegos":[)" + juego_leido + "]}"},
      {R"({"juegos":[{"color":"#66c0f4","ultima_vez":1700000000,"tienda_nombre":"Steam","tienda":"steam",)"
       R"("nombre":"Señor Ñandú","id":"steam:1"}]})",
       R"({"juegos":[{"id":"steam:1","nombre":"Señor Ñandú","tienda":"steam","tienda_nombre":"Steam",)"
       R"("color":"#66c0f4","ultima_vez":1700000000}]})"},
      {R"({"juegos":[{"id":"a","nombre":"b","tienda":"c","tienda_nombre":"d","color":"e",)"
       R"("ultima_vez":18446744073709551615}]})",
       R"({"juegos":[{"id":"a","nombre":"b","tienda":"c","tienda_nombre":"d","color":"e",)"
       R"("ultima_vez":18446744073709551615}]})"},
      {R"({"bench":{"fase":"ram","avance":1}})", R"({"bench":{"fase":"ram","avance":1.0}})"},
      {R"({"bench":{"avance":0.36000001430511475,"fase":"cpu"}})", R"({"bench":{"fase":"cpu","avance":0.36}})"},
      {R"({"bench":{"fase":"x","avance":-2}})", R"({"bench":{"fase":"x","avance":-2.0}})"},
      {R"({"bench":{"fase":"x","avance":5e-1}})", R"({"bench":{"fase":"x","avance":0.5}})"},
      {R"({"juegos":[],"jugando":["x"],"bench":{"fase":"gpu","avance":0.5}})",
       R"({"juegos":[],"jugando":["x"],"bench":{"fase":"gpu","avance":0.5}})"},
      // Unknown keys are skipped whatever they hold, repeated keys inside them included.
      {R"({"otro":{"a":1,"a":[{},null]},"jugando":["x"],"mas":null,"y":-1.5e300})", R"({"jugando":["x"]})"},
      {R"({"juegos":[{"id":"a","nombre":"b","tienda":"c","tienda_nombre":"d","color":"e","icono":[1,{"k":2}]}]})",
       R"({"juegos":[{"id":"a","nombre":"b","tienda":"c","tienda_nombre":"d","color":"e","ultima_vez":null}]})"},
      {R"({"bench":{"fase":"ram","avance":0.5,"extra":true}})", R"({"bench":{"fase":"ram","avance":0.5}})"},
      // The array form: the three values in the order juegos, jugando, bench.
      {R"([null,["x"],{"fase":"ram","avance":0.5}])", R"({"jugando":["x"],"bench":{"fase":"ram","avance":0.5}})"},
      {"[[" + juego_sin_fecha + "],null,null]", R"({"juegos":[)" + juego_leido + "]}"},
      {"[null,null,null]", "{}"},
      // Marks before the value, white space on both sides.
      {bom + R"({"jugando":["x"]})", R"({"jugando":["x"]})"},
      {bom + bom + " \t\r\n" + R"({"jugando":[]})", R"({"jugando":[]})"},
      {R"( {"jugando":["a","b"]} )" "\t\r", R"({"jugando":["a","b"]})"},
      {R"({"jugando":["\u00f1\ud83d\ude00"]})", "{\"jugando\":[\"ñ\xF0\x9F\x98\x80\"]}"},

      // A game without one of its required keys sinks the line, a good "jugando" in it too.
      {R"({"jugando":["x"],"juegos":[{"id":"a","nombre":"b","tienda":"c","tienda_nombre":"d"}]})", {}, "color"},
      {R"({"juegos":[{"nombre":"b","tienda":"c","tienda_nombre":"d","color":"e"}]})", {}, "falta la clave id"},
      {R"({"bench":{"fase":"ram"}})", {}, "falta la clave avance"},
      {R"({"bench":{"avance":1}})", {}, "falta la clave fase"},
      // A key twice in any object of the message, known or not.
      {R"({"juegos":[],"juegos":[]})", {}, "repetida"},
      {R"({"jugando":null,"jugando":["x"]})", {}, "repetida"},
      {R"({"x":1,"x":1})", {}, "repetida"},
      {R"({"juegos":[{"id":"a","id":"a","nombre":"b","tienda":"c","tienda_nombre":"d","color":"e"}]})", {},
       "repetida"},
      {R"({"bench":{"fase":"a","avance":1,"avance":1}})", {}, "repetida"},
      // Values of the wrong type.
      {R"({"juegos":[{"id":"a","nombre":"b","tienda":"c","tienda_nombre":"d","color":"e","ultima_vez":-1}]})",
       {}, "tipo"},
      {R"({"juegos":[{"id":"a","nombre":"b","tienda":"c","tienda_nombre":"d","color":"e","ultima_vez":1.5}]})",
       {}, "tipo"},
      {R"({"juegos":[{"id":"a","nombre":"b","tienda":"c","tienda_nombre":"d","color":"e","ultima_vez":1.0}]})",
       {}, "tipo"},
      {R"({"juegos":[{"id":"a","nombre":"b","tienda":"c","tienda_nombre":"d","color":"e","ultima_vez":"5"}]})",
       {}, "tipo"},
      {R"({"juegos":[{"id":"a","nombre":"b","tienda":"c","tienda_nombre":"d","color":"e",)"
       R"("ultima_vez":18446744073709551616}]})",
       {}, "tipo"},
      {R"({"juegos":[{"id":1,"nombre":"b","tienda":"c","tienda_nombre":"d","color":"e"}]})", {}, "tipo"},
      {R"({"juegos":[{"id":null,"nombre":"b","tienda":"c","tienda_nombre":"d","color":"e"}]})", {}, "tipo"},
      {R"({"juegos":[null]})", {}, "tipo"},
      {R"({"juegos":{}})", {}, "tipo"},
      {R"({"jugando":[null]})", {}, "tipo"},
      {R"({"jugando":"x"})", {}, "tipo"},
      {R"({"jugando":[["x"]]})", {}, "tipo"},
      {R"({"bench":{"fase":"ram","avance":"1"}})", {}, "tipo"},
      {R"({"bench":{"fase":null,"avance":1}})", {}, "tipo"},
      {R"({"bench":true})", {}, "tipo"},
      {"null", {}, "tipo"},
      {"5", {}, "tipo"},
      {R"("jugando")", {}, "tipo"},
      // The array form holds exactly three values.
      {"[]", {}, "tres valores"},
      {"[null,null]", {}, "tres valores"},
      {"[null,null,null,null]", {}, "tres valores"},
      {R"([null,"x",null])", {}, "tipo"},
      // Nothing but white space after the value.
      {R"({"salir":true} {"lanzar":"x"})", {}, "end of input"},
      {R"({"jugando":[]}x)", {}, "end of input"},
      {R"({"jugando":[]})" + bom, {}, "end of input"},
      // A mark after white space is not leading; other white space is not JSON's.
      {" " + bom + "{}", {}, "marca"},
      {"\f{}", {}, "syntax error"},
      {"\xC2\xA0{}", {}, "syntax error"},
      {"", {}, "syntax error"},
      {bom + " ", {}, "syntax error"},
      {R"({"jugando":["x",]})", {}, "syntax error"},
      {R"({"jugando":["\ud800"]})", {}, "syntax error"},
      {R"({"jugando":["x"])", {}, "syntax error"},
      // Nesting beyond the limit, even inside a skipped value.
      {R"({"otro":)" + hondo + "}", {}, "profundo"},
      {std::string(largo_maximo_linea + 1, ' '), {}, "larga"},
  };
  for (const auto& c : casos) {
    const auto r = leer_mensaje(c.linea);
    const auto muestra = c.linea.substr(0, 120);
    if (c.leido) {
      ASSERT_TRUE(r) << muestra << ": " << r.error();
      EXPECT_EQ(texto_de(*r), *c.leido) << muestra;
    } else {
      ASSERT_FALSE(r) << muestra << " leída como " << texto_de(*r);
      EXPECT_NE(r.error().find(c.motivo), std::string::npos) << muestra << ": " << r.error();
    }
  }
}

TEST(Protocolo, LosRegistrosSeEscribenConSusClavesEnOrdenYSinEscaparLoQueNoEsAscii) {
  Mensaje m;
  m.juegos = std::vector<JuegoPotato>{{"gog:7", "Año «ñ»", "gog", "GOG", "#b06bff", 1700000000}};
  EXPECT_EQ(texto_de(m), R"({"juegos":[{"id":"gog:7","nombre":"Año «ñ»","tienda":"gog","tienda_nombre":"GOG",)"
                         R"("color":"#b06bff","ultima_vez":1700000000}]})");
  Mensaje b;
  b.bench = AvanceBench{"ram", 0.36f};
  EXPECT_EQ(texto_de(b), R"({"bench":{"fase":"ram","avance":0.36}})");

  // What the parent writes the child reads back as it was, the float's single precision included.
  Mensaje todo;
  todo.juegos = std::vector<JuegoPotato>{{"a", "b", "c", "d", "#000000", std::nullopt},
                                         {"e\"\\\n", "f", "g", "h", "#ffffff", 0}};
  todo.jugando = std::vector<std::string>{"a", "ñ"};
  todo.bench = AvanceBench{"cpu", 0.02f * 17};
  for (const auto& enviado : {todo, m, b, Mensaje{}}) {
    const auto leido = leer_mensaje(texto_de(enviado));
    ASSERT_TRUE(leido) << texto_de(enviado) << ": " << leido.error();
    EXPECT_EQ(*leido, enviado);
  }
}

// The parent's reading of the child's lines: lenient about the rest, exact about the three requests.
TEST(Protocolo, ElPadreSoloAtiendeLasTresPeticionesConSuTipoYValor) {
  struct Caso {
    std::string linea;
    Peticion esperada;
  };
  const auto lanzar = [](std::string id) { return Peticion{std::move(id), false, false}; };
  const Peticion salir{std::nullopt, false, true};
  const Peticion cancelar{std::nullopt, true, false};
  const Peticion nada{};
  const Caso casos[] = {
      {R"({"lanzar":"steam:1"})", lanzar("steam:1")},
      {R"({"salir":true})", salir},
      {R"({"bench_cancelar":true})", cancelar},
      {R"({"lanzar":"ñ","bench_cancelar":true,"salir":true})", {"ñ", true, true}},
      {R"({"salir":true,"lanzar":"a"})", {"a", false, true}},
      {R"({"salir":true,"otro":[1,{"x":null}]})", salir},
      {R"(  {"salir":true}  )", salir},
      {R"({"lanzar":"a","lanzar":"b"})", lanzar("b")},  // a repeated key keeps its last value
      {R"({"salir":true,"salir":false})", nada},
      // The expected type and value, nothing else.
      {R"({"lanzar":5})", nada},
      {R"({"lanzar":null})", nada},
      {R"({"lanzar":["a"]})", nada},
      {R"({"salir":false})", nada},
      {R"({"salir":1})", nada},
      {R"({"salir":"true"})", nada},
      {R"({"bench_cancelar":"x"})", nada},
      {R"({"Salir":true})", nada},
      // Lines that are not one JSON object.
      {R"({"salir":true} {"lanzar":"x"})", nada},
      {R"([{"salir":true}])", nada},
      {R"("salir")", nada},
      {"true", nada},
      {"", nada},
      {R"({"salir":true)", nada},
      {R"({"salir":true,"x":)" + std::string(600, '[') + std::string(600, ']') + "}", nada},
  };
  for (const auto& c : casos)
    EXPECT_EQ(leer_peticion(c.linea), c.esperada) << c.linea.substr(0, 120);
}

std::vector<std::string> leer_todas(int fd) {
  LectorLineas lector(fd);
  std::vector<std::string> lineas;
  std::string linea;
  while (lector.siguiente(linea))
    lineas.push_back(linea);
  return lineas;
}

TEST(Protocolo, LasRespuestasDelHijoLleganAlPadreUnaPorLinea) {
  Tubo tubo;
  // Standard output goes to the pipe for the length of the answers.
  std::fflush(stdout);
  const int salida = ::dup(STDOUT_FILENO);
  ASSERT_GE(salida, 0);
  ASSERT_GE(::dup2(tubo.fd[1], STDOUT_FILENO), 0);
  potato_responder(pedir_lanzar("steam:1 «ñ»"));
  potato_responder(pedir_cancelar_bench());
  potato_responder(pedir_salir());
  ::dup2(salida, STDOUT_FILENO);
  ::close(salida);
  tubo.cerrar(1);

  const auto lineas = leer_todas(tubo.fd[0]);
  const std::vector<std::string> esperadas = {R"({"lanzar":"steam:1 «ñ»"})", R"({"bench_cancelar":true})",
                                              R"({"salir":true})"};
  EXPECT_EQ(lineas, esperadas);
  ASSERT_EQ(lineas.size(), 3u);
  EXPECT_EQ(leer_peticion(lineas[0]), (Peticion{"steam:1 «ñ»", false, false}));
  EXPECT_EQ(leer_peticion(lineas[1]), (Peticion{std::nullopt, true, false}));
  EXPECT_EQ(leer_peticion(lineas[2]), (Peticion{std::nullopt, false, true}));
}

TEST(Protocolo, EscribirAUnLectorQueSeFueFallaSinTerminarElProceso) {
  Tubo tubo;
  tubo.cerrar(0);
  // With SIGPIPE's default action this would end the test program.
  EXPECT_FALSE(escribir_linea(tubo.fd[1], pedir_salir()));
  EXPECT_FALSE(escribir_linea(tubo.fd[1], pedir_salir()));
}

TEST(Protocolo, UnaLineaMayorQueElTuboLlegaEntera) {
  // Bigger than a pipe holds, so the write is finished in several calls while the other side reads.
  Tubo tubo;
  Mensaje m;
  m.jugando = std::vector<std::string>(20000, "steam:1234567");
  std::vector<std::string> lineas;
  std::thread lector([&] { lineas = leer_todas(tubo.fd[0]); });
  EXPECT_TRUE(escribir_linea(tubo.fd[1], json::Valor(m)));
  EXPECT_TRUE(escribir_linea(tubo.fd[1], pedir_salir()));
  tubo.cerrar(1);
  lector.join();
  ASSERT_EQ(lineas.size(), 2u);
  const auto leido = leer_mensaje(lineas[0]);
  ASSERT_TRUE(leido) << leido.error();
  EXPECT_EQ(*leido, m);
  EXPECT_EQ(lineas[1], R"({"salir":true})");
}

}  // namespace
}  // namespace zidivur::potato_ui
