/*
 * Covers the configuration and registry rules of the public database from lookup to result. The
 * fixture writes a small database, loads it into the process-wide rules and lays out matching
 * files; buscar_reglas_juego then picks a game's rules by store id or title, and
 * resolver_reglas_guardado turns them into existing paths and accepted keys. The remaining tests
 * cover the state with no rules loaded and the check that decides which registry keys may be
 * touched.
 */
#include "ubicaciones/reglas.h"

#include <gtest/gtest.h>

#include "arbol.h"
#include "../bd_publica/bd_prueba.h"
#include "nucleo/tr.h"
#include "ubicaciones/bd_carga.h"

namespace zidivur::ubicaciones {
namespace {

namespace fs = std::filesystem;
using prueba::arbol;
using prueba::CarpetaTemporal;

// The store is read from the part of the id before the colon, so "gog:10" gives "gog". The install
// folder stays unset, which matters for rules that start with <base>.
tiendas::Juego juego(std::string id, std::string nombre) {
  tiendas::Juego j;
  j.id = std::move(id);
  j.tienda = tiendas::leer_tienda(j.id.substr(0, j.id.find(':')));
  j.nombre = std::move(nombre);
  return j;
}

// A public database with the rules of two games, loaded the way the program loads it.
class Reglas : public ::testing::Test {
 protected:
  void SetUp() override {
    // Game g1 has nine rows, out of order on purpose for the sorting test: two are exact repeats
    // and one climbs out of its root, which leaves six rules.
    prueba::crear_bd(t / "CorvalenZidiVur.db", std::string(prueba::esquema_reglas) + R"(
      INSERT INTO games VALUES ('g1', 'Mi Juego: Edición', NULL), ('g2', 'Otro', NULL);
      INSERT INTO game_store_ids VALUES ('g1', 'gog', '10'), ('g2', 'steam', '20');
      INSERT INTO config_paths VALUES
        ('g1', 'registry', 'HKCU\Software\Estudio\Mi Juego'),
        ('g1', 'registry', 'HKCU\Software\Microsoft\DirectX'),
        ('g1', 'registry', 'HKLM\Software\Estudio'),
        ('g1', 'config', '<winDocuments>/Mi Juego/*.ini'),
        ('g1', 'config', '<winDocuments>/Mi Juego/*.ini'),
        ('g1', 'config', '<winAppData>/Estudio/opciones.cfg'),
        ('g1', 'config', '<home>/../fuera'),
        ('g1', 'settings', '<winAppData>/Estudio'),
        ('g1', 'registry', 'HKCU\Software\Estudio\Mi Juego'),
        ('g2', 'config', '<home>/.config/otro'),
        ('g2', 'config', '<base>/*.cfg');
    )");
    cargar_bd_publica(t.ruta());
    // a.INI checks that the *.ini pattern ignores case, and c.sav that it still filters. The final
    // slash in ".config/otro/" creates a folder.
    arbol(casa, {"Documents/Mi Juego/b.ini", "Documents/Mi Juego/a.INI", "Documents/Mi Juego/c.sav",
                 "AppData/Roaming/Estudio/opciones.cfg", ".config/otro/"});
    prefijo.variables = {{"<home>", casa.string()},
                         {"<winAppData>", (casa / "AppData/Roaming").string()},
                         {"<winDocuments>", (casa / "Documents").string()}};
    // An empty value means the variable has no folder here, as for a game without a Windows
    // prefix.
    anfitrion.variables = {{"<home>", casa.string()}, {"<winAppData>", ""}, {"<winDocuments>", ""}};
  }

  // Must stay declared before casa, whose initializer uses it: members are initialized in
  // declaration order.
  CarpetaTemporal t;
  fs::path casa = t / "casa";
  VariablesRuta prefijo, anfitrion;
};

// The expected list is sorted by kind and then by text, not in the order the rows were inserted.
TEST_F(Reglas, SeBuscanPorIdYSinElPorTituloOrdenadasYUnaVezCadaUna) {
  // "<home>/../fuera" climbs out of its root: the load leaves it out of the rules.
  const bd_publica::ReglasConfig esperadas = {{"config", "<winAppData>/Estudio/opciones.cfg"},
                                              {"config", "<winDocuments>/Mi Juego/*.ini"},
                                              {"registry", "HKCU\\Software\\Estudio\\Mi Juego"},
                                              {"registry", "HKCU\\Software\\Microsoft\\DirectX"},
                                              {"registry", "HKLM\\Software\\Estudio"},
                                              {"settings", "<winAppData>/Estudio"}};
  EXPECT_EQ(buscar_reglas_juego(juego("gog:10", "Nombre cualquiera")), esperadas);
  // Another store's id with a title that differs only in case, spaces and punctuation.
  EXPECT_EQ(buscar_reglas_juego(juego("epic:zz", "MI JUEGO — edición")), esperadas);
  // A known id wins over the title.
  EXPECT_EQ(buscar_reglas_juego(juego("steam:20", "Mi Juego: Edición")).size(), 2u);
  EXPECT_TRUE(buscar_reglas_juego(juego("epic:zz", "Desconocido")).empty());
}

TEST_F(Reglas, SeResuelvenEnRutasExistentesYClavesSeguras) {
  // The "settings" rule adds no path even though its folder exists. Of the three registry rules,
  // the Microsoft branch and the HKLM key are dropped.
  const auto r = resolver_reglas_guardado(juego("gog:10", "x"), prefijo);
  const auto docs = casa / "Documents/Mi Juego";
  // Paths follow the order of the rules, and the matches of one wildcard are sorted among
  // themselves.
  EXPECT_EQ(r.rutas_config, (std::vector<fs::path>{casa / "AppData/Roaming/Estudio/opciones.cfg", docs / "a.INI",
                                                   docs / "b.ini"}));
  EXPECT_EQ(r.claves_registro, std::vector<std::string>{"HKCU\\Software\\Estudio\\Mi Juego"});
  // Without a prefix the Windows folders have no value: only the keys remain.
  const auto fuera = resolver_reglas_guardado(juego("gog:10", "x"), anfitrion);
  EXPECT_TRUE(fuera.rutas_config.empty());
  EXPECT_EQ(fuera.claves_registro.size(), 1u);
  // "<base>" needs the game's install folder.
  auto otro = juego("steam:20", "Otro");
  EXPECT_EQ(resolver_reglas_guardado(otro, anfitrion).rutas_config, std::vector<fs::path>{casa / ".config/otro"});
  otro.carpeta = (t / "instalado").string();
  arbol(t / "instalado", {"a.cfg", "b.cfg"});
  EXPECT_EQ(resolver_reglas_guardado(otro, anfitrion).rutas_config.size(), 3u);
}

TEST_F(Reglas, UnComodinDaHastaDoscientasRutas) {
  // With a.INI and b.ini already there, 232 files match the wildcard. The cap applies to that one
  // rule, so opciones.cfg from the other rule is the extra 1 in the expected count.
  for (int i = 0; i < 230; ++i)
    prueba::escribir(casa / "Documents/Mi Juego" / (std::to_string(1000 + i) + ".ini"), "");
  EXPECT_EQ(resolver_reglas_guardado(juego("gog:10", "x"), prefijo).rutas_config.size(), 1 + tope_glob);
}

TEST(ReglasSinCargar, AntesDeLaPrimeraCargaNoHayReglas) {
  bd_publica::reglas_bd().cambiar(std::nullopt);
  EXPECT_TRUE(buscar_reglas_juego(juego("gog:10", "Mi Juego: Edición")).empty());
  VariablesRuta v;
  // The variable has a value and the folder exists, so an empty result can only come from having
  // no rules.
  v.variables = {{"<home>", "/"}};
  EXPECT_EQ(resolver_reglas_guardado(juego("gog:10", "Mi Juego: Edición"), v), ReglasResueltas{});
}

TEST(ClaveRegistro, SoloLaRamaSoftwareDeUnJuego) {
  struct Caso {
    std::string clave;
    bool aceptada;
  };
  // At least one named piece is needed below Software. Empty or blank pieces are refused, and so
  // are the Microsoft, Classes and Wow6432Node branches whatever their case. The root has to be
  // written HKCU: the long form of the same root is refused.
  const Caso casos[] = {
      {"HKCU\\Software\\Estudio\\Juego", true},
      {"hkcu\\software\\MiJuego", true},  // the prefix ignores ASCII case
      {"HKCU\\Software\\Estudio\\\\\\", true},  // trailing backslashes go first
      {"HKCU\\Software\\", false},
      {"HKCU\\Software", false},
      {"HKCU\\Software\\Estudio\\\\Juego", false},
      {"HKCU\\Software\\ \\Juego", false},
      {"HKCU\\Software\\Microsoft\\Windows", false},
      {"HKCU\\Software\\CLASSES\\x", false},
      {"HKCU\\Software\\Wow6432Node\\Estudio", false},
      {"HKCU\\Software\\ Microsoft", true},  // the branch test does not trim
      {"HKLM\\Software\\Estudio", false},
      {"HKCU\\Environment", false},
      {"HKEY_CURRENT_USER\\Software\\Estudio", false},
  };
  // The check returns a message when it refuses and nothing when it accepts, hence the negation.
  for (const auto& c : casos)
    EXPECT_EQ(!comprobar_clave_registro(c.clave), c.aceptada) << c.clave;
  EXPECT_EQ(comprobar_clave_registro("HKLM\\X"),
            "Esta copia quiere tocar la clave del registro HKLM\\X, que no es de un juego: no se restaura por "
            "seguridad.");
  // The language is process-wide, so it goes back to Spanish at the end; other tests may compare
  // messages in that language.
  idioma::fijar_idioma("en");
  EXPECT_EQ(comprobar_clave_registro("HKLM\\X"),
            "This copy wants to touch the registry key HKLM\\X, which does not belong to a game: it is not "
            "restored, for safety.");
  idioma::fijar_idioma("es");
}

}  // namespace
}  // namespace zidivur::ubicaciones
