// Loading the public database's rules from SQLite files that the tests build.
#include "ubicaciones/bd_carga.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../nucleo/temporal.h"
#include "../bd_publica/bd_prueba.h"

namespace zidivur::ubicaciones {
namespace {

// Each test writes a SQLite file into its own temporary folder, runs cargar_bd_publica on that
// folder and then looks at what the load left in the shared holders reglas_bd, exclusiones_bd and
// comunidad_bd. The load hands nothing back to the test directly, so the holders are the only
// place to check.
class CargaBd : public testing::Test {
 protected:
  // The holders outlive a test, so what one load left there would be seen by the next test. Rules
  // and community go back to nullopt, which is different from loaded but empty; the exclusions
  // have no such state and go back to an empty list.
  void TearDown() override {
    bd_publica::reglas_bd().cambiar(std::nullopt);
    bd_publica::exclusiones_bd().cambiar({});
    bd_publica::comunidad_bd().cambiar(std::nullopt);
  }
  // The file name is the one the loader looks for in the folder it is given. Several tests call
  // this more than once and count on each call leaving only the new contents, with no table or row
  // of the earlier file.
  void crear(const std::string& sql) { prueba::crear_bd(t / "CorvalenZidiVur.db", sql); }
  // The schema goes first, so the text passed in can insert rows straight away. It may also create
  // further tables, as the test with game_memory does.
  void con_reglas(const std::string& filas) { crear(std::string(prueba::esquema_reglas) + filas); }
  // Returns a copy, which stays as it was when a later load changes the holder. With no rules
  // loaded, value() throws and the test fails, so absent rules cannot pass for empty ones.
  bd_publica::ReglasBd reglas() {
    return bd_publica::reglas_bd().leer([](const std::optional<bd_publica::ReglasBd>& r) { return r.value(); });
  }
  prueba::CarpetaTemporal t;
};

TEST_F(CargaBd, UnArchivoSinTablasDaReglasVaciasYListasVacias) {
  // A valid database with none of the expected tables still counts as a load: the rules and the
  // community list must be present and empty, not nullopt.
  crear("CREATE TABLE otra(x);");
  cargar_bd_publica(t.ruta());
  const auto r = reglas();
  EXPECT_TRUE(r.rutas_comunes.empty());
  EXPECT_TRUE(r.rutas_por_tienda.empty());
  EXPECT_EQ(r.juegos_con_rutas, 0u);
  EXPECT_TRUE(bd_publica::exclusiones().empty());
  const auto comunidad = bd_publica::comunidad_bd().leer([](const auto& c) { return c; });
  ASSERT_TRUE(comunidad.has_value());
  EXPECT_TRUE(comunidad->empty());
}

TEST_F(CargaBd, CadaJuegoAportaBajoSusClavesDeTiendaNombreYCarpetaExe) {
  // The names of g1 and g2 and the name hint of g1 all reduce to the key "mijuego", so three
  // sources meet under one name. g9 has a save path but no row in games, and g3 has hints but no
  // paths.
  con_reglas(R"(
    INSERT INTO games VALUES ('g1', 'Mi Juego', 'game'), ('g2', 'MI JUEGO!', 'game'), ('g3', 'Otro', 'game');
    INSERT INTO game_store_ids VALUES ('g1', 'steam', '1'), ('g1', 'gog', '11'), ('g3', 'epic', 'e');
    INSERT INTO game_hints VALUES ('g1', 'name', 'Mi-Juego', 'mi-juego', 1),
      ('g1', 'install_dir', 'A', 'a', 3), ('g1', 'install_dir', 'B', 'b', 1),
      ('g1', 'main_exe', 'X.exe', 'x.exe', 2), ('g1', 'main_exe', 'Y.exe', 'y.exe', 2),
      ('g3', 'install_dir', 'O', 'o', 1), ('g3', 'main_exe', 'O.exe', 'o.exe', 1), ('g3', 'tool', 'T', 't', 1);
    INSERT INTO save_paths VALUES ('g1', '<home>/b', 0), ('g1', '<home>/a', 0), ('g1', '<home>/a', 0),
      ('g2', '<home>/c', 0), ('g2', '<home>/Comun', 1), ('g9', '<home>/Comun', 1);
    INSERT INTO config_paths VALUES ('g1', 'config', '<home>/z.ini'), ('g1', 'registry', 'HKCU\Soft|x'),
      ('g2', 'config', '<home>/c.ini');
    INSERT INTO rejected_save_paths VALUES ('g1', 'aa'), ('g2', 'bb'), ('g2', 'aa');)");
  cargar_bd_publica(t.ruta());
  const auto r = reglas();
  const bd_publica::Plantillas de_g1 = {"<home>/a", "<home>/b"};
  // The template '<home>/a' is inserted twice and after '<home>/b'; it comes out once and in
  // sorted order.
  EXPECT_EQ(r.rutas_por_tienda.at("steam:1"), de_g1);
  EXPECT_EQ(r.rutas_por_tienda.at("gog:11"), de_g1) << "a game with two store keys";
  EXPECT_FALSE(r.rutas_por_tienda.contains("epic:e")) << "no templates, no entry";
  EXPECT_EQ(r.rutas_por_nombre.at("mijuego"),
            (bd_publica::Plantillas{"<home>/Comun", "<home>/a", "<home>/b", "<home>/c"}))
      << "two games and a name hint with one key: merged once, sorted";
  // Only rows with 1 in the last column are common. g2 and g9 both bring this template, and it is
  // listed once.
  EXPECT_EQ(r.rutas_comunes, bd_publica::Plantillas{"<home>/Comun"});
  // Counts the distinct games in save_paths: g1, g2 and g9. The last counts although games does
  // not know it, and g3 does not count because it has no template.
  EXPECT_EQ(r.juegos_con_rutas, 3u);
  // Every install folder is paired with every executable, so two of each give four keys. They are
  // built from the normalized column, hence "a|x.exe" and not "A|X.exe".
  for (const auto* k : {"a|x.exe", "a|y.exe", "b|x.exe", "b|y.exe"})
    EXPECT_EQ(r.rutas_por_carpeta_exe.at(k), de_g1) << k;
  EXPECT_FALSE(r.rutas_por_carpeta_exe.contains("o|o.exe")) << "hints without templates add no pair";
  // Each hint is stored as its kind, a colon and its normalized value, including kinds such as
  // "tool" that play no part in the folder and executable pairs.
  EXPECT_EQ(r.pistas_por_tienda.at("epic:e"),
            (bd_publica::ConjuntoTextos{"install_dir:o", "main_exe:o.exe", "tool:t"}));
  EXPECT_EQ(r.pistas_por_nombre.at("otro"), r.pistas_por_tienda.at("epic:e"));
  // The second rule has a bar inside its own value: the text before the first bar is the kind, and
  // "HKCU\Soft|x" has to survive whole.
  EXPECT_EQ(r.config_por_tienda.at("steam:1"),
            (bd_publica::ReglasConfig{{"config", "<home>/z.ini"}, {"registry", "HKCU\\Soft|x"}}))
      << "split at the first bar only";
  // g1 reaches this key twice, by its name and by its name hint, and adds its two rules each time;
  // g2 adds one: 2 * 2 + 1 = 5. The save templates above do not grow this way because they are
  // merged.
  EXPECT_EQ(r.config_por_nombre.at("mijuego").size(), 5u) << "appended, not sorted nor deduplicated";
  EXPECT_EQ(r.rechazadas_por_tienda.at("steam:1"), bd_publica::ConjuntoTextos{"aa"});
  // Both games reject "aa", and the set holds it once.
  EXPECT_EQ(r.rechazadas_por_nombre.at("mijuego"), (bd_publica::ConjuntoTextos{"aa", "bb"}));
}

// The file comes from the network: a save or settings template is kept only when it starts with a root and
// names a folder below it that is none of the user's keys, keyrings, browser profiles, start-up files or the
// application's own data, nor holds one.
TEST_F(CargaBd, SoloQuedanLasPlantillasBajoUnaRaizQueNoTocanCarpetasVedadas) {
  // With HOME fixed and both XDG variables unset, the data and config roots fall back to
  // .local/share and .config under this home. That makes '<home>/.local/share/keyrings' and
  // '<xdgData>/keyrings' the same folder, so the forbidden folders are tested through either
  // spelling.
  prueba::Variable home{"HOME", (t / "casa").string()};
  prueba::Variable xdg_datos{"XDG_DATA_HOME", std::nullopt};
  prueba::Variable xdg_config{"XDG_CONFIG_HOME", std::nullopt};
  const struct {
    const char* plantilla;
    bool aceptada;
  } casos[] = {
      {"<xdgData>/Juego/saves", true},
      {"<home>/.juego", true},
      {"<xdgConfig>/Juego/ajustes.ini", true},
      {"<home>/.config/Juego", true},
      {"<base>/saves/*.sav", true},
      {"<winDocuments>/My Games/Juego", true},
      {"<root>/userdata/<storeUserId>/620/remote", true},
      {"<home>/.s*game/saves", true},  // the pattern cannot match ".ssh"
      {"/opt", false},                 // no root: any folder of the system
      {"/opt/Juego/saves", false},
      {"tra*", false},                 // relative: wherever the program was started
      {"Juego\\saves", false},
      {"<home>", false},               // the root alone
      {"<xdgData>", false},
      {"<home>/", false},
      {"<base>", false},
      {"<home>x/saves", false},
      {"<home>/*", false},             // every folder of the home
      {"<home>/<storeUserId>", false},
      {"<home>/[!x]*", false},
      {"<home>/a/<xdgData>/b", false},
      {"<home>/Juego/../.ssh", false},
      {"<home>/.ssh", false},
      {"<home>/.SSH/id_ed25519", false},
      {"<home>/.ss?", false},          // a wildcard that matches ".ssh"
      {"<home>/.*/saves", false},
      {"<home>/.gnupg", false},
      {"<home>/.pki/nssdb", false},
      {"<home>/.password-store", false},
      {"<xdgData>/keyrings", false},
      {"<home>/.local/share/keyrings/login.keyring", false},
      {"<xdgConfig>/autostart", false},
      {"<xdgConfig>/systemd/user", false},
      {"<home>/.mozilla/firefox/*.default", false},
      {"<xdgConfig>/google-chrome/Default", false},
      {"<xdgConfig>/chromium", false},
      {"<xdgConfig>/BraveSoftware", false},
      {"<home>/.bashrc", false},
      {"<home>/.profile", false},
      {"<home>/.zshrc", false},
      {"<xdgData>/com.corvalen.zidivur", false},  // the application's own data
      {"<xdgConfig>/com.corvalen.zidivur/ajustes.json", false},
      {"<home>/.local", false},        // holds the keyrings and the application's data
      {"<home>/.config", false},       // holds autostart
  };
  std::string filas = "INSERT INTO games VALUES ('g1', 'Juego', 'game');\n"
                      "INSERT INTO game_store_ids VALUES ('g1', 'steam', '1');\n";
  for (const auto& c : casos) {
    // The template is pasted into the SQL between single quotes, so a case must not contain one.
    const std::string p = c.plantilla;
    // The 1 marks the path as common, so a single row tests both the store rules and
    // rutas_comunes. The next line sends the same template through the settings query.
    filas += "INSERT INTO save_paths VALUES ('g1', '" + p + "', 1);\n";
    filas += "INSERT INTO config_paths VALUES ('g1', 'config', '" + p + "');\n";
  }
  con_reglas(filas);
  cargar_bd_publica(t.ruta());
  const auto r = reglas();
  // at() throws if nothing was kept for the game; the accepted cases guarantee an entry.
  const auto& rutas = r.rutas_por_tienda.at("steam:1");
  const auto& config = r.config_por_tienda.at("steam:1");
  for (const auto& c : casos) {
    // Counting, not just searching, also shows that an accepted template is stored exactly once.
    EXPECT_EQ(std::ranges::count(rutas, std::string(c.plantilla)), c.aceptada ? 1 : 0) << c.plantilla;
    EXPECT_EQ(std::ranges::count(r.rutas_comunes, std::string(c.plantilla)), c.aceptada ? 1 : 0) << c.plantilla;
    EXPECT_EQ(std::ranges::count(config, bd_publica::ReglaConfig{"config", c.plantilla}), c.aceptada ? 1 : 0)
        << c.plantilla;
  }
}

// Each rule query stands or falls as a whole: one row that cannot be read discards the good rows
// of that query too, while the results of the other queries stay.
TEST_F(CargaBd, UnaFilaMalaVaciaSoloLaAportacionDeSuConsulta) {
  struct Caso {
    const char* que;
    const char* filas;
    // Which lookups must end up empty. A bad row in config_paths must not touch the save paths,
    // nor the other way round.
    bool config_vacia, rutas_vacias;
  };
  const Caso casos[] = {
      {"a NULL kind in config_paths", "INSERT INTO config_paths VALUES ('g1', NULL, '<home>/n.ini');", true, false},
      {"a blob as template", "INSERT INTO save_paths VALUES ('g1', X'41', 0);", false, true},
      {"a NULL game", "INSERT INTO save_paths VALUES (NULL, '<home>/x', 0);", false, true},
      {"invalid UTF-8", "INSERT INTO save_paths VALUES ('g1', CAST(X'FF41' AS TEXT), 0);", false, true},
  };
  for (const auto& c : casos) {
    // Every case starts from one good row per table and adds the bad one after them, so an empty
    // result can only mean that the good row was dropped with it.
    con_reglas(std::string(R"(
      INSERT INTO games VALUES ('g1', 'Juego', 'game');
      INSERT INTO game_store_ids VALUES ('g1', 'steam', '1');
      INSERT INTO save_paths VALUES ('g1', '<home>/s', 0);
      INSERT INTO config_paths VALUES ('g1', 'config', '<home>/c.ini');
      INSERT INTO rejected_save_paths VALUES ('g1', 'aa');)") + c.filas);
    cargar_bd_publica(t.ruta());
    const auto r = reglas();
    EXPECT_EQ(r.config_por_tienda.empty(), c.config_vacia) << c.que;
    EXPECT_EQ(r.config_por_nombre.empty(), c.config_vacia) << c.que;
    EXPECT_EQ(r.rutas_por_tienda.empty(), c.rutas_vacias) << c.que;
    // The rejected paths come from a query that no case spoils, so they show that the load went
    // on.
    EXPECT_EQ(r.rechazadas_por_tienda.at("steam:1"), bd_publica::ConjuntoTextos{"aa"}) << c.que;
  }
}

TEST_F(CargaBd, LasExclusionesSeFormanODescartanFilaAFila) {
  // The capitals show that the values of the variables are lowercased along with the rest of the
  // pattern. The empty value makes a template that uses it unusable.
  const std::vector<std::pair<std::string, std::string>> vars = {
      {"<home>", "/Casa/Ana"}, {"<xdgData>", "/Casa/Ana/.local/Share"}, {"<winDocuments>", ""}};
  struct Caso {
    const char *plantilla, *tipo, *valor;
    // nullopt means that the row gives no exclusion.
    std::optional<bd_publica::Exclusion> esperada;
  };
  const auto omitir = [](const char32_t* p, const char* n) { return bd_publica::Exclusion{p, bd_publica::Omitir{n}}; };
  const auto solo = [](const char32_t* p, std::vector<std::string> e) {
    return bd_publica::Exclusion{p, bd_publica::SoloExtensiones{e}};
  };
  const Caso casos[] = {
      {"<base>\\Saves\\", "skip", " Cache* ", omitir(U"*/saves", "cache*")},
      {"<xdgData>/Juego", "skip", "x", omitir(U"/casa/ana/.local/share/juego", "x")},
      {"<home>/<home>/<game>/<storeUserId>", "skip", "x", omitir(U"/casa/ana//casa/ana/*/*", "x")},
      {"<base>", "skip", " \t ", std::nullopt},
      {"<base>", "skip", " * ", std::nullopt},
      {"<base>", "SKIP", "x", std::nullopt},
      {"<base>", "other", "x", std::nullopt},
      {"<base>", "only_ext", ".SAV; .Dat ,,x", solo(U"*", {"sav", "dat", "x"})},
      {"<base>", "only_ext", " ..,; . ", std::nullopt},
      {"<raro>/x", "skip", "x", std::nullopt},
      {"<winDocuments>/x", "skip", "x", std::nullopt},
      {"<base>/Ñandú", "skip", "Ü", omitir(U"*/ñandú", "ü")},
  };
  for (const auto& c : casos)
    EXPECT_EQ(exclusion_de_fila(c.plantilla, c.tipo, c.valor, vars), c.esperada) << c.plantilla << " " << c.valor;
}

TEST_F(CargaBd, LasExclusionesDelArchivoUsanLasVariablesDelUsuario) {
  prueba::Variable casa("HOME", "/Casa/Ana");
  prueba::Variable datos("XDG_DATA_HOME", std::nullopt);
  // Of the four rows, the second uses a variable without a value here and the third has an unknown
  // kind. The first and the last remain, in that order.
  con_reglas(R"(INSERT INTO save_exclusions VALUES ('<xdgData>/J', 'skip', 'Logs'), ('<winDocuments>/J', 'skip', 'x'),
      ('<base>', 'otro', 'x'), ('<base>/Cfg', 'only_ext', 'ini');)");
  cargar_bd_publica(t.ruta());
  const std::vector<bd_publica::Exclusion> esperadas = {{U"/casa/ana/.local/share/j", bd_publica::Omitir{"logs"}},
                                                        {U"*/cfg", bd_publica::SoloExtensiones{{"ini"}}}};
  EXPECT_EQ(bd_publica::exclusiones(), esperadas) << "unusable rows are dropped one by one";
  // A NULL inside the concatenated column is a bad row of the query: the whole list goes.
  con_reglas("INSERT INTO save_exclusions VALUES ('<base>', 'skip', 'x'), ('<base>', NULL, 'x');");
  cargar_bd_publica(t.ruta());
  EXPECT_TRUE(bd_publica::exclusiones().empty());
}

// The tables that the community tests share. fps_groups is left out because each test creates its
// own form of it. The games are inserted as b, a, c, so a list in the order a, b, c shows that the
// loader sorts it.
const char* esquema_comunidad = R"(
  CREATE TABLE games(id TEXT, name TEXT, kind TEXT);
  CREATE TABLE game_store_ids(game_id TEXT, store TEXT, store_game_id TEXT);
  CREATE TABLE game_hints(game_id TEXT, kind TEXT, value TEXT, normalized TEXT, installations INTEGER);
  CREATE TABLE cpu_caps(game_id TEXT, cpu TEXT, installations INTEGER, fps_avg REAL);
  CREATE TABLE game_memory(game_id TEXT, ram_used_gb REAL, vram_used_gb REAL);
  INSERT INTO games VALUES ('b', 'Beta', 'game'), ('a', 'Alfa', 'game'), ('c', 'Gamma', 'game');
  INSERT INTO game_store_ids VALUES ('a', 'steam', '1'), ('b', 'gog', '2'), ('c', 'epic', '3');
  INSERT INTO game_hints VALUES ('a', 'name', 'Alpha', 'alpha', 1);
)";

TEST_F(CargaBd, LaComunidadSeLeeFilaAFila) {
  // The rows sit on the limits of a 32-bit unsigned count: 4294967295 is accepted, while -1 and
  // 4294967296 are not. SQLite keeps 'mucho' as text even in a REAL column, so the loader has to
  // check the type of each value.
  crear(std::string(esquema_comunidad) + R"(
    CREATE TABLE fps_groups(game_id TEXT, gpu TEXT, resolution TEXT, quality TEXT, frame_generation INTEGER,
      upscaler TEXT, installations INTEGER, fps_avg REAL, fps_1low REAL);
    INSERT INTO fps_groups VALUES ('a', 'RX 7600', '1920x1080', 'alta', 1, NULL, 12, 60, 45.5),
      ('a', 'RX 7600', '2560x1440', 'alta', 0, 'fsr', 4294967295, 40, 30),
      ('a', 'RX 7600', '1920x1080', 'baja', 0, NULL, -1, 90, 70),
      ('b', 'GTX 1060', '1920x1080', 'media', 0, NULL, 4294967296, 50, 40),
      ('a', 'RX 7600', '1920x1080', 'ultra', 0, NULL, 3, 'mucho', 40);
    INSERT INTO cpu_caps VALUES ('a', 'Ryzen 5', 7, 88), ('a', NULL, 1, 2);
    INSERT INTO game_memory VALUES ('c', 9.5, NULL), ('a', 'x', 1);)");
  cargar_bd_publica(t.ruta());
  const auto lista = bd_publica::comunidad_bd().leer([](const auto& c) { return c.value(); });
  ASSERT_EQ(lista.size(), 3u);
  const auto& a = lista[0];
  EXPECT_EQ(a.nombre, "Alfa");
  // Store keys come first, then the name and the name hint under the prefix "nombre:".
  EXPECT_EQ(a.ids, (std::vector<std::string>{"steam:1", "nombre:alfa", "nombre:alpha"}));
  ASSERT_EQ(a.grupos_fps.size(), 2u) << "negative installations and text fps skipped";
  // A NULL upscaler is a valid absent value and does not drop the row. The final false is the ray
  // tracing mark, which this table has no column for.
  EXPECT_EQ(a.grupos_fps[0],
            (bd_publica::GrupoFps{"RX 7600", "1920x1080", "alta", true, std::nullopt, 12, 60, 45.5f, false}));
  EXPECT_EQ(a.grupos_fps[1].upscaler, "fsr");
  EXPECT_EQ(a.grupos_fps[1].installations, 4294967295u);
  // The second row has a NULL processor and is skipped alone.
  EXPECT_EQ(a.cpus, (std::vector<bd_publica::RendimientoCpu>{{"Ryzen 5", 7, 88}}));
  EXPECT_FALSE(a.ram_used_gb) << "a text figure skips the memory row";
  const auto& b = lista[1];
  EXPECT_EQ(b.nombre, "Beta") << "the entry stays when its only row was skipped";
  EXPECT_TRUE(b.grupos_fps.empty());
  const auto& c = lista[2];
  EXPECT_TRUE(c.grupos_fps.empty() && c.cpus.empty()) << "a game with only a memory row";
  // A NULL figure leaves only its own field empty, unlike the text figure of the first game, which
  // cost that game its whole memory row.
  EXPECT_EQ(c.ram_used_gb, 9.5f);
  EXPECT_FALSE(c.vram_used_gb);
  EXPECT_EQ(c.ids, (std::vector<std::string>{"epic:3", "nombre:gamma"}));
}

TEST_F(CargaBd, LaTablaLinuxSustituyeALaGeneralYElTrazadoSeMiraEnLaQueSeLee) {
  const std::string cols = "game_id TEXT, gpu TEXT, resolution TEXT, quality TEXT, frame_generation INTEGER, "
                           "upscaler TEXT, installations INTEGER, fps_avg REAL, fps_1low REAL";
  const std::string con_rt = "CREATE TABLE fps_groups(" + cols + ", ray_tracing INTEGER);";
  const std::string sin_rt = "CREATE TABLE fps_groups(" + cols + ");";
  const std::string linux_rt = "CREATE TABLE fps_groups_linux(" + cols + ", ray_tracing INTEGER);";
  const std::string linux_sin = "CREATE TABLE fps_groups_linux(" + cols + ");";
  // The inserts name no columns, so the number of values must match the table: {rt} becomes ",1"
  // for a table with the ray_tracing column and nothing for one without it.
  const std::string filas = "INSERT INTO fps_groups VALUES ('a','g','r','q',0,NULL,1,1,1{rt});";
  const std::string filas_linux = "INSERT INTO fps_groups_linux VALUES ('a','L','r','q',0,NULL,1,1,1{rt});";
  // Works on its own copy of the text, which must contain {rt}: otherwise find gives npos and
  // replace throws.
  const auto con = [](std::string s, bool rt) { return s.replace(s.find("{rt}"), 4, rt ? ",1" : ""); };
  // Each expected text is the gpu, "g" from the general table or "L" from the Linux one, and the
  // ray tracing mark. In the last case only the general table has the column, and "L:0" shows that
  // the loader looked for it in the table it reads.
  const std::vector<std::pair<std::string, std::vector<std::string>>> casos = {
      {sin_rt + con(filas, false), {"g:0"}},
      {con_rt + con(filas, true), {"g:1"}},
      {con_rt + con(filas, true) + linux_rt + con(filas_linux, true), {"L:1"}},
      {sin_rt + con(filas, false) + linux_rt + con(filas_linux, true), {"L:1"}},
      {con_rt + con(filas, true) + linux_sin + con(filas_linux, false), {"L:0"}},
  };
  for (const auto& [sql, esperado] : casos) {
    crear(std::string(esquema_comunidad) + sql);
    cargar_bd_publica(t.ruta());
    const auto lista = bd_publica::comunidad_bd().leer([](const auto& c) { return c.value(); });
    // Gathers the groups of all games, so rows of the general table mixed in with the Linux ones
    // would show up as an extra entry.
    std::vector<std::string> visto;
    for (const auto& j : lista)
      for (const auto& g : j.grupos_fps)
        visto.push_back(g.gpu + ":" + (g.ray_tracing ? "1" : "0"));
    EXPECT_EQ(visto, esperado) << sql;
  }
}

TEST_F(CargaBd, SiElArchivoDesapareceQuedanLasReglasYSeVaLaComunidad) {
  con_reglas(R"(INSERT INTO games VALUES ('g1', 'Juego', 'game');
    INSERT INTO save_paths VALUES ('g1', '<home>/s', 1);
    INSERT INTO save_exclusions VALUES ('<base>', 'skip', 'x');
    CREATE TABLE game_memory(game_id TEXT, ram_used_gb REAL, vram_used_gb REAL);
    INSERT INTO game_memory VALUES ('g1', 1, 2);)");
  cargar_bd_publica(t.ruta());
  // Makes sure the community was loaded first, so that its absence at the end is the work of the
  // second load.
  ASSERT_EQ(bd_publica::comunidad_bd().leer([](const auto& c) { return c.value().size(); }), 1u);
  std::filesystem::remove(t / "CorvalenZidiVur.db");
  cargar_bd_publica(t.ruta());
  EXPECT_EQ(bd_publica::rutas_comunes(), bd_publica::Plantillas{"<home>/s"});
  EXPECT_EQ(bd_publica::exclusiones().size(), 1u);
  EXPECT_FALSE(bd_publica::comunidad_bd().leer([](const auto& c) { return c.has_value(); }));
}

TEST_F(CargaBd, CadaCargaVaciaLaCacheDeNoJuegos) {
  con_reglas(R"(INSERT INTO games VALUES ('g1', 'Util', 'not_game');
    INSERT INTO game_store_ids VALUES ('g1', 'steam', '5');)");
  // TearDown does not reset this cache, so the test empties it before filling it with the one id
  // of the file.
  bd_publica::vaciar_cache_no_juegos();
  EXPECT_EQ(bd_publica::ids_no_juegos(t.ruta()).size(), 1u);
  con_reglas("");
  // The file no longer has any game, yet the answer is still the cached one. Without this step the
  // last check could pass with no cache at all.
  EXPECT_EQ(bd_publica::ids_no_juegos(t.ruta()).size(), 1u);
  // The load must drop the cached ids, so that the next query reads the new file.
  cargar_bd_publica(t.ruta());
  EXPECT_TRUE(bd_publica::ids_no_juegos(t.ruta()).empty());
}

}  // namespace
}  // namespace zidivur::ubicaciones
