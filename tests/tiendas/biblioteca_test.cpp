/*
 * Checks how a game becomes JSON and comes back, how the saved library is written and reread, and
 * how commands answer from the in-memory map. The first tests work on values alone; those on the
 * Guardada fixture go through a real file in a temporary folder. There, saving and reading take
 * the folder directly, while listar_juegos_guardados gets just the map and has to reach the same
 * file through XDG_DATA_HOME. The map sits behind a lock entered through con, which several tests
 * use to look at what a listing left in it.
 */
#include "tiendas/biblioteca.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <thread>

#include "../nucleo/temporal.h"
#include "nucleo/reloj.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;

// Builds an installed Steam game from its id; tests then change the members they care about.
Juego juego(std::string id, std::string nombre) {
  Juego j;
  j.id = id;
  j.tienda = Tienda::steam;
  // Takes what follows the first colon: "steam:570" gives "570". With no colon, npos + 1 wraps to
  // 0 and the whole id is kept.
  j.id_tienda = id.substr(id.find(':') + 1);
  j.nombre = std::move(nombre);
  j.instalado = true;
  j.lanzador = Enlace{"steam://rungameid/" + j.id_tienda};
  return j;
}

TEST(Juegos, SeEscribenConSusTreceMiembrosEnOrden) {
  auto j = juego("steam:570", "Dota 2");
  // Unset optional members are written as null, but paquete is left out altogether until it has a
  // value, as the check after setting it shows.
  EXPECT_EQ(json::compacto(a_json(j)),
            R"({"id":"steam:570","tienda":"steam","id_tienda":"570","nombre":"Dota 2","carpeta":null,"tamano":null,)"
            R"("ultima_vez":null,"minutos_tienda":null,"portada":null,"fondo":null,"instalado":true})");
  j.paquete = "p";
  // The largest 64-bit unsigned value: passing through a double would round it up by one and
  // change the digits.
  j.tamano = 18446744073709551615u;
  EXPECT_EQ(json::compacto(a_json(j)).find(R"("tamano":18446744073709551615)") != std::string::npos, true);
  EXPECT_TRUE(json::compacto(a_json(j)).ends_with(R"("instalado":true,"paquete":"p"})"));
  EXPECT_EQ(json::compacto(*lanzador_a_json(Ejecutable{"/a", "/", {}})),
            R"({"Ejecutable":{"ruta":"/a","carpeta":"/","argumentos":[]}})");
  // The byte 0xff never occurs in UTF-8, so the path is refused with an error instead of being
  // altered.
  EXPECT_EQ(lanzador_a_json(Ejecutable{"/a\xff", "/", {}}).error(), "path contains invalid UTF-8 characters");
}

// The saved text is written straight, without JSON values: it must be byte for byte what printing those
// values gives, for every kind of text a store may hand over.
TEST(Juegos, ElTextoGuardadoEsElDeSusValoresJson) {
  // The slow reference: builds each element as JSON values and prints the array, for
  // texto_biblioteca to be compared with.
  const auto como_valores = [](const std::vector<Juego>& l) {
    json::Valor a = json::Valor::array();
    for (const auto& j : l)
      a.push_back({{"juego", a_json(j)}, {"lanzador", *lanzador_a_json(j.lanzador)}});
    return json::compacto(a);
  };
  // Covers escapes, control characters, multibyte text and malformed UTF-8: a stray byte, a cut
  // sequence, a surrogate, an overlong form and a code point past U+10FFFF. The text with a zero
  // byte needs its explicit length of 27, or it would end at that byte.
  const std::string textos[] = {
      "",
      "Dota 2",
      "comillas \" y \\ barra / y \x7f",
      std::string("controles \b\f\n\r\t \x01\x1f fin\0cero", 27),
      "Pokémon – 日本語 🎮 \xef\xbf\xbe",
      "roto \xff al final \xc3",
      "sustituto \xed\xa0\x80 y largo \xc0\xaf y fuera \xf4\x90\x80\x80",
  };
  std::vector<Juego> l;
  EXPECT_EQ(texto_biblioteca(l), como_valores(l));
  for (const auto& t : textos) {
    // Each text gives two entries: one with optional members still unset and a link as launcher,
    // then one with them all filled and an executable. An ultima_vez of 0 is a set value, distinct
    // from none.
    auto j = juego("steam:" + t, t);
    j.carpeta = t;
    j.portada = t;
    j.tamano = 18446744073709551615u;
    j.ultima_vez = 0;
    j.instalado = false;
    l.push_back(j);
    j.paquete = t;
    j.cliente_gog = t;
    j.fondo = t;
    j.minutos_tienda = 7;
    j.tienda = Tienda::gog;
    j.lanzador = Ejecutable{"/juegos/a b", "/juegos", {t, "-x", ""}};
    l.push_back(j);
  }
  EXPECT_EQ(texto_biblioteca(l), como_valores(l));
  // A path that is not UTF-8 cannot be written back: nothing is written, as lanzador_a_json refuses it.
  l.back().lanzador = Ejecutable{"/a\xff", "/", {}};
  EXPECT_EQ(texto_biblioteca(l), std::nullopt);
}

TEST(Juegos, LaLecturaPideLosMiembrosRequeridosYTiposExactos) {
  struct Caso {
    const char* texto;
    bool valido;
  };
  const Caso casos[] = {
      {R"({"id":"a","tienda":"steam","id_tienda":"1","nombre":"x","instalado":false})", true},
      {R"({"nombre":"x","instalado":false,"id_tienda":"1","tienda":"steam","id":"a","otro":1})", true},
      {R"({"id":"a","tienda":"steam","id_tienda":"1","nombre":"x"})", false},  // no instalado
      {R"({"id":"a","tienda":"steam","id_tienda":"1","nombre":"x","instalado":false,"tamano":-1})", false},
      {R"({"id":"a","tienda":"steam","id_tienda":"1","nombre":"x","instalado":false,"tamano":1.5})", false},
      {R"(["a","steam","1","x",null,null,null,null,null,null,true])", true},
      {R"(["a","steam","1"])", false},
      {R"("a")", false},
  };
  // Every text parses as JSON, so a refusal comes from juego_de_json. The array form is
  // positional, eleven values in the order a_json writes them, and a shorter array is refused.
  for (const auto& c : casos)
    EXPECT_EQ(juego_de_json(*json::parsear(c.texto)).has_value(), c.valido) << c.texto;
  const auto sin_carpeta = juego_de_json(*json::parsear(R"({"id":"a","tienda":"Steam","id_tienda":"1","nombre":"x","instalado":true})"));
  ASSERT_TRUE(sin_carpeta);
  EXPECT_FALSE(sin_carpeta->carpeta);
  EXPECT_EQ(sin_carpeta->tienda, Tienda::sinlauncher);  // the tag is exact and case-sensitive
  EXPECT_EQ(leer_tienda(""), Tienda::sinlauncher);
  EXPECT_EQ(leer_tienda("lutris"), Tienda::lutris);
}

// Gives each test an empty data folder of its own. Declaration order matters: xdg is initialised
// from t's path, so t has to come first.
class Guardada : public testing::Test {
 protected:
  prueba::CarpetaTemporal t;
  prueba::Variable xdg{"XDG_DATA_HOME", t.ruta().string()};
  fs::path datos() const { return t / "com.corvalen.zidivur"; }
};

TEST_F(Guardada, IdaYVueltaOrdenadaPorNombre) {
  std::vector<Juego> lista = {juego("steam:2", "beta"), juego("steam:1", "Álpha"), juego("steam:3", "alpha")};
  lista[0].lanzador = Ejecutable{"/juegos/b", "/juegos", {"-x", "y"}};
  guardar_biblioteca(datos(), lista);
  // The file keeps the order it was given, with "beta" first; the sorting shows up on reading.
  EXPECT_TRUE(prueba::leer(datos() / "biblioteca.json").starts_with(R"([{"juego":{"id":"steam:2")"));
  auto leida = leer_biblioteca(datos());
  ASSERT_TRUE(leida);
  ASSERT_EQ(leida->size(), 3u);
  EXPECT_EQ((*leida)[0].nombre, "alpha");
  EXPECT_EQ((*leida)[1].nombre, "beta");
  EXPECT_EQ((*leida)[2].nombre, "Álpha");  // "á" sorts after every ASCII letter by bytes
  EXPECT_EQ(std::get<Ejecutable>((*leida)[1].lanzador).argumentos, (std::vector<std::string>{"-x", "y"}));
}

TEST_F(Guardada, UnaEntradaInvalidaRechazaElArchivoEntero) {
  fs::create_directories(datos());
  prueba::escribir(datos() / "biblioteca.json",
                   R"([{"juego":{"id":"a","tienda":"steam","id_tienda":"1","nombre":"x","instalado":true},"lanzador":{"Otro":"x"}}])");
  EXPECT_FALSE(leer_biblioteca(datos()));
  Biblioteca b;
  // Null tells an unreadable library apart from an empty one, which answers "[]".
  EXPECT_EQ(listar_juegos_guardados(b), nullptr);
}

TEST_F(Guardada, ElComandoUsaElMapaYSoloLeeElArchivoSiEstaVacio) {
  fs::create_directories(datos());
  prueba::escribir(datos() / "biblioteca.json", "[]");
  Biblioteca b;
  EXPECT_EQ(json::compacto(listar_juegos_guardados(b)), "[]");
  // The empty list left the map empty, so the next call goes to the file again and sees the new
  // list.
  EXPECT_EQ(*b.con([](auto& m) { return m.size(); }), 0u);
  // Two entries with one id: both answered, the later one kept.
  auto a = juego("steam:1", "Uno"), otra = juego("steam:1", "Uno bis");
  guardar_biblioteca(datos(), {a, otra});
  EXPECT_EQ(listar_juegos_guardados(b).size(), 2u);
  EXPECT_EQ(*b.con([](auto& m) { return m.at("steam:1").nombre; }), "Uno bis");
  fs::remove(datos() / "biblioteca.json");
  EXPECT_EQ(listar_juegos_guardados(b).size(), 1u);  // the map answers now
}

// An unreadable saved library is read again after a pause; meanwhile the library's lock stays free, so a
// command that looks a game up is not held up by the read.
TEST_F(Guardada, NingunReintentoConElCandadoDeLaBibliotecaTomado) {
  fs::create_directories(datos() / "biblioteca.json");  // opens, but every read fails
  auto b = std::make_shared<Biblioteca>();  // outlives a helper thread that would still wait for it
  reloj::RelojFalso reloj;
  int pausas = 0, libre = 0;
  // Runs during each pause and tries the lock from another thread. If the listing held it, that
  // thread would block, the wait would run out after ten seconds and libre would fall behind
  // pausas.
  reloj.al_dormir = [&](reloj::Duracion) {
    ++pausas;
    auto hecho = std::make_shared<std::promise<void>>();
    auto f = hecho->get_future();
    // Detached, with shared ownership of all it touches, so a blocked helper cannot stop the test
    // from ending.
    std::thread([b, hecho] {
      (void)b->con([](auto& m) { return m.size(); });
      hecho->set_value();
    }).detach();
    if (f.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
      ++libre;
  };
  EXPECT_EQ(listar_juegos_guardados(*b), nullptr);
  // Without this, a listing that never paused would pass the next check as 0 == 0.
  EXPECT_GT(pausas, 0);
  EXPECT_EQ(libre, pausas);
}

// A listing that found the same library does not write the file again; one that found another does.
TEST_F(Guardada, LaMismaListaNoSeReescribe) {
  // The inode stands for the file's identity: a save that replaces the file changes it, a skipped
  // save does not. A missing file gives 0.
  const auto inodo = [&] {
    struct stat st{};
    return ::stat((datos() / "biblioteca.json").c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const std::vector<Juego> lista = {juego("steam:1", "Uno")};
  guardar_biblioteca(datos(), lista);
  const auto primero = inodo();
  ASSERT_NE(primero, 0u);
  guardar_biblioteca(datos(), lista);
  EXPECT_EQ(inodo(), primero);
  guardar_biblioteca(datos(), {juego("steam:1", "Uno"), juego("steam:2", "Dos")});
  EXPECT_NE(inodo(), primero);
  EXPECT_EQ(leer_biblioteca(datos())->size(), 2u);
  // The same list again, but the file is no longer the one written: removed, or changed in place.
  const std::vector<Juego> dos = {juego("steam:1", "Uno"), juego("steam:2", "Dos")};
  // The list equals the last one saved, so remembering that list is not enough to skip the write:
  // the file on disk counts too.
  fs::remove(datos() / "biblioteca.json");
  guardar_biblioteca(datos(), dos);
  ASSERT_TRUE(leer_biblioteca(datos()));
  EXPECT_EQ(leer_biblioteca(datos())->size(), 2u);
  prueba::escribir(datos() / "biblioteca.json", "[]");
  guardar_biblioteca(datos(), dos);
  EXPECT_EQ(leer_biblioteca(datos())->size(), 2u);
}

TEST_F(Guardada, DosEscriturasALaVezDejanUnaListaEntera) {
  // Different lengths tell the two lists apart. Either may win, but a mixed or cut file would fail
  // to read or have another size.
  std::vector<Juego> uno(300, juego("steam:1", "uno")), dos(200, juego("steam:2", "dos"));
  std::thread a([&] { for (int i = 0; i < 20; ++i) guardar_biblioteca(datos(), uno); });
  std::thread b([&] { for (int i = 0; i < 20; ++i) guardar_biblioteca(datos(), dos); });
  a.join();
  b.join();
  const auto leida = leer_biblioteca(datos());
  ASSERT_TRUE(leida);
  EXPECT_TRUE(leida->size() == 300 || leida->size() == 200);
  for (const auto& e : fs::directory_iterator(datos()))
    EXPECT_NE(e.path().extension(), ".tmp");
}

TEST(BuscarJuego, IdExactoOMensajeConElId) {
  Biblioteca b;
  (void)b.con([](auto& m) { m["steam:570"] = juego("steam:570", "Dota 2"); });
  EXPECT_EQ(buscar_juego(b, "steam:570")->nombre, "Dota 2");
  EXPECT_EQ(buscar_juego(b, "STEAM:570").error(), "No se encuentra el juego STEAM:570");
  // An exception thrown inside con poisons the lock, so the lookup that worked above now answers
  // an error although the game was never removed.
  try {
    (void)b.con([](auto&) -> int { throw 1; });
  } catch (int) {
  }
  EXPECT_EQ(buscar_juego(b, "steam:570").error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace zidivur::tiendas
