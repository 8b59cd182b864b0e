// The character commands over a data folder of the test's own; the proposals reach a TLS server on
// 127.0.0.1 that plays the maker's descriptor, the REST backend and the script endpoint.
#include "personajes/comandos.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "../bd_publica/bd_prueba.h"
#include "../imagenes/tienda_tls.h"
#include "contribuir/ajustes.h"
#include "contribuir/transporte.h"
#include "estado_prueba.h"
#include "nucleo/tr.h"
#include "personajes/personajes.h"

namespace zidivur::personajes {
namespace {
namespace fs = std::filesystem;
using prueba::escribir;
using prueba::leer;

// Expected messages go through tr just as the commands' own errors do, so the comparisons hold in
// whichever language is current.
std::string t(std::string_view s) {
  return std::string(tr(s));
}

// The state as the commands find it, saved to the files.
void preparar(Listas listas, std::vector<Sesion> sesiones = {}) {
  // The lock is held from the refresh to the save and released on return, before the test calls a
  // command. The refresh comes first so that it cannot replace the lists and sessions assigned
  // after it.
  auto g = bloqueo_personajes();
  refrescar_personajes(*g);
  g->listas = std::move(listas);
  *g->sesiones = std::move(sesiones);
  guardar_personajes(*g);
}

// The arguments are not in the order of the fields: the last-seen time comes at the end here, with
// 500 as default, but goes before the session count in Personaje. Keep the two orders in mind when
// adding a field, since neighbouring integers can be swapped without a compile error.
Personaje pj(std::string nombre, std::string clase, std::string servidor, std::uint64_t segundos,
             std::uint32_t sesiones, std::map<std::string, std::uint64_t> dias = {}, std::uint64_t ultima = 500) {
  return {std::move(nombre), std::move(clase), std::move(servidor), segundos, ultima, sesiones, std::move(dias)};
}

// googletest builds a new fixture for each test, so each one gets its own data folder object.
class Comandos : public testing::Test {
 protected:
  prueba::DatosPersonajes d;
};

TEST(NombreServidor, Validacion) {
  const std::string cuarenta(40, 'x');
  std::string enies;
  for (int i = 0; i < 40; ++i)
    enies += "ñ";
  struct Caso {
    std::string dado;
    std::optional<std::string> queda;  // nullopt: refused
  };
  // The edges are trimmed first, Unicode blanks included, and the limit of 40 is counted
  // afterwards in characters. Control characters inside the name are refused, both the ASCII ones
  // and U+0080 to U+009F, while a double space inside is kept.
  const Caso casos[] = {
      {"  Draconiros \t", "Draconiros"},
      {"\u3000Imagiro\u00a0", "Imagiro"},
      {"", std::nullopt},
      {" \n\t ", std::nullopt},
      {cuarenta, cuarenta},
      {cuarenta + "y", std::nullopt},
      {enies, enies},  // 40 characters in 80 bytes
      {enies + "ñ", std::nullopt},
      {"Mi\x01Servidor", std::nullopt},
      {"Mi\x7fServidor", std::nullopt},
      {"Mi\u0085Servidor", std::nullopt},
      {"Mi\u009fServidor", std::nullopt},
      {"Mi  Servidor", "Mi  Servidor"},
  };
  for (const auto& c : casos) {
    const auto r = validar_nombre_servidor(c.dado);
    if (c.queda) {
      ASSERT_TRUE(r) << c.dado;
      EXPECT_EQ(*r, *c.queda);
    } else {
      ASSERT_FALSE(r) << c.dado;
      EXPECT_EQ(r.error(), t("Ese nombre de servidor no vale"));
    }
  }
}

TEST(NombreServidor, ClaveDelJuego) {
  // "retro" anywhere in the game id and in any case gives the retro key; the other ids here, the
  // empty one among them, give "dofus".
  for (const auto& [juego, clave] : std::vector<std::pair<std::string, std::string>>{
           {"ankama:dofus-retro", "retro"}, {"ankama:RETRO", "retro"}, {"ankama:ReTrO-x", "retro"},
           {"ankama:dofus", "dofus"}, {"ankama:wakfu", "dofus"}, {"", "dofus"}})
    EXPECT_EQ(clave_juego_servidores(juego), clave) << juego;
}

TEST_F(Comandos, AsignarUnaSesion) {
  const auto l = pj("Lunara", "Arquera", "", 120, 1, {{"2026-03-01", 120}}, 900);
  const auto k = pj("Tork", "Yopuka", "", 60, 1, {{"2026-03-01", 60}}, 900);
  // Session 5 is closed and waits for an answer; session 6 is still open. Lunara already has hours
  // on Draconiros, so assigning her there must add to that entry, while Tork has none and needs a
  // new one.
  preparar({{"j", {pj("Lunara", "Arquera", "Draconiros", 100, 2, {{"2026-03-01", 10}})}}},
           {Sesion{5, "j", {l, k}, true, {"Draconiros"}, "Draconiros"}, Sesion{6, "j", {l}, false, {}, {}}});
  const auto archivo = d.archivo("personajes.json");
  const auto antes = leer(archivo);
  struct Fallo {
    const char* que;
    std::uint64_t id;
    std::string juego;
    json::Valor servidores;
    std::string error;
  };
  // The answer maps "name#class" to a server and must cover each character of the session with a
  // valid text. An open session and a wrong game give the same message as one already assigned.
  const Fallo fallos[] = {
      {"una sesión aún abierta", 6, "j", {{"Lunara#Arquera", "A"}}, t("Esa sesión ya está asignada")},
      {"otro juego", 5, "k", {{"Lunara#Arquera", "A"}, {"Tork#Yopuka", "B"}}, t("Esa sesión ya está asignada")},
      {"un personaje sin servidor", 5, "j", {{"Lunara#Arquera", "A"}}, t("Ese nombre de servidor no vale")},
      {"un servidor en blanco", 5, "j", {{"Lunara#Arquera", "A"}, {"Tork#Yopuka", "  "}},
       t("Ese nombre de servidor no vale")},
      {"un servidor que no es texto", 5, "j", {{"Lunara#Arquera", "A"}, {"Tork#Yopuka", 3}},
       t("Ese nombre de servidor no vale")},
  };
  for (const auto& f : fallos) {
    const auto r = personajes_asignar(f.id, f.juego, f.servidores);
    ASSERT_FALSE(r) << f.que;
    EXPECT_EQ(r.error(), f.error) << f.que;
    // A refusal must change nothing, even when one of the two characters had a valid server: the
    // file keeps its bytes and session 5 remains the single pending question.
    EXPECT_EQ(leer(archivo), antes) << f.que;
    EXPECT_EQ(personajes_preguntas().size(), 1u) << f.que;
  }

  // The blanks around Draconiros are trimmed before the lookup; otherwise Lunara would get a
  // second entry beside the existing one.
  ASSERT_TRUE(personajes_asignar(5, "j", {{"Lunara#Arquera", " Draconiros "}, {"Tork#Yopuka", "Imagiro"}}));
  // Lunara's two records add up: 100 + 120 = 220 seconds, 2 + 1 = 3 sessions, and 10 + 120 = 130
  // seconds on the shared day. The last-seen time is the later of 500 and 900, not a sum.
  const json::Valor esperado = {
      {"j",
       {json::Valor{{"nombre", "Lunara"}, {"clase", "Arquera"}, {"servidor", "Draconiros"}, {"segundos", 220},
                    {"ultima_vez", 900}, {"sesiones", 3}, {"dias", {{"2026-03-01", 130}}}},
        json::Valor{{"nombre", "Tork"}, {"clase", "Yopuka"}, {"servidor", "Imagiro"}, {"segundos", 60},
                    {"ultima_vez", 900}, {"sesiones", 1}, {"dias", {{"2026-03-01", 60}}}}}}};
  EXPECT_EQ(personajes_juegos(), esperado);
  EXPECT_TRUE(personajes_preguntas().empty());
  // Saved: a new process finds the same.
  prueba::DatosPersonajes::vaciar();
  EXPECT_EQ(personajes_juegos(), esperado);
  // Only the answered session leaves the file; the open one stays to be finished.
  const auto sesiones = leer_sesiones_personajes(d.archivo("personajes_sesiones.json"));
  ASSERT_EQ(sesiones.size(), 1u);
  EXPECT_EQ(sesiones[0].id, 6u);
  // Twice: the session is gone.
  const auto otra = personajes_asignar(5, "j", {{"Lunara#Arquera", "A"}, {"Tork#Yopuka", "B"}});
  ASSERT_FALSE(otra);
  EXPECT_EQ(otra.error(), t("Esa sesión ya está asignada"));
}

TEST_F(Comandos, LasPreguntasSonLasSesionesCerradas) {
  const auto l = pj("Lunara", "Arquera", "", 120, 1);
  // Session 1 is open and must not be asked about. Session 3 has no characters, options or
  // proposal, yet being closed is enough for it to appear.
  preparar({{"j", {}}}, {Sesion{1, "j", {l}, false, {}, {}}, Sesion{2, "j", {l}, true, {"A", "B"}, "A"},
                         Sesion{3, "k", {}, true, {}, std::nullopt}});
  const auto p = personajes_preguntas();
  ASSERT_EQ(p.size(), 2u);
  // Comparing the compact text fixes the order of the keys as well as the values. An empty server
  // and an empty day map are left out of the character, whereas a missing proposal in the session
  // is written as null.
  EXPECT_EQ(json::compacto(p[0]),
            R"({"id":2,"juego":"j","personajes":[{"nombre":"Lunara","clase":"Arquera","segundos":120,"ultima_vez":500,"sesiones":1}],"cerrada":true,"opciones":["A","B"],"propuesto":"A"})");
  EXPECT_EQ(json::compacto(p[1]), R"({"id":3,"juego":"k","personajes":[],"cerrada":true,"opciones":[],"propuesto":null})");
  // A game whose list is empty keeps its key.
  EXPECT_EQ(json::compacto(personajes_juegos()), R"({"j":[]})");
}

TEST_F(Comandos, Mover) {
  // The days add up to 100 + 150 + 750 = 1000, the character's total seconds, so moving all of
  // them moves the whole entry.
  const std::map<std::string, std::uint64_t> dias = {{"2026-03-01", 100}, {"2026-03-02", 150}, {"2026-03-03", 750}};
  const Listas inicial = {{"j", {pj("Lunara", "Arquera", "A", 1000, 10, dias), pj("Lunara", "Arquera", "B", 5, 1),
                                 pj("Lunara", "Sadida", "A", 40, 1)}}};
  using Dias = std::optional<std::vector<std::string>>;
  struct Caso {
    const char* que;
    std::string juego, nombre, clase, desde, hacia;
    // nullopt moves the whole character; a list moves just those days, and an empty list is
    // refused rather than taken as "all".
    Dias dias;
    std::optional<std::vector<Personaje>> queda;  // the game's list after; nullopt: fails with `error`
    std::string error;
  };
  const std::string largo(41, 'n');
  // Sessions are not stored per day, so they are shared out by seconds and rounded: 250 of 1000
  // seconds with 10 sessions is 2.5, so 3 move and 7 stay. With 750 seconds, 7.5 becomes 8, which
  // leaves 2 and raises server B from 1 to 9. Days without hours, such as 2026-03-09, are ignored
  // if another chosen day has some. The order of the lists counts too: a merged character keeps
  // its place and a new entry goes to the end.
  const Caso casos[] = {
      {"250 s de 1.000 con 10 apariciones: 3 y 7", "j", "Lunara", "Arquera", "A", "C", Dias{{"2026-03-01", "2026-03-02"}},
       std::vector{pj("Lunara", "Arquera", "A", 750, 7, {{"2026-03-03", 750}}), pj("Lunara", "Arquera", "B", 5, 1),
                   pj("Lunara", "Sadida", "A", 40, 1),
                   pj("Lunara", "Arquera", "C", 250, 3, {{"2026-03-01", 100}, {"2026-03-02", 150}})},
       ""},
      {"días hacia un servidor que ya tiene al personaje suman", "j", "Lunara", "Arquera", "A", "B",
       Dias{{"2026-03-03", "2026-03-09"}},
       std::vector{pj("Lunara", "Arquera", "A", 250, 2, {{"2026-03-01", 100}, {"2026-03-02", 150}}),
                   pj("Lunara", "Arquera", "B", 755, 9, {{"2026-03-03", 750}}), pj("Lunara", "Sadida", "A", 40, 1)},
       ""},
      {"todos sus días: deja su servidor", "j", "Lunara", "Arquera", "A", "C",
       Dias{{"2026-03-01", "2026-03-02", "2026-03-03"}},
       std::vector{pj("Lunara", "Arquera", "B", 5, 1), pj("Lunara", "Sadida", "A", 40, 1),
                   pj("Lunara", "Arquera", "C", 1000, 10, dias)},
       ""},
      {"entero", "j", "Lunara", "Arquera", "A", " B ", std::nullopt,
       std::vector{pj("Lunara", "Arquera", "B", 1005, 11, dias), pj("Lunara", "Sadida", "A", 40, 1)}, ""},
      {"el mismo servidor con espacios", "j", "Lunara", "Arquera", "A", "  A ", std::nullopt, std::nullopt,
       t("Elige otro servidor")},
      {"41 caracteres", "j", "Lunara", "Arquera", "A", largo, std::nullopt, std::nullopt,
       t("Ese nombre de servidor no vale")},
      {"un servidor en blanco", "j", "Lunara", "Arquera", "A", " ", std::nullopt, std::nullopt,
       t("Ese nombre de servidor no vale")},
      {"días sin segundos", "j", "Lunara", "Arquera", "A", "C", Dias{{"2026-01-01"}}, std::nullopt,
       t("Esos días no tienen horas")},
      {"una lista de días vacía", "j", "Lunara", "Arquera", "A", "C", Dias{std::vector<std::string>{}}, std::nullopt,
       t("Esos días no tienen horas")},
      {"otro juego", "k", "Lunara", "Arquera", "A", "C", std::nullopt, std::nullopt, t("Ese personaje ya no está")},
      {"otro servidor de origen", "j", "Lunara", "Arquera", "Z", "C", std::nullopt, std::nullopt,
       t("Ese personaje ya no está")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    // Each case starts again from the same lists, since a successful move rewrites them. What is
    // held in memory is dropped before the files are written anew.
    prueba::DatosPersonajes::vaciar();
    preparar(inicial);
    const auto antes = leer(d.archivo("personajes.json"));
    const auto r = personajes_mover(c.juego, c.nombre, c.clase, c.desde, c.hacia, c.dias);
    if (!c.queda) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
      EXPECT_EQ(leer(d.archivo("personajes.json")), antes);
      continue;
    }
    ASSERT_TRUE(r) << r.error();
    // Just game "j" is replaced in the copy, so a change to any other game would show. The
    // returned value and the saved file are both compared, because one could be right without the
    // other.
    Listas esperado = inicial;
    esperado["j"] = *c.queda;
    EXPECT_EQ(*r, a_json(esperado));
    EXPECT_EQ(leer_personajes(d.archivo("personajes.json")), esperado);
  }
}

TEST_F(Comandos, MoverSinAparicionesNoDejaNegativos) {
  // With 0 sessions there is nothing to share out, and the count is unsigned, so taking even one
  // away would wrap round to a huge number. The 30 seconds of the chosen day move and 70 stay,
  // though no dated day is left behind them.
  preparar({{"j", {pj("L", "C", "", 100, 0, {{"2026-01-01", 30}})}}});
  const auto r = personajes_mover("j", "L", "C", "", "S", std::vector<std::string>{"2026-01-01"});
  ASSERT_TRUE(r);
  // The extra parentheses around the vector keep the commas inside its braces from being read as
  // separators between macro arguments.
  EXPECT_EQ(leer_personajes(d.archivo("personajes.json")).at("j"),
            (std::vector{pj("L", "C", "", 70, 0), pj("L", "C", "S", 30, 0, {{"2026-01-01", 30}})}));
}

TEST_F(Comandos, ServidoresPublicos) {
  const json::Valor vacio = {{"multi", json::Valor::array()}, {"mono", json::Valor::array()}, {"otros", json::Valor::array()}};
  EXPECT_EQ(personajes_servidores_publicos("ankama:dofus"), vacio);  // no database
  prueba::crear_bd(d.archivo("CorvalenZidiVur.db"), R"(
    CREATE TABLE game_servers(game TEXT, name TEXT, kind TEXT);
    INSERT INTO game_servers VALUES ('dofus', 'Zeta', 'multi'), ('dofus', 'Alfa', 'mono'), ('dofus', 'Beta', 'Multi'),
      ('retro', 'Rosa', 'mono'), ('retro', 'Eratz', 'multi');)");
  // The kind is compared exactly, so Beta, stored as "Multi" with a capital, goes to "otros". The
  // retro rows stay out because the game id gives the "dofus" key.
  EXPECT_EQ(json::compacto(personajes_servidores_publicos("ankama:dofus")),
            R"({"multi":["Zeta"],"mono":["Alfa"],"otros":["Beta"]})");
  // The id holds both names, and "retro" wins over "dofus".
  EXPECT_EQ(json::compacto(personajes_servidores_publicos("ankama:Dofus-RETRO")),
            R"({"multi":["Eratz"],"mono":["Rosa"],"otros":[]})");
  // A table of another shape, or a row that does not read as text: empty lists.
  prueba::crear_bd(d.archivo("CorvalenZidiVur.db"), "CREATE TABLE game_servers(game TEXT);");
  EXPECT_EQ(personajes_servidores_publicos("ankama:dofus"), vacio);
  prueba::crear_bd(d.archivo("CorvalenZidiVur.db"), R"(
    CREATE TABLE game_servers(game TEXT, name TEXT, kind TEXT);
    INSERT INTO game_servers VALUES ('dofus', 'Alfa', 'mono'), ('dofus', 'Gamma', NULL);)");
  // One unreadable row empties the whole answer: Alfa is valid but is not returned on its own.
  EXPECT_EQ(personajes_servidores_publicos("ankama:dofus"), vacio);
}

// --- Proposals.

const std::vector<std::string> anfitriones = {"zidivur.invalid", "raw.codigo.zidivur.invalid",
                                              "backend.zidivur.invalid", "script.google.com"};
// These keys have the form the server handler builds from a request: method, a space, then host
// and path with nothing between them. A key written otherwise would match no request and be
// answered with 404.
const std::string descriptor = "GET zidivur.invalid/contribuciones/servidor.json";
const std::string rest = "POST backend.zidivur.invalid/rest/v1/envios";
const std::string script = "POST script.google.com/macros/exec";

// Runs proposals from command to server and back. The command returns before the sending is over,
// so a test calls esperar_propuestas before it looks at what arrived or at the record of sent
// names. The handler looks up each answer in respuestas and keeps POST bodies in cuerpos; server
// and test threads share both maps, so they are touched only under m.
class Propuestas : public testing::Test {
 protected:
  void SetUp() override {
    // Settings live in the process, not in the fixture, so those of an earlier test must be
    // forgotten before this one reads its own folder.
    contribuir::olvidar_ajustes_contribuir();
    contribuir::fijar_ajustes_remotos({});
    // httplib calls this handler for error statuses; an empty one lets the 404 and 500 answers go
    // out just as they were prepared.
    servidor.servidor->set_error_handler([](const httplib::Request&, httplib::Response&) {});
    const auto atender = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard l(m);
      const auto clave = req.method + " " + req.get_header_value("Host") + req.path;
      // The body is kept before the answer is looked up, so attempts that end in an error are
      // counted too.
      if (req.method == "POST")
        cuerpos[clave].push_back(req.body);
      const auto it = respuestas.find(clave);
      if (it == respuestas.end()) {
        res.status = 404;
        return;
      }
      res.status = it->second.first;
      res.set_content(it->second.second, "application/json");
    };
    servidor.servidor->Get(".*", atender);
    servidor.servidor->Post(".*", atender);
    servidor.arrancar();
    // Set after the server starts but before any test proposes a name; it tells the program where
    // the script endpoint is.
    responder(descriptor, 200, R"({"url":"https://script.google.com/macros/exec"})");
  }
  void TearDown() override {
    // Must come first: a proposal still on its way would reach a handler that uses m, respuestas
    // and cuerpos, and these are destroyed before the server because they are declared after it.
    esperar_propuestas();
    contribuir::olvidar_ajustes_contribuir();
  }
  void responder(const std::string& clave, int estado, std::string cuerpo) {
    std::lock_guard l(m);
    respuestas[clave] = {estado, std::move(cuerpo)};
  }
  // Both routes change together, as a proposal fails only if neither takes it. The script reports
  // its failure inside a 200 answer, so the status alone does not tell success.
  void funciona(bool si) {
    responder(rest, si ? 201 : 500, "");
    responder(script, 200, si ? R"({"ok":true})" : R"({"ok":false})");
  }
  // Returns a copy, so the caller can read it without the lock. A key that received nothing gives
  // an empty list.
  std::vector<std::string> enviados(const std::string& clave) {
    std::lock_guard l(m);
    return cuerpos[clave];
  }

  prueba::DatosPersonajes d;
  prueba::Variable clave_{"ZIDIVUR_CLAVE_BACKEND", "clave-publicable"};
  // These three are unset so that addresses from the environment of whoever runs the tests cannot
  // redirect the requests; each Variable puts back the old value when the fixture ends.
  prueba::Variable web_{"ZIDIVUR_DIR_WEB", std::nullopt};
  prueba::Variable repo_{"ZIDIVUR_DIR_REPOSITORIO", std::nullopt};
  prueba::Variable backend_{"ZIDIVUR_DIR_BACKEND", std::nullopt};
  prueba::TiendaTls servidor{anfitriones};
  std::mutex m;
  std::map<std::string, std::pair<int, std::string>> respuestas;
  std::map<std::string, std::vector<std::string>> cuerpos;
};

TEST_F(Propuestas, SoloConConsentimiento) {
  // The server would accept everything, so an empty list below can only mean that nothing was
  // sent.
  funciona(true);
  struct Caso {
    const char* que;
    bool activado;
    bool rutas;
    std::string nombre;
  };
  // Each case breaks a single condition and leaves the other two met, so each one is shown to be
  // enough to refuse.
  const Caso casos[] = {
      {"contribuciones apagadas", false, true, "Nuevo"},
      {"el interruptor de rutas apagado", true, false, "Nuevo"},
      {"un nombre que no vale", true, true, "  "},
  };
  for (const auto& c : casos) {
    ASSERT_TRUE(contribuir::contribuir_activar(c.activado)) << c.que;
    contribuir::Metricas metricas;
    metricas.rutas = c.rutas;
    ASSERT_TRUE(contribuir::guardar_metricas(metricas)) << c.que;
    EXPECT_FALSE(personajes_proponer_servidor("ankama:dofus", c.nombre)) << c.que;
  }
  // Waiting first means that a request sent by mistake in the background would have arrived before
  // the check.
  esperar_propuestas();
  EXPECT_TRUE(enviados(rest).empty());
  EXPECT_FALSE(fs::exists(d.archivo("servidores_enviados.json")));
}

TEST_F(Propuestas, UnaVezPorNombreYElRegistroEnSuOrden) {
  funciona(true);
  ASSERT_TRUE(contribuir::contribuir_activar(true));
  EXPECT_TRUE(personajes_proponer_servidor("ankama:dofus", "  Mi  Servidor "));
  // Still on its way or already stored: the same name, white space and case aside, is not sent again.
  EXPECT_FALSE(personajes_proponer_servidor("ankama:dofus", "mi servidor"));
  esperar_propuestas();
  // "ankama:otro" shares the "dofus" key and the tab counts as a blank, so this is the same
  // proposal as the first one.
  EXPECT_FALSE(personajes_proponer_servidor("ankama:otro", "MI\tSERVIDOR"));
  // Another game key is another proposal.
  EXPECT_TRUE(personajes_proponer_servidor("ankama:retro", "mi servidor"));
  esperar_propuestas();
  EXPECT_EQ(leer(d.archivo("servidores_enviados.json")), R"(["dofus#mi servidor","retro#mi servidor"])");

  const auto filas = enviados(rest);
  ASSERT_EQ(filas.size(), 2u);
  // The row carries the record as a JSON text in "contenido", not as a nested object, hence the
  // second parse.
  auto fila = json::parsear(filas[0]);
  ASSERT_TRUE(fila);
  auto registro = json::parsear((*fila)["contenido"].get<std::string>());
  ASSERT_TRUE(registro);
  std::vector<std::string> claves;
  for (const auto& [k, v] : registro->items())
    claves.push_back(k);
  EXPECT_EQ(claves, (std::vector<std::string>{"format", "v", "id", "created_at", "installation", "app", "game_server"}));
  EXPECT_EQ((*registro)["format"], "corvalen.contribution");
  EXPECT_EQ((*registro)["v"], 2);
  EXPECT_EQ((*registro)["id"].get<std::string>().size(), 36u);
  // In an id of 36 characters written 8-4-4-4-12, position 14 opens the third group, where a UUID
  // holds its version.
  EXPECT_EQ((*registro)["id"].get<std::string>()[14], '4');
  EXPECT_EQ((*registro)["created_at"].get<std::string>().size(), 20u);
  EXPECT_EQ((*registro)["installation"], contribuir::id_instalacion());
  EXPECT_EQ((*fila)["instalacion"], contribuir::id_instalacion());
  EXPECT_EQ(json::compacto((*registro)["app"]),
            std::string(R"({"version":")") + ZIDIVUR_VERSION + R"(","channel":"beta","os":"linux"})");
  // The name is sent trimmed but otherwise as typed, with its capitals and double space. Only the
  // key in the record of sent names is folded and has its blanks reduced.
  EXPECT_EQ(json::compacto((*registro)["game_server"]), R"({"game":"dofus","name":"Mi  Servidor"})");
}

TEST_F(Propuestas, UnEnvioFallidoSeReintentaMasTarde) {
  funciona(false);
  ASSERT_TRUE(contribuir::contribuir_activar(true));
  // The failure is written while the proposal is being sent, so the capture starts before the call
  // and ends after the wait.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(personajes_proponer_servidor("ankama:dofus", "Nuevo"));
  esperar_propuestas();
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[personajes] servidor: "), std::string::npos) << err;
  // A failed name is not recorded, which is what lets the next call send it again.
  EXPECT_FALSE(fs::exists(d.archivo("servidores_enviados.json")));

  funciona(true);
  EXPECT_TRUE(personajes_proponer_servidor("ankama:dofus", "nuevo"));
  esperar_propuestas();
  EXPECT_EQ(leer(d.archivo("servidores_enviados.json")), R"(["dofus#nuevo"])");
  // Counts the refused attempt as well as the accepted one.
  EXPECT_EQ(enviados(rest).size(), 2u);
  EXPECT_FALSE(personajes_proponer_servidor("ankama:dofus", "Nuevo"));
}

TEST_F(Propuestas, UnArchivoDanadoSeApartaYNoSeEscribeEncima) {
  funciona(true);
  ASSERT_TRUE(contribuir::contribuir_activar(true));
  // One entry that is not text makes the whole list unusable. It is moved aside intact and the
  // record starts empty, so "a" is sent although the old list named it.
  escribir(d.archivo("servidores_enviados.json"), R"(["dofus#a", 3])");
  EXPECT_TRUE(personajes_proponer_servidor("ankama:dofus", "a"));
  esperar_propuestas();
  EXPECT_EQ(leer(d.archivo("servidores_enviados.json.dañado")), R"(["dofus#a", 3])");
  EXPECT_EQ(leer(d.archivo("servidores_enviados.json")), R"(["dofus#a"])");
}

}  // namespace
}  // namespace zidivur::personajes
