// The loaded rules' slots and keys: the name key, the readers' lookup order and the "not a game" cache.
#include "bd_publica/reglas.h"

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "bd_prueba.h"

namespace zidivur::bd_publica {
namespace {

// Checks how titles become name keys and how the loaded rules, the community entries and the "not
// a game" ids are looked up. The first two lookups read process-wide slots that a test fills with
// cambiar and empties with nullopt; the ids come from a database file through a process-wide
// cache. Each test therefore leaves its slot or cache empty, so that the next one does not see its
// data.
TEST(ClaveDeNombre, GuardaLetrasYDigitosUnicodeEnMinusculas) {
  struct Caso {
    std::string_view titulo;
    std::string_view clave;
  };
  // Spaces, punctuation and symbols such as ™ are dropped, not replaced, so a title made only of
  // them gives an empty key. Accents stay: "Edición" becomes "edición".
  const Caso casos[] = {
      {"Mi Juego: Edición 2", "mijuegoedición2"},
      {"DOOM Eternal™", "doometernal"},
      {"  --- ", ""},
      {"ÀÉÎ", "àéî"},
      {"ΣΑΣ", "σασ"},             // each letter on its own: no final-sigma rule of a word
      {"İstanbul", "i̇stanbul"},   // the full mapping may give more than one character
      {"東方 Project", "東方project"},
      {"Ⅻ ²", "ⅻ²"},             // letter numbers and other digits count as digits
      {"a\xff" "b", "ab"},        // invalid bytes are dropped
  };
  for (const auto& c : casos)
    EXPECT_EQ(clave_de_nombre(c.titulo), c.clave) << c.titulo;
}

TEST(ReglasBd, LosLectoresBuscanPorTiendaYSoloSinEllaPorNombre) {
  ReglasBd r;
  r.rutas_por_tienda["steam:1"] = {"<home>/a"};
  r.rutas_por_nombre["juego"] = {"<home>/b"};
  r.rutas_por_carpeta_exe["juego|juego.exe"] = {"<home>/c"};
  r.config_por_tienda["steam:1"] = {{"config", "<home>/a.ini"}};
  r.config_por_nombre["juego"] = {{"registry", "HKCU\\Juego"}};
  r.rechazadas_por_nombre["juego"] = {"00112233445566778899aabbccddeeff"};
  r.pistas_por_tienda["steam:1"] = {"main_exe:juego.exe"};
  r.pistas_por_nombre["juego"] = {"install_dir:juego"};
  r.rutas_comunes = {"<home>/Comun"};
  r.juegos_con_rutas = 3;
  // The readers below take no rules argument; they see `r` only once it is in the slot.
  reglas_bd().cambiar(r);

  // "steam:1" has its own templates, so those of the name are not added; "gog:9" has none and
  // falls back to "juego".
  EXPECT_EQ(plantillas_de_juego("steam:1", "juego"), Plantillas{"<home>/a"});
  EXPECT_EQ(plantillas_de_juego("gog:9", "juego"), Plantillas{"<home>/b"});
  EXPECT_EQ(plantillas_de_juego("gog:9", "otro"), Plantillas{});
  EXPECT_EQ(plantillas_de_juego("", ""), Plantillas{});
  EXPECT_EQ(plantillas_por_carpeta_exe("juego", "juego.exe"), Plantillas{"<home>/c"});
  EXPECT_EQ(config_de_juego("steam:1", "juego"), (ReglasConfig{{"config", "<home>/a.ini"}}));
  EXPECT_EQ(config_de_juego("gog:9", "juego"), (ReglasConfig{{"registry", "HKCU\\Juego"}}));
  // There are no refusals under the store here, so those of the name answer.
  EXPECT_EQ(rechazadas_de_juego("steam:1", "juego"), ConjuntoTextos{"00112233445566778899aabbccddeeff"});
  // Hints are the exception to the fallback: those of the store and those of the name are joined.
  EXPECT_EQ(pistas_de_juego("steam:1", "juego"), (ConjuntoTextos{"main_exe:juego.exe", "install_dir:juego"}));
  EXPECT_EQ(rutas_comunes(), Plantillas{"<home>/Comun"});
  EXPECT_EQ(juegos_con_rutas(), 3u);
  EXPECT_TRUE(hay_reglas_bd());

  reglas_bd().cambiar(std::nullopt);
  EXPECT_FALSE(hay_reglas_bd());
  EXPECT_EQ(plantillas_de_juego("steam:1", "juego"), Plantillas{});
  EXPECT_EQ(juegos_con_rutas(), 0u);
}

TEST(ComunidadBd, ElPrimeroQueLlevaElIdOElNombreDelJuego) {
  JuegoComunidad a, b;
  a.nombre = "A";
  a.ids = {"steam:1", "nombre:a"};
  b.nombre = "B";
  b.ids = {"nombre:juego"};
  comunidad_bd().cambiar(std::vector{a, b});
  // The id matches A directly, though no entry has the name "x". Below, "gog:2" is in no entry,
  // and the name "juego" finds B through its id "nombre:juego".
  EXPECT_EQ(comunidad_de_juego("steam:1", "x")->nombre, "A");
  EXPECT_EQ(comunidad_de_juego("gog:2", "juego")->nombre, "B");
  EXPECT_FALSE(comunidad_de_juego("gog:2", "otro"));
  comunidad_bd().cambiar(std::nullopt);
  EXPECT_FALSE(comunidad_de_juego("steam:1", "a"));
}

TEST(NoJuegos, SeLeenUnaVezYCadaCargaVaciaLaCache) {
  prueba::CarpetaTemporal t;
  const auto bd = t / "CorvalenZidiVur.db";
  vaciar_cache_no_juegos();
  // This empty answer is not kept: the next reading finds the new file without the cache being
  // emptied.
  EXPECT_TRUE(ids_no_juegos(t.ruta()).empty()) << "without a file";
  prueba::crear_bd(bd, std::string(prueba::esquema_reglas) + R"(
    INSERT INTO games VALUES ('g1', 'Herramienta', 'not_game'), ('g2', 'Juego', 'game');
    INSERT INTO game_store_ids VALUES ('g1', 'steam', '10'), ('g1', 'epic', 'x'), ('g2', 'steam', '20');)");
  // Ids are written as store:id, and both stores of g1 appear; g2 is left out because its kind is
  // "game".
  EXPECT_EQ(ids_no_juegos(t.ruta()), (std::unordered_set<std::string>{"steam:10", "epic:x"}));
  // The file changes: the cache still answers the first reading until it is emptied.
  prueba::crear_bd(bd, std::string(prueba::esquema_reglas) + R"(
    INSERT INTO games VALUES ('g2', 'Juego', 'not_game');
    INSERT INTO game_store_ids VALUES ('g2', 'steam', '20');)");
  EXPECT_EQ(ids_no_juegos(t.ruta()), (std::unordered_set<std::string>{"steam:10", "epic:x"}));
  vaciar_cache_no_juegos();
  EXPECT_EQ(ids_no_juegos(t.ruta()), (std::unordered_set<std::string>{"steam:20"}));
  vaciar_cache_no_juegos();
}

}  // namespace
}  // namespace zidivur::bd_publica
