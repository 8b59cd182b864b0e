/*
 * Checks the Riot and Wargaming readers, first the small text functions they rest on and then
 * whole listings. For the listings, ProgramData points at a temporary folder, where helpers plant
 * each launcher's metadata and the install folders it names. juegos_riot and juegos_wargaming take
 * no arguments and look at the disk on each call, so a test can add files and list again. Entries
 * that are incomplete or not recognised are left out without an error.
 */
#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "casa_tiendas.h"
#include "tiendas/riot.h"
#include "tiendas/wargaming.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;
using prueba::escribir_archivo;

TEST(Riot, NombresDeProducto) {
  struct Caso {
    std::string_view id, nombre;
  };
  // Known products have a fixed name, as "lion" shows. For the rest, each underscore becomes a
  // space and each word gets a capital, accented letters included; the other letters stay as they
  // are. Two underscores in a row leave two spaces.
  const Caso casos[] = {{"valorant", "VALORANT"}, {"league_of_legends", "League of Legends"},
                        {"lion", "2XKO"},         {"mi_juego", "Mi Juego"},
                        {"ñandú_x", "Ñandú X"},   {"a__b", "A  B"},
                        {"VALORANT", "VALORANT"}};
  for (const auto& c : casos)
    EXPECT_EQ(nombre_producto_riot(c.id), c.nombre) << c.id;
}

TEST(Riot, RutaDeInstalacionDelYaml) {
  struct Caso {
    std::string_view yaml;
    std::optional<std::string> ruta;
  };
  // Quotes are removed and, in the double-quoted case, each escaped backslash becomes one. The C++
  // literal doubles them again, so four here are two in the file and one in the path.
  const Caso casos[] = {
      {"a: 1\n  product_install_full_path: \"C:\\\\Riot Games\\\\VALORANT\\\\live\"\n",
       "C:\\Riot Games\\VALORANT\\live"},
      {"product_install_full_path: '/j/lol'\r\n", "/j/lol"},
      {"product_install_full_path: \"\"\nproduct_install_full_path: /otra\n", std::nullopt},  // the first line counts
      {"otra: x\n", std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ruta_instalacion_riot(c.yaml), c.ruta) << c.yaml;
}

TEST(Riot, ProductosDeLaCarpetaDeMetadatos) {
  prueba::CarpetaTemporal t;
  prueba::Variable datos("ProgramData", t.ruta().string());
  prueba::producto_riot(t.ruta(), "valorant.live", t / "j/valorant");
  prueba::producto_riot(t.ruta(), "league_of_legends.pbe", t / "j/lol");
  prueba::producto_riot(t.ruta(), "bacon.live.x", t / "j/lor");  // a patchline with a dot
  prueba::producto_riot(t.ruta(), "sin_ok.live", t / "j/sinok");
  // A product without its .ok file is not listed, although its other files are there.
  fs::remove(t / "Riot Games/Metadata/sin_ok.live/sin_ok.live.ok");
  // Without the client: the main executable of the install folder.
  auto l = juegos_riot();
  // Sorted here, so the test does not depend on the order in which the folder is read.
  std::sort(l.begin(), l.end(), [](const Juego& a, const Juego& b) { return a.id < b.id; });
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].id, "riot:league_of_legends.pbe");
  // The patchline after the dot shows in the name, except for "live": valorant.live is plain
  // VALORANT.
  EXPECT_EQ(l[0].nombre, "League of Legends (PBE)");
  EXPECT_EQ(l[1].nombre, "VALORANT");
  EXPECT_EQ(l[1].lanzador,
            (Lanzador{Ejecutable{(t / "j/valorant/Juego.exe").string(), (t / "j/valorant").string(), {}}}));
  // With the client: it starts the product.
  escribir_archivo(t / "cliente/RiotClientServices.exe", "x");
  // rc_default names a file that does not exist, so the client has to come from rc_live.
  escribir_archivo(
      t / "Riot Games/RiotClientInstalls.json",
      json::compacto({{"rc_default", "/no/existe.exe"}, {"rc_live", (t / "cliente/RiotClientServices.exe").string()}}));
  l = juegos_riot();
  const auto it = std::find_if(l.begin(), l.end(), [](const Juego& j) { return j.id == "riot:valorant.live"; });
  ASSERT_NE(it, l.end());
  // The id is split at its dot into the two arguments: valorant.live gives the product valorant
  // and the patchline live.
  EXPECT_EQ(it->lanzador, (Lanzador{Ejecutable{(t / "cliente/RiotClientServices.exe").string(),
                                               (t / "cliente").string(),
                                               {"--launch-product=valorant", "--launch-patchline=live"}}}));
  prueba::Variable sin("ProgramData", std::nullopt);
  EXPECT_TRUE(juegos_riot().empty());
}

TEST(Wargaming, EtiquetasXml) {
  struct Caso {
    std::string_view xml, etiqueta;
    std::optional<std::string> valor;
  };
  // The tag name must match whole, so "ids" is not "id", and the closing tag has to follow the
  // opening one. Outer blanks go, and the first of two wins. An empty element gives an empty
  // string, unlike a missing one, which gives nothing.
  const Caso casos[] = {
      {"<a><id> wot.eu </id></a>", "id", "wot.eu"}, {"<id>uno</id><id>dos</id>", "id", "uno"},
      {"<id>sin cierre", "id", std::nullopt},       {"</id>antes<id>", "id", std::nullopt},
      {"<ids>x</ids>", "id", std::nullopt},         {"<id></id>", "id", ""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(valor_etiqueta_xml(c.xml, c.etiqueta), c.valor) << c.xml;
}

TEST(Wargaming, TitulosPorPrefijo) {
  struct Caso {
    std::string_view id;
    std::optional<std::string_view> nombre;
  };
  // The part before the first dot is compared whole and without regard to case: "wotb.eu" begins
  // with "wot" but is another product, and so has no title.
  const Caso casos[] = {{"wot.eu", "World of Tanks"},
                        {"WOWS.WW.PRODUCTION", "World of Warships"},
                        {"wowp", "World of Warplanes"},
                        {"wotb.eu", std::nullopt},
                        {"", std::nullopt}};
  for (const auto& c : casos) {
    const auto t = titulo_wargaming(c.id);
    EXPECT_EQ(t ? std::optional(t->nombre) : std::nullopt, c.nombre) << c.id;
  }
}

TEST(Wargaming, JuegosDeLaCarpetaDeApps) {
  prueba::CarpetaTemporal t;
  prueba::Variable datos("ProgramData", t.ruta().string());
  prueba::app_wargaming(t.ruta(), "wot", "wot.eu", t / "j/WoT");
  // A second pointer to the same folder, with a trailing backslash: one game.
  escribir_archivo(t / "Wargaming.net\\GameCenter/apps/wot/otro", "  " + (t / "j/WoT").string() + "\\\n");
  prueba::app_wargaming(t.ruta(), "incompleto", "wows.eu", t / "j/WoWS");
  // Overwrites the app type of an otherwise complete game, so this alone keeps it out of the list.
  escribir_archivo(t / "j/WoWS/app_type.xml", "<app_type>incomplete</app_type>");
  // Complete on disk, but its id has no known title, so it is not listed either: one game remains
  // from four pointers.
  prueba::app_wargaming(t.ruta(), "otro", "wotb.eu", t / "j/Blitz");
  const auto l = juegos_wargaming();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].id, "wargaming:wot.eu");
  EXPECT_EQ(l[0].id_tienda, "wot.eu");
  EXPECT_EQ(l[0].nombre, "World of Tanks");
  EXPECT_EQ(l[0].carpeta, (t / "j/WoT").string());
  EXPECT_EQ(l[0].lanzador, (Lanzador{Ejecutable{(t / "j/WoT/WorldOfTanks.exe").string(), (t / "j/WoT").string(), {}}}));
  prueba::Variable sin("ProgramData", std::nullopt);
  EXPECT_TRUE(juegos_wargaming().empty());
}

}  // namespace
}  // namespace zidivur::tiendas
