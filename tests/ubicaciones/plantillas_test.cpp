/*
 * Checks the translation between path templates with tokens such as "<home>" and real paths, in
 * both directions. A template is expanded into a path that may hold wildcards, the wildcards are
 * resolved against the disk, and a found path is turned back into a template through a list of
 * token roots. The expansion and reverse tests use two fixed sets of variables, a host and a Wine
 * prefix, while the others build temporary folders and redirect HOME. Variables are partly reached
 * by position, so the order of the ten entries matters.
 */
#include "ubicaciones/plantillas.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "../nucleo/temporal.h"

namespace zidivur::ubicaciones {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::Variable;

// The host's variables of a machine whose home is /casa/ana.
VariablesRuta anfitrion() {
  // An empty value means the token has none here, so a template using it expands to nothing. The
  // order matches that of variables_de_ruta.
  return {.variables = {{"<home>", "/casa/ana"},
                        {"<xdgData>", "/casa/ana/.local/share"},
                        {"<xdgConfig>", "/casa/ana/.config"},
                        {"<osUserName>", "ana"},
                        {"<winAppData>", ""},
                        {"<winLocalAppData>", ""},
                        {"<winDocuments>", ""},
                        {"<winProgramData>", ""},
                        {"<winPublic>", ""},
                        {"<winDir>", ""}},
          .raiz_steam = fs::path("/casa/ana/.local/share/Steam"),
          .usuario_steam = 424242};
}

// The same game inside a Wine prefix whose user is steamuser.
VariablesRuta prefijo() {
  const std::string c = "/pfx/drive_c";
  const std::string casa = c + "/users/steamuser";
  // Starting from the host keeps its Steam root and user id; the token list is then replaced as a
  // whole.
  auto v = anfitrion();
  // The home and the user name become the prefix's, while the two xdg folders stay those of the
  // host.
  v.variables = {{"<home>", casa},
                 {"<xdgData>", "/casa/ana/.local/share"},
                 {"<xdgConfig>", "/casa/ana/.config"},
                 {"<osUserName>", "steamuser"},
                 {"<winAppData>", casa + "/AppData/Roaming"},
                 {"<winLocalAppData>", casa + "/AppData/Local"},
                 {"<winDocuments>", casa + "/Documents"},
                 {"<winProgramData>", c + "/ProgramData"},
                 {"<winPublic>", c + "/users/Public"},
                 {"<winDir>", c + "/windows"}};
  return v;
}

// Without a carpeta the game has no install folder, and "<base>" has no value.
tiendas::Juego juego(tiendas::Tienda tienda, std::optional<std::string> carpeta = std::nullopt) {
  tiendas::Juego j;
  j.id = "x:1";
  j.tienda = tienda;
  j.carpeta = std::move(carpeta);
  return j;
}

TEST(Expansion, CadaPlantillaDaSuRutaONada) {
  using enum tiendas::Tienda;
  struct Caso {
    const char* plantilla;
    VariablesRuta variables;
    tiendas::Juego juego;
    std::optional<std::string> esperado;
  };
  // Tokens that cannot be known here, "<storeUserId>" and "<game>", become "*" for the later
  // search on disk. "<root>" needs both a Steam game and a known Steam root. Backslashes turn into
  // slashes, and a final one is kept.
  const Caso casos[] = {
      // On the host the Windows folders have no value.
      {"<winDocuments>/My Games/X", anfitrion(), juego(steam), std::nullopt},
      {"<home>/.config/X", anfitrion(), juego(steam), "/casa/ana/.config/X"},
      {"<root>/userdata/<storeUserId>/760/remote", anfitrion(), juego(steam),
       "/casa/ana/.local/share/Steam/userdata/*/760/remote"},
      {"<root>/userdata/<storeUserId>/760/remote", anfitrion(), juego(gog), std::nullopt},
      {"<root>/x", [] { auto v = anfitrion(); v.raiz_steam.reset(); return v; }(), juego(steam), std::nullopt},
      {"<winAppData>\\Foo\\Bar\\", prefijo(), juego(epic), "/pfx/drive_c/users/steamuser/AppData/Roaming/Foo/Bar/"},
      {"<base>/saves/<game>", prefijo(), juego(gog, "/juegos/X"), "/juegos/X/saves/*"},
      {"<base>/saves", prefijo(), juego(gog), std::nullopt},
      // An unknown token or a stray "<" gives nothing even with every known token set.
      {"<winDocuments>/<desconocido>/x", prefijo(), juego(steam), std::nullopt},
      {"<winDocuments>/a<b", prefijo(), juego(steam), std::nullopt},
      // A ".." component never climbs out of its token's folder, whichever the source of the "..".
      {"<winAppData>/../../.ssh", prefijo(), juego(steam), std::nullopt},
      {"<winAppData>\\..\\..\\.ssh", prefijo(), juego(steam), std::nullopt},
      {"<base>/*/..", prefijo(), juego(gog, "/juegos/X"), std::nullopt},
      {"<base>/saves", prefijo(), juego(gog, "/juegos/X/.."), std::nullopt},
      {"<home>/..partidas/x", prefijo(), juego(steam), "/pfx/drive_c/users/steamuser/..partidas/x"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(expandir_plantilla_steam(c.plantilla, c.juego, c.variables), c.esperado) << c.plantilla;
}

TEST(Expansion, LasVariablesDelAnfitrionSalenDelEntorno) {
  CarpetaTemporal casa;
  // XDG_DATA_HOME is unset so that its default must come from HOME, while XDG_CONFIG_HOME is set
  // and must win over its own default.
  Variable h("HOME", casa.ruta().string()), u("USER", "ana"), d("XDG_DATA_HOME", std::nullopt),
      c("XDG_CONFIG_HOME", "/otra/config");
  const auto v = variables_de_ruta();
  ASSERT_EQ(v.variables.size(), 10u);
  EXPECT_EQ(v.variables[0], (std::pair<std::string, std::string>{"<home>", casa.ruta().string()}));
  EXPECT_EQ(v.variables[1].second, casa.ruta().string() + "/.local/share");
  EXPECT_EQ(v.variables[2].second, "/otra/config");
  EXPECT_EQ(v.variables[3].second, "ana");
  EXPECT_EQ(v.variables[9].first, "<winDir>");
  // The first four entries are the host's own; the six from "<winAppData>" on are Windows folders
  // and have no value outside a prefix.
  EXPECT_TRUE(std::all_of(v.variables.begin() + 4, v.variables.end(), [](const auto& p) { return p.second.empty(); }));
  // The new home has no Steam yet, so neither value can be found.
  EXPECT_FALSE(v.raiz_steam);
  EXPECT_FALSE(v.usuario_steam);

  const auto steam = casa.ruta() / ".local/share/Steam";
  fs::create_directories(steam / "steamapps");
  fs::create_directories(steam / "userdata/77/config");
  // The user id expected below, 77, is the name of the folder that holds this file.
  prueba::escribir(steam / "userdata/77/config/localconfig.vdf", "\"UserLocalConfigStore\" {}");
  // A second call must see the folders just made, so nothing may be remembered from the first.
  const auto con_steam = variables_de_ruta();
  EXPECT_EQ(con_steam.raiz_steam, steam);
  EXPECT_EQ(con_steam.usuario_steam, 77u);
}

class Glob : public ::testing::Test {
 protected:
  void SetUp() override {
    // User 333 has no remote folder, so a pattern ending in it must match two users and not three.
    // "Dir[1]" has brackets in its real name.
    for (const char* carpeta : {"userdata/111/760/remote", "userdata/222/760/remote", "userdata/333/760",
                                "Saves/.oculta", "Saves/Perfil", "Dir[1]", "muchos"})
      fs::create_directories(t / carpeta);
    for (const char* archivo : {"Saves/Slot1.SAV", "Saves/slot2.sav", "Saves/notas.txt", "Dir[1]/a.txt",
                                "Saves/STRASSE.dat", "Saves/ÉTÉ.dat", "Saves/b.dat"})
      prueba::escribir(t / archivo, "x");
    fs::create_directory_symlink(t / "Saves/Perfil", t / "Saves/enlace");  // links are followed
    // A link to nothing is an entry by name but not a folder, so a pattern with a final slash must
    // leave it out.
    fs::create_symlink(t / "no-existe", t / "Saves/roto");
    // The names run from f1000 to f1249, all of one length, so text order is also number order.
    for (int i = 0; i < 250; ++i)
      prueba::escribir(t / "muchos" / ("f" + std::to_string(1000 + i)), "");
  }
  std::vector<std::string> nombres(const std::string& patron) {
    std::vector<std::string> r;
    for (const auto& p : resolver_plantillas_glob(base + patron))
      r.push_back(p.lexically_relative(t.ruta()).string());
    return r;
  }
  CarpetaTemporal t;
  // Initialised from t, so it has to be declared after it.
  std::string base = t.ruta().string() + "/";
};

TEST_F(Glob, ResuelveCadaPatronContraElDisco) {
  using V = std::vector<std::string>;
  struct Caso {
    std::string patron;
    V esperado;
  };
  // Results are expected in byte order, so "Slot1.SAV" comes before "slot2.sav" and accented names
  // come last. "?" stands for one whole character, even one of two bytes such as "É", and must
  // match something: "été.dat?" finds nothing.
  const Caso casos[] = {
      {"userdata/*/760/remote", {"userdata/111/760/remote", "userdata/222/760/remote"}},
      {"Saves/*.sav", {"Saves/Slot1.SAV", "Saves/slot2.sav"}},  // case does not matter
      {"Saves/straße.*", {"Saves/STRASSE.dat"}},                 // nor Unicode case: "ß" folds to "ss"
      {"Saves/été.dat?", {}},
      {"Saves/?té.*", {"Saves/ÉTÉ.dat"}},
      {"Saves/*/", {"Saves/.oculta", "Saves/Perfil", "Saves/enlace"}},  // folders only; "*" matches a leading dot
      {"Saves/[bn]*", {"Saves/b.dat", "Saves/notas.txt"}},
      {"Saves/e*/", {"Saves/enlace"}},
      {"Saves/r*/", {}},
      {"Saves/[!bn]*.dat", {"Saves/STRASSE.dat", "Saves/ÉTÉ.dat"}},
      {"Saves/*[", {}},  // an invalid pattern gives nothing
      {"Dir[1]/a.txt", {"Dir[1]/a.txt"}},  // "[" alone is no pattern: a literal path
      {"Dir[1]/*.txt", {"Dir[1]/a.txt"}},  // the literal part is taken as it is
      {"Dir[1]/b.txt", {}},
      {"nada/*", {}},
      {"Saves/../Saves/*.sav", {}},  // never above a folder it names
      {"Saves/*/..", {}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(nombres(c.patron), c.esperado) << c.patron;
}

TEST_F(Glob, UnPatronAmplioSeCortaEnDoscientos) {
  const auto r = nombres("muchos/*");
  // Of the 250 matches the first 200 in order are kept, f1000 to f1199.
  ASSERT_EQ(r.size(), tope_glob);
  EXPECT_EQ(r.front(), "muchos/f1000");
  EXPECT_EQ(r.back(), "muchos/f1199");
  // A file past the cut is still found by its full name, which has no wildcard and so gives one
  // result.
  EXPECT_EQ(nombres("muchos/f1249").size(), 1u);
}

TEST_F(Glob, UnComodinEnElPrimerComponenteBuscaDesdeLaCarpetaActual) {
  // The current folder belongs to the whole process, so it is put back right after the call and
  // before anything is checked.
  const auto antes = fs::current_path();
  fs::current_path(t.ruta() / "Saves");
  const auto r = resolver_plantillas_glob("*.sav");
  fs::current_path(antes);
  // The results stay relative, just as the pattern was.
  EXPECT_EQ(r, (std::vector<fs::path>{"Slot1.SAV", "slot2.sav"}));
}

TEST(RaicesToken, SiguenElOrdenDeLasSieteYLuegoSteam) {
  CarpetaTemporal casa;
  fs::create_directories(casa / ".steam/steam/steamapps");
  // The expected Steam root comes from this home, although the variables carry another one.
  Variable h("HOME", casa.ruta().string());
  auto v = prefijo();
  // A token with an empty value must be left out, since an empty root would match any path.
  v.variables[8].second = "";  // no "<winPublic>"
  v.variables[5].second = "/pfx/drive_c/users/steamuser/AppData/Local\\\\";
  const auto r = raices_de_token(v);
  std::vector<std::string> tokens;
  for (const auto& [token, raiz] : r.raices)
    tokens.push_back(token);
  EXPECT_EQ(tokens, (std::vector<std::string>{"<winLocalAppData>", "<winAppData>", "<winDocuments>",
                                              "<winProgramData>", "<winDir>", "<home>", "<root>"}));
  // The trailing backslashes are gone, which lets a root be compared with the start of a path.
  EXPECT_EQ(r.raices[0].second, "/pfx/drive_c/users/steamuser/AppData/Local");
  EXPECT_EQ(r.raices.back().second, (casa / ".steam/steam").string());
  EXPECT_EQ(r.usuario, "steamuser");
  // The Steam user number 424242 is carried over as text, to be compared with the pieces of a
  // path.
  EXPECT_EQ(r.id_tienda, "424242");
}

TEST(RutaAPlantilla, CasosTrabajados) {
  CarpetaTemporal sin_steam;
  // A home without Steam gives no "<root>", so the cases depend on the prefix's folders alone.
  Variable h("HOME", sin_steam.ruta().string());
  const auto raices = raices_de_token(prefijo());
  const std::string casa = "/pfx/drive_c/users/steamuser";
  struct Caso {
    std::string ruta;
    std::optional<std::string> carpeta;
    std::optional<std::string> esperado;
  };
  // Documents lies inside the home, yet its own token wins over "<home>". A piece of 17 digits, 32
  // hexadecimal digits or a well-formed UUID becomes "<storeUserId>"; 7 digits, letters alone or a
  // misplaced hyphen do not. The install folder must match whole pieces, so "Juegos/X" does not
  // claim "Juegos/Xy".
  const Caso casos[] = {
      {casa + "/Documents/My Games/Foo/76561198000000000/save.dat", {},
       "<winDocuments>/My Games/Foo/<storeUserId>/save.dat"},
      {casa + "/Saves", {}, "<home>/Saves"},
      {"/pfx/DRIVE_C/users/SteamUser/Saves", {}, "<home>/Saves"},  // roots compared in lower case
      {casa + "\\Saves\\", {}, "<home>/Saves"},
      {"/otro/sitio/x", {}, std::nullopt},
      {casa + "/AppData/Roaming/steamuser_data", {}, std::nullopt},  // the login name inside a piece
      {casa + "/AppData/Roaming/X/SteamUser/a", {}, "<winAppData>/X/<osUserName>/a"},
      {casa + "/x/1234567", {}, "<home>/x/1234567"},  // 7 digits
      {casa + "/x/0123456789abcdef0123456789ABCDEF", {}, "<home>/x/<storeUserId>"},
      {casa + "/x/abcdefabcdefabcdef", {}, "<home>/x/abcdefabcdefabcdef"},  // hexadecimal letters only
      {casa + "/x/123e4567-e89b-12d3-a456-426614174000", {}, "<home>/x/<storeUserId>"},
      {casa + "/x/123e4567-e89b12d3-a456-426614174000-", {}, "<home>/x/123e4567-e89b12d3-a456-426614174000-"},
      {casa + "/x/1234567/y", {}, "<home>/x/1234567/y"},
      // A 3-byte install folder is no root; a longer one inside the home wins over "<home>".
      {"/ab/c", "/ab", std::nullopt},
      {casa + "/Juegos/X/save/1", casa + "/Juegos/X", "<base>/save/1"},
      {casa + "/Juegos/Xy", casa + "/Juegos/X", "<home>/Juegos/Xy"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ruta_a_plantilla(raices, c.ruta, c.carpeta ? std::optional<fs::path>(*c.carpeta) : std::nullopt),
              c.esperado)
        << c.ruta;
  auto cuenta = raices;
  // Two digits are too few to look like an id, but a piece equal to the known account is replaced
  // whatever its length.
  cuenta.id_tienda = "42";
  EXPECT_EQ(ruta_a_plantilla(cuenta, casa + "/x/42/y", std::nullopt), "<home>/x/<storeUserId>/y");
}

TEST(RutaAPlantilla, ElNombreDeUsuarioSoloSeBuscaFueraDeLosTokens) {
  CarpetaTemporal sin_steam;
  Variable h("HOME", sin_steam.ruta().string());
  struct Caso {
    std::string usuario;
    std::string ruta;
    std::optional<std::string> esperado;
  };
  // A login name of three bytes or more rejects the path when it is left inside a larger piece:
  // "app" is in "MyApp", so that case gives nothing. The text of the tokens themselves is not
  // searched.
  const Caso casos[] = {
      // A 2-byte login name is replaced as a whole piece but rejects nothing.
      {"ab", "/h/AB/x", "<home>/<osUserName>/x"},
      {"ab", "/h/tabla", "<home>/tabla"},
      // "app" is inside "<winAppData>" and "user" inside "<storeUserId>": the tokens leak nothing.
      {"app", "/h/AppData/Roaming/Foo/save", "<winAppData>/Foo/save"},
      {"user", "/h/x/76561198000000000", "<home>/x/<storeUserId>"},
      {"app", "/h/AppData/Roaming/MyApp/save", std::nullopt},
  };
  for (const auto& c : casos) {
    VariablesRuta v;
    // Three variables are enough; the roots of the absent ones are just not there.
    v.variables = {{"<home>", "/h"}, {"<osUserName>", c.usuario}, {"<winAppData>", "/h/AppData/Roaming"}};
    EXPECT_EQ(ruta_a_plantilla(raices_de_token(v), c.ruta, std::nullopt), c.esperado) << c.usuario << " " << c.ruta;
  }
}

}  // namespace
}  // namespace zidivur::ubicaciones
