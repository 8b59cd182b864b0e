/*
 * Checks the rules that turn watched file writes into save folders. A written path is matched to
 * its root, passed through the noise rules and cut down to the game's folder, and the handlers at
 * the end collect the results in sets with an upper limit. The wildcard matcher and the path
 * comparisons that these rules need are tested by themselves. The paths are plain text here and
 * need not exist on disk. The user's exclusion patterns are shared by the whole process, so a test
 * that sets them must clear them again.
 */
#include "ubicaciones/filtro.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace zidivur::ubicaciones {
namespace {

namespace fs = std::filesystem;
using Tipo = RaizObservada::Tipo;

const fs::path documentos = "/pfx/drive_c/users/steamuser/Documents";
const fs::path instalacion = "/juegos/Foo";

// The order counts: the acceptance table takes the LocalLow path from index 1.
std::vector<RaizObservada> raices() {
  return {{documentos, Tipo::usuario},
          {"/pfx/drive_c/users/steamuser/AppData/LocalLow", Tipo::locallow},
          {instalacion, Tipo::juego}};
}

// The exclusion patterns are process-wide: each test that sets them leaves them empty.
struct Exclusiones {
  explicit Exclusiones(std::vector<std::string> p) { fijar_exclusiones_activas(std::move(p)); }
  // Also runs when a test returns early. It sets an empty list rather than the former one, so two
  // of these must not be nested.
  ~Exclusiones() { fijar_exclusiones_activas({}); }
};

TEST(Aceptacion, CadaEscrituraDaLaCarpetaDeSuJuegoONada) {
  struct Caso {
    fs::path ruta;
    std::optional<fs::path> esperado;
  };
  const auto ll = raices()[1].ruta;
  // The root's type decides how deep the answer lies. Below a usuario root it is the first folder,
  // or the second after a publisher folder such as "My Games"; below locallow it is company and
  // product; below a juego root it is the path down to a folder with a save-like name, so
  // SaveData/profile/a.bin gives SaveData and Data/a.bin gives nothing. Dots are resolved first:
  // SomeGame/../../x leaves the root and is refused.
  const Caso casos[] = {
      {documentos / "My Games/SomeGame/Saves/one.sav", documentos / "My Games/SomeGame"},  // publisher folder
      {documentos / "SomeGame/one.sav", documentos / "SomeGame"},
      {documentos / "My Games/one.sav", std::nullopt},  // nothing below the publisher folder
      {documentos / "SomeGame", std::nullopt},          // the game's folder itself
      {documentos / "SomeGame/Logs/x.sav", std::nullopt},
      {documentos / "SomeGame/Shader Cache/x.bin", std::nullopt},
      {documentos / "SomeGame/a.log", std::nullopt},
      {documentos / "SomeGame/a.DMP", std::nullopt},
      {documentos / "SomeGame/a.dxvk-cache", std::nullopt},
      {documentos / "SomeGame/crash_2024.txt", std::nullopt},
      {documentos / "SomeGame/crash.dat", documentos / "SomeGame"},
      {documentos / "NVIDIA/x.dat", std::nullopt},  // never a game's folder below a user folder
      {documentos / "My Games/Steam/x.dat", std::nullopt},
      {ll / "Empresa/Producto/save.dat", ll / "Empresa/Producto"},
      {ll / "Empresa/save.dat", std::nullopt},
      {ll / "Unity/Producto/save.dat", ll / "Unity/Producto"},
      {ll / "Google/Producto/save.dat", std::nullopt},
      {instalacion / "SaveData/profile/a.bin", instalacion / "SaveData"},  // generic names do not apply
      {instalacion / "Steam/MySaves/a.bin", instalacion / "Steam/MySaves"},
      {instalacion / "Data/a.bin", std::nullopt},
      {instalacion / "Saves", std::nullopt},
      {"/otro/sitio/a.sav", std::nullopt},
      {documentos / "SomeGame/../../x/a.sav", std::nullopt},
      {documentos / "SomeGame/./a.sav", documentos / "SomeGame"},
      {documentos / "SomeGame/sub/", documentos / "SomeGame"},
      {"/corvalen/copias/SomeGame/a.sav", std::nullopt},
  };
  auto todas = raices();
  // The copies folder is made a root as well, so that its case is refused by the exclusion and not
  // for want of a root. The exclusion differs in case and has a final slash, yet it still applies.
  todas.push_back({"/corvalen/copias", Tipo::usuario});
  for (const auto& c : casos)
    EXPECT_EQ(aceptar_ruta_observada(c.ruta, todas, {"/CORVALEN/copias/"}), c.esperado) << c.ruta;
}

TEST(Aceptacion, LaRaizMasLargaGanaYEntreIgualesLaUltima) {
  const fs::path interior = instalacion / "Saved";
  const std::vector<RaizObservada> dos = {{instalacion, Tipo::juego}, {interior, Tipo::usuario}};
  EXPECT_EQ(aceptar_ruta_observada(interior / "Perfil/a.sav", dos, {}), interior / "Perfil");
  // The same roots the other way round, which shows that length decides here and not position.
  const std::vector<RaizObservada> al_reves = {{interior, Tipo::usuario}, {instalacion, Tipo::juego}};
  EXPECT_EQ(aceptar_ruta_observada(interior / "Perfil/a.sav", al_reves, {}), interior / "Perfil");
  const std::vector<RaizObservada> iguales = {{instalacion, Tipo::usuario}, {instalacion, Tipo::juego}};
  // The answer goes down to the save-like name SaveGames, which is the juego rule, so the second
  // entry was used.
  EXPECT_EQ(aceptar_ruta_observada(instalacion / "x/SaveGames/a.sav", iguales, {}), instalacion / "x/SaveGames");
}

TEST(Ruido, NombresDeArchivoYCarpeta) {
  struct Caso {
    std::string nombre;
    bool carpeta;
    bool ruido;
  };
  // Folders go by name and files by extension: "Logs" is noise as a folder, while a file called
  // "logs" is not. A crash name needs a fitting extension too, so crash.txt is noise and crash.dat
  // is not. ".log" counts as having an extension, unlike in std::filesystem.
  const Caso casos[] = {
      {"Logs", true, true},      {"Shader Cache", true, true}, {"MODS", true, true},   {"Saves", true, false},
      {"logs", false, false},    {"a.LOG", false, true},       {"x.tmp", false, true}, {"x.sav", false, false},
      {"crash.txt", false, true}, {"CRASH_1.TXT", false, true}, {"crash.dat", false, false},
      {"sin_extension", false, false}, {".log", false, true},
  };
  for (const auto& c : casos)
    EXPECT_EQ(es_ruido(c.nombre, c.carpeta), c.ruido) << c.nombre;
}

TEST(Ruido, LosPatronesDelUsuarioVanPrimero) {
  Exclusiones e({"*.bak", "slot?", "über*"});
  struct Caso {
    std::string nombre;
    bool carpeta;
    bool ruido;
  };
  // Patterns hold for files and folders alike and ignore case beyond ASCII, as "über*" does with
  // "ÜBERSICHT". The "?" takes exactly one character: slot1 matches, slot and slot12 do not.
  const Caso casos[] = {
      {"save.BAK", false, true}, {"copias.bak", true, true}, {"save.bak1", false, false},
      {"slot1", true, true},     {"slot", true, false},      {"slot12", false, false},
      {"ÜBERSICHT", false, true},
  };
  for (const auto& c : casos)
    EXPECT_EQ(es_ruido(c.nombre, c.carpeta), c.ruido) << c.nombre;
}

TEST(Comodin, CoincidenciaDelNombreEntero) {
  struct Caso {
    std::u32string patron, nombre;
    bool esperado;
  };
  // Names are compared by code point, so "?" takes a whole "é". Brackets are plain characters, and
  // "*" crosses a slash. In "*ab" against "aab" the star first takes nothing, fails at the second
  // a, then takes one a and matches.
  const Caso casos[] = {
      {U"*", U"", true},          {U"*", U"abc", true},        {U"?", U"", false},
      {U"?", U"é", true},         {U"a*c", U"abbbc", true},    {U"a*c", U"abbbcd", false},
      {U"*a*b", U"xaxxb", true},  {U"*ab", U"aab", true},      {U"a?c", U"abc", true},
      {U"a?c", U"ac", false},     {U"[ab]", U"[ab]", true},    {U"**x", U"x", true},
      {U"*.bak", U"a.bak.bak", true}, {U"*/x", U"a/b/x", true},
  };
  for (const auto& c : casos)
    EXPECT_EQ(coincide_comodin(c.patron, c.nombre), c.esperado);
  // Without backtracking, a long name against many stars ends at once instead of after 2^40 steps.
  const std::u32string largo(4000, U'a');
  EXPECT_FALSE(coincide_comodin(U"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b",
                                largo));
}

TEST(Rutas, FormaDeComparacion) {
  EXPECT_EQ(normalizar_ruta("C:/Users/ÉL/Saves/"), "c:\\users\\él\\saves");
  EXPECT_EQ(normalizar_ruta("\\\\?\\C:\\X\\\\"), "c:\\x");
  EXPECT_EQ(normalizar_ruta("\\\\?"), "\\\\?");
  // A byte that is not valid UTF-8 becomes U+FFFD, written EF BF BD, instead of making the call
  // fail.
  EXPECT_EQ(normalizar_ruta(std::string("/a/\xff")), "\\a\\\xEF\xBF\xBD");
  struct Caso {
    std::string_view ruta, raiz;
    bool dentro;
  };
  // Both sides are already in normalized form here. The match must end at a separator, so foobar
  // is not inside foo, and an empty root contains nothing, not even an empty path.
  const Caso casos[] = {
      {"c:\\juegos\\foo", "c:\\juegos\\foo", true}, {"c:\\juegos\\foo\\a", "c:\\juegos\\foo", true},
      {"c:\\juegos\\foobar", "c:\\juegos\\foo", false}, {"c:\\x", "", false}, {"", "", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ruta_dentro_de(c.ruta, c.raiz), c.dentro) << c.ruta;
  // This one normalizes both sides itself, so case and a final slash make no difference.
  EXPECT_TRUE(ruta_bajo_alguna("/Juegos/Foo/a", {"/otro", "/juegos/foo/"}));
  EXPECT_FALSE(ruta_bajo_alguna("/juegos/foobar", {"/juegos/foo"}));
  EXPECT_TRUE(misma_ruta("/a//b/./c/", "/a/b/c"));
  EXPECT_TRUE(dentro_por_componentes("/a/b/c", "/a/b/"));
  EXPECT_FALSE(dentro_por_componentes("/a/bc", "/a/b"));
}

TEST(Manejadores, SoloCreacionesYCambiosLlenanLosConjuntosHastaSuTope) {
  CarpetasPendientes pendientes;
  const auto evento = [](EventoArchivos::Tipo tipo, std::vector<fs::path> rutas) {
    return Resultado<EventoArchivos>(EventoArchivos{tipo, std::move(rutas)});
  };
  const auto juego = documentos / "SomeGame";
  // Deletions, accesses and a failed result must leave the set empty.
  recibir_evento_fondo(evento(EventoArchivos::Tipo::borrar, {juego / "a.sav"}), raices(), {}, pendientes);
  recibir_evento_fondo(evento(EventoArchivos::Tipo::acceso, {juego / "a.sav"}), raices(), {}, pendientes);
  recibir_evento_fondo(fallo("vigilante caído"), raices(), {}, pendientes);
  EXPECT_TRUE((*pendientes.bloquear())->empty());
  // Two saves of one game give one folder, and the log gives none.
  recibir_evento_fondo(evento(EventoArchivos::Tipo::modificar, {juego / "a.sav", juego / "b.sav", juego / "x.log"}),
                       raices(), {}, pendientes);
  EXPECT_EQ(**pendientes.bloquear(), ConjuntoRutas{juego});
  // SomeGame already takes one place, so J1 to J1999 fill the set up to 2000 and J2000 is the
  // first one turned away. What is already in stays.
  for (int i = 1; i < 2100; ++i)
    recibir_evento_fondo(evento(EventoArchivos::Tipo::crear, {documentos / ("J" + std::to_string(i)) / "a.sav"}),
                         raices(), {}, pendientes);
  EXPECT_EQ((*pendientes.bloquear())->size(), tope_carpetas_pendientes);
  EXPECT_TRUE((*pendientes.bloquear())->contains(documentos / "J1999"));
  EXPECT_FALSE((*pendientes.bloquear())->contains(documentos / "J2000"));

  RutasEscritas escritas;
  std::vector<fs::path> rutas;
  // Log files are noise to the other handler, but this one stores them unfiltered. The second
  // spelling of 0.log put in front takes no place of its own, so 0 to 49999 fit and 50000 does
  // not.
  for (std::size_t i = 0; i < tope_rutas_escritas + 5; ++i)
    rutas.push_back("/x/" + std::to_string(i) + ".log");
  rutas.insert(rutas.begin(), fs::path("/x//0.log/"));  // the same path as "/x/0.log"
  recibir_evento_juego(evento(EventoArchivos::Tipo::modificar, rutas), escritas);
  const auto g = escritas.bloquear();
  EXPECT_EQ((*g)->size(), tope_rutas_escritas);
  EXPECT_TRUE((*g)->contains("/x/0.log"));
  EXPECT_TRUE((*g)->contains("/x/49999.log"));
  EXPECT_FALSE((*g)->contains("/x/50000.log"));
}

}  // namespace
}  // namespace zidivur::ubicaciones
