/*
 * Checks the search for folders that may hold a game's saves, against real trees built in
 * temporary folders. The small parts come first: whether a folder holds anything but noise, which
 * folder names are too general, which extra keys a title gives, and how subfolders are listed. The
 * Candidatas tests then run the whole search over a made-up prefix home. That search keeps its
 * directory listing between calls, so a tree has to be complete before the first search, except
 * where the test is about that listing.
 */
#include "ubicaciones/candidatas.h"

#include <gtest/gtest.h>

#include <string>

#include "arbol.h"
#include "nucleo/reloj.h"

namespace zidivur::ubicaciones {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using prueba::arbol;
using prueba::CarpetaTemporal;

tiendas::Juego juego(std::string nombre, std::optional<std::string> carpeta = std::nullopt) {
  tiendas::Juego j;
  j.id = "steam:" + nombre;
  j.tienda = tiendas::Tienda::steam;
  // Moved only once the id has copied it; the other way round the id would be built from a
  // moved-from string.
  j.nombre = std::move(nombre);
  j.carpeta = std::move(carpeta);
  return j;
}

// The variables a prefix's resolver gives, with the user folder at casa.
VariablesRuta de_prefijo(const fs::path& casa) {
  VariablesRuta v;
  // LocalLow and "Saved Games" have no variable here; the search works them out from <home>.
  v.variables = {{"<home>", casa.string()},
                 {"<winAppData>", (casa / "AppData/Roaming").string()},
                 {"<winLocalAppData>", (casa / "AppData/Local").string()},
                 {"<winDocuments>", (casa / "Documents").string()}};
  return v;
}

TEST(ContenidoDePartida, SoloCuentanArchivosQueNoSonRuidoHastaTresNivelesBajo) {
  struct Caso {
    const char* nombre;
    std::initializer_list<std::string_view> entradas;
    bool esperado;
  };
  // Three folders down is the last level that counts: a/b/c/slot1.bin does, a/b/c/d/slot1.bin does
  // not. A noise folder hides what it holds, so cache/slot1.bin is no content although a plain
  // slot1.bin is.
  const Caso casos[] = {
      {"solo ruido", {"output.log", "minidump.dmp", "cache/slot1.bin", "shadercache/a.bin"}, false},
      {"un archivo corriente", {"output.log", "slot1.bin"}, true},
      {"tres niveles bajo", {"a/b/c/slot1.bin"}, true},
      {"cuatro niveles bajo", {"a/b/c/d/slot1.bin"}, false},
      {"nombres que empiezan por crash", {"Crashes/slot1.bin", "crash_report", "CrashLog/x.sav"}, false},
      {"carpeta vacía", {"vacia/"}, false},
  };
  for (const auto& c : casos) {
    CarpetaTemporal t;
    arbol(t.ruta(), c.entradas);
    EXPECT_EQ(tiene_contenido_de_partida(t.ruta()), c.esperado) << c.nombre;
  }
  EXPECT_FALSE(tiene_contenido_de_partida("/no/existe/nada"));
}

TEST(ContenidoDePartida, PasadasQuinientasEntradasNoSeMiraMas) {
  CarpetaTemporal t;
  // Empty .log files are noise, so only a .sav written below can turn the answer to true.
  for (int i = 0; i < 700; ++i)
    prueba::escribir(t / ("ruido" + std::to_string(i) + ".log"), "");
  // The listing order is the file system's: pick a name that it lists after the 500th entry.
  const auto posicion = [&](const fs::path& buscada) {
    std::size_t i = 0;
    for (const auto& e : fs::directory_iterator(t.ruta())) {
      if (e.path() == buscada)
        return i;
      ++i;
    }
    return i;
  };
  // Each trial file is removed before the next one is made, so that a name lands in the same place
  // when it is written again later.
  std::optional<fs::path> tarde, temprano;
  for (int intento = 0; intento < 200 && (!tarde || !temprano); ++intento) {
    const auto real = t / ("partida" + std::to_string(intento) + ".sav");
    prueba::escribir(real, "x");
    const auto pos = posicion(real);
    // The position counts the entries listed before the file, so one equal to the limit is already
    // past it.
    auto& hueco = pos >= tope_entradas_contenido ? tarde : temprano;
    if (!hueco)
      hueco = real;
    fs::remove(real);
  }
  // Stops here if the 200 names all fell on one side of the limit, as both paths are dereferenced
  // below.
  ASSERT_TRUE(tarde && temprano);
  prueba::escribir(*tarde, "x");
  EXPECT_FALSE(tiene_contenido_de_partida(t.ruta()));
  fs::remove(*tarde);
  prueba::escribir(*temprano, "x");
  EXPECT_TRUE(tiene_contenido_de_partida(t.ruta()));
}

TEST(ContenidoDePartida, UnEnlaceQueVuelveAtrasNoLoCuelga) {
  CarpetaTemporal t;
  arbol(t.ruta(), {"a/"});
  // The link leads back to the root that holds a, so a walk that followed it without a bound would
  // go on through a/vuelta/a/vuelta. The tree has no file, hence false.
  fs::create_directory_symlink(t.ruta(), t / "a/vuelta");
  EXPECT_FALSE(tiene_contenido_de_partida(t.ruta()));
}

TEST(NombresDeCarpeta, GenericosYPropiosDeUnJuego) {
  for (const char* s : {"Saved Games", "NVIDIA Corporation", "Battle.net", "Unity", "My Games", "Steam", "Temp",
                        "Epic Games", "Win64", "ab", "Documentos"})
    EXPECT_TRUE(es_carpeta_generica(s)) << s;
  for (const char* s : {"Hollow Knight", "Celeste", "SomeStudio", "Witcher 3"})
    EXPECT_FALSE(es_carpeta_generica(s)) << s;
}

TEST(NombresDeCarpeta, VariantesExtraDelTitulo) {
  using V = std::vector<std::string>;
  EXPECT_EQ(variantes_extra_de_titulo({"thewitcher3", "portal"}, std::nullopt), V{"witcher3"});
  EXPECT_EQ(variantes_extra_de_titulo({"theend", "the"}, std::nullopt), V{});  // 3 characters stay, or none
  EXPECT_EQ(variantes_extra_de_titulo({"thewitcher3"}, "witcher3game"), (V{"witcher3", "witcher3game"}));
  EXPECT_EQ(variantes_extra_de_titulo({}, "foo"), V{});
  EXPECT_EQ(variantes_extra_de_titulo({"theñandú"}, std::nullopt), V{"ñandú"});  // characters, not bytes
}

TEST(NombresDeCarpeta, SubcarpetasSoloCarpetasYEnlacesACarpetas) {
  CarpetaTemporal t;
  arbol(t.ruta(), {"a/", "b/x", "archivo"});
  // A link to a folder is listed under its own path, not its target's; one to a missing target is
  // left out.
  fs::create_directory_symlink(t / "b", t / "enlace");
  fs::create_symlink(t / "no-existe", t / "roto");
  std::vector<fs::path> vistas;
  Subcarpetas sub(t.ruta());
  while (auto p = sub.siguiente())
    vistas.push_back(*p);
  std::ranges::sort(vistas);
  EXPECT_EQ(vistas, (std::vector<fs::path>{t / "a", t / "b", t / "enlace"}));
  EXPECT_FALSE(Subcarpetas("/no/existe").siguiente());
}

class Candidatas : public testing::Test {
 protected:
  CarpetaTemporal t;
  // Declaration order matters: casa is built from t, and variables from casa.
  fs::path casa = t / "drive_c/users/steamuser";
  VariablesRuta variables = de_prefijo(casa);

  std::vector<fs::path> de(const tiendas::Juego& j) { return carpetas_candidatas(j, variables); }
};

TEST_F(Candidatas, CadaRaizYSusReglas) {
  arbol(casa, {
                  "Documents/My Games/Foo/slot1.sav",              // list A and again through "My Games" (B)
                  "AppData/Local/SomeStudio/Bar/perfil.dat",       // B: the company folder is not generic
                  "AppData/Local/Temp/Baz/perfil.dat",             // B: generic middle folders are not entered
                  "AppData/Local/Ruidoso/output.log",              // only noise
                  "AppData/Local/Ruidoso2/Crashes/dump.bin",       // only a crash folder
                  "AppData/Local/Irreal/Saved/SaveGames/1.sav",    // the Unreal layout
                  "AppData/Local/Irreal/Saved/Config/a.ini",
                  "AppData/LocalLow/Estudio/Foo/otra.dat",         // B: company, then product
                  "Documents/Foo/Foo/x.sav",                        // the inner one's parent is the game's
                  "AppData/Roaming/Godot/app_userdata/Gody/x.save",
                  "Saved Games/Quxgame/a.bin",
              });
  const auto en = [&](const char* r) { return casa / r; };
  // The result is compared as it comes: in path order, with Documents/My Games/Foo once although
  // two ways lead to it.
  EXPECT_EQ(de(juego("Foo")), (std::vector<fs::path>{en("AppData/LocalLow/Estudio/Foo"), en("Documents/Foo"),
                                                     en("Documents/My Games/Foo")}));
  EXPECT_EQ(de(juego("Bar")), std::vector<fs::path>{en("AppData/Local/SomeStudio/Bar")});
  EXPECT_TRUE(de(juego("Baz")).empty());
  EXPECT_TRUE(de(juego("Ruidoso")).empty());
  EXPECT_TRUE(de(juego("Ruidoso2")).empty());
  // The answer is the SaveGames folder itself, not Irreal, so Saved/Config stays out of it.
  EXPECT_EQ(de(juego("Irreal")), std::vector<fs::path>{en("AppData/Local/Irreal/Saved/SaveGames")});
  EXPECT_EQ(de(juego("Gody")), std::vector<fs::path>{en("AppData/Roaming/Godot/app_userdata/Gody")});
  // "The Quxgame" gives "quxgame" too; the install folder's name is one more key.
  EXPECT_EQ(de(juego("The Quxgame")), std::vector<fs::path>{en("Saved Games/Quxgame")});
  // juegos/Quxgame is not on disk; the last part of the path is enough to serve as a key.
  EXPECT_EQ(de(juego("Otro nombre", (t / "juegos/Quxgame").string())),
            std::vector<fs::path>{en("Saved Games/Quxgame")});
}

TEST_F(Candidatas, NadaDentroDeLaCarpetaDelJuego) {
  arbol(casa, {"AppData/Roaming/Foo/slot.sav"});
  // The install folder is Roaming itself, so the only match, Roaming/Foo, lies inside it and is
  // dropped.
  EXPECT_TRUE(de(juego("Foo", (casa / "AppData/Roaming").string())).empty());
  // A sibling whose name only begins like the install folder is not inside it.
  EXPECT_FALSE(de(juego("Foo", (casa / "AppData/Roam").string())).empty());
}

TEST_F(Candidatas, SinPrefijoSoloLasCarpetasDeLaCasa) {
  const auto host = t / "casa";
  arbol(host, {"Saved Games/Foo/a.sav", "AppData/LocalLow/Estudio/Foo/b.sav", "Documents/My Games/Foo/c.sav",
               ".local/share/Foo/d.sav"});
  VariablesRuta v;
  // An empty variable gives no root: Documents and .local/share hold a Foo too, but having <home>
  // does not bring them in.
  v.variables = {{"<home>", host.string()}, {"<winAppData>", ""}, {"<winLocalAppData>", ""}, {"<winDocuments>", ""}};
  EXPECT_EQ(carpetas_candidatas(juego("Foo"), v),
            (std::vector<fs::path>{host / "AppData/LocalLow/Estudio/Foo", host / "Saved Games/Foo"}));
}

TEST_F(Candidatas, ElListadoSeCompartePorCincuentaYNueveSegundos) {
  reloj::RelojFalso reloj;
  arbol(casa, {"Documents/My Games/Foo/a.sav"});
  // The count runs on across tests, so only differences from this value are compared.
  const auto antes = listados_hechos();
  EXPECT_EQ(de(juego("Foo")).size(), 1u);
  arbol(casa, {"Documents/My Games/Nuevo/a.sav"});
  reloj.avanzar(30s);
  EXPECT_TRUE(de(juego("Nuevo")).empty());  // the old listing is still used
  EXPECT_EQ(listados_hechos(), antes + 1);
  reloj.avanzar(29s);  // 59 s: still young enough
  EXPECT_TRUE(de(juego("Nuevo")).empty());
  // At 60 s the listing is too old: a second one is made, and it finds Nuevo.
  reloj.avanzar(1s);
  EXPECT_EQ(de(juego("Nuevo")).size(), 1u);
  EXPECT_EQ(listados_hechos(), antes + 2);
  // Other roots are another listing.
  CarpetaTemporal otra;
  // The listing made just above is still young, so the third one is due to the new roots alone.
  EXPECT_TRUE(carpetas_candidatas(juego("Nuevo"), de_prefijo(otra.ruta())).empty());
  EXPECT_EQ(listados_hechos(), antes + 3);
}

}  // namespace
}  // namespace zidivur::ubicaciones
