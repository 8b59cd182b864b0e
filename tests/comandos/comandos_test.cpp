/*
 * Checks the command table from both sides: first the declared entries as data, then the handling
 * of calls, with small bodies registered for the purpose. The fixture declares its commands once
 * for the suite, before registering their bodies, because a body with no declaration is refused;
 * bodies and the Marcador state are registered anew around each test. A call goes in as a name
 * plus JSON arguments, and its Resultado comes back through a callback on another thread. invocar
 * turns that callback into a value to compare, while the order test passes its own callback and
 * drains the synchronous queue before reading what it collected.
 */
#include "comandos/comandos.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace zidivur::pruebas {
// A shared state of the test's own, declared the way a module declares its state.
struct Marcador {
  std::atomic<int> cuenta{0};
};
}  // namespace zidivur::pruebas

// This text is what the rejection message shows as the field name when the state is not
// registered. The specialisation has to stand before the first use of the template with Marcador.
template <>
inline constexpr std::string_view zidivur::comandos::nombre_estado<zidivur::pruebas::Marcador> = "marcador";

namespace zidivur::comandos {
namespace {

using pruebas::Marcador;

struct Respuesta {
  bool atendida = false;
  // Starts as an error, so a call that the table does not take leaves a failure here and not an
  // empty success.
  Resultado<json::Valor> valor = fallo("sin respuesta");
  int respuestas = 0;
};

// Calls a command and waits for its one answer (every command answers from another thread).
Respuesta invocar(std::string_view nombre, const char* args = "{}") {
  // The callback shares ownership of the promise and the counter, so an answer that comes after
  // invocar has returned still finds both alive.
  auto p = std::make_shared<std::promise<Resultado<json::Valor>>>();
  auto cuenta = std::make_shared<std::atomic<int>>(0);
  Respuesta r;
  r.atendida = atender_invocacion(nombre, *json::parsear(args), Llamante{"main"}, [p, cuenta](Resultado<json::Valor> v) {
    // Only the first answer fulfils the promise, since a second set_value would throw. Later
    // answers still raise the counter, which lets a test tell one answer from two.
    if (cuenta->fetch_add(1) == 0)
      p->set_value(std::move(v));
  });
  if (r.atendida) {
    // The answer may already have been given by now; the promise keeps the value until the future
    // is taken.
    auto f = p->get_future();
    EXPECT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready) << nombre;
    r.valor = f.get();
    // The synchronous queue is drained before the count is read, so that a repeated answer from it
    // is included.
    esperar_sincronos();
    r.respuestas = cuenta->load();
  }
  return r;
}

TEST(TablaDeComandos, TieneLos240NombresSinRepetirYLos84Asincronos) {
  // These totals are pinned: adding or removing a command, or changing its mode, means updating
  // the figures here.
  EXPECT_EQ(declaradas.size(), 240u);
  std::set<std::string_view> nombres;
  // minimo starts above the longest name, 30 characters, so the first entry replaces it.
  std::size_t asincronos = 0, minimo = 99, maximo = 0;
  for (const auto& d : declaradas) {
    EXPECT_TRUE(nombres.insert(d.nombre).second) << d.nombre;
    asincronos += d.modo == Modo::asincrono;
    minimo = std::min(minimo, d.nombre.size());
    maximo = std::max(maximo, d.nombre.size());
    // Compares addresses, so buscar has to return the table's own entry. The loop takes d by
    // reference for the same reason: a copy would have another address.
    EXPECT_EQ(buscar(d.nombre), &d) << d.nombre;
    EXPECT_FALSE(d.dueno.empty()) << d.nombre;
  }
  // estados_actualizacion reads files every second, and rozovaz_borrar, rozovaz_fijar, huecos_renombrar and
  // huecos_borrar wait on a running copy: on the blocking pool.
  EXPECT_EQ(asincronos, 84u);
  EXPECT_EQ(minimo, 8u);
  EXPECT_EQ(maximo, 30u);
}

TEST(TablaDeComandos, SoloCoincideElNombreExacto) {
  // Near misses: a trailing space, a capital, nothing, one letter short, one letter past the
  // 30-character longest name, and a name with a NUL after it. The last needs its explicit length,
  // 13 letters plus the NUL, or the view would stop at the NUL and be the valid name.
  const std::string_view nombres[] = {"listar_juegos ", "Listar_juegos", "", "listar_juego",
                                      "personajes_servidores_publicosx", std::string_view("listar_juegos\0", 14)};
  for (const auto n : nombres)
    EXPECT_EQ(buscar(n), nullptr) << n;
}

TEST(TablaDeComandos, LasClavesDeclaradasLlevanSuTipo) {
  const auto* d = buscar("hud_guardar");
  // The ASSERTs stop the test here, as the lines below dereference d and index up to
  // parametros[4].
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->parametros.size(), 5u);
  EXPECT_EQ(d->parametros[0].clave, "hud");
  EXPECT_EQ(d->parametros[0].tipo, Tipo::registro);
  EXPECT_EQ(d->parametros[1].tipo, Tipo::booleano);
  EXPECT_TRUE(d->parametros[4].opcional);
  EXPECT_TRUE(buscar("chat_cambiar")->abiertas);
  EXPECT_EQ(buscar("general_cambiar")->parametros[1].clave, "conWindows");
}

// --- The test's own commands ------------------------------------------------------------------------

std::string eco_bool(bool activo) {
  return activo ? "si" : "no";
}
// m comes from the registered state and not from the JSON, so the declaration lists only `clave`.
// The counter shows how often the body ran.
std::string eco_opcional(std::optional<std::string> clave, Marcador& m) {
  ++m.cuenta;
  return clave.value_or("(nada)");
}
int lanza() {
  throw std::runtime_error("fallo interno");
}
// Throws something that is not a std::exception, so there is no what() to answer with.
int lanza_otra_cosa() {
  throw 42;
}
std::string copia_de(std::string id, std::int64_t n, Marcador&) {
  return "copia " + std::to_string(n) + " de " + id;
}
std::size_t cuenta_claves(json::Valor cambios) {
  return cambios.size();
}

// Guards orden, which the bodies fill from a thread other than the test's.
std::mutex m_orden;
std::vector<std::int64_t> orden;
std::atomic<std::thread::id> hilo_del_cuerpo;
std::int64_t anotar(std::int64_t n, std::int64_t dormir_ms) {
  hilo_del_cuerpo = std::this_thread::get_id();
  // Sleeps before taking the lock, so a sleeping body would not hold back others if they ran at
  // once.
  std::this_thread::sleep_for(std::chrono::milliseconds(dormir_ms));
  std::lock_guard l(m_orden);
  orden.push_back(n);
  return n;
}

class Comandos : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    declarar_extra("prueba_eco_bool", Modo::sincrono, {{"activo", Tipo::booleano}});
    // The third value marks the key as optional, which matches the std::optional in eco_opcional.
    declarar_extra("prueba_opcional", Modo::sincrono, {{"clave", Tipo::texto, true}});
    declarar_extra("prueba_lanza", Modo::sincrono, {});
    declarar_extra("prueba_lanza_otra", Modo::sincrono, {});
    declarar_extra("prueba_copia", Modo::asincrono, {{"id", Tipo::texto}, {"n", Tipo::entero}});
    declarar_extra("prueba_objeto", Modo::sincrono, {{"cambios", Tipo::objeto}});
    declarar_extra("prueba_anotar", Modo::sincrono, {{"n", Tipo::entero}, {"dormirMs", Tipo::entero}});
  }
  void SetUp() override {
    registrar_extra("prueba_eco_bool", eco_bool);
    registrar_extra("prueba_opcional", eco_opcional);
    registrar_extra("prueba_lanza", lanza);
    registrar_extra("prueba_lanza_otra", lanza_otra_cosa);
    registrar_extra("prueba_copia", copia_de);
    registrar_extra("prueba_objeto", cuenta_claves);
    registrar_extra("prueba_anotar", anotar);
    // Registers the fixture's own object, not a copy: a test reads the bodies' increments from
    // this member. The registration must therefore end in TearDown, before the member is
    // destroyed.
    registrar_estado(marcador);
  }
  void TearDown() override {
    olvidar_comandos();
    olvidar_estado<Marcador>();
  }
  Marcador marcador;
};

TEST_F(Comandos, UnaClaveQueFaltaOEsDeOtraFormaSeRechazaSinEjecutarElCuerpo) {
  struct Caso {
    const char* comando;
    const char* args;
    std::string esperado;
  };
  const std::string eco = "invalid args `activo` for command `prueba_eco_bool`: ";
  const std::string obj = "invalid args `cambios` for command `prueba_objeto`: ";
  const Caso casos[] = {
      {"prueba_eco_bool", "{}", eco + "command prueba_eco_bool missing required key activo"},
      {"prueba_eco_bool", R"({"activo":"x"})", eco + R"(invalid type: string "x", expected a boolean)"},
      {"prueba_eco_bool", R"({"activo":null})", eco + "invalid type: null, expected a boolean"},
      {"prueba_eco_bool", R"({"activo":1})", eco + "invalid type: integer `1`, expected a boolean"},
      {"prueba_objeto", R"({"cambios":[1]})", obj + "invalid type: sequence, expected a map"},
      {"prueba_objeto", R"({"cambios":"x"})", obj + R"(invalid type: string "x", expected a map)"},
  };
  for (const auto& c : casos) {
    const auto r = invocar(c.comando, c.args);
    ASSERT_TRUE(r.atendida);
    // ASSERT, because error() may only be read when the result holds no value.
    ASSERT_FALSE(r.valor) << c.args;
    EXPECT_EQ(r.valor.error(), c.esperado) << c.args;
  }
  EXPECT_EQ(*invocar("prueba_objeto", R"({"cambios":{"a":1,"b":2}})").valor, 2);
}

TEST_F(Comandos, LasClavesDesconocidasSeIgnoranYNullEsAusente) {
  EXPECT_EQ(*invocar("prueba_eco_bool", R"({"activo":true,"otra":1})").valor, "si");
  EXPECT_EQ(*invocar("prueba_opcional", R"({"clave":null})").valor, "(nada)");
  EXPECT_EQ(*invocar("prueba_opcional", R"({})").valor, "(nada)");
  EXPECT_EQ(*invocar("prueba_opcional", R"({"clave":"abc"})").valor, "abc");
  EXPECT_EQ(marcador.cuenta.load(), 3);  // the state of the test's own type reached the body each time
}

TEST_F(Comandos, UnEstadoSinRegistrarRechazaLaLlamadaNombrandoSuCampo) {
  // TearDown forgets the same state again, so olvidar_estado has to accept one that is already
  // gone.
  olvidar_estado<Marcador>();
  const auto r = invocar("prueba_opcional");
  EXPECT_EQ(r.valor.error(),
            "state not managed for field `marcador` on command `prueba_opcional`. You must call `.manage()` "
            "before using this command");
}

TEST_F(Comandos, UnCuerpoQueLanzaRespondeUnaVezConSuTexto) {
  const auto r = invocar("prueba_lanza");
  ASSERT_TRUE(r.atendida);
  EXPECT_EQ(r.valor.error(), "fallo interno");
  EXPECT_EQ(r.respuestas, 1);
  const auto otra = invocar("prueba_lanza_otra");
  EXPECT_EQ(otra.valor.error(), "excepción desconocida");
  EXPECT_EQ(otra.respuestas, 1);
  EXPECT_EQ(*invocar("prueba_eco_bool", R"({"activo":false})").valor, "no");  // the worker goes on
}

TEST_F(Comandos, SinCuerpoNoSeAtiende) {
  // The first name is declared but has no body and the second is not declared; both are turned
  // down at once, so invocar does not wait.
  EXPECT_FALSE(invocar("listar_juegos").atendida);
  EXPECT_FALSE(invocar("no_existe_de_ninguna_forma").atendida);
}

// What the page greys out: every declared name without a body, and nothing that has one or is no command.
TEST_F(Comandos, LosDeclaradosSinCuerpoSeListanHastaQueTienenUno) {
  auto faltan = sin_cuerpo();
  // Holds only while no declared command has a body, so bodies left by another test would break
  // it. The fixture's extra commands do not count.
  EXPECT_EQ(faltan.size(), declaradas.size());
  EXPECT_NE(std::ranges::find(faltan, "version_app"), faltan.end());
  EXPECT_EQ(std::ranges::find(faltan, "prueba_eco_bool"), faltan.end());
  // The unary plus turns the lambda into a plain function pointer.
  registrar<"version_app">(+[] { return std::string("1.0"); });
  faltan = sin_cuerpo();
  EXPECT_EQ(faltan.size(), declaradas.size() - 1);
  EXPECT_EQ(std::ranges::find(faltan, "version_app"), faltan.end());
}

TEST_F(Comandos, UnComandoAsincronoRechazaEnSuTareaYResponde) {
  const auto sin = invocar("prueba_copia", R"({"id":"steam:1"})");
  ASSERT_TRUE(sin.atendida);  // the table handles it; the task rejects it
  EXPECT_EQ(sin.valor.error(), "invalid args `n` for command `prueba_copia`: command prueba_copia missing required key n");
  EXPECT_EQ(*invocar("prueba_copia", R"({"id":"steam:1","n":2})").valor, "copia 2 de steam:1");
  // A fraction is refused and not cut down to 1.
  EXPECT_EQ(invocar("prueba_copia", R"({"id":"steam:1","n":1.5})").valor.error(),
            "invalid args `n` for command `prueba_copia`: invalid type: floating point `1.5`, expected i64");
}

TEST_F(Comandos, LosSincronosRespondenEnOrdenYFueraDelHiloQueLlama) {
  {
    std::lock_guard l(m_orden);
    orden.clear();
  }
  std::vector<std::int64_t> respuestas;
  std::mutex m;
  const auto inicio = std::chrono::steady_clock::now();
  for (std::int64_t n = 0; n < 5; ++n) {
    // Only the first call sleeps, for 200 ms. If the bodies ran side by side, 1 to 4 would answer
    // before 0 and the order checked below would fail.
    const auto args = json::Valor::object({{"n", n}, {"dormirMs", n == 0 ? 200 : 0}});
    // The callback holds references to this test's locals, so the queue must be drained before
    // they go out of scope.
    ASSERT_TRUE(atender_invocacion("prueba_anotar", args, Llamante{"main"}, [&](Resultado<json::Valor> r) {
      std::lock_guard l(m);
      respuestas.push_back(r->get<std::int64_t>());
    }));
  }
  // The caller was not held by the sleeping body: five calls were handed over long before it woke.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(150));
  // Once this returns, the five answers are in and respuestas can be read without its mutex.
  esperar_sincronos();
  EXPECT_EQ(respuestas, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  EXPECT_NE(hilo_del_cuerpo.load(), std::this_thread::get_id());
}

// Extra commands are checked when they are registered, at run time, hence the exceptions; a
// command named as a template argument of registrar is checked by the compiler.
TEST_F(Comandos, RegistrarUnCuerpoQueNoEncajaConSuDeclaracionEsUnFalloDeProgramacion) {
  EXPECT_THROW(registrar_extra("no_declarado_nunca", eco_bool), std::logic_error);
  EXPECT_THROW(registrar_extra("prueba_eco_bool", copia_de), std::logic_error);        // count
  EXPECT_THROW(registrar_extra("prueba_opcional", eco_bool), std::logic_error);        // optionality and kind
  EXPECT_THROW(registrar_extra("prueba_objeto", eco_bool), std::logic_error);          // kind
  EXPECT_THROW(declarar_extra("listar_juegos", Modo::sincrono, {}), std::logic_error);  // a declared name
}

}  // namespace
}  // namespace zidivur::comandos
