// The Proton view on a fake home: Steam reached through a link too, Steam's own build, Heroic's builds and
// settings, a link out of the tool folders, the library's games; deletions, prefixes, opening and sizes.
#include <gtest/gtest.h>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "comandos/comandos.h"
#include "herramientas/herramientas.h"
#include "nucleo/tr.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::herramientas {
namespace {
namespace fs = std::filesystem;
using prueba::invocar;

// Writes the least that passes for a build: proton, version and, when interno is given, the vdf
// that declares its internal name. Folder, version name and internal name can all differ, as in
// Proton-Fuera, Fuera-7 and fuera, and the listing shows the one from version.
void build(const fs::path& carpeta, const std::string& nombre, std::optional<std::string> interno = {}) {
  fs::create_directories(carpeta);
  prueba::escribir(carpeta / "proton", "#!/bin/sh\n");
  prueba::escribir(carpeta / "version", "1700000000 " + nombre + "\n");
  if (interno)
    prueba::escribir(carpeta / "compatibilitytool.vdf",
                     "\"compatibilitytools\"\n{\n  \"compat_tools\"\n  {\n    \"" + *interno +
                         "\"\n    {\n      \"install_path\" \".\"\n    }\n  }\n}\n");
}

// The launcher decides how a game is treated: the default is a store link, and a test passes an
// Ejecutable for a game started from its own file.
tiendas::Juego juego(std::string id, std::string nombre, tiendas::Lanzador l = tiendas::Enlace{"steam://x"}) {
  tiendas::Juego j;
  j.id = std::move(id);
  j.nombre = std::move(nombre);
  j.lanzador = std::move(l);
  return j;
}

class Herramientas : public testing::Test {
 protected:
  void SetUp() override {
    // Done here and again in TearDown, so that a choice saved by one test does not carry over to
    // the next.
    lanzar::olvidar_estado_proton();
    build(herr / "GE-Proton9-20", "GE-Proton9-20", "GE-Proton9-20");
    build(herr / "GE-Proton8-1", "GE-Proton8-1", "ge81");
    build(t / "fuera/Proton-Fuera", "Fuera-7", "fuera");
    fs::create_directory_symlink(t / "fuera/Proton-Fuera", herr / "Enlace");
    build(steam / "steamapps/common/Proton 9.0", "proton-9.0-4");
    fs::create_directories(casa / ".steam");
    // Makes the Steam folder reachable by two paths. The listing must still show each build once,
    // and a deletion may arrive by either path.
    fs::create_directory_symlink(steam, casa / ".steam/root");
    // "0" is the default for all games. 570 is in the library and shows as Dota 2; 999 is not, and
    // shows as "Steam 999". 440 names a tool that matches no build here by that name, so it adds
    // no use.
    prueba::escribir_creando(steam / "config/config.vdf", R"("InstallConfigStore"
{
  "Software" { "Valve" { "Steam" { "CompatToolMapping" {
    "0" { "name" "GE-Proton9-20" "config" "" "priority" "75" }
    "570" { "name" "GE-Proton9-20" }
    "999" { "name" "GE-Proton9-20" }
    "440" { "name" "proton_9" }
  } } } }
})");
    build(heroic / "tools/proton/Heroic-Proton", "Heroic-9");
    // Heroic's settings refer to the proton script, not to its folder, and that path is what ties
    // a game to a build.
    const auto bin = (heroic / "tools/proton/Heroic-Proton/proton").string();
    prueba::escribir_creando(heroic / "config.json",
                             R"({"defaultSettings": {"wineVersion": {"bin": ")" + bin + R"(", "name": "x"}}})");
    prueba::escribir_creando(heroic / "GamesConfig/abc.json", R"({"abc": {"wineVersion": {"bin": ")" + bin + R"("}}})");
    // abc is in the library as epic:abc and shows as Hades; xyz is not, so its own id is shown.
    // default.json adds no use, and the file that is not JSON is passed over without spoiling the
    // rest.
    prueba::escribir_creando(heroic / "GamesConfig/xyz.json", R"({"xyz": {"wineVersion": {"bin": ")" + bin + R"("}}})");
    prueba::escribir_creando(heroic / "GamesConfig/default.json", R"({"def": {"wineVersion": {"bin": ")" + bin + R"("}}})");
    prueba::escribir_creando(heroic / "GamesConfig/otro.json", "esto no es JSON");
    // A prefix folder is matched to its game by name, here Celeste.
    fs::create_directories(casa / "Games/umu/Celeste");
    fs::create_directories(datos);
  }
  void TearDown() override {
    lanzar::olvidar_estado_proton();
    fijar_entorno_herramientas({});
    comandos::olvidar_comandos();
  }

  // Each path is built from the ones above it, so the order of these members has to stay.
  prueba::CarpetaTemporal t;
  fs::path casa = t / "casa";
  fs::path steam = casa / ".local/share/Steam";
  fs::path herr = steam / "compatibilitytools.d";
  fs::path heroic = casa / ".config/heroic";
  fs::path datos = casa / "datos/com.corvalen.zidivur";
  prueba::Variable home{"HOME", casa.string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  // Celeste ends in ".EXE", in capitals on purpose of the match: it gets a Proton and a prefix.
  // Script runs a .sh and gets neither.
  std::vector<tiendas::Juego> juegos = {
      juego("steam:570", "Dota 2"), juego("epic:abc", "Hades"),
      juego("sinlauncher:c", "Celeste", tiendas::Ejecutable{"/juegos/Celeste.EXE", "/juegos", {}}),
      juego("sinlauncher:s", "Script", tiendas::Ejecutable{"/juegos/run.sh", "/juegos", {}})};
};

TEST_F(Herramientas, ListadoConSusUsos) {
  const auto e = listar_protones(juegos);
  const std::string todos(tr("Todos los juegos de Steam (por defecto)"));
  const std::string heroic_defecto(tr("Juegos nuevos de Heroic (por defecto)"));
  // Two under compatibilitytools.d, Steam's own, Heroic's and the linked one. More than five would
  // mean that the path through .steam/root was counted as well.
  ASSERT_EQ(e.versiones.size(), 5u);
  // The fourth field marks the build used when a game has no choice of its own. That is why
  // Celeste appears among its uses without being configured anywhere. The last field is false
  // because the build has uses.
  EXPECT_EQ(e.versiones[0], (VersionProton{"GE-Proton9-20", (herr / "GE-Proton9-20").string(), "steam", true,
                                           {{"steam", "Dota 2", "steam:570"}, {"steam", "Steam 999", {}},
                                            {"steam", todos, {}}, {"zidivur", "Celeste", "sinlauncher:c"}},
                                           false}));
  EXPECT_EQ(e.versiones[1], (VersionProton{"GE-Proton8-1", (herr / "GE-Proton8-1").string(), "steam", false, {}, true}));
  // Has no uses and still cannot be deleted: Steam's own builds are left to Steam.
  EXPECT_EQ(e.versiones[2], (VersionProton{"proton-9.0-4", (steam / "steamapps/common/Proton 9.0").string(),
                                           "steam-oficial", false, {}, false}));
  EXPECT_EQ(e.versiones[3], (VersionProton{"Heroic-9", (heroic / "tools/proton/Heroic-Proton").string(), "heroic",
                                           false, {{"heroic", "Hades", "epic:abc"}, {"heroic", heroic_defecto, {}},
                                                   {"heroic", "xyz", {}}},
                                           false}));
  // The link out of the tool folders is a build the scan sees, under its link's name.
  EXPECT_EQ(e.versiones[4], (VersionProton{"Fuera-7", (herr / "Enlace").string(), "steam", false, {}, true}));
  ASSERT_EQ(e.prefijos.size(), 1u);
  EXPECT_EQ(e.prefijos[0].juego_id, "sinlauncher:c");
  EXPECT_EQ(e.prefijos[0].proton, "GE-Proton9-20");
  EXPECT_EQ(e.destino, herr.string());
  EXPECT_FALSE(e.bajando);
  const auto j = json::Valor(e);
  std::vector<std::string> claves;
  for (const auto& [k, v] : j.items())
    claves.push_back(k);
  // These keys are not in alphabetical order, so the check also fixes the order in which the
  // fields are written.
  EXPECT_EQ(claves, (std::vector<std::string>{"versiones", "prefijos", "destino", "bajando"}));
  EXPECT_EQ(json::compacto(j["versiones"][1]),
            R"({"nombre":"GE-Proton8-1","ruta":")" + (herr / "GE-Proton8-1").string() +
                R"(","origen":"steam","automatico":false,"usos":[],"borrable":true})");
}

TEST_F(Herramientas, LaEleccionDeUnJuegoCambiaSuUso) {
  // Celeste moves from the automatic build to the chosen one, and that single use is enough to
  // make GE-Proton8-1 undeletable.
  ASSERT_TRUE(lanzar::guardar_estado_proton({{"sinlauncher:c", "GE-Proton8-1"}}));
  const auto e = listar_protones(juegos);
  EXPECT_EQ(e.versiones[1].usos, (std::vector<UsoProton>{{"zidivur", "Celeste", "sinlauncher:c"}}));
  EXPECT_FALSE(e.versiones[1].borrable);
  EXPECT_EQ(e.prefijos[0].proton, "GE-Proton8-1");
}

TEST_F(Herramientas, BorrarConSusGuardas) {
  const std::string en_uso(tr("Lo usa algún juego: no se borra"));
  // Each refusal has its own reason: the path is missing, the build is Steam's, or it counts as in
  // use. The last message also answers for folders outside the tool folders, even with no game
  // using them.
  const std::vector<std::pair<fs::path, std::string>> negativas = {
      {t / "no/existe", std::string(tr("Ese Proton ya no está"))},
      {steam / "steamapps/common/Proton 9.0", std::string(tr("Los Proton de Steam se quitan desde Steam"))},
      {herr / "GE-Proton9-20", en_uso},
      {herr / "Enlace", en_uso},  // a link out of the tool folders: not ours to delete
      {t / "fuera/Proton-Fuera", en_uso},
  };
  for (const auto& [ruta, mensaje] : negativas) {
    const auto r = borrar_proton(juegos, ruta.string());
    ASSERT_FALSE(r) << ruta;
    EXPECT_EQ(r.error(), mensaje) << ruta;
  }
  EXPECT_TRUE(fs::exists(t / "fuera/Proton-Fuera/proton"));
  EXPECT_TRUE(fs::exists(herr / "GE-Proton9-20/proton"));
  // Asked through Steam's other root, the unused build is still the same one.
  ASSERT_TRUE(borrar_proton(juegos, (casa / ".steam/root/compatibilitytools.d/GE-Proton8-1").string()));
  EXPECT_FALSE(fs::exists(herr / "GE-Proton8-1"));
  EXPECT_TRUE(fs::exists(herr / "GE-Proton9-20"));
}

TEST_F(Herramientas, PrefijosSoloLosDeUmuYConTodoParado) {
  const auto umu = casa / "Games/umu";
  fs::create_directories(umu / "Otro/dentro");
  // Just a direct child of umu may be deleted. The list tries umu itself, a folder two levels
  // down, paths whose ".." leads back to umu or above it, and folders elsewhere.
  for (const auto& p : {umu, umu / "Otro/dentro", umu / "Otro/..", umu / "..", casa, fs::path("/tmp")}) {
    const auto r = borrar_prefijo(p.string());
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error(), "carpeta no permitida") << p;
  }
  // The callback captures this by reference, so changing it later changes the answer without
  // setting the environment again.
  bool en_marcha = true;
  fijar_entorno_herramientas({.juego_en_marcha = [&] { return en_marcha; }, .prueba_lab_en_curso = {}, .abrir_carpeta = {}, .avisar_descarga = {}});
  EXPECT_EQ(borrar_prefijo((umu / "Otro").string()).error(), tr("Cierra el juego antes de tocar los prefijos"));
  // The refusal has to come before anything is removed, so the contents must be intact.
  EXPECT_TRUE(fs::exists(umu / "Otro/dentro"));
  en_marcha = false;
  // A link inside is removed, not followed.
  fs::create_directory_symlink(t / "fuera", umu / "Otro/enlace");
  ASSERT_TRUE(borrar_prefijo((umu / "Otro").string()));
  EXPECT_FALSE(fs::exists(umu / "Otro"));
  // The link was deleted with the prefix, and the build it led to must still be there.
  EXPECT_TRUE(fs::exists(t / "fuera/Proton-Fuera/proton"));
}

TEST_F(Herramientas, AbrirSoloLoQueElListadoEnsena) {
  std::vector<fs::path> abiertas;
  // Records the path and reports success, so the test opens no file manager and can compare what
  // would have been opened.
  fijar_entorno_herramientas({.juego_en_marcha = {}, .prueba_lab_en_curso = {}, .abrir_carpeta = [&](const fs::path& p) -> Resultado<void> {
                                abiertas.push_back(p);
                                return {};
                              }, .avisar_descarga = {}});
  // Builds of three origins, a prefix and the download destination: the folders that the listing
  // gives out.
  const std::vector<fs::path> si = {herr / "GE-Proton9-20", heroic / "tools/proton/Heroic-Proton",
                                    steam / "steamapps/common/Proton 9.0", casa / "Games/umu/Celeste", herr};
  for (const auto& p : si)
    EXPECT_TRUE(abrir_carpeta_herramienta(p.string())) << p;
  // Nearness is not enough: a folder inside a listed build, the parent of the destination and the
  // parent of the prefixes are all refused.
  for (const auto& p : {casa, herr / "GE-Proton9-20/files", herr / "..", fs::path("/etc"), casa / "Games/umu"}) {
    const auto r = abrir_carpeta_herramienta(p.string());
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error(), "carpeta no permitida");
  }
  // Equality, order included, also shows that the refused paths never reached the callback.
  EXPECT_EQ(abiertas, si);
}

TEST_F(Herramientas, TamanosSinSeguirEnlaces) {
  prueba::escribir(herr / "GE-Proton8-1/grande", std::string(1000, 'x'));
  // If the link were followed, the files of the build outside would be added and the exact sum
  // below would not hold.
  fs::create_directory_symlink(t / "fuera", herr / "GE-Proton8-1/enlace");
  // 1000 + "#!/bin/sh\n" (10) + "1700000000 GE-Proton8-1\n" (24) + the vdf
  const auto vdf = fs::file_size(herr / "GE-Proton8-1/compatibilitytool.vdf");
  EXPECT_EQ(medir_carpeta(herr / "GE-Proton8-1"), 1034 + vdf);
  // The folder itself reached through a link is measured.
  EXPECT_EQ(medir_carpeta(herr / "Enlace"), medir_carpeta(t / "fuera/Proton-Fuera"));
  EXPECT_GT(medir_carpeta(herr / "Enlace"), 0u);
  // A folder that does not exist measures 0 and is not an error.
  EXPECT_EQ(medir_carpeta(t / "no/existe"), 0u);
  const auto r = medir_protones(juegos);
  EXPECT_EQ(r.size(), 6u);  // five builds and one prefix
  // An empty prefix is still given its entry, with size 0.
  EXPECT_EQ(r[(casa / "Games/umu/Celeste").string()], 0u);
}

TEST_F(Herramientas, Comandos) {
  // Static because the commands are registered with a reference to it; it has to outlive this
  // function. For the same reason it is cleared before being filled.
  static tiendas::Biblioteca b;
  {
    auto g = b.bloquear();
    (*g)->clear();
    for (const auto& j : juegos)
      (*g)->emplace(j.id, j);
  }
  comandos::registrar_estado(b);
  registrar_comandos();
  // A store game and a script both answer null, since there is no Proton to choose for them; an id
  // that is not in the library is an error instead.
  EXPECT_EQ(*invocar("proton_juego", {{"id", "steam:570"}}), json::Valor(nullptr));
  EXPECT_EQ(*invocar("proton_juego", {{"id", "sinlauncher:s"}}), json::Valor(nullptr));
  EXPECT_FALSE(invocar("proton_juego", {{"id", "nadie"}}));
  // Neither the name nor the id is checked against what exists: a build that is not installed and
  // a game that is not in the library are both saved.
  ASSERT_TRUE(invocar("proton_elegir", {{"id", "sinlauncher:c"}, {"nombre", "Borrado"}}));
  ASSERT_TRUE(invocar("proton_elegir", {{"id", "sinlauncher:z"}, {"nombre", "GE-Proton8-1"}}));
  auto r = invocar("proton_juego", {{"id", "sinlauncher:c"}});
  ASSERT_TRUE(r) << r.error();
  // The saved choice comes back as it is, although "Borrado" is not among the installed ones, next
  // to the build that would be automatic.
  EXPECT_EQ(json::compacto(*r),
            R"({"instalados":["GE-Proton9-20","GE-Proton8-1","proton-9.0-4","Heroic-9","Fuera-7"],"automatico":"GE-Proton9-20","elegido":"Borrado","prefijo":")" +
                (casa / "Games/umu/Celeste").string() + R"("})");
  // An empty name removes the game's choice instead of storing it, so the file keeps just the
  // other game.
  ASSERT_TRUE(invocar("proton_elegir", {{"id", "sinlauncher:c"}, {"nombre", ""}}));
  EXPECT_EQ(prueba::leer(datos / "proton.json"), "{\n  \"sinlauncher:z\": \"GE-Proton8-1\"\n}");
  // Raised by hand to stand for a running download, and lowered before the first check so that a
  // failure cannot leave it raised for later tests.
  descarga_en_curso = true;
  r = invocar("protonqor_estado");
  descarga_en_curso = false;
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["bajando"], true);
  // Index 2 is Steam's own build, in the same order as the listing.
  EXPECT_EQ((*r)["versiones"][2]["borrable"], false);
  // The commands must apply the same guards, with the same messages, as the functions tested
  // above.
  EXPECT_EQ(invocar("protonqor_borrar", {{"ruta", (herr / "GE-Proton9-20").string()}}).error(),
            tr("Lo usa algún juego: no se borra"));
  EXPECT_EQ(invocar("protonqor_borrar", {{"ruta", (herr / "Enlace").string()}}).error(), tr("Lo usa algún juego: no se borra"));
  EXPECT_EQ(invocar("protonqor_borrar_prefijo", {{"ruta", casa.string()}}).error(), "carpeta no permitida");
  EXPECT_EQ(invocar("protonqor_abrir", {{"ruta", "/etc"}}).error(), "carpeta no permitida");
  r = invocar("protonqor_tamanos");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->size(), 6u);
}

}  // namespace
}  // namespace zidivur::herramientas
