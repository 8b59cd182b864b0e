/*
 * Checks the command table and the path of one call through it: the name is looked up, the JSON
 * arguments become the parameters of a body, and its value or an error text comes back through a
 * callback. One helper turns that callback into a plain return value, whichever thread answers.
 * The fixture registers small bodies under names of the table before its tests and forgets them
 * afterwards, since registrations are shared by the whole process.
 */
#include "app/comandos.h"

#include <gtest/gtest.h>

#include <future>
#include <set>

namespace zidivur::app {
namespace {

// Calls a command and waits for its one answer (asynchronous ones answer from another thread).
struct Resultado_ {
  bool atendida = false;
  Resultado<json::Valor> respuesta = fallo("sin respuesta");
  int respuestas = 0;
};

// The promise and the counter are held by shared pointers copied into the callback, so an answer
// from another thread finds them alive even after this function has returned. The text in args
// must be valid JSON: the parsed result is dereferenced unchecked.
Resultado_ invocar(std::string_view nombre, const char* args = "{}") {
  auto p = std::make_shared<std::promise<Resultado<json::Valor>>>();
  auto cuenta = std::make_shared<std::atomic<int>>(0);
  Resultado_ r;
  r.atendida = atender_invocacion(nombre, *json::parsear(args), Llamante{"main"}, [p, cuenta](Resultado<json::Valor> v) {
    // A second set_value on the same promise would throw, so later answers are only counted.
    if (cuenta->fetch_add(1) == 0)
      p->set_value(std::move(v));
  });
  // A call that is not handled brings no answer, and waiting for one would last the full ten
  // seconds.
  if (r.atendida) {
    auto f = p->get_future();
    EXPECT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready) << nombre;
    r.respuesta = f.get();
    r.respuestas = cuenta->load();
  }
  return r;
}

TEST(TablaDeComandos, TieneLos238NombresSinRepetirYLos79Asincronos) {
  const auto lista = lista_comandos();
  EXPECT_EQ(lista.size(), 238u);
  std::set<std::string_view> nombres;
  std::size_t asincronos = 0, minimo = 99, maximo = 0;
  for (const auto& d : lista) {
    EXPECT_TRUE(nombres.insert(d.nombre).second) << d.nombre;
    asincronos += d.modo == Modo::asincrono;
    minimo = std::min(minimo, d.nombre.size());
    maximo = std::max(maximo, d.nombre.size());
    // Compares addresses, not contents: the lookup has to return the very entry of the table.
    EXPECT_EQ(buscar_comando(d.nombre), &d) << d.nombre;
  }
  EXPECT_EQ(asincronos, 79u);
  EXPECT_EQ(minimo, 8u);
  EXPECT_EQ(maximo, 30u);
  EXPECT_EQ(buscar_comando("personajes_servidores_publicos")->nombre.size(), 30u);
}

TEST(TablaDeComandos, SoloCoincideElNombreExacto) {
  // Near misses: trailing space, capital, empty, one letter short, one letter long (31), and the
  // 13 letters plus a null character, which the explicit length of 14 keeps in the view.
  const std::string_view nombres[] = {"listar_juegos ", "Listar_juegos", "", "listar_juego",
                                      "personajes_servidores_publicosx", std::string_view("listar_juegos\0", 14)};
  for (const auto n : nombres)
    EXPECT_EQ(buscar_comando(n), nullptr) << n;
}

std::string eco_bool(bool activo) {
  return activo ? "si" : "no";
}
std::string eco_opcional(std::optional<std::string> clave, TeamSpeak&) {
  return clave.value_or("(nada)");
}
// Two parameters where the command has the one key "activo": this body exists to be refused at
// registration.
Resultado<int> falla(std::string, std::int64_t) {
  return fallo("No se pudo leer la biblioteca.");
}
int lanza() {
  throw std::runtime_error("fallo interno");
}

class Comandos : public testing::Test {
 protected:
  void SetUp() override {
    registrar_comando("discord_cambiar", Modo::sincrono, eco_bool);
    registrar_comando("ventana_pantalla_completa", Modo::sincrono, eco_bool);
    registrar_comando("ts_iniciar", Modo::sincrono, eco_opcional);
    registrar_comando("test_borrar_caches", Modo::sincrono, lanza);
  }
  void TearDown() override { olvidar_comandos(); }
};

TEST_F(Comandos, UnaClaveQueFaltaOEsDeOtraFormaSeRechazaSinEjecutarElCuerpo) {
  struct Caso {
    const char* args;
    std::string esperado;
  };
  const std::string prefijo = "invalid args `activo` for command `discord_cambiar`: ";
  const Caso casos[] = {
      {"{}", prefijo + "command discord_cambiar missing required key activo"},
      {R"({"activo":"x"})", prefijo + R"(invalid type: string "x", expected a boolean)"},
      {R"({"activo":null})", prefijo + "invalid type: null, expected a boolean"},
      {R"({"activo":1})", prefijo + "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& c : casos) {
    const auto r = invocar("discord_cambiar", c.args);
    ASSERT_TRUE(r.atendida);
    ASSERT_FALSE(r.respuesta) << c.args;
    EXPECT_EQ(r.respuesta.error(), c.esperado) << c.args;
  }
}

TEST_F(Comandos, LasClavesDesconocidasSeIgnoranYNullEsAusente) {
  // The key is "activa" here and "activo" for discord_cambiar, with the same body behind both: key
  // names belong to the command, not to the C++ parameter.
  EXPECT_EQ(*invocar("ventana_pantalla_completa", R"({"activa":true,"otra":1})").respuesta, "si");
  TeamSpeak ts;
  registrar_estado(ts);
  EXPECT_EQ(*invocar("ts_iniciar", R"({"clave":null})").respuesta, "(nada)");
  EXPECT_EQ(*invocar("ts_iniciar", R"({})").respuesta, "(nada)");
  EXPECT_EQ(*invocar("ts_iniciar", R"({"clave":"abc"})").respuesta, "abc");
}

TEST_F(Comandos, UnCuerpoQueLanzaRespondeConSuTextoUnaVez) {
  const auto r = invocar("test_borrar_caches");
  ASSERT_TRUE(r.atendida);
  EXPECT_EQ(r.respuesta.error(), "fallo interno");
  EXPECT_EQ(r.respuestas, 1);
}

TEST_F(Comandos, SinCuerpoNoSeAtiende) {
  EXPECT_FALSE(invocar("listar_juegos").atendida);
  EXPECT_FALSE(invocar("no_existe").atendida);
}

std::string lenta_async(std::string id) {
  return "copia de " + id;
}

TEST_F(Comandos, UnComandoAsincronoRechazaEnSuTareaYResponde) {
  // The unary plus turns the lambda into a plain function pointer. The last parameter is filled
  // from the registered state, not from the arguments.
  registrar_comando("huecos_cambiar", Modo::asincrono, +[](std::string id, std::int64_t, std::string, Biblioteca&) {
    return lenta_async(id);
  });
  Biblioteca b;
  registrar_estado(b);
  const auto sin = invocar("huecos_cambiar", R"({"id":"steam:1"})");
  ASSERT_TRUE(sin.atendida);  // the table handles it; the task rejects it
  // Both "n" and "modo" are missing; the error names the first in parameter order.
  EXPECT_EQ(sin.respuesta.error(), "invalid args `n` for command `huecos_cambiar`: command huecos_cambiar missing required key n");
  const auto con = invocar("huecos_cambiar", R"({"id":"steam:1","n":2,"modo":"x"})");
  EXPECT_EQ(*con.respuesta, "copia de steam:1");
  const auto rango = invocar("huecos_cambiar", R"({"id":"steam:1","n":1.5,"modo":"x"})");
  EXPECT_EQ(rango.respuesta.error(), "invalid args `n` for command `huecos_cambiar`: invalid type: floating point `1.5`, expected i64");
}

TEST_F(Comandos, RegistrarUnCuerpoQueNoEncajaEsUnFalloDeProgramacion) {
  // Three separate mismatches: a name outside the table, a mode other than the table's, and a
  // parameter list that does not fit the command's keys.
  EXPECT_THROW(registrar_comando("no_existe", Modo::sincrono, eco_bool), std::logic_error);
  EXPECT_THROW(registrar_comando("discord_cambiar", Modo::asincrono, eco_bool), std::logic_error);
  EXPECT_THROW(registrar_comando("discord_cambiar", Modo::sincrono, falla), std::logic_error);
}

}  // namespace
}  // namespace zidivur::app
