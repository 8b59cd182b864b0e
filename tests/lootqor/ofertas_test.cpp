// The offers folder's keys, dates and files, the obtained check over a library, and the view's command
// bodies on real files in a temporary data folder.
#include <gtest/gtest.h>

#include <thread>

#include "../nucleo/temporal.h"
#include "lootqor/comandos.h"
#include "lootqor/obtenido.h"
#include "lootqor/ofertas.h"
#include "nucleo/archivos.h"
#include "nucleo/json.h"

namespace zidivur::lootqor {
namespace {
namespace fs = std::filesystem;
using prueba::escribir;
using prueba::leer;

// Checks the offers code with tables of small cases and with real files in a temporary data
// folder. The helpers build offers, library games and a lista.json; the file tests write through
// them, call one step and compare either the parsed value or the exact bytes, so key order and
// compact form count too. Two keys tie the files together: one made from the offer's id names its
// folder, and one made from its store and title names its entry in marcas.json. Marks, library and
// settings then decide what the view shows.
Oferta oferta(std::string id, std::string nombre, std::string tienda, std::optional<std::string> fin = {}) {
  Oferta o;
  o.id = std::move(id);
  o.nombre = std::move(nombre);
  o.tienda = std::move(tienda);
  o.fin = std::move(fin);
  return o;
}

tiendas::Juego juego(tiendas::Tienda t, std::string id_tienda, std::string nombre) {
  tiendas::Juego j;
  j.tienda = t;
  j.id_tienda = std::move(id_tienda);
  j.nombre = std::move(nombre);
  return j;
}

// The extra key beside the offers shows that readers pass over what they do not know.
void escribir_lista(const fs::path& carpeta, const std::vector<Oferta>& ofertas) {
  json::Valor lista = json::Valor::array();
  for (const auto& o : ofertas)
    lista.push_back(o);
  fs::create_directories(carpeta);
  escribir(carpeta / "lista.json", json::compacto(json::Valor{{"ofertas", lista}, {"otra", 1}}));
}

class Carpeta : public ::testing::Test {
 protected:
  void SetUp() override { archivos::olvidar_apartados(); }
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  // Declared after the variables because its path depends on them. The folder itself does not
  // exist yet, so tests that write directly create it first.
  fs::path gratis = *carpeta_ofertas();
};

// The folder key is the store's short word plus the id after its first colon, in lower case, with
// other characters turned into dashes and the dashes at both ends trimmed. The mark key uses the
// title instead and keeps letters and digits of any script.
TEST(Claves, OfertaYMarca) {
  // One character more than the 80 that a folder key keeps of the id.
  const std::string ochenta_y_uno(81, 'a');
  struct Caso {
    std::string id;
    std::string nombre;
    std::string tienda;
    std::string clave;
    std::string marca;
  };
  // In "Pokémon Édition" each accented letter gives one dash, not one per byte, and the space
  // gives another, hence pok-mon--dition. "a:b:c" is cut at the first colon only, leaving b-c.
  // Store names are matched exactly: "steam" in lower case falls under otra. An id with nothing
  // usable still gives a key, "ea-".
  const std::vector<Caso> casos = {
      {"steam:1091500", "Cyberpunk 2077", "Steam", "steam-1091500", "steam:cyberpunk2077"},
      {"epic:Alan Wake 2", "Alan Wake 2", "Epic Games", "epic-alan-wake-2", "epic:alanwake2"},
      {"a:b:c", "Portal 2", "GOG", "gog-b-c", "gog:portal2"},
      {"Sin Dos Puntos", "x", "itch.io", "itch-sin-dos-puntos", "itch:x"},
      {"x:Pokémon Édition", "Pokémon Édition", "Amazon Prime Gaming", "amazon-pok-mon--dition", "amazon:pokémonédition"},
      {"x:!!!", "!!!", "EA", "ea-", "ea:"},
      {"x:--Ab--", "Foo® 2: Bar", "steam", "otra-ab", "otra:foo2bar"},
      {"x:原神 2", "原神 2", "Ubisoft", "ubisoft-2", "ubisoft:原神2"},
      {"x:" + ochenta_y_uno, "ÀRBOL", "Steam", "steam-" + std::string(80, 'a'), "steam:àrbol"},
      {"x:ÀB", "Ab", "Steam", "steam-b", "steam:ab"},
  };
  for (const auto& c : casos) {
    const auto o = oferta(c.id, c.nombre, c.tienda);
    EXPECT_EQ(clave_oferta(o), c.clave) << c.id;
    EXPECT_EQ(clave_marca_oferta(o), c.marca) << c.id;
  }
}

TEST(Fin, FormasRfc3339) {
  // The first six name the same instant: 17:00 at +02:00 and 10:30 at -04:30 are both 15:00 UTC,
  // and a fraction of a second is dropped. Seconds and a zone are required, the day must exist in
  // its month, and nothing may follow the zone.
  const std::vector<std::pair<const char*, std::optional<std::int64_t>>> casos = {
      {"2025-01-09T15:00:00Z", 1736434800},
      {"2025-01-09t15:00:00z", 1736434800},
      {"2025-01-09 15:00:00Z", 1736434800},
      {"2025-01-09T15:00:00.123456Z", 1736434800},
      {"2025-01-09T17:00:00+02:00", 1736434800},
      {"2025-01-09T10:30:00-04:30", 1736434800},
      {"2024-02-29T00:00:00Z", 1709164800},
      {"2025-01-09", {}},
      {"2025-01-09T15:00Z", {}},
      {"2025-01-09T15:00:00", {}},
      {"2025-02-29T00:00:00Z", {}},
      {"2025-13-01T00:00:00Z", {}},
      {"2025-01-09T24:00:00Z", {}},
      {"2025-01-09T15:00:00.Z", {}},
      {"2025-01-09T15:00:00+0200", {}},
      {"2025-01-09T15:00:00Z ", {}},
      {"", {}},
  };
  for (const auto& [t, esperado] : casos)
    EXPECT_EQ(leer_rfc3339(t), esperado) << t;
  EXPECT_EQ(fin_oferta(oferta("a", "a", "GOG")), std::nullopt);
  const std::vector<Oferta> v = {oferta("1", "a", "GOG", "2025-01-09"), oferta("2", "b", "GOG", "2025-01-09T00:00:10Z"),
                                 oferta("3", "c", "GOG", "2025-01-09T00:00:11Z"), oferta("4", "d", "GOG")};
  // The moment given is 2025-01-09T00:00:10Z. An offer ending exactly then is gone, and one ending
  // a second later stays. A missing or unreadable end counts as no end, so offers 1 and 4 stay.
  const auto quedan = quitar_terminadas(v, 1736380810);
  ASSERT_EQ(quedan.size(), 3u);
  EXPECT_EQ(quedan[0].id, "1");
  EXPECT_EQ(quedan[1].id, "3");
  EXPECT_EQ(quedan[2].id, "4");
}

TEST(Marcas, TopeYReferencia) {
  Marcas m;
  // Fills the marks to their limit, so that the next new key has no room.
  for (std::size_t i = 0; i < maximo_marcas; ++i)
    m["k" + std::to_string(i)] = true;
  poner_marca_oferta(m, "nueva", true, false);
  EXPECT_FALSE(m.contains("nueva"));
  // A key already present can still change when full. The user's no differs from the library's
  // yes, so it has to be stored.
  poner_marca_oferta(m, "k1", false, true);
  EXPECT_FALSE(m.at("k1"));
  // Here the user and the library agree, so the mark says nothing new and is erased, which frees
  // one place.
  poner_marca_oferta(m, "k2", true, true);
  EXPECT_FALSE(m.contains("k2"));
  EXPECT_EQ(m.size(), maximo_marcas - 1);
  // The same call that was ignored above now succeeds, thanks to the freed place.
  poner_marca_oferta(m, "nueva", true, false);
  EXPECT_TRUE(m.at("nueva"));
}

TEST_F(Carpeta, ListaFiltraYQuitaRepetidas) {
  fs::create_directories(gratis);
  escribir(gratis / "lista.json",
           R"({"x":[1],"ofertas":[{"id":"epic:Foo","nombre":"Foo","tienda":"Epic Games"},)"
           R"({"id":"epic:foo","nombre":"Otra","tienda":"Epic Games"},{"id":"","nombre":"Sin id"},)"
           R"({"id":"gog:a","nombre":"   "},{"id":"gog:b","nombre":5},"no",)"
           R"({"id":"gog:c","nombre":"C","tienda":"GOG","fin":null,"portada":null,"extra":true}]})");
  const auto v = leer_ofertas(gratis);
  // The ids epic:Foo and epic:foo give the same folder key, so the first one wins. An empty id, a
  // blank title, a title that is not text and an entry that is not an object are dropped one by
  // one without losing the rest. Null in the optional fields is accepted.
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].nombre, "Foo");
  EXPECT_EQ(v[1].id, "gog:c");
  escribir(gratis / "lista.json", R"({"ofertas":{"a":1}})");
  EXPECT_TRUE(leer_ofertas(gratis).empty());
  // This is valid JSON with the wrong shape: it reads as no offers, but the file is not set aside
  // as damaged.
  EXPECT_TRUE(fs::exists(gratis / "lista.json"));
}

TEST_F(Carpeta, ArchivosDanadosSeApartan) {
  fs::create_directories(gratis);
  for (const char* n : {"lista.json", "ajustes.json", "marcas.json", "vistas.json"})
    escribir(gratis / n, "{roto");
  // Replaces the broken text with valid JSON whose value is a number where a boolean is needed;
  // for the marks that counts as damage too.
  escribir(gratis / "marcas.json", R"({"steam:a":1})");
  EXPECT_TRUE(leer_ofertas(gratis).empty());
  EXPECT_EQ(leer_ajustes_lootqor(gratis), AjustesOfertas{});
  EXPECT_TRUE(leer_marcas_ofertas(gratis).empty());
  EXPECT_TRUE(leer_lista_json(gratis / "vistas.json").empty());
  // Each reader gave its empty or default value and renamed the file, so the damaged bytes are
  // kept and a later write starts afresh.
  for (const char* n : {"lista.json", "ajustes.json", "marcas.json", "vistas.json"}) {
    EXPECT_FALSE(fs::exists(gratis / n)) << n;
    EXPECT_TRUE(fs::exists(gratis / (std::string(n) + ".dañado"))) << n;
  }
  // A damaged sheet is only absent: the next refresh writes over it.
  fs::create_directories(gratis / "gog-a");
  escribir(gratis / "gog-a" / "ficha.json", "[");
  EXPECT_FALSE(leer_ficha_oferta(gratis / "gog-a"));
  EXPECT_TRUE(fs::exists(gratis / "gog-a" / "ficha.json"));
}

TEST_F(Carpeta, FichaCompacta) {
  Ficha f;
  f.oferta = oferta("steam:1", "A", "Steam");
  f.appid = 1;
  f.minimo = requisitos::Req{.ram_gb = 8.0f};
  ASSERT_TRUE(guardar_ficha_oferta(gratis / "steam-1", f));
  // Compared as text to fix the stored form: absent values are written as null instead of left
  // out, and 8 GB keeps its decimal as 8.0.
  EXPECT_EQ(leer(gratis / "steam-1" / "ficha.json"),
            R"({"oferta":{"id":"steam:1","nombre":"A","tienda":"Steam","enlace":"","fin":null,"portada":null,)"
            R"("fuente":""},"appid":1,"descripcion":"","generos":[],"desarrolladores":[],"minimo":{"ram_gb":8.0,)"
            R"("gpu":null,"cpu":null,"vram_gb":null,"gpu_texto":null,"cpu_texto":null},"recomendado":null,"completa":false})");
  EXPECT_EQ(leer_ficha_oferta(gratis / "steam-1"), f);
}

// Parsed files are remembered beside their bytes: any change of a byte is read anew, and damage is always seen.
TEST_F(Carpeta, LoLeidoNuncaQuedaViejo) {
  Ficha f;
  f.oferta = oferta("gog:a", "A", "GOG");
  ASSERT_TRUE(guardar_ficha_oferta(gratis / "gog-a", f));
  EXPECT_EQ(leer_ficha_oferta(gratis / "gog-a")->oferta.nombre, "A");
  // The new title has the same length as the old one, so the file keeps its size and only its
  // content shows the change.
  f.oferta.nombre = "B";
  ASSERT_TRUE(guardar_ficha_oferta(gratis / "gog-a", f));
  EXPECT_EQ(leer_ficha_oferta(gratis / "gog-a")->oferta.nombre, "B");
  escribir_lista(gratis, {oferta("gog:a", "A", "GOG")});
  EXPECT_EQ(leer_ofertas(gratis).at(0).nombre, "A");
  escribir_lista(gratis, {oferta("gog:a", "C", "GOG")});
  EXPECT_EQ(leer_ofertas(gratis).at(0).nombre, "C");
  // A good list was read just before; that remembered copy must not hide the damage.
  escribir(gratis / "lista.json", "{roto");
  EXPECT_TRUE(leer_ofertas(gratis).empty());
  EXPECT_TRUE(fs::exists(gratis / "lista.json.dañado"));
}

TEST(Obtenido, BibliotecaDeLaMismaTienda) {
  using tiendas::Tienda;
  // Portal is owned on Epic only, and the Steam game 620 has a title unlike the offers that reach
  // it by number.
  const std::vector<tiendas::Juego> juegos = {
      juego(Tienda::steam, "570", "Dota 2"), juego(Tienda::gog, "1", "FOO 2 Bar"), juego(Tienda::epic, "x", "Portal"),
      juego(Tienda::steam, "620", "Otro nombre")};
  struct Caso {
    Oferta o;
    std::optional<std::uint64_t> appid_ficha;
    bool obtenido;
  };
  // A Steam offer matches by the number in its id or by the sheet's appid; otherwise titles are
  // compared without case or punctuation, so "Foo® 2: Bar" finds "FOO 2 Bar". Only games of the
  // offer's own store count: Portal on GOG is not obtained. A store name that is not recognised,
  // or a title with no letters or digits, matches nothing.
  const std::vector<Caso> casos = {
      {oferta("steam:570", "Título distinto", "Steam"), {}, true},
      {oferta("steam:+570", "Título distinto", "Steam"), {}, true},
      {oferta("steam:abc", "x", "Steam"), 620, true},
      {oferta("steam:abc", "x", "Steam"), {}, false},
      {oferta("steam:abc", "Otro Nombre!", "Steam"), {}, true},
      {oferta("gog:foo", "Foo® 2: Bar", "GOG"), {}, true},
      {oferta("gog:portal", "Portal", "GOG"), {}, false},
      {oferta("x", "Portal", "Epic Games"), 570, true},
      {oferta("x", "Dota 2", "steam"), {}, false},
      {oferta("x", "Dota 2", "EA"), {}, false},
      {oferta("x", "!!!", "Steam"), {}, false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(en_biblioteca_tienda(c.o, c.appid_ficha, juegos), c.obtenido) << c.o.id << " " << c.o.nombre;
}

TEST_F(Carpeta, ComprobarGuardaYRespetaLaPalabraDelUsuario) {
  using tiendas::Tienda;
  escribir_lista(gratis, {oferta("steam:570", "Dota 2", "Steam"), oferta("gog:a", "Dota: 2", "GOG"),
                          oferta("ea:z", "Z", "EA")});
  int lecturas = 0;
  // Stands for the library reader and counts its calls, since the check should load a library only
  // when it needs one.
  const auto juegos = [&](std::string_view t) {
    ++lecturas;
    return t == "steam" ? std::vector{juego(Tienda::steam, "570", "x")} : std::vector{juego(Tienda::gog, "9", "DOTA 2")};
  };
  EXPECT_TRUE(comprobar_ofertas(gratis, "steam-570", juegos));
  // The game was found by its number, 570, as its library title is "x"; the mark is still keyed by
  // the offer's title.
  EXPECT_EQ(leer(gratis / "marcas.json"), R"({"steam:dota2":true})");
  EXPECT_FALSE(comprobar_ofertas(gratis, "ea-z", juegos));
  EXPECT_FALSE(comprobar_ofertas(gratis, "gog-nada", juegos));
  // Only the Steam check read the library. A store without a library and a key missing from the
  // list both answer false before that.
  EXPECT_EQ(lecturas, 1);
  // The user's "not obtained" wins over the library and is never overwritten by a check.
  ASSERT_TRUE(marcar_oferta(gratis, "gog-a", false, {juego(Tienda::gog, "9", "DOTA 2")}));
  EXPECT_FALSE(comprobar_ofertas(gratis, "gog-a", juegos));
  EXPECT_EQ(leer_marcas_ofertas(gratis), (Marcas{{"steam:dota2", true}, {"gog:dota2", false}}));
  // Marking what the library already shows removes the mark.
  ASSERT_TRUE(marcar_oferta(gratis, "steam-570", true, {juego(Tienda::steam, "570", "x")}));
  EXPECT_EQ(leer_marcas_ofertas(gratis), (Marcas{{"gog:dota2", false}}));
  EXPECT_EQ(marcar_oferta(gratis, "steam-1", true, {}).error(), "Esta oferta ya no está");
}

// A check on the pool and the user's marks write the same file: each one's read, change and write must not
// interleave with the other's, or the later write drops the earlier mark.
TEST_F(Carpeta, MarcaDuranteUnaComprobacionSobrevive) {
  using tiendas::Tienda;
  constexpr int n = 40;
  std::vector<Oferta> ofertas;
  std::vector<tiendas::Juego> juegos;
  // The c offers are in the library and get their marks from checks; the u offers are not and get
  // theirs from the user. No key belongs to both threads, so a missing one means a lost write.
  for (int i = 0; i < n; ++i) {
    ofertas.push_back(oferta("gog:c" + std::to_string(i), "C" + std::to_string(i), "GOG"));
    ofertas.push_back(oferta("gog:u" + std::to_string(i), "U" + std::to_string(i), "GOG"));
    // With no store id, these games can match by title alone.
    juegos.push_back(juego(Tienda::gog, "", "C" + std::to_string(i)));
  }
  escribir_lista(gratis, ofertas);
  std::thread comprobando([&] {
    for (int i = 0; i < n; ++i)
      EXPECT_TRUE(comprobar_ofertas(gratis, "gog-c" + std::to_string(i), [&](std::string_view) { return juegos; }));
  });
  // An empty library makes each yes differ from what is detected, so it is stored and not dropped
  // as redundant.
  for (int i = 0; i < n; ++i)
    ASSERT_TRUE(marcar_oferta(gratis, "gog-u" + std::to_string(i), true, {}));
  // Joined before reading, so the file holds the work of both threads.
  comprobando.join();
  const auto marcas = leer_marcas_ofertas(gratis);
  // Forty from each side, 80 in all.
  EXPECT_EQ(marcas.size(), 2u * n);
  for (int i = 0; i < n; ++i) {
    EXPECT_TRUE(marcas.contains("gog:u" + std::to_string(i))) << i;
    EXPECT_TRUE(marcas.contains("gog:c" + std::to_string(i))) << i;
  }
}

TEST_F(Carpeta, AjustesYVistas) {
  EXPECT_EQ(leer_ajustes_lootqor(gratis), AjustesOfertas{});
  std::vector<std::string> ocultas;
  // Gives t24 down to t3, 22 different codes, and then t24, t23 and t22 again.
  for (int i = 0; i < 25; ++i)
    ocultas.push_back("t" + std::to_string(24 - i % 22));
  ocultas.insert(ocultas.begin(), std::string(21, 'x'));
  // "navegador" is not an accepted way to open, so the setting stays empty.
  cambiar_ajustes(gratis, true, "navegador", ocultas);
  auto a = leer_ajustes_lootqor(gratis);
  EXPECT_TRUE(a.avisos);
  EXPECT_EQ(a.abrir_en, "");
  // The hidden stores are capped at 20 and come back in text order, where t10 goes before t3.
  ASSERT_EQ(a.ocultas.size(), 20u);
  EXPECT_TRUE(std::ranges::is_sorted(a.ocultas));
  EXPECT_EQ(a.ocultas.front(), "t10");
  // An absent notices value leaves the stored true as it was, while the other two are replaced.
  cambiar_ajustes(gratis, {}, "app", std::vector<std::string>{"gog"});
  EXPECT_EQ(leer(gratis / "ajustes.json"), R"({"avisos":true,"abrir_en":"app","ocultas":["gog"]})");

  std::vector<std::string> vistas;
  // One below the limit of 500, so adding three ids has to push out old ones.
  for (int i = 0; i < 499; ++i)
    vistas.push_back("v" + std::to_string(i));
  ASSERT_TRUE(guardar_lista_json(gratis / "vistas.json", vistas));
  escribir_lista(gratis, {oferta("n1", "A", "Steam"), oferta("n2", "B", "Steam"), oferta("v3", "C", "Steam"),
                          oferta("n3", "D", "Epic Games"), oferta("g", "E", "GOG"),
                          oferta("fin", "F", "Steam", "2001-01-01T00:00:00Z")});
  // Counts n1, n2 and n3. The id v3 was already seen, g belongs to the hidden store and fin has
  // ended.
  EXPECT_EQ(leer_vistas(gratis), 3);
  marcar_vistas(gratis);
  const auto tras = leer_lista_json(gratis / "vistas.json");
  // 499 and 3 make 502, so the two oldest, v0 and v1, are dropped from the front. The hidden and
  // the ended offer are not recorded, or the last id would not be n3.
  ASSERT_EQ(tras.size(), 500u);
  EXPECT_EQ(tras.front(), "v2");
  EXPECT_EQ(tras.back(), "n3");
  EXPECT_EQ(leer_vistas(gratis), 0);
}

TEST(Enlaces, AppDeLaTienda) {
  const auto con = [](std::string id, std::string tienda, std::string enlace) {
    auto o = oferta(std::move(id), "x", std::move(tienda));
    o.enlace = std::move(enlace);
    return enlace_oferta(o);
  };
  using Par = std::pair<std::string, std::string>;
  // The number in a steam: id is enough by itself, whatever the link says.
  EXPECT_EQ(con("steam:1091500", "Steam", "https://example.com"), Par("steam", "steam://store/1091500"));
  // A steam: id without a number gives no app link, even though the web link has one.
  EXPECT_EQ(con("steam:abc", "Steam", "https://store.steampowered.com/app/5/"), std::nullopt);
  // Without that prefix the number is read from the store link, and the title after it is ignored.
  EXPECT_EQ(con("x", "Steam", "https://store.steampowered.com/app/42/Juego"), Par("steam", "steam://store/42"));
  EXPECT_EQ(con("x", "Steam", "https://example.com/"), std::nullopt);
  // For Epic the piece after /p/ is kept, without language or query. Plain http or a path without
  // /p/ gives nothing.
  EXPECT_EQ(con("x", "Epic Games", "https://store.epicgames.com/es-ES/p/alan-wake-2?x=1"),
            Par("epic", "com.epicgames.launcher://store/p/alan-wake-2"));
  EXPECT_EQ(con("x", "Epic Games", "http://store.epicgames.com/es-ES/p/alan-wake-2"), std::nullopt);
  EXPECT_EQ(con("x", "Epic Games", "https://store.epicgames.com/es-ES/juego"), std::nullopt);
  EXPECT_EQ(con("x", "GOG", "https://www.gog.com/game/x"), std::nullopt);
}

TEST_F(Carpeta, ItemsOrdenados) {
  using tiendas::Tienda;
  escribir_lista(gratis, {oferta("steam:570", "Dota 2", "Steam", "2099-01-01T00:00:00Z"),
                          oferta("gog:sin", "Sin fin", "GOG"),
                          oferta("gog:b", "beta", "GOG", "2099-02-01T00:00:00Z"),
                          oferta("gog:a", "Alfa", "GOG", "2099-02-01T00:00:00Z"),
                          oferta("epic:x", "Pronto", "Epic Games", "2098-01-01T00:00:00Z")});
  fs::create_directories(gratis / "gog-a");
  // Two covers are stored for the same offer; the item should name the jpg.
  escribir(gratis / "gog-a" / "portada.webp", "x");
  escribir(gratis / "gog-a" / "portada.jpg", "x");
  // The first list holds the stores whose app can be used, and it alone decides en_app here.
  const auto items = items_ofertas(gratis, {"steam"}, {juego(Tienda::steam, "570", "d")}, std::nullopt);
  std::vector<std::string> orden;
  for (const auto& i : items)
    orden.push_back(i["carpeta"].get<std::string>());
  // The soonest end goes first. Alfa and beta end together, so the title decides, and the offer
  // without an end follows the dated ones. Dota 2 ends before three of them but is obtained, so it
  // goes last.
  EXPECT_EQ(orden, (std::vector<std::string>{"epic-x", "gog-a", "gog-b", "gog-sin", "steam-570"}));
  EXPECT_EQ(items[1]["portada"], "_gratis/gog-a/portada.jpg");
  EXPECT_TRUE(items[1]["fondo"].is_null());
  EXPECT_EQ(items[4]["obtenido"], true);
  EXPECT_EQ(items[4]["en_app"], true);
  EXPECT_EQ(items[4]["tienda_nombre"], "Steam");
  // The end is sent as seconds since 1970: this is 2099-01-01T00:00:00Z.
  EXPECT_EQ(items[4]["fin"], 4070908800);
  EXPECT_EQ(items[3]["fin"], nullptr);
  EXPECT_EQ(items[0]["nivel"], "sin_datos");
  EXPECT_EQ(items[0]["vigilable"], true);
  // Checked on the text because key order cannot be seen by looking values up.
  EXPECT_TRUE(json::compacto(items[0]).starts_with(R"({"carpeta":"epic-x","nombre":"Pronto","tienda":"epic","tienda_nombre")"));
  ASSERT_TRUE(marcar_oferta(gratis, "steam-570", false, {juego(Tienda::steam, "570", "d")}));
  const auto tras = items_ofertas(gratis, {}, {juego(Tienda::steam, "570", "d")}, std::nullopt);
  EXPECT_EQ(tras[0]["carpeta"], "epic-x");
  EXPECT_EQ(tras[0]["obtenido"], false);
  // Searched by folder because the offer no longer counts as obtained and so leaves its last
  // place.
  const auto dota = std::ranges::find_if(tras, [](const auto& i) { return i["carpeta"] == "steam-570"; });
  EXPECT_EQ((*dota)["obtenido"], false);
  // The user's no changes obtenido only; the view can still tell that the library has the game.
  EXPECT_EQ((*dota)["detectado"], true);
  EXPECT_EQ((*dota)["en_app"], false);
}

}  // namespace
}  // namespace zidivur::lootqor
